// abm_clientes: interactive maintenance of the client file "cliente4.dat".
#include "cliente.hpp"

#include <directo/directo.hpp>

int main() {
    // Declining to delete an occupied client edits it at once: this program
    // never asks "Desea editarlo?".
    directo::abmg_archivo(archivo_clientes, cantidad_clientes, tamano_cliente, ingresar_registro, mostrar_registro,
                          directo::edicion::sin_pregunta);
    return 0;
}
