// An IPv4 address in 4 bytes: the field type the README's walk through
// adding a type defines, as its own file in comando/esquema/ would. The test
// build registers it and gives the layout reader its keys the way the walk
// through says (CMakeLists.txt here), so that its test fails when a step is
// missing.
#include "piezas.hpp"
#include "tipo.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace comando::ipv4 {
namespace {

// "192.168.0.1": four numbers of 0 to 255, no leading zeros.
std::optional<std::array<unsigned char, 4>> leer(std::string_view texto) {
    std::array<unsigned char, 4> b{};
    const char* p = texto.data();
    const char* const fin = p + texto.size();
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0 && (p == fin || *p++ != '.')) {
            return std::nullopt;
        }
        unsigned v = 0;
        const auto [hasta, error] = std::from_chars(p, fin, v);
        if (error != std::errc{} || v > 255 || (hasta - p > 1 && *p == '0')) {
            return std::nullopt;
        }
        b[i] = static_cast<unsigned char>(v);
        p = hasta;
    }
    return p == fin ? std::optional(b) : std::nullopt;
}

char* poner(char* en, const campo& /*c*/, const unsigned char* b, const bytes_especiales* /*especial*/) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            *en++ = '.';
        }
        en = std::to_chars(en, en + 3, b[i]).ptr;
    }
    return en;
}

escritura escritor(const campo& /*c*/) { return {&poner, 15, cita_csv::nunca}; }

int ancho(const campo& /*c*/) { return 15; }

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    const auto b = leer(valor);
    if (!b) {
        return piezas::problema(c, "no es una dirección IPv4", valor);
    }
    std::memcpy(registro + c.desplazamiento, b->data(), b->size());
    return std::nullopt;
}

bool clave(std::string& clave, const campo& /*c*/, std::string_view texto, plegador /*plegar*/) {
    const auto b = leer(texto);
    if (b) {
        clave.append(b->begin(), b->end());
    }
    return b.has_value();
}

const char* tipo_sqlite(const campo& /*c*/) { return "TEXT"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    return piezas::sqlite_por_texto(c, registro, apoyo, valor_sql::clase::texto);
}

std::string tipo_postgres(const campo& /*c*/) { return "inet"; }

} // namespace
} // namespace comando::ipv4

namespace comando {

extern const tipo_campo tipo_ipv4; // registered in tipos.cpp
const tipo_campo tipo_ipv4{
    .nombre = "ipv4",
    .numero = false,
    .de_magnitud = false,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = ipv4::escritor,
    .json = piezas::json_entre_comillas,
    .ancho = ipv4::ancho,
    .escribir = ipv4::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = piezas::json_por_cadena,
    .escribir_sql = piezas::sql_por_texto,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = piezas::siempre_valido,
    .mismo_valor = piezas::mismos_bytes,
    .clave = ipv4::clave,
    .tipo_sqlite = ipv4::tipo_sqlite,
    .valor_sqlite = ipv4::valor_sqlite,
    .tipo_postgres = ipv4::tipo_postgres,
    .valor_postgres = piezas::postgres_por_texto,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
