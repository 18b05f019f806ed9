// The editor's screen: the form of a slot and its keys.
#include "vista.hpp"

#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"

#include <directo/formato.hpp>

namespace comando::pantalla {

// Paints the slot form from the model's state, while tecla_forma changes that state and leaves the
// painting to this code. Drawing runs from the header down through the visible fields and the
// message to the key hints, and places the cursor last. Both sides share the form's current field
// index, which decides the scrolling here and which line receives typed keys there. A form must be
// open in the model before either runs, since the drawing dereferences it without a check.
void vista::dibujar_forma() {
    if (!empezar_dibujo()) {
        return;
    }
    const formulario& f = *m_.forma();
    const esquema& e = m_.formato();
    linea_llena(0, atributo_cabecera());
    std::string cabeza = "Registro " + m_.mostrado(f.indice);
    if (f.al_final) {
        cabeza += propio(" (nuevo, al final)");
    } else if (m_.con_estado()) {
        cabeza += std::string(" (") + directo::nombre_estado(estado_de(e, f.leido.data())) + ")";
    }
    cabeza += "  " + para_terminal(archivo_, sesion_.salida());
    poner(0, 0, cabeza, COLS);
    attrset(A_NORMAL);
    int etiqueta = 0;
    for (const campo& c : e.campos) {
        etiqueta = std::max(etiqueta, ancho(para_terminal(c.nombre, sesion_.salida())));
    }
    etiqueta = std::min(etiqueta, COLS / 3);
    // Two rows above the fields and two below are reserved: with LINES at 24, fields take rows 2
    // to 21.
    const int lugar = std::max(1, LINES - 4); // field lines on screen
    // Scrolls just enough to keep the current field on the bottom row: with lugar 20 and actual
    // 25, drawing starts at field 6.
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
        // The cursor is an offset into the stored text, so its column is the width of the
        // converted prefix.
        const int col = actual ? ancho(para_terminal(l.texto.substr(0, l.cursor), sesion_.salida())) : 0;
        // Shifts a long value so the cursor stays inside: with cabe 10 and col 12, desde is 3 and
        // the cursor lands on the tenth cell.
        const int desde = col >= cabe ? col - cabe + 1 : 0;
        if (actual) {
            attron(A_UNDERLINE);
            // Underlines the full width first; drawn after the value, these blanks would erase it.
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
          pistas({"Enter:siguiente", propio("(el último graba)"), "Ctrl-S:grabar", "Esc:salir sin grabar", "Tab:campo"},
                 COLS),
          COLS);
    attrset(A_NORMAL);
    // Comes after all the drawing, which moves the curses cursor.
    if (cursor_y >= 0) {
        move(cursor_y, cursor_x);
        curs_set(1);
    }
    refresh();
}

void vista::tecla_forma(int k, bool funcion) {
    formulario& f = m_.forma_editable();
    // An empty form gives 0, avoiding unsigned wraparound in size() - 1.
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
        // Tab wraps from the last field to the first, whereas KEY_DOWN stops there.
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

void vista::siguiente_o_grabar(formulario& f, std::size_t ultimo) {
    // With no fields both values are 0, so Enter saves at once.
    if (f.actual < ultimo) {
        ++f.actual;
    } else {
        m_.grabar();
    }
}

} // namespace comando::pantalla
