// texto: `largo` bytes of text in a code page (`codificacion`: UTF-8 by
// default, "binario" for bytes as they are, or any page iconv knows),
// zero-terminated (`relleno = "cero"`), zero-padded ("ceros") or
// blank-padded ("espacios"); shown in UTF-8.
#include "binario.hpp"
#include "codigos.hpp"
#include "piezas.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace comando::textos {
namespace {

using namespace binario;

// The text of the field's bytes at `b`, without its padding.
std::string_view contenido_en(const campo& c, const unsigned char* b) {
    const std::string_view t = como_texto(b, largo(c));
    if (c.relleno != relleno_texto::espacios) {
        return t.substr(0, t.find('\0'));
    }
    const char blanco = static_cast<char>(c.pagina ? c.pagina->espacio() : ' ');
    std::size_t fin = t.size();
    while (fin > 0 && (t[fin - 1] == blanco || t[fin - 1] == '\0')) {
        --fin;
    }
    return t.substr(0, fin);
}

std::string_view contenido(const campo& c, const unsigned char* registro) {
    return contenido_en(c, bytes_de(c, registro));
}

// Whether the text's bytes are its UTF-8 (or bytes as they are): no
// conversion to make.
bool tal_cual(const campo& c) { return !c.pagina || c.pagina->utf8(); }

// How many of the `n` bytes at `b` a text padded with `blanco` holds: up
// to the last that is neither the blank nor zero.
std::size_t sin_relleno(const unsigned char* b, std::size_t n, unsigned char blanco) {
    while (n > 0 && (b[n - 1] == blanco || b[n - 1] == '\0')) {
        --n;
    }
    return n;
}

unsigned char blanco_de(const campo& c) { return c.pagina ? c.pagina->espacio() : static_cast<unsigned char>(' '); }

// The text as its bytes are: not valid UTF-8 is shown byte for byte too.
// Copied a byte at a time: texts are short, and their end (the first zero
// byte, else the padding), their copy and the look for bytes that make them
// quoted are one pass, where memchr, memcpy and a scan would be three.
template <bool hasta_cero>
char* poner_tal_cual(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial) {
    const std::size_t n = hasta_cero ? largo(c) : sin_relleno(b, largo(c), blanco_de(c));
    const bytes_especiales& e = especial != nullptr ? *especial : piezas::ninguno;
    unsigned char hay = 0;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const unsigned char x = b[i];
        if (hasta_cero && x == '\0') {
            break;
        }
        en[i] = static_cast<char>(x);
        hay |= e[x];
    }
    return hay == 0 ? en + i : piezas::citar(en, en + i);
}

// A text of a page of one byte a character, through its table. Only the
// first byte of each character's UTF-8 is looked at for those that make it
// quoted: enough when they are ASCII, each one a character of its own.
template <bool hasta_cero>
char* poner_por_tabla(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial) {
    const std::string_view t = hasta_cero ? contenido_en(c, b) : como_texto(b, sin_relleno(b, largo(c), blanco_de(c)));
    const bytes_especiales& e = especial != nullptr ? *especial : piezas::ninguno;
    unsigned char hay = 0;
    char* const fin = c.pagina->a_utf8_en(t, en, [&](char primero) { hay |= e[static_cast<unsigned char>(primero)]; });
    return fin == nullptr || hay == 0 ? fin : piezas::citar(en, fin);
}

escritura escritor(const campo& c) {
    const bool espacios = c.relleno == relleno_texto::espacios;
    if (tal_cual(c)) {
        return {espacios ? &poner_tal_cual<false> : &poner_tal_cual<true>, largo(c), cita_csv::al_escribir};
    }
    if (c.pagina->un_byte()) {
        // A character of such a page is one byte, and at most 4 of UTF-8.
        return {espacios ? &poner_por_tabla<false> : &poner_por_tabla<true>, 4 * largo(c), cita_csv::al_escribir_ascii};
    }
    return {nullptr, piezas::sin_limite, cita_csv::despues}; // through iconv
}

