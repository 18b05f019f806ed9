#include "pantalla.hpp"

#include "editar_valores.hpp"
#include "fallo.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <memory>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include <curses.h>

namespace comando {
namespace {

// Set by the handler of SIGINT, SIGTERM and SIGHUP; the key loop, which
// never waits long for a key, sees it and ends, restoring the terminal.
volatile std::sig_atomic_t senal_recibida = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void al_recibir_senal(int numero) { senal_recibida = numero; }

// Whether the terminal has gone (its other end closed) though no SIGHUP came,
// as for a program with no controlling terminal: keys then come back at once
// as errors, and the loop would spin.
bool terminal_perdida() {
    pollfd entrada{STDIN_FILENO, POLLIN, 0};
    return ::poll(&entrada, 1, 0) < 0 || (entrada.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

constexpr int tecla_escape = 27;
constexpr int tecla_ctrl_a = 1;
constexpr int tecla_ctrl_c = 3;
constexpr int tecla_ctrl_e = 5;
constexpr int tecla_ctrl_k = 11;
constexpr int tecla_ctrl_s = 19;
constexpr int tecla_ctrl_u = 21;
constexpr int tecla_ctrl_w = 23;
constexpr int tecla_ctrl_z = 26;
constexpr int tecla_tab = 9;
constexpr int espera_tecla_ms = 250;                   // how often the loop looks at the clock and the signals
constexpr std::chrono::milliseconds tanda_trabajo{40}; // background work between two looks at the keys
constexpr int paso_ancho = 4;                          // columns a column widens or narrows by
constexpr std::size_t historia_maxima = 50;            // answers each question remembers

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
                                 (tipo == nullptr ? "" : tipo) + "); use --lineas"};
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

// Draws a text at (y, x), cut to `ancho` columns.
void poner(int y, int x, std::string_view texto, int ancho_) {
    if (ancho_ <= 0) {
        return;
    }
    const std::string_view cabe = cortar(texto, ancho_);
    mvaddnstr(y, x, cabe.data(), static_cast<int>(cabe.size()));
}

// A cell: aligned in its column, and ending in '>' when it does not fit.
void poner_celda(int y, int x, const std::string& texto, int ancho_, bool derecha) {
    int usadas = 0;
    std::string_view cabe = cortar(texto, ancho_, &usadas);
    if (cabe.size() < texto.size()) {
        cabe = cortar(texto, ancho_ - 1, &usadas);
        mvaddnstr(y, x, cabe.data(), static_cast<int>(cabe.size()));
        mvaddstr(y, x + usadas, ">");
        return;
    }
    mvaddnstr(y, derecha ? x + ancho_ - usadas : x, cabe.data(), static_cast<int>(cabe.size()));
}

void linea_llena(int y, chtype atributo) {
    attron(atributo);
    mvhline(y, 0, ' ', COLS);
}

// The hints of the footer, as many whole ones as fit, the first first.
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

class vista {
public:
    vista(editor& m, std::string archivo) : m_(m), archivo_(std::move(archivo)) {}

    void correr() {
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

    bool perdida() const { return perdida_; }

private:
    static int filas_tabla() { return std::max(1, LINES - 3); }

    // Whether the screen is too small for what it shows: the table needs its
    // header, a row, the status line and the footer; the form a field more.
    bool muy_chica() const { return COLS < 20 || LINES < (m_.forma() ? 5 : 4); }

    // Whether the editor must end now: a signal came or the terminal went.
    bool termina() const { return senal_recibida != 0 || perdida_; }

    // get_wch, noting a terminal that has gone; Ctrl-Z suspends the program
    // here, whatever it was asking, and reads as no key.
    int leer_tecla(wint_t& tecla) {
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

    // A key, waiting no longer than the next reading of the rows is due;
    // while there is work in the background, none: the work goes on while
    // no key comes.
    int esperar_tecla(wint_t& tecla) {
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

    void atender(int k, bool funcion) {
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

    chtype atributo_cabecera() const { return sesion_.colores() ? COLOR_PAIR(1) : A_REVERSE; }

    // A text of the editor's own (not from the data) as the terminal can
    // show it: on a terminal that is not UTF-8, in ASCII letters.
    std::string propio(std::string_view texto) const { return sesion_.utf8() ? std::string(texto) : en_ascii(texto); }

    // ---------------------------------------------------------------- the table

    // Clears the screen for a new drawing; on a screen too small for any,
    // says so instead and answers false.
    bool empezar_dibujo() {
        curs_set(0);
        erase();
        if (muy_chica()) {
            poner(0, 0, "pantalla muy chica", COLS);
            refresh();
            return false;
        }
        return true;
    }

    std::string titulo(const columna_tabla& c) const {
        return c.campo == -1 ? "registro"
               : c.campo == -2
                   ? "estado"
                   : para_terminal(m_.formato().campos[static_cast<std::size_t>(c.campo)].nombre, sesion_.salida());
    }

    void dibujar_tabla() {
        if (!empezar_dibujo()) {
            return;
        }
        const std::vector<columna_tabla> cols = m_.columnas(COLS);
        linea_llena(0, atributo_cabecera());
        for (const columna_tabla& c : cols) {
            const bool actual = c.campo == m_.columna_actual();
            attrset(static_cast<int>(atributo_cabecera() | (actual ? A_BOLD | A_UNDERLINE : A_NORMAL)));
            poner_celda(0, c.x, titulo(c), c.ancho, c.campo == -1 || a_la_derecha_(c));
        }
        attrset(A_NORMAL);
        int y = 1;
        for (const fila_tabla& f : m_.filas()) {
            dibujar_fila(y++, f, cols);
        }
        dibujar_estado();
        linea_llena(LINES - 1, atributo_cabecera());
        poner(LINES - 1, 0, pie(), COLS);
        attrset(A_NORMAL);
        refresh();
    }

    // A row: in reverse video when current, its current cell underlined, in
    // bold when another program changed it a moment ago; its mark in column 0.
    void dibujar_fila(int y, const fila_tabla& f, const std::vector<columna_tabla>& cols) {
        const bool actual = f.indice == m_.cursor();
        const bool marcada = m_.marcada(f);
        if (actual) {
            linea_llena(y, A_REVERSE);
        }
        for (const columna_tabla& c : cols) {
            const bool celda_actual = actual && c.campo == m_.columna_actual();
            attrset((actual ? A_REVERSE : A_NORMAL) | (celda_actual ? A_UNDERLINE : A_NORMAL) |
                    (marcada ? A_BOLD : A_NORMAL));
            poner_celda(y, c.x, m_.celda(f, c, sesion_.salida()), c.ancho, c.campo == -1 || a_la_derecha_(c));
        }
        attrset(A_NORMAL);
        if (f.en_uso) {
            attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(2) : A_NORMAL));
            mvaddch(y, 0, '*');
        } else if (marcada) {
            attron(A_BOLD);
            mvaddch(y, 0, '!');
        }
        attrset(A_NORMAL);
    }

    std::string pie() const {
        if (m_.con_estado()) {
            return pistas({"?:ayuda", "q:salir", "Enter:editar", "/:buscar", "n:siguiente", "f:filtro", "|:filtrar",
                           "g:ir", "c:columna", "[]:ordenar", "F:frecuencias", "a:alta", "A:al final", "d:borrar",
                           "r:recuperar", "x:limpiar", "y:copiar", "u:deshacer", "+-:ancho"},
                          COLS);
        }
        return pistas({"?:ayuda", "q:salir", "Enter:editar", "/:buscar", "n:siguiente", "|:filtrar", "g:ir",
                       "c:columna", "[]:ordenar", "F:frecuencias", "A:al final", "y:copiar", "u:deshacer", "+-:ancho"},
                      COLS);
    }

    bool a_la_derecha_(const columna_tabla& c) const {
        return c.campo >= 0 && a_la_derecha(m_.formato().campos[static_cast<std::size_t>(c.campo)]);
    }

    // The right of the status line, as much of it as fits beside `usadas`
    // columns: the work going on, the order, the filter and how many rows
    // pass it, the position.
    std::string posicion(int queda) const {
        const std::string de = m_.cursor() < 0 ? std::string("-") : std::to_string(m_.cursor());
        std::vector<std::string> partes;
        if (const std::string p = m_.progreso(); !p.empty()) {
            partes.push_back(para_terminal(p, sesion_.salida()) + " (Esc detiene)");
        }
        if (const std::string o = m_.orden(); !o.empty()) {
            partes.push_back(propio("orden: ") + mensaje_para_terminal(o, sesion_.salida()));
        }
        std::string filtro;
        if (m_.con_estado()) {
            filtro = propio(std::string("f:") + nombre_filtro(m_.filtro_actual()));
        }
        if (m_.filtro_busqueda()) {
            filtro +=
                (filtro.empty() ? "|" : " |") + para_terminal(m_.filtro_busqueda()->que().texto, sesion_.salida());
        }
        if (const auto n = m_.filas_que_pasan()) {
            filtro += " " + std::to_string(*n) + (*n == 1 ? " fila" : " filas");
        }
        if (!filtro.empty()) {
            partes.push_back(filtro);
        }
        const std::string largo = "registro " + de + " de " + std::to_string(m_.cantidad());
        // The parts from the last (the position) back, while they fit.
        std::string texto = largo;
        if (ancho(texto) > queda) {
            texto = de + "/" + std::to_string(m_.cantidad());
            return ancho(texto) <= queda ? texto : "";
        }
        for (auto p = partes.rbegin(); p != partes.rend(); ++p) {
            const std::string con = *p + "  " + texto;
            if (ancho(con) > queda) {
                break;
            }
            texto = con;
        }
        return texto;
    }

    void dibujar_estado() {
        const int y = LINES - 2;
        attrset(A_NORMAL);
        move(y, 0);
        clrtoeol();
        const std::string mensaje = mensaje_para_terminal(m_.mensaje(), sesion_.salida());
        const int usado = mensaje.empty() ? 0 : ancho(mensaje) + 2;
        std::string derecha = posicion(COLS - usado);
        if (derecha.empty() && !mensaje.empty()) {
            derecha = ""; // the message comes first
        }
        const int ancho_derecha = ancho(derecha);
        attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(3) : A_NORMAL));
        poner(y, 0, mensaje, COLS - ancho_derecha - (ancho_derecha > 0 ? 1 : 0));
        attrset(A_NORMAL);
        if (ancho_derecha > 0) {
            poner(y, COLS - ancho_derecha, derecha, ancho_derecha);
        }
    }

    void tecla_tabla(int k, bool funcion) {
        if (funcion) {
            switch (k) {
            case KEY_DOWN:
                m_.bajar();
                break;
            case KEY_UP:
                m_.subir();
                break;
            case KEY_NPAGE:
                m_.pagina_abajo();
                break;
            case KEY_PPAGE:
                m_.pagina_arriba();
                break;
            case KEY_HOME:
                m_.al_principio();
                break;
            case KEY_END:
                m_.al_final();
                break;
            case KEY_LEFT:
                m_.columna_izquierda();
                m_.releer();
                break;
            case KEY_RIGHT:
                m_.columna_derecha();
                m_.releer();
                break;
            case KEY_ENTER:
                m_.abrir_actual();
                break;
            default:
                break;
            }
            return;
        }
        switch (k) {
        case 'q':
        case tecla_ctrl_c:
            salir_ = true;
            break;
        case tecla_escape:
            m_.detener();
            break;
        case '\r':
        case '\n':
            m_.abrir_actual();
            break;
        case 'j':
            m_.bajar();
            break;
        case 'k':
            m_.subir();
            break;
        case 'h':
            m_.columna_izquierda();
            m_.releer();
            break;
        case 'l':
            m_.columna_derecha();
            m_.releer();
            break;
        case 'g':
            if (std::string numero; pedir("Ir al registro: ", numero, historia_registros_)) {
                if (const auto n = numero_de(numero)) {
                    m_.ir_a(*n);
                }
            }
            break;
        case 'c':
            if (std::string nombre; pedir("Ir a la columna: ", nombre, historia_columnas_)) {
                m_.ir_a_columna(nombre);
                m_.releer();
            }
            break;
        case '/':
            if (std::string texto; pedir("Buscar: ", texto, historia_busquedas_, true)) {
                m_.buscar(texto);
            }
            break;
        case 'n':
            m_.buscar_siguiente();
            break;
        case 'N':
            m_.buscar_anterior();
            break;
        case '|':
            if (std::string texto; pedir("Filtrar (vacío: todas): ", texto, historia_busquedas_, true)) {
                m_.filtrar(texto);
            }
            break;
        case 'f':
            m_.cambiar_filtro();
            break;
        case '[':
        case ']':
            m_.ordenar(k == ']');
            break;
        case 'F':
            m_.contar_valores();
            break;
        case '+':
        case '-':
            m_.ensanchar(k == '+' ? paso_ancho : -paso_ancho);
            m_.releer();
            break;
        case 'a':
            m_.alta();
            break;
        case 'A':
            m_.alta_al_final();
            break;
        case 'd':
            m_.borrar();
            break;
        case 'r':
            m_.recuperar();
            break;
        case 'x':
            // Without a status byte nothing is asked: the model says there is no wiping.
            if (m_.cursor() >= 0 &&
                (!m_.con_estado() || confirmar("¿Limpiar el registro " + std::to_string(m_.cursor()) + "? (s/n)"))) {
                m_.limpiar();
            }
            break;
        case 'y':
            copiar();
            break;
        case 'u':
            m_.deshacer();
            break;
        case '?':
            ayuda();
            break;
        default:
            break;
        }
    }

    // A slot number as typed: digits, a sign before them at most.
    std::optional<std::int64_t> numero_de(const std::string& numero) {
        char* fin = nullptr;
        errno = 0;
        const long long n = std::strtoll(numero.c_str(), &fin, 10);
        if (numero.empty() || *fin != '\0' || errno != 0 || numero.find_first_of(" \t+") != std::string::npos) {
            m_.poner_mensaje("no es un número de registro: " + para_terminal(numero));
            return std::nullopt;
        }
        return n;
    }

    void copiar() {
        if (m_.cursor() < 0) {
            return;
        }
        const std::string origen = std::to_string(m_.cursor());
        std::string numero;
        if (!pedir("Copiar el registro " + origen + " al registro: ", numero, historia_registros_)) {
            return;
        }
        const auto n = numero_de(numero);
        if (!n) {
            return;
        }
        if (m_.copiar(*n, false) == copia::ocupado &&
            confirmar("El registro " + std::to_string(*n) + " no está vacío: ¿reemplazarlo? (s/n)")) {
            m_.copiar(*n, true);
        }
    }

    // After a Ctrl-Z and fg, or a new size: the table behind a question.
    void detras(bool redimensionada) {
        if (redimensionada) {
            m_.dimensionar(filas_tabla());
        }
        dibujar_tabla();
    }

    static bool es_enter(int clase, wint_t tecla) {
        return (clase == KEY_CODE_YES && tecla == KEY_ENTER) || (clase == OK && (tecla == '\r' || tecla == '\n'));
    }

    // The earlier answers to a question, the most recent first, walked by
    // the up and down arrows from the line being typed.
    struct recorrido_historia {
        std::deque<std::string>& historia;
        std::size_t atras = 0; // how far back the line shown is; 0: the line being typed
        std::string propia;    // the line being typed, while an earlier one is shown

        void mover(linea_editable& l, bool arriba) {
            if (atras == 0) {
                propia = l.texto;
            }
            atras = arriba ? std::min(atras + 1, historia.size()) : (atras > 0 ? atras - 1 : 0);
            l.texto = atras == 0 ? propia : historia[atras - 1];
            l.fin();
        }
        void guardar(const std::string& texto) {
            if (texto.empty()) {
                return;
            }
            historia.erase(std::remove(historia.begin(), historia.end(), texto), historia.end());
            historia.push_front(texto);
            if (historia.size() > historia_maxima) {
                historia.pop_back();
            }
        }
    };

    // The question and the line typed so far on the status line, the
    // cursor where the line's cursor is.
    void dibujar_pregunta(const std::string& rotulo, const linea_editable& l) {
        const int y = LINES - 2;
        move(y, 0);
        clrtoeol();
        attron(A_BOLD);
        poner(y, 0, rotulo, COLS);
        attrset(A_NORMAL);
        const int x0 = std::min(ancho(rotulo), COLS - 1);
        const std::string v = para_terminal(l.texto, sesion_.salida());
        const int col = ancho(para_terminal(l.texto.substr(0, l.cursor), sesion_.salida()));
        const int cabe = std::max(1, COLS - x0 - 1);
        const int desde = col >= cabe ? col - cabe + 1 : 0;
        poner(y, x0, saltar(v, desde), cabe);
        move(y, x0 + col - desde);
        curs_set(1);
        refresh();
    }

    // A line typed on the status line; false when Esc (or Ctrl-C) leaves it.
    // It starts empty; the up and down arrows bring back the earlier answers
    // to the same question. On a search, Tab turns case and accents on and off.
    bool pedir(const std::string& etiqueta, std::string& texto, std::deque<std::string>& historia,
               bool busqueda = false) {
        linea_editable l;
        recorrido_historia antes{historia, 0, {}};
        const std::string rotulo = propio(etiqueta);
        const std::string exacta = propio(etiqueta.substr(0, etiqueta.size() - 2) + " (exacta): ");
        for (;;) {
            dibujar_pregunta(busqueda && m_.exacta() ? exacta : rotulo, l);
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            const int k = static_cast<int>(tecla);
            const bool funcion = clase == KEY_CODE_YES;
            if (termina() || (!funcion && (k == tecla_escape || k == tecla_ctrl_c))) {
                salir_ = salir_ || (clase == OK && k == tecla_ctrl_c);
                curs_set(0);
                return false;
            }
            if (es_enter(clase, tecla)) {
                texto = l.texto;
                antes.guardar(texto);
                curs_set(0);
                return true;
            }
            if (clase == ERR || (funcion && k == KEY_RESIZE)) {
                detras(clase != ERR);
            } else if (funcion && (k == KEY_UP || k == KEY_DOWN)) {
                antes.mover(l, k == KEY_UP);
            } else if (!funcion && k == tecla_tab && busqueda) {
                m_.poner_exacta(!m_.exacta());
            } else {
                editar_linea(l, k, funcion);
            }
        }
    }

    bool confirmar(const std::string& pregunta) {
        for (;;) {
            const int y = LINES - 2;
            move(y, 0);
            clrtoeol();
            attron(A_BOLD);
            poner(y, 0, propio(pregunta), COLS);
            attrset(A_NORMAL);
            refresh();
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (termina()) {
                return false;
            }
            if (clase == ERR || (clase == KEY_CODE_YES && tecla == KEY_RESIZE)) {
                detras(clase != ERR);
                continue;
            }
            if (clase == KEY_CODE_YES) {
                return false;
            }
            salir_ = tecla == tecla_ctrl_c;
            return tecla == 's' || tecla == 'S';
        }
    }

    // Editing keys shared by the form and the status line's questions.
    static void editar_linea(linea_editable& l, int k, bool funcion) {
        if (funcion) {
            switch (k) {
            case KEY_LEFT:
                l.izquierda();
                break;
            case KEY_RIGHT:
                l.derecha();
                break;
            case KEY_HOME:
                l.inicio();
                break;
            case KEY_END:
                l.fin();
                break;
            case KEY_BACKSPACE:
                l.borrar_atras();
                break;
            case KEY_DC:
                l.borrar_adelante();
                break;
            default:
                break;
            }
            return;
        }
        switch (k) {
        case 127:
        case 8:
            l.borrar_atras();
            break;
        case tecla_ctrl_a:
            l.inicio();
            break;
        case tecla_ctrl_e:
            l.fin();
            break;
        case tecla_ctrl_u:
            l.borrar_hasta_inicio();
            break;
        case tecla_ctrl_k:
            l.borrar_hasta_fin();
            break;
        case tecla_ctrl_w:
            l.borrar_palabra();
            break;
        default:
            if (k >= 0x20 && k != 0x7f) {
                l.insertar(utf8_de(static_cast<wchar_t>(k)));
            }
            break;
        }
    }

    // Where the cursor of a list goes for a key; false for a key that is no
    // move. Without a choice to make, j and k move too.
    static bool mover_en_lista(int clase, wint_t tecla, bool con_eleccion, std::size_t& actual, std::size_t ultima,
                               std::size_t pagina) {
        if (clase == OK && !con_eleccion && (tecla == 'j' || tecla == 'k')) {
            actual = tecla == 'j' ? std::min(actual + 1, ultima) : (actual > 0 ? actual - 1 : 0);
            return true;
        }
        if (clase != KEY_CODE_YES) {
            return false;
        }
        switch (tecla) {
        case KEY_DOWN:
            actual = std::min(actual + 1, ultima);
            return true;
        case KEY_UP:
            actual = actual > 0 ? actual - 1 : 0;
            return true;
        case KEY_NPAGE:
            actual = std::min(actual + pagina, ultima);
            return true;
        case KEY_PPAGE:
            actual = actual > pagina ? actual - pagina : 0;
            return true;
        case KEY_HOME:
            actual = 0;
            return true;
        case KEY_END:
            actual = ultima;
            return true;
        default:
            return false;
        }
    }

    // The lines of a list from `primera` on, the one at `actual` in reverse
    // video when `marcar`; a title above, a line of keys below.
    void dibujar_lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
                       std::size_t primera, std::size_t actual, bool marcar) {
        erase();
        linea_llena(0, atributo_cabecera());
        poner(0, 0, cabeza, COLS);
        attrset(A_NORMAL);
        for (int y = 1; y < LINES - 1 && primera + static_cast<std::size_t>(y - 1) < lineas.size(); ++y) {
            const std::size_t i = primera + static_cast<std::size_t>(y - 1);
            if (marcar && i == actual) {
                linea_llena(y, A_REVERSE);
            }
            poner(y, 0, lineas[i], COLS);
            attrset(A_NORMAL);
        }
        linea_llena(LINES - 1, atributo_cabecera());
        poner(LINES - 1, 0, al_pie, COLS);
        attrset(A_NORMAL);
        refresh();
    }

    // A screen of text lines, scrolled by the arrows and the page keys; any
    // other key goes back. `elegir`, when given, is called with the line the
    // cursor is on at Enter (and then back too).
    void lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
               const std::function<void(std::size_t)>& elegir = {}) {
        std::size_t primera = 0;
        std::size_t actual = 0;
        for (;;) {
            const auto visibles = static_cast<std::size_t>(std::max(1, LINES - 2));
            primera = std::clamp(primera, actual >= visibles ? actual - visibles + 1 : 0, actual);
            dibujar_lista(cabeza, lineas, al_pie, primera, actual, static_cast<bool>(elegir));
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (termina()) {
                return;
            }
            const std::size_t ultima = lineas.empty() ? 0 : lineas.size() - 1;
            if (clase == ERR || mover_en_lista(clase, tecla, static_cast<bool>(elegir), actual, ultima,
                                               std::max<std::size_t>(1, visibles - 1))) {
                continue;
            }
            if (clase == KEY_CODE_YES && tecla == KEY_RESIZE) {
                m_.dimensionar(filas_tabla());
                continue;
            }
            if (elegir && es_enter(clase, tecla) && !lineas.empty()) {
                elegir(actual);
            }
            salir_ = clase == OK && tecla == tecla_ctrl_c;
            return;
        }
    }

