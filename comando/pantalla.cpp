#include "pantalla.hpp"

#include "editar_valores.hpp"
#include "fallo.hpp"
#include "pantalla_texto.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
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
constexpr int tecla_ctrl_c = 3;
constexpr int tecla_ctrl_s = 19;
constexpr int tecla_tab = 9;
constexpr int espera_tecla_ms = 250; // how often the loop looks at the clock and the signals
constexpr std::chrono::milliseconds cada_relectura{1000};

// The terminal in the editor's modes for as long as this lives: raw keys
// (Ctrl-C and Ctrl-S reach the editor as keys), no echo, keypad keys, a short
// Escape delay, and the signal handlers. endwin and the old handlers come back
// when it goes, whether by a return or by an exception.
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
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        set_escdelay(25);
        curs_set(0);
        timeout(espera_tecla_ms);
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

    bool colores() const { return colores_; }
    salida_terminal salida() const { return utf8_ ? salida_terminal::pantalla : salida_terminal::pantalla_ascii; }

private:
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

class vista {
public:
    vista(editor& m, std::string archivo) : m_(m), archivo_(std::move(archivo)) {}

    void correr() {
        m_.dimensionar(filas_tabla());
        m_.al_avanzar([this](std::int32_t hecho, std::int32_t total) { return avance(hecho, total); });
        auto ultima = std::chrono::steady_clock::now();
        while (!salir_ && !termina()) {
            devolver_tecleadas();
            if (!m_.forma()) {
                const auto ahora = std::chrono::steady_clock::now();
                if (ahora - ultima >= cada_relectura) {
                    m_.releer();
                    ultima = ahora;
                }
                dibujar_tabla();
            } else {
                dibujar_forma();
            }
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (clase == ERR) {
                continue;
            }
            const int k = static_cast<int>(tecla);
            const bool funcion = clase == KEY_CODE_YES;
            if (funcion && k == KEY_RESIZE) {
                m_.dimensionar(filas_tabla());
                continue;
            }
            if (muy_chica() && (funcion || (k != 'q' && k != tecla_ctrl_c && k != tecla_escape))) {
                continue; // nothing is done that the screen could not show
            }
            if (m_.forma()) {
                tecla_forma(k, funcion);
            } else {
                tecla_tabla(k, funcion);
                ultima = std::chrono::steady_clock::now(); // every key's action read the rows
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

    // get_wch, noting a terminal that has gone.
    int leer_tecla(wint_t& tecla) {
        const int clase = get_wch(&tecla);
        if (clase == ERR && terminal_perdida()) {
            perdida_ = true;
        }
        return clase;
    }

    chtype atributo_cabecera() const { return sesion_.colores() ? COLOR_PAIR(1) : A_REVERSE; }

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

    void dibujar_tabla() {
        if (!empezar_dibujo()) {
            return;
        }
        const std::vector<columna_tabla> cols = m_.columnas(COLS);
        linea_llena(0, atributo_cabecera());
        for (const columna_tabla& c : cols) {
            const std::string nombre =
                c.campo == -1 ? "registro"
                : c.campo == -2
                    ? "estado"
                    : para_terminal(m_.formato().campos[static_cast<std::size_t>(c.campo)].nombre, sesion_.salida());
            poner_celda(0, c.x, nombre, c.ancho, c.campo == -1 || a_la_derecha_(c));
        }
        attrset(A_NORMAL);
        int y = 1;
        for (const fila_tabla& f : m_.filas()) {
            const bool actual = f.indice == m_.cursor();
            if (actual) {
                linea_llena(y, A_REVERSE);
            }
            for (const columna_tabla& c : cols) {
                poner_celda(y, c.x, m_.celda(f, c, sesion_.salida()), c.ancho, c.campo == -1 || a_la_derecha_(c));
            }
            if (f.en_uso) {
                attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(2) : A_NORMAL));
                mvaddch(y, 0, '*');
            }
            attrset(A_NORMAL);
            ++y;
        }
        dibujar_estado();
        linea_llena(LINES - 1, atributo_cabecera());
        poner(LINES - 1, 0,
              m_.con_estado() ? "?:ayuda q:salir Enter:editar a:alta d:borrar r:recuperar x:limpiar /:buscar g:ir n"
                              : "?:ayuda q:salir Enter:editar /:buscar n:siguiente g:ir",
              COLS);
        attrset(A_NORMAL);
        refresh();
    }

    bool a_la_derecha_(const columna_tabla& c) const {
        return c.campo >= 0 && a_la_derecha(m_.formato().campos[static_cast<std::size_t>(c.campo)]);
    }

    void dibujar_estado() {
        const int y = LINES - 2;
        attrset(A_NORMAL);
        move(y, 0);
        clrtoeol();
        std::string derecha;
        if (m_.con_estado()) {
            derecha = std::string("f:") + nombre_filtro(m_.filtro_actual()) + "  ";
        }
        derecha += "registro " + (m_.cursor() < 0 ? std::string("-") : std::to_string(m_.cursor())) + " de " +
                   std::to_string(m_.cantidad());
        const std::string mensaje = mensaje_para_terminal(m_.mensaje(), sesion_.salida());
        int ancho_derecha = ancho(derecha);
        if (ancho(mensaje) + ancho_derecha + 2 > COLS) {
            ancho_derecha = 0; // the message comes first
        }
        attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(3) : A_NORMAL));
        poner(y, 0, mensaje, COLS - ancho_derecha - 1);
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
                break;
            case KEY_RIGHT:
                m_.columna_derecha(COLS);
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
        case 'g': {
            std::string numero;
            if (pedir("Ir al registro: ", numero)) {
                ir_a(numero);
            }
            break;
        }
        case '/': {
            std::string texto = m_.busqueda();
            if (pedir("Buscar: ", texto)) {
                m_.buscar(texto);
            }
            break;
        }
        case 'n':
            m_.buscar_siguiente();
            break;
        case 'f':
            m_.cambiar_filtro();
            break;
        case 'a':
            m_.alta();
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
                (!m_.con_estado() || confirmar("Limpiar el registro " + std::to_string(m_.cursor()) + "? (s/n)"))) {
                m_.limpiar();
            }
            break;
        case '?':
            ayuda();
            break;
        default:
            break;
        }
    }

    void ir_a(const std::string& numero) {
        char* fin = nullptr;
        errno = 0;
        const long long n = std::strtoll(numero.c_str(), &fin, 10);
        if (numero.empty() || *fin != '\0' || errno != 0 || numero.find_first_of(" \t+") != std::string::npos) {
            m_.poner_mensaje("no es un numero de registro: " + para_terminal(numero));
            return;
        }
        m_.ir_a(n);
    }

    // A line typed on the status line; false when Esc (or Ctrl-C) leaves it.
    bool pedir(const std::string& etiqueta, std::string& texto) {
        linea_editable l{texto, texto.size()};
        for (;;) {
            const int y = LINES - 2;
            move(y, 0);
            clrtoeol();
            attron(A_BOLD);
            poner(y, 0, etiqueta, COLS);
            attrset(A_NORMAL);
            const int x0 = ancho(etiqueta);
            const std::string v = para_terminal(l.texto, sesion_.salida());
            const int col = ancho(para_terminal(l.texto.substr(0, l.cursor), sesion_.salida()));
            const int cabe = std::max(1, COLS - x0 - 1);
            const int desde = col >= cabe ? col - cabe + 1 : 0;
            poner(y, x0, saltar(v, desde), cabe);
            move(y, x0 + col - desde);
            curs_set(1);
            refresh();
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (termina()) {
                return false;
            }
            if (clase == ERR) {
                continue;
            }
            const int k = static_cast<int>(tecla);
            if (clase == KEY_CODE_YES) {
                if (k == KEY_ENTER) {
                    texto = l.texto;
                    curs_set(0);
                    return true;
                }
                if (k == KEY_RESIZE) {
                    m_.dimensionar(filas_tabla());
                    dibujar_tabla();
                }
                editar_linea(l, k, true);
                continue;
            }
            if (k == '\r' || k == '\n') {
                texto = l.texto;
                curs_set(0);
                return true;
            }
            if (k == tecla_escape || k == tecla_ctrl_c) {
                salir_ = k == tecla_ctrl_c;
                curs_set(0);
                return false;
            }
            editar_linea(l, k, false);
        }
    }

    bool confirmar(const std::string& pregunta) {
        for (;;) {
            const int y = LINES - 2;
            move(y, 0);
            clrtoeol();
            attron(A_BOLD);
            poner(y, 0, pregunta, COLS);
            attrset(A_NORMAL);
            refresh();
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (termina()) {
                return false;
            }
            if (clase == ERR || (clase == KEY_CODE_YES && tecla == KEY_RESIZE)) {
                if (clase != ERR) {
                    m_.dimensionar(filas_tabla());
                    dibujar_tabla();
                }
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
        if (k == 127 || k == 8) {
            l.borrar_atras();
        } else if (k >= 0x20 && k != 0x7f) {
            l.insertar(utf8_de(static_cast<wchar_t>(k)));
        }
    }

    void ayuda() {
        // The keys that need a status byte are left out when the layout has none.
        static constexpr std::array<std::pair<bool, std::string_view>, 19> todas{{
            {false, "Teclas de directo editar"},
            {false, ""},
            {false, "  flechas       arriba y abajo: las filas; izquierda y derecha: las columnas"},
            {false, "  RePag AvPag   una pantalla arriba o abajo"},
            {false, "  Inicio Fin    el primer o el ultimo registro"},
            {false, "  g             ir al registro N"},
            {false, "  /             buscar un texto en cualquier campo, desde la fila actual"},
            {false, "  n             el siguiente que coincide (Esc detiene una busqueda)"},
            {true, "  f             filtro: todos, ocupados, borrados, vacios"},
            {false, "  Enter         editar el registro en un formulario"},
            {true, "  a             alta: el primer registro vacio desde la fila actual"},
            {true, "  d  r          borrar (los datos quedan), recuperar"},
            {true, "  x             limpiar el registro (pregunta antes)"},
            {false, "  q  Ctrl-C     salir"},
            {false, ""},
            {false, "Formulario: Tab y flechas cambian de campo; Enter pasa al siguiente"},
            {false, "(en el ultimo graba); Ctrl-S graba; Esc sale sin grabar."},
            {false, "Un * al comienzo de una fila: otro programa tiene ese registro."},
            {false, "Una tecla vuelve a la tabla."},
        }};
        std::vector<std::string_view> lineas;
        for (const auto& [con_estado, linea] : todas) {
            if (!con_estado || m_.con_estado()) {
                lineas.push_back(linea);
            }
        }
        for (;;) {
            erase();
            int y = 0;
            for (const std::string_view l : lineas) {
                if (y < LINES) {
                    poner(y++, 0, l, COLS);
                }
            }
            refresh();
            wint_t tecla = 0;
            const int clase = leer_tecla(tecla);
            if (termina()) {
                return;
            }
            if (clase == KEY_CODE_YES && tecla == KEY_RESIZE) {
                m_.dimensionar(filas_tabla());
                continue;
            }
            if (clase != ERR) {
                return;
            }
        }
    }

    // A long scan's progress on the status line; Esc (or Ctrl-C) stops it.
    bool avance(std::int32_t hecho, std::int32_t total) {
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora - dibujado_ >= std::chrono::milliseconds(100)) {
            dibujado_ = ahora;
            const int y = LINES - 2;
            move(y, 0);
            clrtoeol();
            const long long por_ciento = total > 0 ? 100LL * hecho / total : 100;
            poner(y, 0,
                  "Buscando... registro " + std::to_string(hecho) + " de " + std::to_string(total) + " (" +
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
        std::string titulo = "Registro " + std::to_string(f.indice);
        if (m_.con_estado()) {
            titulo += std::string(" (") + directo::nombre_estado(f.leido[0]) + ")";
        }
        titulo += "  " + para_terminal(archivo_, sesion_.salida());
        poner(0, 0, titulo, COLS);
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
        poner(LINES - 1, 0, "Enter:siguiente (el ultimo graba) Ctrl-S:grabar Esc:salir sin grabar Tab:campo", COLS);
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
    sesion sesion_;
    bool salir_ = false;
    struct tecleada {
        bool funcion; // a function key's code, or a character
        wint_t valor;
    };
    static constexpr std::size_t max_tecleadas = 32; // as many as the input can take back
    std::vector<tecleada> tecleadas_;                // typed during a scan, for after it
    bool redimensionada_ = false;                    // the window changed size during a scan
    bool perdida_ = false;                           // the terminal has gone
    std::chrono::steady_clock::time_point dibujado_{};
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
