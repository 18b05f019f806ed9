/*
 * Puts a path before the library's reason for an errno.
 */
#include "fallo.hpp"

#include <directo/resultado.hpp>

namespace comando {

std::string con_razon(const std::string& ruta, int numero) { return ruta + ": " + directo::razon_sistema(numero); }

} // namespace comando
