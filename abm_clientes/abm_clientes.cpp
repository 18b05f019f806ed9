// abm_clientes: interactive maintenance of the client file "cliente4.dat".
#include "cliente.hpp"

#include <directo/directo.hpp>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Why the client file could not be opened, in the user's words: an open
// refused as in use, or outside what slots reach, says what that means here.
std::string razon_apertura(const directo::resultado& r) {
    switch (r.que) {
    case directo::desenlace::en_uso:
        return "otro programa lo esta creando o reparando";
    case directo::desenlace::con_diario:
        return "su diario no se pudo resolver";
    case directo::desenlace::fuera_del_archivo:
        return "tiene mas registros de los que un archivo de registros alcanza";
    default:
        return directo::razon_resultado(r);
    }
}

} // namespace

int main() {
    // Declining to delete an occupied client edits it at once: this program
    // never asks "Desea editarlo?".
    directo::resultado fallida;
    const directo::resultado r =
        directo::abmg_archivo(archivo_clientes, cantidad_clientes, tamano_cliente, ingresar_registro, mostrar_registro,
                              directo::edicion::sin_pregunta, &fallida);
    if (!r) {
        std::fprintf(stderr, "abm_clientes: no se puede abrir %s: %s (crear_clientes crea uno vacio si falta)\n",
                     archivo_clientes, razon_apertura(r).c_str());
        return 1;
    }
    // A write that failed (told on standard error already), or output that
    // never reached standard output (a full disk, a closed stream: stdio
    // drops what it could not write, and only its error flag remembers),
    // is a failure for whoever runs the program from a script.
    const bool salida_entera = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return fallida && salida_entera ? 0 : 1;
}
