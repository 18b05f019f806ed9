/*
 * Measures and cuts UTF-8 text in terminal columns, one character at a time: leer_utf8 gives its
 * bytes and columnas_de its width. A byte that reads as no character counts as one byte and one
 * column, so the loops move on. The texts returned are views into the caller's bytes, which must
 * outlive them.
 */
#include "pantalla_texto.hpp"

#include "terminal.hpp"

#include <climits>
#include <cstdint>

namespace comando {
namespace {

// A negative width from columnas_de counts as 0, so a total cannot shrink.
int ancho_de(wchar_t c) {
    const int w = columnas_de(c);
    return w < 0 ? 0 : w;
}

} // namespace

int ancho(std::string_view visible_) {
    int usadas = 0;
    (void)cortar(visible_, INT32_MAX, &usadas);
    return usadas;
}

std::string_view cortar(std::string_view visible_, int columnas, int* usadas) {
    int total = 0;
    std::size_t i = 0;
    while (i < visible_.size()) {
        const caracter_utf8 c = leer_utf8(visible_, i);
        const std::size_t largo = c.largo == 0 ? 1 : c.largo;
        const int w = c.largo == 0 ? 1 : ancho_de(c.valor);
        // A wide character is left out whole: two of them in 3 columns stop at 2. Marks of width 0
        // still get in when the columns are full.
        if (total + w > columnas) {
            break;
        }
        total += w;
        i += largo;
    }
    if (usadas != nullptr) {
        *usadas = total;
    }
    return visible_.substr(0, i);
}

std::string_view saltar(std::string_view visible_, int columnas) {
    int total = 0;
    std::size_t i = 0;
    while (i < visible_.size() && total < columnas) {
        const caracter_utf8 c = leer_utf8(visible_, i);
        total += c.largo == 0 ? 1 : ancho_de(c.valor);
        i += c.largo == 0 ? 1 : c.largo;
    }
    // Marks that combine with a dropped character go with it.
    while (i < visible_.size()) {
        const caracter_utf8 c = leer_utf8(visible_, i);
        if (c.largo == 0 || ancho_de(c.valor) != 0) {
            break;
        }
        i += c.largo;
    }
    return visible_.substr(i);
}

std::string_view sin_blancos(std::string_view texto) {
    const std::size_t desde = texto.find_first_not_of(" \t");
    if (desde == std::string_view::npos) {
        return {};
    }
    // A character that is no blank was found above, so this search cannot fail.
    return texto.substr(desde, texto.find_last_not_of(" \t") - desde + 1);
}

std::size_t siguiente_caracter(std::string_view texto, std::size_t desde) {
    if (desde >= texto.size()) {
        return texto.size();
    }
    const caracter_utf8 c = leer_utf8(texto, desde);
    return desde + (c.largo == 0 ? 1 : c.largo);
}

std::size_t caracter_anterior(std::string_view texto, std::size_t desde) {
    if (desde == 0) {
        return 0;
    }
    // Back over continuation bytes (at most three) to a start that reads as
    // one character ending exactly here; otherwise one byte.
    for (std::size_t atras = 2; atras <= 4 && atras <= desde; ++atras) {
        // With "aé" and desde 3, two bytes back is the é, at 1.
        if (siguiente_caracter(texto, desde - atras) == desde &&
            (static_cast<unsigned char>(texto[desde - atras]) & 0xC0U) == 0xC0U) {
            return desde - atras;
        }
    }
    return desde - 1;
}

} // namespace comando
