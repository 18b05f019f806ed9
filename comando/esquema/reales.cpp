// real: IEEE 754 of `bytes` 4 or 8 in either `orden`, shown as the shortest
// text that reads back the same value (nan, inf, -inf).
#include "binario.hpp"
#include "piezas.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace comando::reales {
namespace {

using namespace binario;

// The shortest text that reads back to the same real (std::to_chars); nan
// whatever its sign and payload. At most 32 bytes at `en`.
template <typename T> char* poner_real(char* en, T valor) {
    if (std::isnan(valor)) {
        constexpr std::string_view nan = "nan";
        return std::copy(nan.begin(), nan.end(), en);
    }
    return std::to_chars(en, en + 32, valor).ptr;
}

double valor_real(const campo& c, const unsigned char* registro) {
    const std::uint64_t bits = leer_bits(bytes_de(c, registro), largo(c), c.orden);
    if (c.largo == 4) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    return std::bit_cast<double>(bits);
}

template <typename T> std::optional<T> leer_real(std::string_view texto, bool& fuera_de_rango) {
    T valor{};
    const char* fin = texto.data() + texto.size();
    const auto [donde, error] = std::from_chars(texto.data(), fin, valor);
    fuera_de_rango = error == std::errc::result_out_of_range;
    if (texto.empty() || error != std::errc{} || donde != fin) {
        return std::nullopt;
    }
    return valor;
}

// A real of 4 or 8 bytes (float, double) in the machine's order or not.
template <typename T, bool al_reves>
char* poner_real_fijo(char* en, const campo& /*c*/, const unsigned char* b, const bytes_especiales* /*especial*/) {
    return poner_real(en, std::bit_cast<T>(static_cast<palabra<sizeof(T)>>(bits_fijos<sizeof(T), al_reves>(b))));
}

escritura escritor(const campo& c) {
    const bool al_reves = invertido(c.orden);
    comando::escritor poner = nullptr;
    if (c.largo == 4) {
        poner = al_reves ? &poner_real_fijo<float, true> : &poner_real_fijo<float, false>;
    } else {
        poner = al_reves ? &poner_real_fijo<double, true> : &poner_real_fijo<double, false>;
    }
    return {poner, 32, cita_csv::nunca}; // the shortest texts take at most 24 (-2.2250738585072014e-308)
}

// NaN and the infinities are strings.
bool json(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena) {
    if (!std::isfinite(valor_real(c, registro))) {
        return piezas::json_entre_comillas(salida, c, registro, cadena);
    }
    return piezas::texto_por_escritor(salida, c, registro);
}

// The widest shortest texts: -1.00000335e-36, -2.2250738585072014e-308.
int ancho(const campo& c) { return c.largo == 4 ? 15 : 24; }

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    bool fuera = false;
    std::uint64_t bits = 0;
    if (c.largo == 4) {
        const std::optional<float> r = leer_real<float>(valor, fuera);
        if (!r) {
            return piezas::problema(c, fuera ? "no cabe en un real de 32 bits" : "no es un número real", valor);
        }
        bits = std::bit_cast<std::uint32_t>(*r);
    } else {
        const std::optional<double> r = leer_real<double>(valor, fuera);
        if (!r) {
            return piezas::problema(c, fuera ? "no cabe en un real de 64 bits" : "no es un número real", valor);
        }
        bits = std::bit_cast<std::uint64_t>(*r);
    }
    escribir_bits(bytes_de(c, registro), largo(c), c.orden, bits);
    return std::nullopt;
}

// "-nan" is a NaN that lists as nan, which reads back as another.
bool exacto(const campo& /*c*/) { return false; }

// The shortest text of a real reads back as that real, unless it is a NaN.
std::optional<std::string> vuelta(const campo& c, std::string_view valor, const unsigned char* registro) {
    if (!std::isnan(valor_real(c, registro))) {
        return std::nullopt;
    }
    return piezas::vuelta_por_reescritura(c, valor, registro);
}

// A number, or nan, inf and -inf as strings.
std::optional<std::string> escribir_json(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::cadena && (v.texto == "nan" || v.texto == "inf" || v.texto == "-inf")) {
        return piezas::json_por_cadena(c, v, registro);
    }
    return piezas::json_por_numero(c, v, registro);
}

// The shortest text tells every real from another, but the NaNs: all are nan.
bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    return piezas::mismos_bytes(c, a, b) || (std::isnan(valor_real(c, a)) && std::isnan(valor_real(c, b)));
}

bool clave(std::string& clave, const campo& /*c*/, std::string_view t, plegador /*plegar*/) {
    double v = 0;
    const char* fin = t.data() + t.size();
    if (std::from_chars(t.data(), fin, v).ptr != fin) {
        return false;
    }
    if (std::isnan(v)) {
        agregar_64(clave, ~std::uint64_t{0}); // after +inf
        return true;
    }
    if (v == 0) {
        v = 0; // -0 is 0
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative reals in reverse, positive ones after them.
    agregar_64(clave, (bits >> 63U) != 0 ? ~bits : bits | (std::uint64_t{1} << 63U));
    return true;
}

const char* tipo_sqlite(const campo& /*c*/) { return "REAL"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    apoyo.clear();
    valor_sql v;
    v.tipo = valor_sql::clase::real;
    v.real = valor_real(c, registro);
    return v;
}

std::string tipo_postgres(const campo& c) { return c.largo == 4 ? "real" : "double precision"; }

// SQLite holds no NaN: a real's NaN is its NULL, which written back into
// a NaN keeps it; into any other real it is no value.
std::optional<std::string> escribir_sql(const campo& c, const valor_sql& v, unsigned char* registro) {
    if (v.tipo == valor_sql::clase::nulo && std::isnan(valor_real(c, registro))) {
        return std::nullopt;
    }
    return piezas::sql_por_texto(c, v, registro);
}

// NaN and the infinities as PostgreSQL writes them.
forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    (void)piezas::texto_por_escritor(salida, c, registro); // every bit pattern is a real
    const std::string_view t = std::string_view(salida).substr(desde);
    const char* propio = nullptr;
    if (t == "nan") {
        propio = "NaN";
    } else if (t == "inf") {
        propio = "Infinity";
    } else if (t == "-inf") {
        propio = "-Infinity";
    }
    if (propio != nullptr) {
        salida.resize(desde);
        salida += propio;
    }
    return forma_postgres::valor;
}

} // namespace
} // namespace comando::reales

namespace comando {

extern const tipo_campo tipo_real; // registered in tipos.cpp

const tipo_campo tipo_real{
    .nombre = "real",
    .numero = true,
    .de_magnitud = true,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = reales::escritor,
    .json = reales::json,
    .ancho = reales::ancho,
    .escribir = reales::escribir,
    .exacto = reales::exacto,
    .vuelta = reales::vuelta,
    .escribir_json = reales::escribir_json,
    .escribir_sql = reales::escribir_sql,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = piezas::siempre_valido,
    .mismo_valor = reales::mismo_valor,
    .clave = reales::clave,
    .tipo_sqlite = reales::tipo_sqlite,
    .valor_sqlite = reales::valor_sqlite,
    .tipo_postgres = reales::tipo_postgres,
    .valor_postgres = reales::valor_postgres,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
