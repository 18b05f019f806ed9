// A line of text being edited in a form field or a question of the status
// line, with the editing keys of a shell's line: the cursor moved by
// character, to the start or the end; a character, the word before the
// cursor, or everything before or after it deleted.
#ifndef COMANDO_LINEA_EDITABLE_HPP
#define COMANDO_LINEA_EDITABLE_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace comando {

// Its bytes (UTF-8, or any bytes it came with) and the cursor, a byte
// offset at the start of a character. A selected line (its value given, not
// typed) is replaced whole by the first text typed or deleted whole by the
// first deletion; moving the cursor keeps it and ends the selection.
struct linea_editable {
    std::string texto;
    std::size_t cursor = 0;
    bool seleccionada = false;

    void insertar(std::string_view bytes);
    void borrar_atras();
    void borrar_adelante();
    void borrar_palabra();      // Ctrl-W: the blanks before the cursor, then the word before them
    void borrar_hasta_inicio(); // Ctrl-U
    void borrar_hasta_fin();    // Ctrl-K
    void izquierda();
    void derecha();
    void inicio();
    void fin();
};

} // namespace comando

#endif
