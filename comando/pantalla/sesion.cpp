/*
 * Terminal helpers for the editor: a signal handler that only sets a flag, a check for a closed
 * terminal, and drawing that measures text in columns. The callers refresh the screen and reset
 * attributes.
 */
#include "sesion.hpp"

#include "pantalla_texto.hpp"

#include <poll.h>
#include <unistd.h>

namespace comando::pantalla {

extern "C" void al_recibir_senal(int numero) { senal_recibida = numero; }

bool terminal_perdida() {
    // A zero timeout makes this a look without waiting; hang-up and error conditions are reported
    // though only POLLIN is asked for.
    pollfd entrada{STDIN_FILENO, POLLIN, 0};
    return ::poll(&entrada, 1, 0) < 0 || (entrada.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void poner(int y, int x, std::string_view texto, int ancho_) {
    if (ancho_ <= 0) {
        return;
    }
    const std::string_view cabe = cortar(texto, ancho_);
    mvaddnstr(y, x, cabe.data(), static_cast<int>(cabe.size()));
}

void poner_celda(int y, int x, const std::string& texto, int ancho_, bool derecha) {
    int usadas = 0;
    std::string_view cabe = cortar(texto, ancho_, &usadas);
    if (cabe.size() < texto.size()) {
        // One column is kept for the mark: "abcdefg" in 5 columns shows as "abcd>".
        cabe = cortar(texto, ancho_ - 1, &usadas);
        mvaddnstr(y, x, cabe.data(), static_cast<int>(cabe.size()));
        mvaddstr(y, x + usadas, ">");
        return;
    }
    mvaddnstr(y, derecha ? x + ancho_ - usadas : x, cabe.data(), static_cast<int>(cabe.size()));
}

void linea_llena(int y, chtype atributo) {
    // The attribute stays on afterwards.
    attron(atributo);
    mvhline(y, 0, ' ', COLS);
}

std::string pistas(const std::vector<std::string_view>& todas, int ancho_) {
    std::string linea;
    for (const std::string_view p : todas) {
        const std::string con = linea.empty() ? std::string(p) : linea + " " + std::string(p);
        if (ancho(con) > ancho_) {
            break;
        }
        linea = con;
    }
    return linea;
}

} // namespace comando::pantalla
