// Text on the editor's screen, once escaped by para_terminal (terminal.hpp),
// measured and cut in columns.
#ifndef COMANDO_PANTALLA_TEXTO_HPP
#define COMANDO_PANTALLA_TEXTO_HPP

#include <cstddef>
#include <string_view>

namespace comando {

// The columns a visible text takes: wide characters 2, combining marks 0.
int ancho(std::string_view visible_);

// The longest start of a visible text that fits in `columnas` columns,
// never splitting a character and keeping the combining marks that follow
// the last one. `usadas` (when given) gets its width.
std::string_view cortar(std::string_view visible_, int columnas, int* usadas = nullptr);

// The rest of a visible text once its first `columnas` columns are dropped
// (a wide character that straddles the cut is dropped too).
std::string_view saltar(std::string_view visible_, int columnas);

// The text without the blanks and tabs around it.
std::string_view sin_blancos(std::string_view texto);

// Where the characters of a UTF-8 text begin: the byte after the character
// that starts at `desde`, and the start of the character that ends at it.
std::size_t siguiente_caracter(std::string_view texto, std::size_t desde);
std::size_t caracter_anterior(std::string_view texto, std::size_t desde);

} // namespace comando

#endif
