// `directo editar` without a full screen: the library's maintenance loop,
// asking and showing the fields of a layout one line at a time.
#ifndef COMANDO_EDITAR_LINEAS_HPP
#define COMANDO_EDITAR_LINEAS_HPP

#include "esquema.hpp"

#include <cstdint>
#include <string>

namespace comando {

// Runs directo::abmg_archivo on `archivo` (`cantidad` slots of the layout's
// size) with callbacks made from the layout: the display prints "estado: X"
// and one "nombre: valor" line per field (escaped as the table escapes
// them); the entry asks each field by its name ("nombre:") and converts the
// answer as importar does, asking again after a bad value, whose problem
// goes to standard error. Throws fallo when the loop cannot open the file.
//
// A layout without a status byte has the loop's dialogue without its
// statuses: "Registro:", the slot shown (no "estado:" line), "Desea
// editarlo? (S,N):" and the entry on S, then "Desea continuar? (S,N):"; the
// same record locks and "Registro en uso!".
void editar_en_lineas(const esquema& e, const std::string& archivo, std::int32_t cantidad);

} // namespace comando

#endif
