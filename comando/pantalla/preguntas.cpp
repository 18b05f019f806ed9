// The editor's screen: the questions, lists and counts of the status line and the help.
#include "vista.hpp"

#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"

#include <directo/formato.hpp>

namespace comando::pantalla {

// Runs the parts of the screen that wait for an answer: a typed line, a yes or no, or a choice
// from a list. Each is a loop that draws, reads one key with its class and acts on it, and gives
// up without an answer once termina() is true. Typed text lives in a linea_editable that
// editar_linea changes; the help and the frequency counts only build lines and hand them to lista,
// which moves through them with mover_en_lista. Ctrl-C ends the loop and also sets salir_.
bool vista::es_enter(int clase, wint_t tecla) {
    return (clase == KEY_CODE_YES && tecla == KEY_ENTER) || (clase == OK && (tecla == '\r' || tecla == '\n'));
}

// Draws the label and the part of the line that holds the cursor, on the row above the last.
// Widths are taken from the text as para_terminal shows it, not from its bytes, so the cursor
// lands where the user sees it.
void vista::dibujar_pregunta(const std::string& rotulo, const linea_editable& l) {
    const int y = LINES - 2;
    move(y, 0);
    clrtoeol();
    attron(A_BOLD);
    poner(y, 0, rotulo, COLS);
    attrset(A_NORMAL);
    const int x0 = std::min(ancho(rotulo), COLS - 1);
    const std::string v = para_terminal(l.texto, sesion_.salida());
    // The cursor is a byte offset into the raw text, so its column is the width of everything
    // before it once made displayable.
    const int col = ancho(para_terminal(l.texto.substr(0, l.cursor), sesion_.salida()));
    const int cabe = std::max(1, COLS - x0 - 1);
    // Scrolls just enough to keep the cursor in the last usable cell. With 80 columns and a label
    // 8 wide, cabe is 71; a cursor at column 80 gives desde 10 and is drawn at 8 + 80 - 10 = 78.
    const int desde = col >= cabe ? col - cabe + 1 : 0;
    poner(y, x0, saltar(v, desde), cabe);
    move(y, x0 + col - desde);
    curs_set(1);
    refresh();
}

// Returns true with the line in texto after Enter, which also saves it in the history. On Escape,
// Ctrl-C or termina() it returns false and leaves texto as it was. The cursor that
// dibujar_pregunta turned on is hidden again on both ways out.
bool vista::pedir(const std::string& etiqueta, std::string& texto, std::deque<std::string>& historia, bool busqueda) {
    linea_editable l;
    recorrido_historia antes{historia, 0, {}};
    const std::string rotulo = propio(etiqueta);
    // Drops the last two characters of the label, so a search label has to end in a colon and a
    // space: "Buscar: " becomes "Buscar (exacta): ".
    const std::string exacta = propio(etiqueta.substr(0, etiqueta.size() - 2) + " (exacta): ");
    for (;;) {
        dibujar_pregunta(busqueda && m_.exacta() ? exacta : rotulo, l);
        wint_t tecla = 0;
        const int clase = leer_tecla(tecla);
        const int k = static_cast<int>(tecla);
        const bool funcion = clase == KEY_CODE_YES;
        // The class is tested along with the code because ncurses numbers its function keys in the
        // range of ordinary characters: KEY_UP is 259, which is also the code of the letter
        // U+0103.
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
        // With no key read, or after a resize, detras is called and the loop then draws the
        // question again over whatever was painted.
        if (clase == ERR || (funcion && k == KEY_RESIZE)) {
            detras(clase != ERR);
        } else if (funcion && (k == KEY_UP || k == KEY_DOWN)) {
            antes.mover(l, k == KEY_UP);
        } else if (!funcion && k == tecla_tab && busqueda) {
            // The mode is kept in the model, not in this question, so it stays switched even if
            // the question is then cancelled. The next pass shows the matching label.
            m_.poner_exacta(!m_.exacta());
        } else {
            editar_linea(l, k, funcion);
        }
    }
}

// Only s or S means yes. Enter, Escape and other characters mean no, so a stray key cannot
// confirm. The row is worked out anew on each pass because a resize changes LINES.
bool vista::confirmar(const std::string& pregunta) {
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
        // A function key is a no as well, and has to be sorted out before its code is compared
        // with characters below.
        if (clase == KEY_CODE_YES) {
            return false;
        }
        salir_ = tecla == tecla_ctrl_c;
        return tecla == 's' || tecla == 'S';
    }
}

// Applies one key to the line. Callers must first take out the keys that end the question or mean
// something else there, since what is not known here is silently ignored.
void vista::editar_linea(linea_editable& l, int k, bool funcion) {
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
    // Terminals differ in what the backspace key sends, DEL (127) or Ctrl-H (8), when it does not
    // arrive as KEY_BACKSPACE.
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
        // Control characters without a case above, such as a Tab outside a search, are dropped
        // here and never enter the text.
        if (k >= 0x20 && k != 0x7f) {
            l.insertar(utf8_de(static_cast<wchar_t>(k)));
        }
        break;
    }
}

