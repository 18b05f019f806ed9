// bytes: `largo` bytes as they are, shown in lowercase hexadecimal.
#include "binario.hpp"
#include "piezas.hpp"
#include "valores.hpp"

#include <array>
#include <charconv>
#include <cstring>

namespace comando::bytes {
namespace {

using namespace binario;

// "00" to "ff" for each byte.
constexpr std::array<char, 512> hexadecimales = [] {
    constexpr std::string_view cifras = "0123456789abcdef";
    std::array<char, 512> h{};
    for (std::size_t i = 0; i < 256; ++i) {
        // The high half of the byte comes first: for 47 (0x2F) the entries 94 and 95 get '2' and
        // 'f'.
        h[2 * i] = cifras[i >> 4U];
        h[2 * i + 1] = cifras[i & 0x0FU];
    }
    return h;
}();

// Writes exactly 2 * largo characters and no terminator, and returns the position after them. The
// caller must have that much room at en.
char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    for (std::size_t i = 0; i < largo(c); ++i) {
        std::memcpy(en + 2 * i, hexadecimales.data() + 2 * std::size_t{b[i]}, 2);
    }
    return en + 2 * largo(c);
}

// The size matches what poner writes for every value. Hexadecimal digits include no comma, quote
// or line break, so CSV never has to quote them.
escritura escritor(const campo& c) { return {&poner, 2 * largo(c), cita_csv::nunca}; }

int ancho(const campo& c) { return 2 * c.largo; }

// Two hexadecimal digits a byte (de_hexadecimal).
std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    const std::size_t n = largo(c);
    // The length is tested first, so a value that is too short or too long is refused rather than
    // padded or cut. A field of 4 bytes takes exactly 8 digits, in either case.
    const std::optional<std::string> leidos = valor.size() == 2 * n ? de_hexadecimal(valor) : std::nullopt;
    if (!leidos) {
        return piezas::problema(c, "se esperaban " + std::to_string(2 * n) + " cifras hexadecimales", valor);
    }
    // Reached only with exactly n decoded bytes; a refused value leaves the record as it was.
    std::memcpy(bytes_de(c, registro), leidos->data(), n);
    return std::nullopt;
}

// A blob is the field's bytes, written as their hexadecimal; any other value
// as its text.
std::optional<std::string> escribir_sql(const campo& c, const valor_sql& v, unsigned char* registro) {
    if (v.tipo != valor_sql::clase::blob) {
        return piezas::sql_por_texto(c, v, registro);
    }
    // Each byte becomes two digits, so the doubled size is what counts against the limit on input.
    // Testing it before the conversion avoids building a long text just to refuse it.
    if (2 * v.datos.size() > largo_entrada(c)) {
        return demasiado_largo(c);
    }
    std::string hexadecimal;
    agregar_hexadecimal(hexadecimal, v.datos.data(), v.datos.size());
    return escribir_texto(c, hexadecimal, registro);
}

const char* tipo_sqlite(const campo& /*c*/) { return "BLOB"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    // Nothing has to be built in apoyo, because the blob is taken straight from the record. Its
    // length is the field's, so zero bytes inside it do not end it.
    apoyo.clear();
    valor_sql v;
    v.tipo = valor_sql::clase::blob;
    v.datos = como_texto(bytes_de(c, registro), largo(c));
    return v;
}

std::string tipo_postgres(const campo& /*c*/) { return "bytea"; }

// \x and hexadecimal.
forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    salida += "\\x";
    (void)piezas::texto_por_escritor(salida, c, registro); // any bytes are a value
    return forma_postgres::valor;
}

} // namespace
} // namespace comando::bytes

namespace comando {

// Appends after what salida already holds. The bytes must not lie inside salida, since the resize
// may move its storage.
void agregar_hexadecimal(std::string& salida, const void* bytes, std::size_t largo) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    const std::size_t antes = salida.size();
    salida.resize(antes + 2 * largo);
    for (std::size_t i = 0; i < largo; ++i) {
        // The parameter called bytes does not hide the namespace here, because a name before :: is
        // looked up only among namespaces, types and templates.
        std::memcpy(salida.data() + antes + 2 * i, bytes::hexadecimales.data() + 2 * std::size_t{b[i]}, 2);
    }
}

// An odd number of digits gives nullopt, while an empty text gives an empty string, which is a
// success.
std::optional<std::string> de_hexadecimal(std::string_view texto) {
    if (texto.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes(texto.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned leido = 0;
        const char* desde = texto.data() + 2 * i;
        const auto [donde, error] = std::from_chars(desde, desde + 2, leido, 16);
        // from_chars stops at the first character that is no digit and still reports success if it
        // read one, so the end must be checked too: "4g" yields 4 but stops one character short. A
        // sign or a "0x" prefix is refused as well.
        if (error != std::errc{} || donde != desde + 2) {
            return std::nullopt;
        }
        bytes[i] = static_cast<char>(leido);
    }
    return bytes;
}

} // namespace comando

namespace comando {

// A const at namespace scope is local to its source file unless it is declared extern first;
// without this line, tipos.cpp could not link to it.
extern const tipo_campo tipo_bytes; // registered in tipos.cpp

// The text can serve as sort key because '0' to '9' come before 'a' to 'f' in ASCII: digits of
// equal length sort as the bytes they show, so 0a comes before a0. Uppercase or variable-length
// output from poner would have to keep that order.
const tipo_campo tipo_bytes{
    .nombre = "bytes",
    .numero = false,
    .de_magnitud = false,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = bytes::escritor,
    .json = piezas::json_entre_comillas,
    .ancho = bytes::ancho,
    .escribir = bytes::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = piezas::json_por_cadena,
    .escribir_sql = bytes::escribir_sql,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = piezas::siempre_valido,
    .mismo_valor = piezas::mismos_bytes,
    .clave = piezas::clave_tal_cual, // hexadecimal of a fixed length
    .tipo_sqlite = bytes::tipo_sqlite,
    .valor_sqlite = bytes::valor_sqlite,
    .tipo_postgres = bytes::tipo_postgres,
    .valor_postgres = bytes::valor_postgres,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
