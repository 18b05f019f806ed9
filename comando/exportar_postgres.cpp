#include "exportar_postgres.hpp"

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
    std::array<char, 24> texto{};
    const char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), n).ptr;
    copia.valor(std::string_view(texto.data(), static_cast<std::size_t>(fin - texto.data())));
}

} // namespace

std::string tipo_postgres(const campo& c) {
    switch (c.tipo) {
    case tipo_campo::entero:
        return "integer";
    case tipo_campo::texto:
        return "text";
    }
    return "text";
}

exportacion_postgres::exportacion_postgres(const esquema& e, const std::string& conexion, const std::string& tabla,
                                           bool reemplazar)
    : e_(e), c_(conexion), t_(c_) {
    const std::vector<columna_postgres> columnas = columnas_de(e);
    crear_tabla(c_, tabla, columnas, reemplazar);
    copia_ = std::make_unique<copia_postgres>(c_, tabla, nombres_de(columnas));
}

void exportacion_postgres::registro(std::int32_t indice, const unsigned char* slot) {
    copia_postgres& copia = *copia_;
    entero(copia, indice);
    copia.valor(directo::nombre_estado(slot[0]));
    for (const campo& c : e_.campos) {
        switch (c.tipo) {
        case tipo_campo::entero:
            entero(copia, entero_de(slot, c));
            break;
        case tipo_campo::texto:
            copia.valor(texto_de(slot, c));
            break;
        }
    }
    copia.fin_de_fila();
}

std::int64_t exportacion_postgres::terminar() {
    const std::int64_t filas = copia_->terminar();
    copia_.reset();
    t_.confirmar();
    return filas;
}

} // namespace comando
