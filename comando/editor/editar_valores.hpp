// Field values for `directo editar`, in the text forms `listar` prints and
// `importar` reads, with importar's checks (valores.hpp: one conversion for
// listar, importar and the editor).
#ifndef COMANDO_EDITAR_VALORES_HPP
#define COMANDO_EDITAR_VALORES_HPP

#include "esquema.hpp"
#include "estados.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comando {

// The field's value in `registro` (a whole slot) as text: what `listar
// --formato csv` prints, before any escaping for a terminal. Nothing when the
// bytes hold no value of the field's type; sin_valor says why.
std::optional<std::string> texto_campo(const campo& c, const unsigned char* registro);
std::string sin_valor(const campo& c, const unsigned char* registro);

// Whether the field's text in `registro` holds `buscado` (false when the
// bytes hold no value). `apoyo` is the caller's, reused from call to call so
// that a search across a file allocates nothing per slot.
bool contiene(const campo& c, const unsigned char* registro, std::string_view buscado, std::string& apoyo);

// Stores `texto` into the field's bytes of `registro`, as `importar` would.
// Returns the problem ("campo apellido: ..."), or an empty string when the
// value was stored; on a problem the slot is left as it was.
std::string guardar_campo(const campo& c, std::string_view texto, unsigned char* registro);

// Whether the table aligns the field's values to the right (numbers).
bool a_la_derecha(const campo& c);

// The columns a table gives the field before it cuts a value.
int ancho_columna(const campo& c);

// The largest answer the line mode reads for the field, in bytes: enough
// that an answer one byte too long is still seen, and named, as too long.
int largo_respuesta(const campo& c);

// "no hay registro 5000: el archivo tiene 1000 registros": a slot number (as
// it was given) that is not one of a file of `cantidad` slots.
std::string no_hay_registro(std::string_view numero, std::int64_t cantidad);

} // namespace comando

#endif
