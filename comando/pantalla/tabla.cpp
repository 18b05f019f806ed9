// The editor's screen: the table, its status line and footer, and the keys on it.
#include "vista.hpp"

#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"

#include <directo/formato.hpp>

namespace comando::pantalla {

// When this answers false the notice is already on the terminal, so the caller must just return.
// On true the screen is only erased in memory, and the caller has to draw and then call refresh
// itself.
bool vista::empezar_dibujo() {
    curs_set(0);
    erase();
    if (muy_chica()) {
        poner(0, 0, "pantalla muy chica", COLS);
        refresh();
        return false;
    }
    return true;
}

std::string vista::titulo(const columna_tabla& c) const {
    return para_terminal(nombre_columna(m_.formato(), c.campo), sesion_.salida());
}

void vista::dibujar_tabla() {
    if (!empezar_dibujo()) {
        return;
    }
    const std::vector<columna_tabla> cols = m_.columnas(COLS);
    linea_llena(0, atributo_cabecera());
    for (const columna_tabla& c : cols) {
        const bool actual = c.campo == m_.columna_actual();
        // attrset replaces the whole attribute, so the bold and underline of the current column do
        // not run on into the next title.
        attrset(static_cast<int>(atributo_cabecera() | (actual ? A_BOLD | A_UNDERLINE : A_NORMAL)));
        poner_celda(0, c.x, titulo(c), c.ancho, c.campo == columna_registro || a_la_derecha_(c));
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

void vista::dibujar_fila(int y, const fila_tabla& f, const std::vector<columna_tabla>& cols) {
    const bool actual = f.indice == m_.cursor();
    const bool marcada = m_.marcada(f);
    if (actual) {
        // The whole line is painted before the cells, so the gaps between columns are in reverse
        // video too.
        linea_llena(y, A_REVERSE);
    }
    for (const columna_tabla& c : cols) {
        const bool celda_actual = actual && c.campo == m_.columna_actual();
        attrset((actual ? A_REVERSE : A_NORMAL) | (celda_actual ? A_UNDERLINE : A_NORMAL) |
                (marcada ? A_BOLD : A_NORMAL));
        poner_celda(y, c.x, m_.celda(f, c, sesion_.salida()), c.ancho, c.campo == columna_registro || a_la_derecha_(c));
    }
    attrset(A_NORMAL);
    // The mark goes on after the cells, over whatever they put in column 0. A row that is both in
    // use and marked shows '*', not '!', though its cells are still bold.
    if (f.en_uso) {
        attron(A_BOLD | (sesion_.colores() ? COLOR_PAIR(2) : A_NORMAL));
        mvaddch(y, 0, '*');
    } else if (marcada) {
        attron(A_BOLD);
        mvaddch(y, 0, '!');
    }
    attrset(A_NORMAL);
}

// Without a status byte the hints for f, a, d, r and x are left out; tecla_tabla still passes
// those keys on to the model. The order matters, since pistas drops hints from the end on a narrow
// terminal.
std::string vista::pie() const {
    if (m_.con_estado()) {
        return pistas({"?:ayuda", "q:salir", "Enter:editar", "/:buscar", "n:siguiente", "f:filtro", "|:filtrar", "g:ir",
                       "c:columna", "[]:ordenar", "F:frecuencias", "a:alta", "A:al final", "d:borrar", "r:recuperar",
                       "x:limpiar", "y:copiar", "u:deshacer", "+-:ancho"},
                      COLS);
    }
    return pistas({"?:ayuda", "q:salir", "Enter:editar", "/:buscar", "n:siguiente", "|:filtrar", "g:ir", "c:columna",
                   "[]:ordenar", "F:frecuencias", "A:al final", "y:copiar", "u:deshacer", "+-:ancho"},
                  COLS);
}

bool vista::a_la_derecha_(const columna_tabla& c) const {
    // A negative campo is no index into campos, and the cast would turn it into a huge one, so it
    // is tested first.
    return c.campo >= 0 && a_la_derecha(m_.formato().campos[static_cast<std::size_t>(c.campo)]);
}

// The parts are collected from the least to the most lasting on screen: progress, order, filter.
// They are then joined from the last back, so as room shrinks the progress goes first and the
// position stays longest.
std::string vista::posicion(int queda) const {
    const std::string de = m_.cursor() < 0 ? std::string("-") : m_.mostrado(m_.cursor());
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
        filtro += (filtro.empty() ? "|" : " |") + para_terminal(m_.filtro_busqueda()->que().texto, sesion_.salida());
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
    // For record 12 of 340 the long form takes 18 columns. With 17 left it becomes "12/340", and
    // with fewer than 6 nothing is shown.
    if (ancho(texto) > queda) {
        texto = de + "/" + std::to_string(m_.cantidad());
        return ancho(texto) <= queda ? texto : "";
    }
    for (auto p = partes.rbegin(); p != partes.rend(); ++p) {
        const std::string con = *p + "  " + texto;
        // Stopping at the first part that does not fit, rather than skipping it, keeps the order
        // of importance.
        if (ancho(con) > queda) {
            break;
        }
        texto = con;
    }
    return texto;
}

// The message has first claim on the line, and the position gets what is left. On 80 columns a
// message of 30 leaves 48 for posicion, after a gap of 2. If the position then uses 18, it starts
// at column 62 and the message may take up to 61. A message wider than the line makes the room
// negative, so posicion answers with an empty text and the message is cut to COLS.
void vista::dibujar_estado() {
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

// Function keys and characters need separate switches because their values overlap: the curses
// code KEY_DOWN is 258, which is also the code point of a letter. `funcion` tells them apart.
void vista::tecla_tabla(int k, bool funcion) {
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
        // Only the flag is set here; the loop in correr sees it before its next drawing, ends, and
        // closes the model.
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
        // pedir answers false when the question is abandoned, and then nothing moves. A text that
        // is no number has already been reported by numero_de. The history is the one copiar uses,
        // so numbers typed for either come back in both.
        if (std::string numero; pedir("Ir al registro: ", numero, historia_registros_)) {
            if (const auto n = numero_de(numero)) {
                m_.ir_a(m_.del_numero(*n));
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
        // An empty answer still reaches the model, as the label promises; only leaving the
        // question skips the call. Searches and filters share one history.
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
            (!m_.con_estado() || confirmar("¿Limpiar el registro " + m_.mostrado(m_.cursor()) + "? (s/n)"))) {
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

// On bad input the reason goes to the status line and nothing is returned, so callers need no
// message of their own.
std::optional<std::int64_t> vista::numero_de(const std::string& numero) {
    char* fin = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an earlier error would
    // make a good number look bad.
    errno = 0;
    const long long n = std::strtoll(numero.c_str(), &fin, 10);
    // "12a" stops at the 'a', and a number of twenty nines sets errno. Blanks and '+' are searched
    // for because strtoll would accept them at the start. "-5" passes, so a negative number can
    // reach the model.
    if (numero.empty() || *fin != '\0' || errno != 0 || numero.find_first_of(" \t+") != std::string::npos) {
        m_.poner_mensaje("no es un número de registro: " + para_terminal(numero));
        return std::nullopt;
    }
    return n;
}

void vista::copiar() {
    if (m_.cursor() < 0) {
        return;
    }
    const std::string origen = m_.mostrado(m_.cursor());
    std::string numero;
    if (!pedir("Copiar el registro " + origen + " al registro: ", numero, historia_registros_)) {
        return;
    }
    const auto n = numero_de(numero);
    if (!n) {
        return;
    }
    // The first call does not force the copy. Only when it answers that the target is occupied is
    // the user asked, and only a yes repeats it with true. Any other result ends here without a
    // question.
    if (m_.copiar(m_.del_numero(*n), false) == copia::ocupado &&
        confirmar("El registro " + std::to_string(*n) + " no está vacío: ¿reemplazarlo? (s/n)")) {
        m_.copiar(m_.del_numero(*n), true);
    }
}

} // namespace comando::pantalla
