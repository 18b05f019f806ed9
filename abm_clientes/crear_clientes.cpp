// crear_clientes: makes an empty "cliente4.dat" in the current directory,
// and never overwrites one that exists.
#include "cliente.hpp"

#include <directo/directo.hpp>

#include <cerrno>
#include <cstdio>

int main() {
    // The file is written whole under a temporary name and appears at its
    // own only when complete, and only where nothing stands (a dangling link
    // included): an existing client file is never touched.
    const directo::resultado r = directo::archivo_registros::crear(archivo_clientes, cantidad_clientes, tamano_cliente,
                                                                   directo::creacion::nuevo);
    if (r) {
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
