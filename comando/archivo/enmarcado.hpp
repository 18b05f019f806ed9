// The header and the trailer of a framed data file, as the layout describes
// them: their bytes as the file holds them, and the slot count a header
// keeps.
#ifndef COMANDO_ENMARCADO_HPP
#define COMANDO_ENMARCADO_HPP

#include "esquema.hpp"

#include <directo/archivo_registros.hpp>

#include <cstdint>
#include <string>

namespace comando {

// The header's bytes, and the trailer's, as the file holds them. Throws
// fallo{rechazo, ...} naming the file when they cannot be read.
std::string leer_cabecera(directo::archivo_registros& a);
std::string leer_cola(directo::archivo_registros& a);

// When the header keeps the slot count and the file holds another number of
// slots: "la cabecera cuenta N registros y el archivo tiene M". Empty
// otherwise.
std::string cuenta_desigual(directo::archivo_registros& a, const esquema& e);

} // namespace comando

#endif
