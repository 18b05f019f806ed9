// directo purgar: every deleted slot wiped, as inicializar_registro does,
// each under its record lock. Slot numbers never move.
#include "datos.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace comando {

int purgar(const opciones& o) {
    const esquema e = esquema_de(o);
    datos d = abrir_datos(o.archivo, e.tamano, true);
    std::int64_t purgados = 0;
    bool omitidos = false;
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    for (std::int32_t i = 0; i < d.registros; ++i) {
        leer(d, i, registro.data());
        if (registro[0] != directo::estado::borrado) {
            continue;
        }
        if (directo::bloquear_registro(i, e.tamano, d.archivo) == 0) {
            std::fprintf(o.avisos, "directo: %s: registro %" PRId32 " en uso; no se purga\n", o.archivo.c_str(), i);
            omitidos = true;
            continue;
        }
        // Read again under the lock: whoever held the slot may have changed it.
        leer(d, i, registro.data());
        if (registro[0] == directo::estado::borrado) {
            if (directo::inicializar_registro(i, e.tamano, d.archivo) == 0) {
                throw fallo{rechazo, o.archivo + ": no se pudo escribir el registro " + std::to_string(i) + " (" +
                                         std::to_string(purgados) + " registros purgados antes)"};
            }
            ++purgados;
        }
        directo::desbloquear_registro(i, e.tamano, d.archivo);
    }
    std::printf("%" PRId64 " registros purgados\n", purgados);
    return omitidos ? rechazo : exito;
}

} // namespace comando
