// crear_clientes: makes an empty "cliente4.dat" in the current directory,
// and never overwrites one that exists; beside it, its layout
// "cliente4.dat.toml", where the `directo` command finds it.
#include "cliente.hpp"
#include "formato_cliente.hpp"

#include <directo/directo.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Writes the layout beside the new file, only where nothing stands (an
// existing one is the user's); a layout cut short is removed, never left.
void escribir_formato() {
    const std::string ruta = std::string(archivo_clientes) + ".toml";
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno != EEXIST) {
            std::fprintf(stderr, "crear_clientes: no se puede crear %s: %s\n", ruta.c_str(),
                         directo::razon_sistema(errno).c_str());
        }
        return;
    }
    const char* resto = formato_cliente.data();
    std::size_t falta = formato_cliente.size();
    int error = 0;
    while (falta > 0) {
        const ssize_t escritos = ::write(fd, resto, falta);
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos <= 0) {
            error = escritos < 0 ? errno : ENOSPC;
            break;
        }
        resto += escritos;
        falta -= static_cast<std::size_t>(escritos);
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(ruta.c_str());
        std::fprintf(stderr, "crear_clientes: no se puede crear %s: %s\n", ruta.c_str(),
                     directo::razon_sistema(error).c_str());
    }
}

} // namespace

int main() {
    // The file is written whole under a temporary name and appears at its
    // own only when complete, and only where nothing stands (a dangling link
    // included): an existing client file is never touched.
    const directo::resultado r = directo::archivo_registros::crear(archivo_clientes, cantidad_clientes, tamano_cliente,
                                                                   directo::creacion::nuevo);
    if (r) {
        escribir_formato();
        return 0;
    }
    if (r.que == directo::desenlace::error_sistema && r.error == EEXIST) {
        std::fprintf(stderr, "crear_clientes: %s ya existe, no se modifica\n", archivo_clientes);
    } else if (r.que == directo::desenlace::en_uso) {
        std::fprintf(stderr, "crear_clientes: otro programa esta creando %s, no se modifica\n", archivo_clientes);
    } else {
        std::fprintf(stderr, "crear_clientes: no se puede crear %s: %s\n", archivo_clientes,
                     directo::razon_sistema(r.error).c_str());
    }
    return 1;
}
