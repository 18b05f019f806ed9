/*
 * Makes a temporary file that has no name by the time the caller gets its descriptor, which the
 * returned object owns.
 */
#include "temporal.hpp"

#include "fallo.hpp"

#include <directo/archivo.hpp>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace comando {

archivo_abierto temporal(const char* para) {
    const char* carpeta = std::getenv("TMPDIR");
    std::string plantilla =
        std::string(carpeta != nullptr && *carpeta != '\0' ? carpeta : "/tmp") + "/directo-" + para + "-XXXXXX";
    // mkstemp writes the name it chose over the X's, and unlink needs that name.
    archivo_abierto copia(::mkstemp(plantilla.data()));
    if (copia.fd() < 0) {
        throw fallo{rechazo, plantilla + ": " + directo::razon_sistema(errno)};
    }
    (void)::unlink(plantilla.c_str());
    return copia;
}

} // namespace comando