    void ayuda() {
        // The keys that need a status byte are left out when the layout has none.
        static constexpr std::array<std::pair<bool, std::string_view>, 44> todas{{
            {false, "flechas       arriba y abajo: las filas; izquierda y derecha: la columna actual"},
            {false, "RePag AvPag   una pantalla arriba o abajo"},
            {false, "Inicio Fin    la primera o la última fila"},
            {false, "g             ir al registro N"},
            {false, "c             ir a la columna de un nombre (o de su comienzo)"},
            {false, "+ -           ensanchar o angostar la columna actual"},
            {false, "/             buscar, desde la fila actual; al llegar al final sigue desde"},
            {false, "              el principio, y lo dice"},
            {false, "n N           el siguiente que coincide, el anterior"},
            {false, "              Un texto se busca en todas las columnas, estado incluido, sin"},
            {false, "              distinguir mayúsculas ni acentos (Tab en la pregunta: exacta)."},
            {false, "              campo=valor busca un valor en un campo (codigo = 42,"},
            {false, "              apellido=pérez); también != y, en números y fechas, < <= > >="},
            {false, "              Flecha arriba en la pregunta: las búsquedas anteriores."},
            {true, "f             filtro por estado: todos, ocupados, borrados, vacíos"},
            {false, "|             filtrar: solo las filas donde se encuentra una búsqueda"},
            {false, "              El pie dice cuántas filas pasan el filtro; se cuentan de fondo."},
            {false, "[ ]           ordenar las filas por la columna actual, ascendente o"},
            {false, "              descendente (en registro: el orden del archivo)"},
            {false, "F             frecuencias: los valores de la columna actual y cuántas veces"},
            {false, "              está cada uno. Exactas mientras los valores distintos caben en"},
            {false, "              la memoria que se les da; si no, aproximadas (\"aprox.\"): los"},
            {false, "              valores más frecuentes, cada cuenta a lo sumo su error por encima."},
            {false, "Esc           detiene lo que se hace de fondo (contar, ordenar, frecuencias)"},
            {false, "Enter         editar el registro en un formulario"},
            {true, "a             alta: el primer registro vacío desde la fila actual"},
            {false, "A             alta al final: un registro nuevo, el archivo crece"},
            {true, "d  r          borrar (los datos quedan), recuperar"},
            {true, "x             limpiar el registro (pregunta antes)"},
            {false, "y             copiar el registro a otro"},
            {false, "u             deshacer el último cambio de este editor, si nadie cambió"},
            {false, "              el registro después"},
            {false, "Ctrl-Z        suspender (fg vuelve)"},
            {false, "q  Ctrl-C     salir"},
            {false, ""},
            {false, "Formulario: Tab y flechas cambian de campo; Enter pasa al siguiente"},
            {false, "(en el último graba); Ctrl-S graba; Esc sale sin grabar."},
            {false, "En el formulario y en las preguntas: Ctrl-A y Ctrl-E (o Inicio y Fin)"},
            {false, "van al comienzo y al final; Ctrl-U borra hasta el comienzo, Ctrl-K"},
            {false, "hasta el final, Ctrl-W la palabra anterior."},
            {false, ""},
            {false, "Un * al comienzo de una fila: otro programa tiene ese registro."},
            {false, "Un ! al comienzo de una fila: otro programa acaba de cambiarla."},
            {false, "Las filas se leen del archivo cada segundo y tras cada tecla."},
        }};
        std::vector<std::string> lineas;
        for (const auto& [con_estado, linea] : todas) {
            if (!con_estado || m_.con_estado()) {
                lineas.push_back(propio(linea));
            }
        }
        lista(propio("Teclas de directo editar"), lineas, propio("flechas: más; otra tecla: la tabla"));
    }

