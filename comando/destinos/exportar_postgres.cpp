#include "exportar_postgres.hpp"

#include "valores.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace comando {
namespace {

std::vector<columna_postgres> columnas_de(const esquema& e) {
    std::vector<columna_postgres> columnas{{"registro", "integer", true}};
    if (e.estado == estado_registro::byte) {
        columnas.push_back({"estado", "text", false}); // every slot of a layout without one is a record
    }
    for (const campo& c : e.campos) {
        columnas.push_back({c.nombre, tipo_postgres(c), false});
    }
    return columnas;
}

std::vector<std::string> nombres_de(const std::vector<columna_postgres>& columnas) {
    std::vector<std::string> nombres;
    nombres.reserve(columnas.size());
    for (const columna_postgres& c : columnas) {
        nombres.push_back(c.nombre);
    }
    return nombres;
}

// An integer in the text form COPY reads.
void entero(copia_postgres& copia, std::int64_t n) {
    std::array<char, 24> texto{};
    const char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), n).ptr;
    copia.valor(std::string_view(texto.data(), static_cast<std::size_t>(fin - texto.data())));
}

// The digits of the largest magnitude a decimal's bytes hold.
std::int32_t cifras_de(const campo& c) {
    switch (c.formato) {
    case formato_decimal::binario: {
        const auto bits = static_cast<unsigned>(8 * c.largo);
        const std::uint64_t mayor = c.signo      ? std::uint64_t{1} << (bits - 1)
                                    : bits == 64 ? std::numeric_limits<std::uint64_t>::max()
                                                 : (std::uint64_t{1} << bits) - 1;
        std::array<char, 24> texto{};
        return static_cast<std::int32_t>(std::to_chars(texto.data(), texto.data() + texto.size(), mayor).ptr -
                                         texto.data());
    }
    case formato_decimal::empaquetado:
        return 2 * c.largo - 1;
    case formato_decimal::texto:
        return c.largo;
    }
    return c.largo;
}

enum class forma { valor, nulo, ninguno };

const pagina_codigos& utf8() {
    static const std::shared_ptr<pagina_codigos> pagina = pagina_codigos::abrir("UTF-8");
    return *pagina;
}

// NaN and the infinities as PostgreSQL writes them.
void real_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    agregar_texto(salida, c, registro);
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
}

// "2026-12-23", or "2026-12-23 11:47:25" whole (in UTC for seconds since
// 1970); no date is NULL.
forma fecha_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    if (!agregar_texto(salida, c, registro)) {
        return forma::ninguno;
    }
    if (salida.size() == desde) {
        return forma::nulo;
    }
    if (std::string_view(salida).substr(desde, 4) == "0000") {
        return forma::ninguno; // a pattern's year 0, which PostgreSQL's calendar has not
    }
    if (c.patron.empty()) {
        salida.pop_back(); // the Z: the column holds UTC
    }
    if (salida.size() > desde + 10) {
        salida[desde + 10] = ' ';
    }
    for (std::int32_t p = c.partes; p > 3 && p < 6; ++p) {
        salida += ":00"; // the minutes and seconds a pattern leaves out
    }
    return forma::valor;
}

// A text PostgreSQL holds: UTF-8 without a zero byte. Other pages are
// converted to UTF-8; UTF-8 and bytes as they are may not be valid.
forma texto_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    if (!agregar_texto(salida, c, registro)) {
        return forma::ninguno;
    }
    const std::string_view t = std::string_view(salida).substr(desde);
    if (t.find('\0') != std::string_view::npos || ((!c.pagina || c.pagina->utf8()) && !utf8().valido(t))) {
        return forma::ninguno;
    }
    return forma::valor;
}