// Returns true when the key was a movement, even if actual was already at the end and did not
// change. A false leaves the key to the caller, which may close the list. The result stays between
// 0 and ultima.
bool vista::mover_en_lista(int clase, wint_t tecla, bool con_eleccion, std::size_t& actual, std::size_t ultima,
                           std::size_t pagina) {
    if (clase == OK && !con_eleccion && (tecla == 'j' || tecla == 'k')) {
        // The indexes are unsigned, so zero is tested before subtracting; 0 - 1 would wrap to a
        // huge index.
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

// The heading takes the first row and the footer the last, leaving LINES - 2 rows for the lines
// from primera on.
void vista::dibujar_lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
                          std::size_t primera, std::size_t actual, bool marcar) {
    erase();
    linea_llena(0, atributo_cabecera());
    poner(0, 0, cabeza, COLS);
    attrset(A_NORMAL);
    // Row y shows line primera + y - 1. The loop also ends when the lines run out, so a short list
    // leaves blank rows above the footer.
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

// Shows the lines until a key that is not a movement closes the list. With elegir, the current
// line is highlighted and Enter passes its index before closing; without it the list is only for
// reading, and j and k move too.
void vista::lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
                  const std::function<void(std::size_t)>& elegir) {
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
        // A page is one line less than what is visible, so one line of the old page stays in
        // sight. The minimum of 1 keeps the page keys working on a tiny screen.
        if (clase == ERR || mover_en_lista(clase, tecla, static_cast<bool>(elegir), actual, ultima,
                                           std::max<std::size_t>(1, visibles - 1))) {
            continue;
        }
        if (clase == KEY_CODE_YES && tecla == KEY_RESIZE) {
            // The table behind is given its new number of rows now, so that it already fits when
            // the list closes.
            m_.dimensionar(filas_tabla());
            continue;
        }
        // An empty list has no index to pass, so Enter just closes it.
        if (elegir && es_enter(clase, tecla) && !lineas.empty()) {
            elegir(actual);
        }
        salir_ = clase == OK && tecla == tecla_ctrl_c;
        return;
    }
}

// The array size must follow the rows: one row too many does not compile, and one too few leaves a
// blank line at the end of the help.
void vista::ayuda() {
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

// Lists the counted values with their share of the total. Each value makes exactly one line, so
// the index that lista hands back is also the index in t.valores.
void vista::frecuencias(const tabla_frecuencias& t) {
    const esquema& e = m_.formato();
    const std::string columna = para_terminal(nombre_columna(e, t.campo), sesion_.salida());
    std::string cabeza = propio("Frecuencias de ");
    cabeza += columna;
    cabeza += ": " + std::to_string(t.total) + (t.total == 1 ? " fila" : " filas");
    cabeza += t.exacta ? ", " + std::to_string(t.distintos) + propio(" valores distintos (exactas)")
                       : propio(" (aproximadas: demasiados valores distintos)");
    // The 7 is the length of "aprox. ", so counts line up on the right with or without it. A total
    // of 30 gives max(6, 2) + 7 = 13 columns, one of 10000000 gives 15.
    const int ancho_cuenta = std::max(6, static_cast<int>(std::to_string(t.total).size())) + 7;
    std::vector<std::string> lineas;
    for (const frecuencias::valor_contado& v : t.valores) {
        std::string cuenta = std::to_string(v.cuenta);
        // Even in an approximate table, a count whose error is 0 is shown without the mark.
        if (!t.exacta && v.error > 0) {
            cuenta.insert(0, propio("aprox. "));
        }
        cuenta.insert(0, static_cast<std::size_t>(std::max(0, ancho_cuenta - static_cast<int>(cuenta.size()))), ' ');
        // An empty table would divide by zero, hence the test. 5 rows out of 40 give 12.5, printed
        // as " 12.50%".
        const double parte = t.total == 0 ? 0 : 100.0 * static_cast<double>(v.cuenta) / static_cast<double>(t.total);
        std::array<char, 16> por{};
        std::snprintf(por.data(), por.size(), "%6.2f%%", parte);
        lineas.push_back(cuenta + " " + por.data() + "  " + valor_visible(v));
    }
    lista(cabeza, lineas, propio("Enter: filtrar por el valor; otra tecla: la tabla"), [&](std::size_t i) {
        const frecuencias::valor_contado& v = t.valores[i];
        // A value that was cut cannot serve as a filter, because only its beginning is known.
        if (v.valor.empty() || v.cortado) {
            m_.poner_mensaje("ese valor no se puede usar de filtro");
        } else if (v.valor[0] == '\0') {
            // The first byte of valor is a marker and the value starts after it. A zero marker
            // means there is no value: followed by v it is an empty record, which is filtered
            // through the status column instead. The string is built in two parts because a
            // literal "\0v" would end at its zero byte.
            if (v.valor == std::string(1, '\0') + "v") {
                m_.filtrar_valor(columna_estado, "vacio");
            } else {
                m_.poner_mensaje("ese valor no se puede usar de filtro");
            }
        } else {
            m_.filtrar_valor(t.campo, v.valor.substr(1));
        }
    });
}

std::string vista::valor_visible(const frecuencias::valor_contado& v) const {
    if (!v.valor.empty() && v.valor[0] == '\0') {
        return propio(v.valor == std::string(1, '\0') + "v" ? "(registro vacío)" : "(sin valor de su tipo)");
    }
    // The marker byte is skipped. The min matters for an empty valor, where substr(1) would throw
    // std::out_of_range.
    std::string t = para_terminal(v.valor.substr(std::min<std::size_t>(1, v.valor.size())), sesion_.salida());
    if (v.cortado) {
        t += "...";
    }
    return t;
}

} // namespace comando::pantalla
