/*
 * Turns a JSON exception into one Spanish phrase by matching the library's English text. Syntax
 * errors are cut down to their detail, which is either a lexer complaint, matched by its
 * beginning, or an unexpected token with perhaps the expected one, matched whole. Other exceptions
 * are told apart by their id. Wording that matches nothing falls back to a general phrase, so a
 * change in the library's messages costs detail and not a failure.
 */
#include "razon_json.hpp"

#include "terminal.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace comando {
namespace {

// An empty result means that the prefix is absent or that nothing follows it; callers treat both
// alike.
std::string_view sin_prefijo(std::string_view texto, std::string_view prefijo) {
    return texto.starts_with(prefijo) ? texto.substr(prefijo.size()) : std::string_view();
}

// The Spanish of the lexer's complaints, by how they begin.
std::string error_lexico(std::string_view texto) {
    static constexpr auto errores = std::to_array<std::pair<const char*, const char*>>({
        {"invalid string: missing closing quote", "falta la comilla que cierra un texto"},
        {"invalid string: control character", "un texto lleva un carácter de control sin escapar"},
        {"invalid string: '\\u' must be followed by 4 hex digits", "\\u debe ir seguido de 4 cifras hexadecimales"},
        {"invalid string: surrogate", "un \\u de media pareja sustituta sin la otra mitad"},
        {"invalid string: ill-formed UTF-8 byte", "un texto no es UTF-8 válido"},
        {"invalid string: forbidden character after backslash", "escape no válido tras la barra invertida"},
        {"invalid literal", "palabra no válida (se admiten true, false y null)"},
        {"invalid number", "número mal escrito"},
        {"invalid BOM", "marca de orden de bytes no válida"},
        {"invalid comment", "JSON no admite comentarios"},
    });
    // Compared by beginning because the lexer's text goes on with details, such as what it last
    // read.
    for (const auto& [ingles, castellano] : errores) {
        if (texto.starts_with(ingles)) {
            return castellano;
        }
    }
    return "texto no válido";
}

// The parser's names of tokens, as what was expected.
std::string elemento(std::string_view token) {
    static constexpr auto nombres = std::to_array<std::pair<const char*, const char*>>({
        {"string literal", "un texto entre comillas"},
        {"number literal", "un número"},
        {"'[', '{', or a literal", "un valor"},
        {"end of input", "el final de la línea"},
        {"true literal", "true"},
        {"false literal", "false"},
        {"null literal", "null"},
    });
    for (const auto& [ingles, castellano] : nombres) {
        if (token == ingles) {
            return castellano;
        }
    }
    return std::string(token); // the punctuation, as "':'" or "','"
}

std::string error_sintactico(std::string_view texto) {
    // "syntax error [while parsing CONTEXT ]- DETAIL[; expected TOKEN]"
    const std::size_t guion = texto.find("- ");
    if (guion == std::string_view::npos) {
        return "texto no válido";
    }
    const std::string_view detalle = texto.substr(guion + 2);
    const auto inesperado = sin_prefijo(detalle, "unexpected ");
    if (inesperado.empty()) {
        return error_lexico(detalle); // the lexer's, then "; last read: '...'"
    }
    const std::size_t esperado = inesperado.find("; expected ");
    // Without an expected token the position is npos, and this takes all the rest.
    const std::string_view hallado = inesperado.substr(0, esperado);
    if (esperado == std::string_view::npos) {
        return "no se esperaba " + elemento(hallado);
    }
    // 11 is the length of "; expected ".
    const std::string_view buscado = inesperado.substr(esperado + 11);
    // Only the end was acceptable, so a complete value came before: "1 2" is reported as text left
    // over, whatever the extra token was.
    if (buscado == "end of input") {
        return "sobra texto después del valor";
    }
    if (hallado == "end of input") {
        return "la línea termina antes de tiempo; se esperaba " + elemento(buscado);
    }
    // The token found is left out: {"a" 1} gives only "se esperaba ':'".
    return "se esperaba " + elemento(buscado);
}

} // namespace

std::string razon_json(const nlohmann::json::exception& e) {
    const std::string_view m = e.what();
    if (const auto* p = dynamic_cast<const nlohmann::json::parse_error*>(&e); p != nullptr) {
        // The library puts its own tag and the position before this text, so it is searched for
        // and not expected at the start.
        const std::size_t sintaxis = m.find("syntax error ");
        const std::string que =
            sintaxis == std::string_view::npos ? "texto no válido" : error_sintactico(m.substr(sintaxis));
        // The byte offset serves as the column because the text parsed is a single line.
        return "JSON mal formado en la columna " + std::to_string(p->byte) + ": " + que;
    }
    if (e.id == 406) { // "number overflow parsing '1e999'"
        const std::size_t abre = m.find('\'');
        const std::size_t cierra = m.rfind('\'');
        // First and last quote enclose the number; with one quote or none the positions fail the
        // test, and the phrase goes without a number.
        const std::string numero =
            abre != std::string_view::npos && cierra > abre ? mostrado(m.substr(abre + 1, cierra - abre - 1)) : "";
        return "JSON: número fuera de rango" + (numero.empty() ? std::string() : ": " + numero);
    }
    // Thrown when writing out a string that is not UTF-8, not when parsing, so there is no column
    // to give.
    if (e.id == 316) {
        return "JSON: un texto no es UTF-8 válido";
    }
    return "JSON no válido";
}

} // namespace comando
