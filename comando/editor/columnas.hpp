// The editor's columns by number: the index of a field of the layout, or one
// of the listing's own two, which come first.
#ifndef COMANDO_COLUMNAS_HPP
#define COMANDO_COLUMNAS_HPP

#include "esquema.hpp"

#include <string>

namespace comando {

inline constexpr int columna_registro = -1; // the slot's number
inline constexpr int columna_estado = -2;   // its status

// The column's title as the layout writes it: "registro", "estado" or the
// field's name.
inline std::string nombre_columna(const esquema& e, int columna) {
    if (columna == columna_registro) {
        return "registro";
    }
    if (columna == columna_estado) {
        return "estado";
    }
    return e.campos[static_cast<std::size_t>(columna)].nombre;
}

} // namespace comando

#endif