    // A count of a column's values, until a key other than the arrows; Enter
    // shows only the rows with the value under the cursor.
    void frecuencias(const tabla_frecuencias& t) {
        const esquema& e = m_.formato();
        const std::string columna =
            t.campo == -2 ? "estado"
                          : para_terminal(e.campos[static_cast<std::size_t>(t.campo)].nombre, sesion_.salida());
        std::string cabeza = propio("Frecuencias de ");
        cabeza += columna;
        cabeza += ": " + std::to_string(t.total) + (t.total == 1 ? " fila" : " filas");
        cabeza += t.exacta ? ", " + std::to_string(t.distintos) + propio(" valores distintos (exactas)")
                           : propio(" (aproximadas: demasiados valores distintos)");
        const int ancho_cuenta = std::max(6, static_cast<int>(std::to_string(t.total).size())) + 7;
        std::vector<std::string> lineas;
        for (const frecuencias::valor_contado& v : t.valores) {
            std::string cuenta = std::to_string(v.cuenta);
            if (!t.exacta && v.error > 0) {
                cuenta.insert(0, propio("aprox. "));
            }
            cuenta.insert(0, static_cast<std::size_t>(std::max(0, ancho_cuenta - static_cast<int>(cuenta.size()))),
                          ' ');
            const double parte =
                t.total == 0 ? 0 : 100.0 * static_cast<double>(v.cuenta) / static_cast<double>(t.total);
            std::array<char, 16> por{};
            std::snprintf(por.data(), por.size(), "%6.2f%%", parte);
            lineas.push_back(cuenta + " " + por.data() + "  " + valor_visible(v));
        }
        lista(cabeza, lineas, propio("Enter: filtrar por el valor; otra tecla: la tabla"), [&](std::size_t i) {
            const frecuencias::valor_contado& v = t.valores[i];
            if (v.valor.empty() || v.cortado) {
                m_.poner_mensaje("ese valor no se puede usar de filtro");
            } else if (v.valor[0] == '\0') {
                if (v.valor == std::string(1, '\0') + "v") {
                    m_.filtrar_valor(-2, "vacio");
                } else {
                    m_.poner_mensaje("ese valor no se puede usar de filtro");
                }
            } else {
                m_.filtrar_valor(t.campo, v.valor.substr(1));
            }
        });
    }

