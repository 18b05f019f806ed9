/*
 * Sends slots to a PostgreSQL table through one COPY, a row per call to registro. The constructor
 * creates the table and opens the copy from a single column list, and registro must supply its
 * values in that same order: index, status, then the layout's fields. terminar closes the copy and
 * then confirms t_, after which no more rows can be sent.
 */
#include "exportar_postgres.hpp"

#include "valores.hpp"

#include <directo/archivo.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace comando {
namespace {

std::vector<columna_postgres> columnas_de(const esquema& e) {
    std::vector<columna_postgres> columnas{{"registro", "integer", true}, {"estado", "text", false}};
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
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of room.
    std::array<char, 24> texto{};
    const char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), n).ptr;
    copia.valor(std::string_view(texto.data(), static_cast<std::size_t>(fin - texto.data())));
}

} // namespace

std::string tipo_postgres(const campo& c) {
    switch (c.tipo) {
    case tipo_campo::entero:
        // An unsigned 4-byte field reaches 4294967295, past integer's 2147483647, so it needs
        // bigint; a signed one fits integer.
        return c.largo < 4 || (c.largo == 4 && c.signo) ? "integer" : "bigint";
    case tipo_campo::real:
        return c.largo == 4 ? "real" : "double precision";
    case tipo_campo::decimal:
        return "numeric";
    case tipo_campo::logico:
        return "boolean";
    case tipo_campo::bytes:
        return "bytea";
    case tipo_campo::fecha:
    case tipo_campo::texto:
        return "text";
    }
    return "text";
}

exportacion_postgres::exportacion_postgres(const esquema& e, const std::string& conexion, const std::string& tabla,
                                           bool reemplazar)
    : e_(e), c_(conexion), t_(c_) {
    const std::vector<columna_postgres> columnas = columnas_de(e);
    // The table has to exist before the COPY into it can start.
    crear_tabla(c_, tabla, columnas, reemplazar);
    copia_ = std::make_unique<copia_postgres>(c_, tabla, nombres_de(columnas));
}

void exportacion_postgres::registro(std::int32_t indice, const unsigned char* slot) {
    copia_postgres& copia = *copia_;
    entero(copia, indice);
    // Without a status byte, slot[0] is not a status, so the row is given as ocupado.
    copia.valor(directo::nombre_estado(e_.estado == estado_registro::ninguno ? directo::estado::ocupado : slot[0]));
    // The values SQLite takes, in the text forms COPY reads; exportar has
    // refused any slot that has none before it began.
    for (const campo& c : e_.campos) {
        // v.datos may point into apoyo_ or slot, so it must be used before apoyo_ is written
        // again.
        const valor_sql v = valor_sqlite(c, slot, apoyo_);
        switch (v.tipo) {
        case valor_sql::clase::nulo:
        case valor_sql::clase::ninguno:
            copia.nulo();
            break;
        case valor_sql::clase::entero:
            entero(copia, v.entero);
            break;
        case valor_sql::clase::real:
            // agregar_texto appends, so leftovers of an earlier field would run into this number.
            apoyo_.clear();
            agregar_texto(apoyo_, c, slot); // the shortest text of the same value; nan, inf and -inf
            copia.valor(apoyo_);
            break;
        case valor_sql::clase::blob: {
            constexpr std::string_view hexadecimal = "0123456789abcdef";
            std::string bytea = "\\x"; // bytea's hexadecimal input form
            for (const char b : v.datos) {
                // Each byte gives two digits, high half first: 0xAF becomes "af". The cast keeps
                // bytes from 0x80 up from becoming negative indexes where char is signed.
                bytea += hexadecimal[static_cast<unsigned char>(b) >> 4U];
                bytea += hexadecimal[static_cast<unsigned char>(b) & 0x0FU];
            }
            copia.valor(bytea);
            break;
        }
        case valor_sql::clase::texto:
        case valor_sql::clase::numerico:
            copia.valor(v.datos);
            break;
        }
    }
    copia.fin_de_fila();
}

std::int64_t exportacion_postgres::terminar() {
    // The copy must end before the confirmation, since a transaction cannot commit while COPY is
    // still taking rows.
    const std::int64_t filas = copia_->terminar();
    copia_.reset();
    t_.confirmar();
    return filas;
}

} // namespace comando