// Appends the field's value in the text form its column's type reads:
// listar's text, but for reals, dates and texts as above, booleans t and
// f, and bytea as \x and hexadecimal. None for bytes that are no value of
// the field or a text that is no PostgreSQL text.
forma agregar_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::decimal:
        return agregar_texto(salida, c, registro) ? forma::valor : forma::ninguno;
    case tipo_campo::real:
        real_postgres(salida, c, registro);
        return forma::valor;
    case tipo_campo::fecha:
        return fecha_postgres(salida, c, registro);
    case tipo_campo::logico: {
        const std::size_t desde = salida.size();
        if (!agregar_texto(salida, c, registro)) {
            return forma::ninguno;
        }
        const char letra = salida[desde]; // of true or false
        salida.resize(desde);
        salida += letra;
        return forma::valor;
    }
    case tipo_campo::bytes:
        salida += "\\x";
        agregar_texto(salida, c, registro);
        return forma::valor;
    case tipo_campo::texto:
        return texto_postgres(salida, c, registro);
    }
    return forma::ninguno;
}

} // namespace

std::string tipo_postgres(const campo& c) {
    switch (c.tipo) {
    case tipo_campo::entero:
        // The smallest type that holds every value of the width and sign.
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
    case tipo_campo::real:
        return c.largo == 4 ? "real" : "double precision";
    case tipo_campo::decimal: {
        // numeric's precision goes up to 1000 digits; past that, a numeric
        // with no limit still holds the value exactly.
        const std::int32_t precision = std::max({cifras_de(c), c.escala, 1});
        return precision > 1000 ? "numeric"
                                : "numeric(" + std::to_string(precision) + "," + std::to_string(c.escala) + ")";
    }
    case tipo_campo::fecha:
        return c.patron.empty() || c.partes > 3 ? "timestamp" : "date";
    case tipo_campo::logico:
        return "boolean";
    case tipo_campo::bytes:
        return "bytea";
    case tipo_campo::texto:
        return "text";
    }
    return "text";
}

std::optional<std::string> sin_valor_postgres(const campo& c, const unsigned char* registro, std::string& apoyo) {
    apoyo.clear();
    if (agregar_postgres(apoyo, c, registro) != forma::ninguno) {
        return std::nullopt;
    }
    apoyo.clear();
    if (!agregar_texto(apoyo, c, registro)) {
        return revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor valido");
    }
    // A value of the field, but none of its column.
    if (c.tipo == tipo_campo::fecha) {
        return "el campo " + c.nombre + " tiene el anio 0, que en PostgreSQL no existe";
    }
    return "el campo " + c.nombre +
           (apoyo.find('\0') != std::string::npos ? " tiene un byte cero, que un text de PostgreSQL no admite"
                                                  : " no es texto UTF-8 valido, que un text de PostgreSQL pide");
}

exportacion_postgres::exportacion_postgres(const esquema& e, const std::string& conexion, const std::string& tabla,
                                           bool reemplazar)
    : e_(e), c_(conexion), t_(c_) {
    const std::vector<columna_postgres> columnas = columnas_de(e);
    crear_tabla(c_, tabla, columnas, reemplazar);
    copia_ = std::make_unique<copia_postgres>(c_, tabla, nombres_de(columnas));
}

std::optional<std::string> exportacion_postgres::registro(std::int32_t indice, const unsigned char* slot) {
    copia_postgres& copia = *copia_;
    entero(copia, indice);
    if (e_.estado == estado_registro::byte) {
        copia.valor(directo::nombre_estado(slot[0]));
    }
    for (const campo& c : e_.campos) {
        apoyo_.clear();
        switch (agregar_postgres(apoyo_, c, slot)) {
        case forma::valor:
            copia.valor(apoyo_);
            break;
        case forma::nulo:
            copia.nulo();
            break;
        case forma::ninguno:
            // Exportar checked every slot before it began, so only a slot
            // changed since comes here; the copy, and the row begun, are
            // abandoned with the export.
            return sin_valor_postgres(c, slot, apoyo_);
        }
    }
    copia.fin_de_fila();
    return std::nullopt;
}

std::int64_t exportacion_postgres::terminar() {
    const std::int64_t filas = copia_->terminar();
    copia_.reset();
    t_.confirmar();
    return filas;
}

} // namespace comando