bool texto(std::string& salida, const campo& c, const unsigned char* registro) {
    if (!tal_cual(c) && !c.pagina->un_byte()) {
        return c.pagina->a_utf8(contenido(c, registro), salida);
    }
    return piezas::texto_por_escritor(salida, c, registro);
}

std::string& texto_de_apoyo() {
    thread_local std::string t;
    return t;
}

bool json(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena) {
    const std::string_view t = contenido(c, registro);
    if (tal_cual(c)) {
        return cadena(salida, t); // which refuses what is not UTF-8
    }
    texto_de_apoyo().clear();
    return c.pagina->a_utf8(t, texto_de_apoyo()) && cadena(salida, texto_de_apoyo());
}

// The bytes a text takes: a zero-terminated one keeps one for its terminator.
std::size_t caben(const campo& c) { return c.relleno == relleno_texto::cero ? largo(c) - 1 : largo(c); }

int ancho(const campo& c) { return static_cast<int>(caben(c)); }

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    std::string_view bytes = valor;
    if (c.pagina) {
        texto_de_apoyo().clear();
        if (const auto donde = c.pagina->desde_utf8(valor, texto_de_apoyo())) {
            const std::string caracter = nombre_caracter(valor.substr(*donde));
            if (caracter.starts_with("U+") && !c.pagina->utf8()) {
                return piezas::problema(c, "el carácter " + caracter + " no existe en la codificación " +
                                               c.pagina->nombre());
            }
            return piezas::problema(c, "el texto no es UTF-8 válido");
        }
        bytes = texto_de_apoyo();
    }
    const std::size_t n = largo(c);
    if (bytes.size() > caben(c)) {
        return piezas::problema(c, "texto de " + std::to_string(bytes.size()) + " bytes; caben " +
                                       std::to_string(caben(c)));
    }
    if (c.relleno != relleno_texto::espacios && bytes.find('\0') != std::string_view::npos) {
        return piezas::problema(c, "el texto tiene un byte cero");
    }
    unsigned char* b = bytes_de(c, registro);
    std::copy(bytes.begin(), bytes.end(), b);
    const unsigned char relleno = c.relleno == relleno_texto::espacios ? blanco_de(c) : 0;
    std::memset(b + bytes.size(), relleno, n - bytes.size());
    return std::nullopt;
}

// A UTF-8 or binario text padded with zeros is its own bytes. Not so a text
// through a code page (its shift sequences, two characters it writes alike)
// or padded with blanks (a zero byte before them goes with them).
bool exacto(const campo& c) { return c.relleno != relleno_texto::espacios && tal_cual(c); }

// The text just written lists as the text given (a blank-padded text less
// its trailing blanks, which are its padding).
std::optional<std::string> vuelta(const campo& c, std::string_view valor, const unsigned char* registro) {
    thread_local std::string leido; // texto_de_apoyo() may hold the value itself
    leido.clear();
    if (c.tipo->revisar(c, registro) || !texto(leido, c, registro)) {
        return piezas::problema(c, "una vez escrito no se podría volver a leer", valor);
    }
    std::string_view esperado = valor;
    if (c.relleno == relleno_texto::espacios) {
        esperado = esperado.substr(0, esperado.find_last_not_of(' ') + 1);
    }
    if (leido != esperado) {
        return piezas::problema(c, "una vez escrito se leería \"" + mostrado(leido) + "\"", valor);
    }
    return std::nullopt;
}

// A string; anything else is no text.
std::optional<std::string> escribir_json(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::cadena) {
        return piezas::json_por_cadena(c, v, registro);
    }
    return piezas::problema(c, "se esperaba un texto", v.citado());
}

std::size_t largo_entrada(const campo& c) {
    if (tal_cual(c)) {
        return largo(c);
    }
    // A character of a page of one byte a character is at most 4 bytes of
    // UTF-8; through any other, a byte of the page may stand for a letter
    // and its accents.
    return (c.pagina->un_byte() ? 4 : 16) * largo(c);
}

