// `directo editar` without a full screen: the maintenance loop's dialogue,
// asking and showing the fields of a layout one line at a time, made safe
// to drive from a script.
#ifndef COMANDO_EDITAR_LINEAS_HPP
#define COMANDO_EDITAR_LINEAS_HPP

#include "esquema.hpp"

#include <directo/archivo_registros.hpp>

namespace comando {

// The dialogue of the library's maintenance loop over `archivo` (open for
// writing), with the same questions: "Registro:", the slot shown ("estado:
// X", then one "nombre: valor" line per field, escaped as the table escapes
// them), "Desea borrarlo? (S,N):", "Desea editarlo? (S,N):", "Desea
// recuperar registro? (S,N):", "Desea continuar? (S,N):", and "Registro en
// uso!" for a slot another program holds. Each visit holds the slot's record
// lock. Each field is asked by its name and its current value ("codigo
// (Enter deja 42):"): an empty answer keeps it, "" empties it, any other
// answer is converted as importar converts it.
//
// Nothing is guessed: a slot number must be a number of a slot of the file,
// a question must be answered S or N (si, sí, no: any case), and a value
// must be one of its field. Such a refusal is told on standard error; when
// standard input is a terminal the question is asked again, otherwise the
// run ends with fallo{rechazo}, as it does for a held slot or a write that
// fails (told, and the loop goes on, on a terminal). Input that ends between
// two visits ends the dialogue; input that ends inside a visit's answers
// writes nothing, and is a refusal once a field has been answered.
//
// A layout without a status byte has the dialogue without its statuses:
// "Registro:", the slot shown (no "estado:" line), "Desea editarlo? (S,N):"
// and the fields on S, then "Desea continuar? (S,N):".
//
// Throws fallo{rechazo} at the end when a change asked for was not written.
void editar_en_lineas(const esquema& e, directo::archivo_registros& archivo);

} // namespace comando

#endif