    std::string valor_visible(const frecuencias::valor_contado& v) const {
        if (!v.valor.empty() && v.valor[0] == '\0') {
            return propio(v.valor == std::string(1, '\0') + "v" ? "(registro vacío)" : "(sin valor de su tipo)");
        }
        std::string t = para_terminal(v.valor.substr(std::min<std::size_t>(1, v.valor.size())), sesion_.salida());
        if (v.cortado) {
            t += "...";
        }
        return t;
    }

    // A long scan's progress on the status line; Esc (or Ctrl-C) stops it.
    bool avance(std::int64_t hecho, std::int64_t total) {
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

    // The keys a scan read and kept, back in the input for the loop.
    void devolver_tecleadas() {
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

    // ---------------------------------------------------------------- the form

    void dibujar_forma() {
        if (!empezar_dibujo()) {
            return;
        }
        const formulario& f = *m_.forma();
        const esquema& e = m_.formato();
        linea_llena(0, atributo_cabecera());
        std::string cabeza = "Registro " + std::to_string(f.indice);
        if (f.al_final) {
            cabeza += propio(" (nuevo, al final)");
        } else if (m_.con_estado()) {
            cabeza += std::string(" (") + directo::nombre_estado(f.leido[0]) + ")";
        }
        cabeza += "  " + para_terminal(archivo_, sesion_.salida());
        poner(0, 0, cabeza, COLS);
        attrset(A_NORMAL);
        int etiqueta = 0;
        for (const campo& c : e.campos) {
            etiqueta = std::max(etiqueta, ancho(para_terminal(c.nombre, sesion_.salida())));
        }
        etiqueta = std::min(etiqueta, COLS / 3);
        const int lugar = std::max(1, LINES - 4); // field lines on screen
        const std::size_t primero =
            f.actual >= static_cast<std::size_t>(lugar) ? f.actual - static_cast<std::size_t>(lugar) + 1 : 0;
        int cursor_y = -1;
        int cursor_x = 0;
        for (std::size_t i = primero; i < f.campos.size() && static_cast<int>(i - primero) < lugar; ++i) {
            const int y = 2 + static_cast<int>(i - primero);
            const bool actual = i == f.actual;
            attrset(actual ? A_BOLD : A_NORMAL);
            poner(y, 0, para_terminal(e.campos[i].nombre, sesion_.salida()), etiqueta);
            attrset(A_NORMAL);
            const int x0 = etiqueta + 2;
            const int cabe = std::max(1, COLS - x0 - 1);
            const linea_editable& l = f.campos[i];
            const std::string v = para_terminal(l.texto, sesion_.salida());
            const int col = actual ? ancho(para_terminal(l.texto.substr(0, l.cursor), sesion_.salida())) : 0;
            const int desde = col >= cabe ? col - cabe + 1 : 0;
            if (actual) {
                attron(A_UNDERLINE);
                mvhline(y, x0, ' ', cabe);
            }
            if (l.seleccionada) {
                attron(A_REVERSE); // a given value, replaced by what is typed
            }
            poner(y, x0, saltar(v, desde), cabe);
            attrset(A_NORMAL);
            if (actual) {
                cursor_y = y;
                cursor_x = x0 + col - desde;
            }
        }
        const int y = LINES - 2;
        attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(3) : A_NORMAL));
        poner(y, 0, mensaje_para_terminal(m_.mensaje(), sesion_.salida()), COLS);
        attrset(A_NORMAL);
        linea_llena(LINES - 1, atributo_cabecera());
        poner(LINES - 1, 0,
              pistas({"Enter:siguiente", propio("(el último graba)"), "Ctrl-S:grabar", "Esc:salir sin grabar",
                      "Tab:campo"},
                     COLS),
              COLS);
        attrset(A_NORMAL);
        if (cursor_y >= 0) {
            move(cursor_y, cursor_x);
            curs_set(1);
        }
        refresh();
    }

