// logico: one byte holding `verdadero` or `falso` (1 and 0 by default),
// shown as true and false, or the layout's `desconocido` (dBASE's ?), an
// unknown value: empty, JSON null, SQL NULL.
#include "binario.hpp"
#include "piezas.hpp"

#include <algorithm>

namespace comando::logicos {
namespace {

using namespace binario;

bool es_desconocido(const campo& c, unsigned char b) { return c.desconocido && b == *c.desconocido; }

char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    if (es_desconocido(c, *b)) {
        return en;
    }
    constexpr std::string_view verdadero = "true";
    constexpr std::string_view falso = "false";
    if (*b == c.verdadero) {
        return std::copy(verdadero.begin(), verdadero.end(), en);
    }
    if (*b == c.falso) {
        return std::copy(falso.begin(), falso.end(), en);
    }
    return nullptr;
}

escritura escritor(const campo& /*c*/) { return {&poner, 5, cita_csv::nunca}; }

int ancho(const campo& /*c*/) { return 5; } // false

// The layout's own word for a value, when its byte is a printable ASCII
// character ("S" for verdadero = "S"), as a spreadsheet's CSV writes it.
bool es_palabra(unsigned char marca, std::string_view valor) {
    return marca > 0x20 && marca < 0x7F && valor.size() == 1 && static_cast<unsigned char>(valor[0]) == marca;
}

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    unsigned char* b = bytes_de(c, registro);
    // An empty value is the unknown one, where the layout has it; then true
    // and false, the layout's own words, then 1 and 0: a layout whose words
    // are "0" and "1" means them as it says.
    const bool si = valor == "true" || es_palabra(c.verdadero, valor);
    const bool no = !si && (valor == "false" || es_palabra(c.falso, valor));
    if (valor.empty() && c.desconocido) {
        *b = *c.desconocido;
    } else if (si || (!no && valor == "1")) {
        *b = c.verdadero;
    } else if (no || valor == "0") {
        *b = c.falso;
    } else {
        std::string admitidos = "true, false, 1";
        for (const unsigned char marca : {c.verdadero, c.falso}) {
            if (marca > 0x20 && marca < 0x7F && marca != '0' && marca != '1') {
                admitidos += ", " + std::string(1, static_cast<char>(marca));
            }
        }
        return piezas::problema(c, "no es " + admitidos + " ni 0", valor);
    }
    return std::nullopt;
}

bool json(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena) {
    if (es_desconocido(c, *bytes_de(c, registro))) {
        salida += "null";
        return true;
    }
    return piezas::json_tal_cual(salida, c, registro, cadena);
}

// A boolean, or a number (1, 0); null for an unknown value.
std::optional<std::string> escribir_json(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::nulo && c.desconocido) {
        return escribir(c, "", registro);
    }
    if (v.tipo == valor_json::clase::logico) {
        return escribir(c, v.logico ? "true" : "false", registro);
    }
    return piezas::json_por_numero(c, v, registro);
}

std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    const unsigned char b = *bytes_de(c, registro);
    if (b == c.verdadero || b == c.falso || es_desconocido(c, b)) {
        return std::nullopt;
    }
    return "el campo " + c.nombre + " tiene el byte " + std::to_string(b) + ", que no es verdadero ni falso";
}

const char* tipo_sqlite(const campo& /*c*/) { return "INTEGER"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    valor_sql v;
    apoyo.clear();
    const unsigned char b = *bytes_de(c, registro);
    if (es_desconocido(c, b)) {
        v.tipo = valor_sql::clase::nulo;
        return v;
    }
    if (b != c.verdadero && b != c.falso) {
        apoyo = *revisar(c, registro);
        v.tipo = valor_sql::clase::ninguno;
        v.datos = apoyo;
        return v;
    }
    v.tipo = valor_sql::clase::entero;
    v.entero = b == c.verdadero ? 1 : 0;
    return v;
}

std::string tipo_postgres(const campo& /*c*/) { return "boolean"; }

// t or f: the first letter of true or false.
forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    if (es_desconocido(c, *bytes_de(c, registro))) {
        return forma_postgres::nulo;
    }
    const std::size_t desde = salida.size();
    if (!piezas::texto_por_escritor(salida, c, registro)) {
        return forma_postgres::ninguno;
    }
    const char letra = salida[desde];
    salida.resize(desde);
    salida += letra;
    return forma_postgres::valor;
}

} // namespace
} // namespace comando::logicos

namespace comando {

extern const tipo_campo tipo_logico; // registered in tipos.cpp

const tipo_campo tipo_logico{
    .nombre = "lógico",
    .numero = false,
    .de_magnitud = false,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = logicos::escritor,
    .json = logicos::json,
    .ancho = logicos::ancho,
    .escribir = logicos::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = logicos::escribir_json,
    .escribir_sql = piezas::sql_por_texto,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = logicos::revisar,
    .mismo_valor = piezas::mismos_bytes,
    .clave = piezas::clave_tal_cual, // false before true
    .tipo_sqlite = logicos::tipo_sqlite,
    .valor_sqlite = logicos::valor_sqlite,
    .tipo_postgres = logicos::tipo_postgres,
    .valor_postgres = logicos::valor_postgres,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
