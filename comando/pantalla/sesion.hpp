// Inside the editor's screen: the terminal in the editor's modes (the
// session), the signals that end it, the keys by their codes, the library's
// notices kept aside meanwhile, and the drawing of a text in a place.
#ifndef COMANDO_SESION_HPP
#define COMANDO_SESION_HPP

#include "editar_modelo.hpp"
#include "fallo.hpp"
#include "terminal.hpp"

#include <directo/salidas.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <curses.h>

namespace comando::pantalla {

// Set by the handler of SIGINT, SIGTERM and SIGHUP; the key loop, which
// never waits long for a key, sees it and ends, restoring the terminal.
inline volatile std::sig_atomic_t senal_recibida = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void al_recibir_senal(int numero);

inline constexpr int tecla_escape = 27;
inline constexpr int tecla_ctrl_a = 1;
inline constexpr int tecla_ctrl_c = 3;
inline constexpr int tecla_ctrl_e = 5;
inline constexpr int tecla_ctrl_k = 11;
inline constexpr int tecla_ctrl_s = 19;
inline constexpr int tecla_ctrl_u = 21;
inline constexpr int tecla_ctrl_w = 23;
inline constexpr int tecla_ctrl_z = 26;
inline constexpr int tecla_tab = 9;
inline constexpr int espera_tecla_ms = 250;                   // how often the loop looks at the clock and the signals
inline constexpr std::chrono::milliseconds tanda_trabajo{40}; // background work between two looks at the keys
inline constexpr int paso_ancho = 4;                          // columns a column widens or narrows by
inline constexpr std::size_t historia_maxima = 50;            // answers each question remembers

// The library's notices (a journal put back or set aside, say) while the
// screen is drawn: kept aside rather than written over the screen, and
// written to standard error once the terminal is restored.
class avisos_apartados {
public:
    avisos_apartados() : aparte_(std::tmpfile(), std::fclose) {
        if (aparte_) {
            directo::destino_avisos(aparte_.get());
        }
    }
    ~avisos_apartados() {
        if (!aparte_) {
            return;
        }
        directo::destino_avisos(stderr);
        std::rewind(aparte_.get());
        std::array<char, 4096> bloque{};
        for (std::size_t n = 0; (n = std::fread(bloque.data(), 1, bloque.size(), aparte_.get())) > 0;) {
            std::fwrite(bloque.data(), 1, n, stderr);
        }
    }
    avisos_apartados(const avisos_apartados&) = delete;
    avisos_apartados& operator=(const avisos_apartados&) = delete;
    avisos_apartados(avisos_apartados&&) = delete;
    avisos_apartados& operator=(avisos_apartados&&) = delete;

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> aparte_;
};

// The terminal in the editor's modes for as long as this lives: raw keys
// (Ctrl-C, Ctrl-S and Ctrl-Z reach the editor as keys), no echo, keypad
// keys, a short Escape delay, and the signal handlers. endwin and the old
// handlers come back when it goes, whether by a return or by an exception.
class sesion {
public:
    sesion() : pantalla_(newterm(nullptr, stdout, stdin)) {
        if (pantalla_ == nullptr) {
            inservible();
        }
        set_term(pantalla_);
        // A terminal that cannot put the cursor anywhere (TERM=dumb) would
        // draw the screen as a stream of lines. ("cup" is a string
        // capability: when absent it is null, never the -1 of a non-string.)
        if (tigetstr("cup") == nullptr) {
            endwin();
            delscreen(pantalla_);
            inservible();
        }
        modos();
        colores_ = has_colors();
        if (colores_) {
            start_color();
            use_default_colors();
            init_pair(1, COLOR_BLACK, COLOR_CYAN); // header and footer
            init_pair(2, COLOR_RED, -1);           // rows in use elsewhere
            init_pair(3, COLOR_YELLOW, -1);        // the status line
        }
        struct sigaction accion {};
        accion.sa_handler = al_recibir_senal;
        sigemptyset(&accion.sa_mask);
        accion.sa_flags = 0; // no SA_RESTART: a pending getch returns
        for (std::size_t i = 0; i < senales_.size(); ++i) {
            sigaction(senales_[i], &accion, &antes_[i]);
        }
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
    ~sesion() {
        endwin();
        delscreen(pantalla_);
        for (std::size_t i = 0; i < senales_.size(); ++i) {
            sigaction(senales_[i], &antes_[i], nullptr);
        }
    }
    sesion(const sesion&) = delete;
    sesion& operator=(const sesion&) = delete;
    sesion(sesion&&) = delete;
    sesion& operator=(sesion&&) = delete;

    [[noreturn]] static void inservible() {
        const char* tipo = std::getenv("TERM");
        throw fallo{rechazo, std::string("la terminal no se puede usar a pantalla completa (TERM=") +
                                 (tipo == nullptr ? "" : tipo) + "); use --líneas"};
    }

    // Ctrl-Z: the terminal as it was, the program stopped as the shell's job
    // control stops it; when it goes on (fg), the editor's modes and a whole
    // screen again.
    static void suspender() {
        endwin();
        struct sigaction por_omision {};
        por_omision.sa_handler = SIG_DFL;
        sigemptyset(&por_omision.sa_mask);
        struct sigaction antes {};
        sigaction(SIGTSTP, &por_omision, &antes);
        std::raise(SIGTSTP); // returns once continued
        sigaction(SIGTSTP, &antes, nullptr);
        reset_prog_mode();
        modos();
        clearok(curscr, TRUE);
        refresh();
    }

    bool colores() const { return colores_; }
    bool utf8() const { return utf8_; }
    salida_terminal salida() const { return utf8_ ? salida_terminal::pantalla : salida_terminal::pantalla_ascii; }

private:
    static void modos() {
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        set_escdelay(25);
        curs_set(0);
        timeout(espera_tecla_ms);
    }

    SCREEN* pantalla_ = nullptr;
    bool colores_ = false;
    bool utf8_ = true;
    static constexpr std::array<int, 3> senales_{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> antes_{};
};

// Whether the terminal has gone (its other end closed) though no SIGHUP came,
// as for a program with no controlling terminal: keys then come back at once
// as errors, and the loop would spin.
bool terminal_perdida();

// Draws a text at (y, x), cut to `ancho` columns.
void poner(int y, int x, std::string_view texto, int ancho_);

// A cell: aligned in its column, and ending in '>' when it does not fit.
void poner_celda(int y, int x, const std::string& texto, int ancho_, bool derecha);

void linea_llena(int y, chtype atributo);

// The hints of the footer, as many whole ones as fit, the first first.
std::string pistas(const std::vector<std::string_view>& todas, int ancho_);

} // namespace comando::pantalla

#endif