std::string demasiado_largo(const campo& c) {
    return piezas::problema(c, "texto de más de " + std::to_string(largo_entrada(c)) + " bytes; caben " +
                                   std::to_string(caben(c)));
}

std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    if (c.relleno == relleno_texto::cero && std::memchr(bytes_de(c, registro), '\0', largo(c)) == nullptr) {
        return "el campo " + c.nombre + " no tiene terminador";
    }
    if (c.pagina && !c.pagina->valido(contenido(c, registro))) {
        return "el campo " + c.nombre + " no es texto válido en " + c.pagina->nombre();
    }
    return std::nullopt;
}

// A text of UTF-8 or binario is its bytes: up to the first zero byte, or
// less its padding.
bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    if (!tal_cual(c)) {
        return piezas::mismo_por_texto(c, a, b);
    }
    if (c.relleno == relleno_texto::espacios) {
        return contenido(c, a) == contenido(c, b);
    }
    // Up to the first zero byte, in one pass that stops at the first difference.
    const unsigned char* x = bytes_de(c, a);
    const unsigned char* y = bytes_de(c, b);
    for (std::size_t i = 0; i < largo(c); ++i) {
        if (x[i] != y[i]) {
            return false;
        }
        if (x[i] == '\0') {
            return true;
        }
    }
    return true;
}

// Folded, then by its bytes.
bool clave(std::string& clave, const campo& /*c*/, std::string_view t, plegador plegar) {
    if (plegar != nullptr) {
        plegar(clave, t);
        clave += '\0'; // ends the folded text: "a" before "ab"
    }
    clave += t;
    return true;
}

const char* tipo_sqlite(const campo& /*c*/) { return "TEXT"; }

// A text is its bytes, valid UTF-8 or not.
valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    return piezas::sqlite_por_texto(c, registro, apoyo, valor_sql::clase::texto);
}

std::string tipo_postgres(const campo& /*c*/) { return "text"; }

const pagina_codigos& utf8() {
    static const std::shared_ptr<pagina_codigos> pagina = pagina_codigos::abrir("UTF-8");
    return *pagina;
}

// A text PostgreSQL holds: UTF-8 without a zero byte. Other pages are
// converted to UTF-8; UTF-8 and bytes as they are may not be valid.
forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    if (!texto(salida, c, registro)) {
        return forma_postgres::ninguno;
    }
    const std::string_view t = std::string_view(salida).substr(desde);
    if (t.find('\0') != std::string_view::npos || (tal_cual(c) && !utf8().valido(t))) {
        return forma_postgres::ninguno;
    }
    return forma_postgres::valor;
}

std::string sin_postgres(const campo& c, const unsigned char* registro) {
    std::string t;
    if (!texto(t, c, registro)) {
        return piezas::sin_postgres_por_revisar(c, registro);
    }
    return "el campo " + c.nombre +
           (t.find('\0') != std::string::npos ? " tiene un byte cero, que un text de PostgreSQL no admite"
                                              : " no es texto UTF-8 válido, que un text de PostgreSQL pide");
}

} // namespace
} // namespace comando::textos

namespace comando {

extern const tipo_campo tipo_texto; // registered in tipos.cpp

const tipo_campo tipo_texto{
    .nombre = "texto",
    .numero = false,
    .de_magnitud = false,
    .libre = true,
    .texto = textos::texto,
    .escritor = textos::escritor,
    .json = textos::json,
    .ancho = textos::ancho,
    .escribir = textos::escribir,
    .exacto = textos::exacto,
    .vuelta = textos::vuelta,
    .escribir_json = textos::escribir_json,
    .escribir_sql = piezas::sql_por_texto,
    .largo_entrada = textos::largo_entrada,
    .demasiado_largo = textos::demasiado_largo,
    .revisar = textos::revisar,
    .mismo_valor = textos::mismo_valor,
    .clave = textos::clave,
    .tipo_sqlite = textos::tipo_sqlite,
    .valor_sqlite = textos::valor_sqlite,
    .tipo_postgres = textos::tipo_postgres,
    .valor_postgres = textos::valor_postgres,
    .sin_postgres = textos::sin_postgres,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
