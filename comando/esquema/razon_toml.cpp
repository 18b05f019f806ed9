/*
 * Turns an English parse error description from toml++ into a Spanish sentence. The context is
 * split off the front first, then the rest is matched by its beginning against a table of fixed
 * phrases, and whatever follows the matched phrase goes through a helper that translates or trims
 * it. The context, if recognised, is put back at the end in parentheses. The tables are constant
 * and the result is a new string, so no state is kept between calls. Text that nothing matches
 * still yields a general Spanish message.
 */
#include "razon_toml.hpp"

#include <array>
#include <utility>

namespace comando {
namespace {

using par = std::pair<std::string_view, std::string_view>;

// What was being read: toml++'s "Error while parsing X: ".
constexpr auto contextos = std::to_array<par>({
    {"key-value pair", "un par clave = valor"},
    {"table header", "la cabecera de una tabla"},
    {"array-of-tables", "una lista de tablas"},
    {"inline table", "una tabla en una línea"},
    {"array", "una lista"},
    {"literal string", "un texto"},
    {"string", "un texto"},
    {"boolean", "un valor lógico"},
    {"floating-point", "un número real"},
    {"hexadecimal floating-point", "un número real"},
    {"decimal integer", "un entero"},
    {"hexadecimal integer", "un entero"},
    {"octal integer", "un entero"},
    {"binary integer", "un entero"},
    {"date-time", "una fecha y hora"},
    {"date", "una fecha"},
    {"time", "una hora"},
    {"comment", "un comentario"},
    {"bare key", "una clave"},
    {"dotted key-value pair", "un par clave = valor"},
    {"key", "una clave"},
    {"value", "un valor"},
    {"root table", "el archivo"},
});

// toml++'s fixed phrases, by how they begin; what follows the English
// (a quoted character, a number) follows the Spanish as it is.
constexpr auto frases = std::to_array<par>({
    {"expected '=', saw ", "se esperaba '=' y viene "},
    {"expected value, saw ", "se esperaba un valor y viene "},
    {"expected value-terminator, saw ", "se esperaba el final del valor y viene "},
    {"expected a comment or whitespace, saw ", "se esperaba un comentario o el final de la línea y viene "},
    {"expected keys, tables, whitespace or comments, saw ",
     "se esperaba una clave, una tabla o un comentario y viene "},
    {"expected bare key starting character or string delimiter, saw ",
     "se esperaba una clave (letras ASCII, cifras, - y _, o entre comillas) y viene "},
    {"expected comma or closing ']', saw ", "se esperaba una coma o ']' y viene "},
    {"expected comma or closing '}', saw ", "se esperaba una coma o '}' y viene "},
    {"expected key or closing '}', saw ", "se esperaba una clave o '}' y viene "},
    {"expected value or closing ']', saw comma", "se esperaba un valor o ']' y viene una coma"},
    {"expected key-value pair or closing '}', saw comma", "se esperaba un par clave = valor o '}' y viene una coma"},
    {"expected key-value pair, saw closing '}' (dangling comma)", "sobra la coma antes de '}'"},
    {"expected ']', saw ", "se esperaba ']' y viene "},
    {"expected decimal digit, saw ", "se esperaba una cifra y viene "},
    {"expected digit, saw ", "se esperaba una cifra y viene "},
    {"expected hexadecimal digit, saw ", "se esperaba una cifra hexadecimal y viene "},
    {"expected hex digit, saw ", "se esperaba una cifra hexadecimal y viene "},
    {"expected '\\n' after '\\r', saw ", "se esperaba '\\n' tras '\\r' y viene "},
    {"cannot redefine existing table ", "ya hay una tabla "},
    {"cannot redefine existing ", "ya hay un valor de tipo "},
    {"exceeded maximum nested value depth of ", "demasiados valores uno dentro de otro; el máximo es "},
    {"encountered end-of-file", "el archivo termina antes de tiempo"},
    {"leading zeroes are prohibited", "un número no empieza por cero"},
    {"underscores must be followed by digits", "tras un _ va una cifra"},
    {"underscores may only follow digits", "un _ va tras una cifra"},
    {"values may not begin with underscores", "un valor no empieza por _"},
    {"unknown escape sequence ", "escape desconocido: "},
    {"unexpected control character", "un carácter de control fuera de lugar"},
    {"unescaped control characters other than TAB (U+0009) are explicitly prohibited",
     "un texto no lleva caracteres de control salvo el tabulador"},
    {"control characters other than TAB (U+0009) are explicitly prohibited",
     "no se admiten caracteres de control salvo el tabulador"},
    {"could not determine value type", "no es ningún tipo de valor de TOML"},
    {"tables with blank bare keys are explicitly prohibited", "una tabla sin nombre"},
    {"multi-line strings are prohibited in ", "no se admite un texto de varias líneas en "},
});

// The parts of "cannot redefine existing integer 'x'" and the like: TOML's
// names of its types.
constexpr auto tipos = std::to_array<par>({
    {"integer", "entero"},
    {"floating-point", "real"},
    {"string", "texto"},
    {"boolean", "lógico"},
    {"array", "lista"},
    {"table", "tabla"},
    {"date-time", "fecha y hora"},
    {"date", "fecha"},
    {"time", "hora"},
});

// What a phrase quotes after it, "' is not representable in 64 bits" and
// the like, in Spanish.
std::string cola(std::string_view resto) {
    // The space required after the name keeps "date" from matching "date-time 'x'", and the size
    // test keeps the index inside the view when the name ends the text. Only the name is replaced:
    // "integer 'x'" becomes "entero 'x'".
    for (const auto& [ingles, castellano] : tipos) {
        if (resto.starts_with(ingles) && resto.size() > ingles.size() && resto[ingles.size()] == ' ') {
            return std::string(castellano) + std::string(resto.substr(ingles.size()));
        }
    }
    // The nesting limit arrives with the name of a macro behind it, which means nothing to the
    // reader of the message: "256 (TOML_MAX_NESTED_VALUES)" is cut to "256".
    constexpr std::string_view sin_nombre = " (TOML_MAX_NESTED_VALUES)";
    if (resto.ends_with(sin_nombre)) {
        resto.remove_suffix(sin_nombre.size());
    }
    // This must be the whole remainder. A quoted character such as 'x' falls through and is copied
    // unchanged, and an empty remainder gives an empty string.
    if (resto == "EOF") {
        return "el final del archivo";
    }
    return std::string(resto);
}

} // namespace

// For example, "Error while parsing key-value pair: expected '=', saw EOF" gives "se esperaba '='
// y viene el final del archivo (en un par clave = valor)". The parameter is a view held by value,
// so narrowing it below leaves the caller's text untouched.
std::string razon_toml(std::string_view descripcion) {
    // Stays empty when there is no known context, so every return can append it without a test.
    // When filled, it brings its own leading space.
    std::string en;
    constexpr std::string_view prefijo = "Error while parsing ";
    if (descripcion.starts_with(prefijo)) {
        // The search starts after the prefix, 20 characters in. With "key-value pair" the colon is
        // at 34, so the context is the 14 characters from 20, and 36 are removed in all. Without a
        // colon nothing is removed, and the text ends in the general message because no phrase
        // begins with the prefix.
        const std::size_t dos_puntos = descripcion.find(": ", prefijo.size());
        if (dos_puntos != std::string_view::npos) {
            const std::string_view contexto = descripcion.substr(prefijo.size(), dos_puntos - prefijo.size());
            for (const auto& [ingles, castellano] : contextos) {
                // Whole contexts are compared, so "string" does not match "literal string" and the
                // order of that table does not matter.
                if (contexto == ingles) {
                    en = " (en " + std::string(castellano) + ")";
                }
            }
            // Done even if the context was not in the table: the phrases are matched from the
            // start of the text, so the prefix has to go either way.
            descripcion.remove_prefix(dos_puntos + 2);
        }
    }
    // The first match wins, so a longer phrase must stand before a shorter one that begins it.
    // "cannot redefine existing table " comes before "cannot redefine existing " for this reason.
    for (const auto& [ingles, castellano] : frases) {
        if (descripcion.starts_with(ingles)) {
            return std::string(castellano) + cola(descripcion.substr(ingles.size())) + en;
        }
    }
    // Here the variable part comes first, so matching by beginning cannot work. The opening quote
    // is required because the number is taken from the start of the text.
    if (const std::size_t fin = descripcion.find("' is not representable in 64 bits");
        descripcion.starts_with("'") && fin != std::string_view::npos) {
        // fin is the position of the closing quote, and the + 1 keeps it, so the number is shown
        // between both its quotes.
        return "el número " + std::string(descripcion.substr(0, fin + 1)) + " no cabe en 64 bits" + en;
    }
    // The unmatched English is dropped rather than mixed into the Spanish, though a recognised
    // context is still given. A phrase missing from the table therefore loses its detail here.
    return "texto que TOML no admite" + en;
}

} // namespace comando
