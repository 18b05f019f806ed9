// Text on the editor's screen: escaped so that no byte of the data can move
// the cursor or change the terminal's state, and measured in columns.
//
// Data texts are taken as UTF-8, as `listar` takes them.
#ifndef COMANDO_PANTALLA_TEXTO_HPP
#define COMANDO_PANTALLA_TEXTO_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace comando {

// `texto` as the screen shows it: C0 controls, DEL and bytes that are not
// UTF-8 as \xNN; C1 controls, bidirectional controls and characters with no
// display width as \u{NNNN}; everything else as it is. On a terminal whose
// locale is not UTF-8 (`utf8` false) every character past ASCII is \u{NNNN}.
std::string visible(std::string_view texto, bool utf8 = true);

// The columns a visible text takes: wide characters 2, combining marks 0.
int ancho(std::string_view visible_);

// The longest start of a visible text that fits in `columnas` columns,
// never splitting a character and keeping the combining marks that follow
// the last one. `usadas` (when given) gets its width.
std::string_view cortar(std::string_view visible_, int columnas, int* usadas = nullptr);

// The rest of a visible text once its first `columnas` columns are dropped
// (a wide character that straddles the cut is dropped too).
std::string_view saltar(std::string_view visible_, int columnas);

// Where the characters of a UTF-8 text begin: the byte after the character
// that starts at `desde`, and the start of the character that ends at it.
std::size_t siguiente_caracter(std::string_view texto, std::size_t desde);
std::size_t caracter_anterior(std::string_view texto, std::size_t desde);

// A character typed at the keyboard as UTF-8.
std::string utf8_de(wchar_t caracter);

} // namespace comando

#endif