    void tecla_forma(int k, bool funcion) {
        formulario& f = m_.forma_editable();
        const std::size_t ultimo = f.campos.empty() ? 0 : f.campos.size() - 1;
        if (funcion) {
            if (k == KEY_UP || k == KEY_BTAB) {
                f.actual = f.actual > 0 ? f.actual - 1 : 0;
            } else if (k == KEY_DOWN) {
                f.actual = std::min(f.actual + 1, ultimo);
            } else if (k == KEY_ENTER) {
                siguiente_o_grabar(f, ultimo);
            } else if (!f.campos.empty()) {
                editar_linea(f.campos[f.actual], k, true);
            }
            return;
        }
        switch (k) {
        case tecla_escape:
            m_.cerrar();
            m_.poner_mensaje("sin cambios");
            return;
        case tecla_ctrl_c:
            m_.cerrar();
            salir_ = true;
            return;
        case tecla_ctrl_s:
            m_.grabar();
            return;
        case tecla_tab:
            f.actual = f.actual < ultimo ? f.actual + 1 : 0;
            return;
        case '\r':
        case '\n':
            siguiente_o_grabar(f, ultimo);
            return;
        default:
            if (!f.campos.empty()) {
                editar_linea(f.campos[f.actual], k, false);
            }
            return;
        }
    }

