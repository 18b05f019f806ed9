// entero: a two's complement or unsigned integer of `bytes` 1, 2, 4 or 8 in
// either `orden`.
#include "binario.hpp"
#include "piezas.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace comando::enteros {
namespace {

using namespace binario;

// Writes one value as decimal digits. Width, byte order and sign are template arguments, so each
// combination gets its own function and none of the three is tested again for every value.
struct de_entero {
    template <std::size_t n, bool al_reves, bool signo>
    static char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
        const entero_con_signo e = entero_de<n, al_reves, signo>(c, b);
        *en = '-';
        // The minus is stored in every case, but the pointer moves past it only for a negative
        // value. For 5 the first digit overwrites it, for -5 the digits follow it. The buffer must
        // therefore have room for at least one character before anything is known of the value.
        en += e.negativo ? 1 : 0;
        if constexpr (n != 0 && n <= 4) {
            // Digits of 32 bits, found with 32-bit divisions.
            return poner_cifras(en, static_cast<std::uint32_t>(e.magnitud));
        }
        return poner_cifras(en, e.magnitud);
    }
};

escritura escritor(const campo& c) {
    return {por_ancho<de_entero>(c), 20, cita_csv::nunca}; // -9223372036854775808, 18446744073709551615
}

// Parses and range-checks before it touches `registro`, so a refused value leaves the record's
// bytes as they were. No value returned means the integer was written.
std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    const std::size_t n = largo(c);
    const std::optional<entero_con_signo> e = leer_entero(valor);
    if (!e || !cabe(*e, n, c.signo)) {
        return piezas::problema(c, "no es un entero " + bits_de_nombre(n, c.signo), valor);
    }
    escribir_bits(bytes_de(c, registro), n, c.orden, bits_de(*e));
    return std::nullopt;
}

// -128, -32768, -2147483648, and 20 digits for 8 bytes.
int ancho(const campo& c) { return c.largo >= 8 ? 20 : c.largo * 12 / 5 + 2; }

bool clave(std::string& clave, const campo& c, std::string_view t, plegador /*plegar*/) {
    const char* fin = t.data() + t.size();
    // Turning bit 63 over puts negatives below positives: -1 becomes 0x7FFFFFFFFFFFFFFF and 0
    // becomes 0x8000000000000000.
    if (c.signo) {
        std::int64_t v = 0;
        // A parse that stops short of the end gives no key: "12x" stops at the x.
        if (std::from_chars(t.data(), fin, v).ptr != fin) {
            return false;
        }
        // Two's complement with its sign bit turned over sorts as unsigned.
        agregar_64(clave, static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63U));
        return true;
    }
    std::uint64_t v = 0;
    if (std::from_chars(t.data(), fin, v).ptr != fin) {
        return false;
    }
    agregar_64(clave, v);
    return true;
}

const char* tipo_sqlite(const campo& /*c*/) { return "INTEGER"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    valor_sql v;
    apoyo.clear();
    const entero_con_signo e = valor_entero(c, registro);
    constexpr auto maximo = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // SQLite's INTEGER is signed and 64 bits wide, so an unsigned value above 9223372036854775807
    // comes back as `ninguno`, with the reason in `apoyo`.
    if (!e.negativo && e.magnitud > maximo) {
        agregar_entero(apoyo, e);
        // The right side is built whole before it is assigned, so the digits just put in `apoyo`
        // can still be read from it.
        apoyo = "el campo " + c.nombre + " vale " + apoyo + ", más de lo que cabe en un INTEGER de SQLite";
        v.tipo = valor_sql::clase::ninguno;
        v.datos = apoyo;
        return v;
    }
    v.tipo = valor_sql::clase::entero;
    // Two's complement: the magnitude of INT64_MIN wraps to itself.
    v.entero = e.negativo ? static_cast<std::int64_t>(~e.magnitud + 1) : static_cast<std::int64_t>(e.magnitud);
    return v;
}

// The smallest type that holds every value of the width and sign.
std::string tipo_postgres(const campo& c) {
    // PostgreSQL has no one-byte or unsigned integers, so unsigned widths move up a type: 65535
    // passes smallint's 32767 and needs integer, and 18446744073709551615 needs 20 digits of
    // numeric.
    switch (c.largo) {
    case 1:
        return "smallint";
    case 2:
        return c.signo ? "smallint" : "integer";
    case 4:
        return c.signo ? "integer" : "bigint";
    default:
        return c.signo ? "bigint" : "numeric(20,0)";
    }
}

} // namespace
} // namespace comando::enteros

namespace comando {

// Without this declaration a const object at namespace scope would have internal linkage and other
// source files could not refer to it.
extern const tipo_campo tipo_entero; // registered in tipos.cpp

const tipo_campo tipo_entero{
    .nombre = "entero",
    .numero = true,
    .de_magnitud = true,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = enteros::escritor,
    .json = piezas::json_tal_cual,
    .ancho = enteros::ancho,
    .escribir = enteros::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = piezas::json_por_numero,
    .escribir_sql = piezas::sql_por_texto,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = piezas::siempre_valido,
    .mismo_valor = piezas::mismos_bytes,
    .clave = enteros::clave,
    .tipo_sqlite = enteros::tipo_sqlite,
    .valor_sqlite = enteros::valor_sqlite,
    .tipo_postgres = enteros::tipo_postgres,
    .valor_postgres = piezas::postgres_por_texto,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
