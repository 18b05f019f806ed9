/*
 * Builds an error message from a path and strerror's text.
 */
#include "fallo.hpp"

#include <cstring>

namespace comando {

std::string con_razon(const std::string& ruta, int numero) { return ruta + ": " + std::strerror(numero); }

} // namespace comando
