/*
 * Turns a schema and its raw slots into the columns and COPY values of a PostgreSQL table. One
 * column list, built from the schema, serves both CREATE TABLE and the COPY, so registro() must
 * hand over its values in that same order. The constructor leaves the copy open, each registro()
 * call adds a row, and terminar() ends it all: the copy is gone afterwards, so no further row can
 * follow.
 */
#include "exportar_postgres.hpp"

#include "valores.hpp"

#include <directo/archivo.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace comando {
namespace {

// With a status byte and fields a and b, the order is registro, estado, a, b.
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
    // The longest 64-bit integer takes 20 characters with its sign, so to_chars() cannot run out
    // of room.
    std::array<char, 24> texto{};
    const char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), n).ptr;
    copia.valor(std::string_view(texto.data(), static_cast<std::size_t>(fin - texto.data())));
}

} // namespace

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
    // Must stay the same test as in columnas_de(), or rows would have one value more or fewer than
    // the COPY has columns.
    if (e_.estado == estado_registro::byte) {
        copia.valor(directo::nombre_estado(slot[0]));
    }
    for (const campo& c : e_.campos) {
        apoyo_.clear();
        switch (agregar_postgres(apoyo_, c, slot)) {
        case forma_postgres::valor:
            copia.valor(apoyo_);
            break;
        case forma_postgres::nulo:
            copia.nulo();
            break;
        case forma_postgres::ninguno:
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
    // The commit comes last: if ending the copy throws, confirmar() is never reached.
    const std::int64_t filas = copia_->terminar();
    copia_.reset();
    t_.confirmar();
    return filas;
}

} // namespace comando
