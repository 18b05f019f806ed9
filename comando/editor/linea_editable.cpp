/*
 * Keeps a byte string and its cursor in step, moving by whole characters through caracter_anterior
 * and siguiente_caracter. Every operation leaves seleccionada false.
 */
#include "linea_editable.hpp"

#include "pantalla_texto.hpp"

namespace comando {

namespace {

bool blanco(char c) { return c == ' ' || c == '\t'; }

} // namespace

void linea_editable::insertar(std::string_view bytes) {
    if (seleccionada) {
        texto.clear();
        cursor = 0;
        seleccionada = false;
    }
    texto.insert(cursor, bytes);
    cursor += bytes.size();
}

void linea_editable::borrar_atras() {
    if (seleccionada) {
        // Together the two calls empty the line wherever the cursor stands, and end the selection.
        borrar_hasta_inicio();
        borrar_hasta_fin();
        return;
    }
    const std::size_t desde = caracter_anterior(texto, cursor);
    texto.erase(desde, cursor - desde);
    cursor = desde;
}

void linea_editable::borrar_adelante() {
    if (seleccionada) {
        borrar_atras();
        return;
    }
    texto.erase(cursor, siguiente_caracter(texto, cursor) - cursor);
}

void linea_editable::borrar_palabra() {
    seleccionada = false;
    std::size_t desde = cursor;
    // Single bytes are enough here, since in UTF-8 a space or tab byte is never part of a longer
    // character. With "uno dos  " and the cursor at 9, desde goes to 7, then to 4, and "uno "
    // remains.
    while (desde > 0 && blanco(texto[desde - 1])) {
        --desde;
    }
    while (desde > 0 && !blanco(texto[desde - 1])) {
        --desde;
    }
    texto.erase(desde, cursor - desde);
    cursor = desde;
}

void linea_editable::borrar_hasta_inicio() {
    seleccionada = false;
    texto.erase(0, cursor);
    cursor = 0;
}

void linea_editable::borrar_hasta_fin() {
    seleccionada = false;
    texto.erase(cursor);
}

void linea_editable::izquierda() {
    seleccionada = false;
    cursor = caracter_anterior(texto, cursor);
}

void linea_editable::derecha() {
    seleccionada = false;
    cursor = siguiente_caracter(texto, cursor);
}

void linea_editable::inicio() {
    seleccionada = false;
    cursor = 0;
}

void linea_editable::fin() {
    seleccionada = false;
    cursor = texto.size();
}

} // namespace comando
