// directo purgar: every deleted slot wiped, as inicializar_registro does,
// each under its record lock. Slot numbers never move.
#include "castellano.hpp"
#include "fallo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace comando {
namespace {

void purgar(const comunes& c) {
    const esquema e = esquema_de(c);
    if (e.estado == estado_registro::ninguno) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene byte de estado (estado = \"ninguno\"): no hay "
                                         "registros borrados que purgar"};
    }
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura);
    std::int64_t purgados = 0;
    bool omitidos = false;
    bool con_bloqueos = true; // until the file system says it has none
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    recorrer(a, [&](std::int32_t i, const unsigned char* visto) {
        if (visto[0] != directo::estado::borrado) {
            return;
        }
        if (con_bloqueos) {
            const directo::desenlace d = bloquear(a, i, 1, c.avisos);
            if (d == directo::desenlace::en_uso) {
                std::fprintf(c.avisos, "directo: %s: registro %" PRId32 " en uso; no se purga\n", c.archivo.c_str(), i);
                omitidos = true;
                return;
            }
            con_bloqueos = d == directo::desenlace::hecho;
        }
        // Read again under the lock: whoever held the slot may have changed it.
        if (const directo::resultado r = a.leer(i, registro.data()); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(i), r);
        }
        if (registro[0] == directo::estado::borrado) {
            if (const directo::resultado r = a.inicializar(i); !r) {
                fallar(a, "no se pudo escribir el registro " + std::to_string(i), r,
                       "; " + con_numero(purgados, "registro purgado", "registros purgados") + " antes");
            }
            ++purgados;
        }
        if (con_bloqueos) {
            (void)a.desbloquear(i);
        }
    });
    std::printf("%s\n", con_numero(purgados, "registro purgado", "registros purgados").c_str());
    if (omitidos) {
        throw fallo{rechazo, ""}; // each slot in use has its line already
    }
}

} // namespace

void preparar_purgar(CLI::App& sub, const comunes& c) {
    sub.description("limpia cada registro borrado (lo deja vacio, todo en cero) bajo su bloqueo de registro; "
                    "los que otro programa tiene en uso se nombran y quedan como estaban");
    sub.callback([&c] { purgar(c); });
}

} // namespace comando
