// directo purgar: every deleted slot wiped, as inicializar_registro does,
// each under its record lock. Slot numbers never move. It works slot by
// slot: every wipe is whole (a wipe that stops part-way is undone), so a run
// that stops leaves some deleted slots purged and the rest as they were, and
// running it again finishes the work.
#include "estados.hpp"
#include "fallo.hpp"
#include "palabras.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace comando {
namespace {

// Wipes slot `i`, whose bytes are `antes`. A wipe that stops part-way puts
// the earlier bytes back (the library's inicializar_o_reponer), so that the
// slot is whole either way; the failure is thrown naming the slot, the
// reason and the count purgados before it, and, should the slot read back
// otherwise than it was, that it is left part wiped.
void limpiar(directo::archivo_registros& a, const esquema& e, std::int64_t i, const std::vector<unsigned char>& antes,
             std::int64_t purgados) {
    // The classic status empties a slot with zeros, as the library's own
    // calls do; any other, with the layout's empty slot.
    std::vector<unsigned char> vacio(antes.size());
    vaciar(e, vacio.data());
    const directo::resultado r = estado_clasico(e) ? a.inicializar_o_reponer(i, antes.data())
                                                   : a.grabar_o_reponer(i, vacio.data(), antes.data());
    if (r) {
        return;
    }
    std::string luego = "; " + con_numero(purgados, "registro purgado", "registros purgados") + " antes";
    std::vector<unsigned char> ahora(antes.size());
    if (a.leer(i, ahora.data()) && ahora != antes) {
        luego += "; el registro " + std::to_string(numero_de(e, i)) + " quedó a medias";
    }
    fallar(a, "no se pudo escribir el registro " + std::to_string(numero_de(e, i)), r, luego);
}

// --ensayo: the deleted slots, one line each, and their count; the file is
// only read.
void ensayar(const comunes& c, const esquema& e) {
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::lectura, marco_de(e));
    exigir_registros_enteros(a, e.primer_registro);
    std::int64_t borrados = 0;
    recorrer(a, [&](std::int64_t i, const unsigned char* visto) {
        if (estado_de(e, visto) == directo::estado::borrado) {
            std::printf("registro %" PRId64 "\n", numero_de(e, i));
            ++borrados;
        }
    });
    std::printf("%s\n", con_numero(borrados, "registro se purgaría", "registros se purgarían").c_str());
}

// Refuses a layout whose deleted slots cannot be purged: one without a
// status, and, unless only named, one with no empty status.
void exigir_purgables(const comunes& c, const esquema& e, bool ensayo) {
    if (!con_estado(e)) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene byte de estado (estado = \"ninguno\"): no hay "
                                         "registros borrados que purgar"};
    }
    // Purging never moves a slot: where none is ever empty, a deleted one
    // has nothing to become.
    if (!con_vacio(e) && !ensayo) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene estado vacío ([estado] sin vacio): un registro "
                                         "borrado no se puede dejar vacío; no se purga nada"};
    }
}

void purgar(const comunes& c, bool ensayo) {
    const esquema e = esquema_de(c, disposicion::esquema_o_tamano);
    exigir_purgables(c, e, ensayo);
    if (ensayo) {
        ensayar(c, e);
        return;
    }
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura, marco_de(e));
    exigir_registros_enteros(a, e.primer_registro);
    std::int64_t purgados = 0;
    std::int64_t omitidos = 0; // slots in use, the first ones named
    bool con_bloqueos = true;  // until the file system says it has none
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    progreso avance("purgar", a.cantidad());
    const auto purgar_slot = [&](std::int64_t i, const unsigned char* visto) {
        avance.avanzar(i + 1);
        if (estado_de(e, visto) != directo::estado::borrado) {
            return;
        }
        if (con_bloqueos) {
            const directo::desenlace d = bloquear(a, i, 1, c.avisos);
            if (d == directo::desenlace::en_uso) {
                if (omitidos < static_cast<std::int64_t>(problemas_mostrados)) {
                    avance.ocultar();
                    std::fprintf(c.avisos, "directo: %s: registro %" PRId64 " en uso; no se purga\n",
                                 para_terminal(c.archivo).c_str(), numero_de(e, i));
                }
                ++omitidos;
                return;
            }
            con_bloqueos = d == directo::desenlace::hecho;
        }
        // Read again under the lock: whoever held the slot may have changed it.
        if (const directo::resultado r = a.leer(i, registro.data()); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(numero_de(e, i)), r);
        }
        if (estado_de(e, registro.data()) == directo::estado::borrado) {
            limpiar(a, e, i, registro, purgados);
            ++purgados;
        }
        if (con_bloqueos) {
            (void)a.desbloquear(i);
        }
    };
    // A hole's slots are zeros: deleted ones only where a status field's
    // deleted value is zeros, each then purged as the others; else passed over.
    const bool huecos_borrados = estado_de(e, cero_de(e.tamano).data()) == directo::estado::borrado;
    const auto huecos = ceros_si(huecos_borrados, purgar_slot);
    recorrer(a, purgar_slot, [&](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) {
        huecos(desde, hasta, cero);
        avance.mostrar(hasta);
    });
    // Reported only once it is on the disk.
    if (purgados > 0) {
        if (const directo::resultado r = a.sincronizar(); !r) {
            fallar(a, "no se pudo sincronizar con el disco", r,
                   "; " + con_numero(purgados, "registro purgado", "registros purgados") +
                       " que quizá no estén en el disco");
        }
    }
    avance.terminar();
    std::printf("%s\n", con_numero(purgados, "registro purgado", "registros purgados").c_str());
    // The first slots in use have their lines already; the rest are counted.
    if (const std::int64_t resto = omitidos - static_cast<std::int64_t>(problemas_mostrados); resto > 0) {
        throw fallo{rechazo, c.archivo + ": y " +
                                 con_numero(resto, "registro más en uso, que no se purga",
                                            "registros más en uso, que no se purgan")};
    }
    if (omitidos > 0) {
        throw fallo{rechazo, ""};
    }
}

} // namespace

void preparar_purgar(CLI::App& sub, const comunes& c) {
    sub.description("limpia cada registro borrado (lo deja vacío, todo en cero) bajo su bloqueo de registro; "
                    "los que otro programa tiene en uso se nombran (los 20 primeros; los demás se cuentan) y quedan "
                    "como estaban");
    const auto ensayo = std::make_shared<bool>(false);
    sub.add_flag("--ensayo", *ensayo,
                 "no cambia nada: nombra los registros borrados que purgaría, uno por línea, y los cuenta");
    sub.callback([&c, ensayo] { purgar(c, *ensayo); });
}

} // namespace comando
