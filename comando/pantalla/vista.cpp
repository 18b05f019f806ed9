// The editor's screen: its key loop, and what a key does before the table or the form has it.
#include "vista.hpp"

#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"

#include <directo/formato.hpp>

namespace comando::pantalla {

void vista::correr() {
    m_.dimensionar(filas_tabla());
    m_.al_avanzar([this](std::int64_t hecho, std::int64_t total) { return avance(hecho, total); });
    while (!salir_ && !termina()) {
        devolver_tecleadas();
        if (!m_.forma()) {
            if (std::optional<tabla_frecuencias> t = m_.tomar_frecuencias()) {
                frecuencias(*t);
                continue;
            }
            m_.al_pasar_el_tiempo();
            dibujar_tabla();
        } else {
            dibujar_forma();
        }
        wint_t tecla = 0;
        const int clase = esperar_tecla(tecla);
        if (clase != ERR) {
            atender(static_cast<int>(tecla), clase == KEY_CODE_YES);
        }
    }
    m_.cerrar();
}

int vista::leer_tecla(wint_t& tecla) {
    const int clase = get_wch(&tecla);
    if (clase == ERR && terminal_perdida()) {
        perdida_ = true;
    }
    if (clase == OK && tecla == tecla_ctrl_z) {
        sesion::suspender();
        m_.dimensionar(filas_tabla());
        return ERR;
    }
    return clase;
}

int vista::esperar_tecla(wint_t& tecla) {
    const auto espera = m_.trabajando() || m_.forma()
                            ? std::chrono::milliseconds{m_.forma() ? espera_tecla_ms : 0}
                            : std::min(std::chrono::milliseconds{espera_tecla_ms}, m_.hasta_releer());
    timeout(static_cast<int>(espera.count()));
    const int clase = leer_tecla(tecla);
    timeout(espera_tecla_ms);
    if (clase == ERR && m_.trabajando()) {
        m_.trabajar(std::chrono::steady_clock::now() + tanda_trabajo);
    }
    return clase;
}

void vista::atender(int k, bool funcion) {
    if (funcion && k == KEY_RESIZE) {
        m_.dimensionar(filas_tabla());
        return;
    }
    if (muy_chica() && (funcion || (k != 'q' && k != tecla_ctrl_c && k != tecla_escape))) {
        return; // nothing is done that the screen could not show
    }
    if (m_.forma()) {
        tecla_forma(k, funcion);
        return;
    }
    // What the last key said gives way to what this one says; a key
    // typed during a scan leaves what the scan said.
    if (devueltas_ > 0) {
        --devueltas_;
    } else {
        m_.poner_mensaje("");
    }
    tecla_tabla(k, funcion);
}

bool vista::avance(std::int64_t hecho, std::int64_t total) {
    const auto ahora = std::chrono::steady_clock::now();
    if (ahora - dibujado_ >= std::chrono::milliseconds(100)) {
        dibujado_ = ahora;
        const int y = LINES - 2;
        move(y, 0);
        clrtoeol();
        const long long por_ciento = total > 0 ? 100LL * hecho / total : 100;
        poner(y, 0,
              propio("Buscando... ") + std::to_string(hecho) + " de " + std::to_string(total) + " (" +
                  std::to_string(por_ciento) + "%)  Esc detiene",
              COLS);
        refresh();
    }
    // Every key typed so far: Esc or Ctrl-C stops the scan, whatever came
    // before it; the others wait for its end, in order (a resize once).
    bool detener = false;
    timeout(0);
    for (;;) {
        wint_t tecla = 0;
        const int clase = get_wch(&tecla);
        if (clase == ERR) {
            perdida_ = perdida_ || terminal_perdida();
            break;
        }
        const bool funcion = clase == KEY_CODE_YES;
        if (!funcion && (tecla == tecla_escape || tecla == tecla_ctrl_c)) {
            detener = true;
            salir_ = salir_ || tecla == tecla_ctrl_c;
        } else if (funcion && tecla == KEY_RESIZE) {
            redimensionada_ = true;
        } else if (tecleadas_.size() < max_tecleadas) {
            tecleadas_.push_back({funcion, tecla});
        }
    }
    timeout(espera_tecla_ms);
    return !detener && !termina();
}

void vista::devolver_tecleadas() {
    if (redimensionada_) {
        redimensionada_ = false;
        m_.dimensionar(filas_tabla());
    }
    // The input gives back first what was put back last.
    devueltas_ += tecleadas_.size();
    for (auto t = tecleadas_.rbegin(); t != tecleadas_.rend(); ++t) {
        if (t->funcion) {
            ungetch(static_cast<int>(t->valor));
        } else {
            unget_wch(static_cast<wchar_t>(t->valor));
        }
    }
    tecleadas_.clear();
}

void vista::detras(bool redimensionada) {
    if (redimensionada) {
        m_.dimensionar(filas_tabla());
    }
    dibujar_tabla();
}

} // namespace comando::pantalla
