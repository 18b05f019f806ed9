// Keys that sort a field's values: bytes whose order, compared as bytes
// (memcmp, and a key that is the start of another first), is the order of
// the values themselves.
#ifndef COMANDO_CLAVES_HPP
#define COMANDO_CLAVES_HPP

#include "esquema.hpp"

#include <string>

namespace comando {

// Appends the key of the field's value in `registro` (a whole slot) to
// `clave`: integers, reals and decimals by their value (nan after +inf),
// dates in time (no date first), false before true, bytes as bytes, and
// texts folded (plegado.hpp) and then by their bytes, or only by their bytes
// when `exacta`. False, with `clave` in any state, when the bytes hold no
// value of the field. `apoyo` is the caller's, reused from call to call.
bool agregar_clave(std::string& clave, const campo& c, const unsigned char* registro, std::string& apoyo,
                   bool exacta = false);

// Whether the field's values are numbers or dates, whose keys order them
// as less and greater (texts are ordered too, but by no measure of size).
bool de_magnitud(const campo& c);

} // namespace comando

#endif
