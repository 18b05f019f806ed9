// directo verificar: every slot read and checked, one line per problem.
#include "datos.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace comando {

// Reads a slot file from first slot to last into one reused buffer and prints a line for each
// problem, going on after it. Leftover bytes are counted before the slots; then each slot's status
// byte decides what else is checked. The total closes the output and sets the exit status.
int verificar(const opciones& o) {
    const esquema e = esquema_de(o);
    datos d = abrir_datos(o.archivo, e.tamano, false);
    std::int64_t problemas = 0;
    if (d.sobrantes != 0) {
        std::printf("archivo: %" PRId64 " bytes sobrantes tras el ultimo registro de %" PRId32 " bytes\n", d.sobrantes,
                    e.tamano);
        ++problemas;
    }
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    for (std::int32_t i = 0; i < d.registros; ++i) {
        leer(d, i, registro.data());
        const unsigned char estado = registro[0];
        if (estado == directo::estado::vacio) {
            // One nonzero byte after the status is enough, so an empty slot adds at most one
            // problem.
            if (std::any_of(registro.begin() + 1, registro.end(), [](unsigned char b) { return b != 0; })) {
                std::printf("registro %" PRId32 ": vacio con bytes distintos de cero\n", i);
                ++problemas;
            }
            continue;
        }
        if (estado != directo::estado::ocupado && estado != directo::estado::borrado) {
            std::printf("registro %" PRId32 ": estado desconocido %d\n", i, estado);
            ++problemas;
        }
        // A slot of unknown status gets here too: it can add one problem for its status and one
        // for each text field.
        for (const campo& c : e.campos) {
            if (c.tipo == tipo_campo::texto &&
                std::memchr(registro.data() + c.desplazamiento, '\0', static_cast<std::size_t>(c.largo)) == nullptr) {
                std::printf("registro %" PRId32 ": el campo %s no tiene terminador\n", i, c.nombre.c_str());
                ++problemas;
            }
        }
    }
    std::printf("%" PRId64 " problemas\n", problemas);
    return problemas == 0 ? exito : rechazo;
}

} // namespace comando