    void siguiente_o_grabar(formulario& f, std::size_t ultimo) {
        if (f.actual < ultimo) {
            ++f.actual;
        } else {
            m_.grabar();
        }
    }

    editor& m_;
    std::string archivo_;
    avisos_apartados avisos_; // declared first: written out after the terminal is restored
    sesion sesion_;
    bool salir_ = false;
    struct tecleada {
        bool funcion; // a function key's code, or a character
        wint_t valor;
    };
    static constexpr std::size_t max_tecleadas = 32; // as many as the input can take back
    std::vector<tecleada> tecleadas_;                // typed during a scan, for after it
    std::size_t devueltas_ = 0;                      // of them, those back in the input
    bool redimensionada_ = false;                    // the window changed size during a scan
    bool perdida_ = false;                           // the terminal has gone
    std::chrono::steady_clock::time_point dibujado_{};
    std::deque<std::string> historia_busquedas_; // the most recent first
    std::deque<std::string> historia_registros_;
    std::deque<std::string> historia_columnas_;
};

} // namespace

void editar_en_pantalla(editor& modelo, const std::string& archivo) {
    senal_recibida = 0;
    bool perdida = false;
    {
        vista v(modelo, archivo);
        v.correr();
        perdida = v.perdida();
    } // the terminal restored, the form's lock let go
    if (const int numero = senal_recibida; numero != 0) {
        // Ended by a signal: the program dies of it, as it would have
        // without the editor's handler, so that its caller knows.
        std::signal(numero, SIG_DFL);
        std::raise(numero);
    }
    if (perdida) {
        throw fallo{rechazo, "la terminal se cerro"};
    }
}

} // namespace comando
