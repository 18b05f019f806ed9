#include "fallo.hpp"

#include "castellano.hpp"

namespace comando {

std::string con_razon(const std::string& ruta, int numero) { return ruta + ": " + razon_sistema(numero); }

} // namespace comando
