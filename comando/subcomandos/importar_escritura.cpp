#include "importar_escritura.hpp"

namespace comando::importacion {
namespace {

// hacer(desde, cantidad) for each run of slots that either map holds.
template <typename funcion> void por_tramos(const mapa_bits& objetivos, const mapa_bits& elegidos, funcion&& hacer) {
    if (elegidos.vacio()) {
        objetivos.por_tramos(hacer);
        return;
    }
    std::int64_t i = 0;
    const std::int64_t n = objetivos.cantidad();
    while (i < n) {
        while (i < n && !objetivos.tiene(i) && !elegidos.tiene(i)) {
            i = std::min(objetivos.siguiente(i), elegidos.siguiente(i));
        }
        std::int64_t fin = i;
        while (fin < n && (objetivos.tiene(fin) || elegidos.tiene(fin))) {
            ++fin;
        }
        if (fin > i) {
            hacer(i, fin - i);
        }
        i = fin;
    }
}

// At most this many record locks at once. The kernel keeps a file's locks
// in one list that every new lock walks, so taking n locks costs n * n:
// 200,000 scattered runs would take minutes.
constexpr std::int64_t bloqueos_maximos = 10000;

// hacer(desde, cantidad) for the spans that cover every run, a run joined to
// the one before it when no more than `hueco` slots lie between them.
template <typename funcion>
void por_tramos_unidos(const mapa_bits& objetivos, const mapa_bits& elegidos, std::int64_t hueco, funcion&& hacer) {
    std::int64_t desde = -1;
    std::int64_t fin = -1;
    por_tramos(objetivos, elegidos, [&](std::int64_t i, std::int64_t n) {
        if (desde >= 0 && i - fin <= hueco) {
            fin = std::int64_t{i} + n;
            return;
        }
        if (desde >= 0) {
            hacer(desde, fin - desde);
        }
        desde = i;
        fin = std::int64_t{i} + n;
    });
    if (desde >= 0) {
        hacer(desde, fin - desde);
    }
}

// The smallest gap to join runs across so that at most bloqueos_maximos
// locks cover them: 0 (every run its own lock) unless the targets are that
// scattered.
std::int64_t hueco_para(const mapa_bits& objetivos, const mapa_bits& elegidos) {
    const auto cuantos = [&](std::int64_t hueco) {
        std::int64_t n = 0;
        por_tramos_unidos(objetivos, elegidos, hueco, [&](std::int64_t, std::int64_t) { ++n; });
        return n;
    };
    if (cuantos(0) <= bloqueos_maximos) {
        return 0;
    }
    std::int64_t bajo = 0; // too many spans
    std::int64_t alto = objetivos.cantidad();
    while (alto - bajo > 1) {
        const std::int64_t medio = bajo + (alto - bajo) / 2;
        (cuantos(medio) <= bloqueos_maximos ? alto : bajo) = medio;
    }
    return alto;
}

} // namespace

// Each run of target slots under one lock: a program holding any other slot
// never stands in the way (unless the targets lie in more than
// bloqueos_maximos runs: then the runs closest together share a lock).
void bloquear_objetivos(directo::archivo_registros& a, const esquema& e, const mapa_bits& objetivos,
                        const mapa_bits& elegidos, std::FILE* avisos) {
    bool con_bloqueos = true;
    const auto tramo = [&](std::int64_t desde, std::int64_t cantidad) {
        if (!con_bloqueos) {
            return;
        }
        const directo::desenlace d = bloquear(a, desde, cantidad, avisos);
        if (d == directo::desenlace::en_uso) {
            // Which one: the first slot of the run another program holds.
            std::int64_t tomado = desde;
            for (std::int64_t i = desde; i < desde + cantidad; ++i) {
                bool si = false;
                if (a.probar_bloqueo(i, si) && si) {
                    tomado = i;
                    break;
                }
            }
            throw fallo{rechazo, a.nombre() + ": otro programa tiene en uso el registro " +
                                     std::to_string(numero_de(e, tomado)) + "; no se importa nada"};
        }
        con_bloqueos = d == directo::desenlace::hecho;
    };
    por_tramos_unidos(objetivos, elegidos, hueco_para(objetivos, elegidos), tramo);
}

// The journal of the writes to come: the earlier bytes of every target,
// durable before the first write.
directo::diario empezar_diario(directo::archivo_registros& a, const mapa_bits& objetivos, const mapa_bits& elegidos,
                               const std::vector<tramo_bytes>& otros) {
    directo::diario d;
    if (const directo::resultado r = directo::diario::empezar(a, d); !r) {
        sin_diario(a, r, "; no se importa nada");
    }
    const auto anotado = [&](const directo::resultado& r) {
        if (!r) {
            fallar(a, "no se pudo anotar en el diario " + a.nombre_diario(), r, "; no se importa nada");
        }
    };
    por_tramos(objetivos, elegidos,
               [&](std::int64_t desde, std::int64_t cantidad) { anotado(d.anotar(desde, cantidad)); });
    for (const tramo_bytes& t : otros) {
        anotado(d.anotar_bytes(t.desde, t.largo));
    }
    if (const directo::resultado r = d.sellar(); !r) {
        (void)d.deshacer();
        fallar(a, "no se pudo asegurar el diario " + a.nombre_diario(), r, "; no se importa nada");
    }
    return d;
}

} // namespace comando::importacion
