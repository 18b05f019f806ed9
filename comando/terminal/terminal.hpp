// Text from a data file, made safe to show on a terminal, and read as UTF-8
// whatever the process's locale.
#ifndef COMANDO_TERMINAL_HPP
#define COMANDO_TERMINAL_HPP

#include <cstddef>
#include <locale.h>
#include <string>
#include <string_view>

namespace comando {

// Where an escaped text goes.
enum class salida_terminal {
    lineas,         // lines written one after another: listar's table, a display of a slot
    pantalla,       // a full screen, which places every character by its width (a UTF-8 locale)
    pantalla_ascii, // a full screen on a terminal whose locale is not UTF-8
};

// A text as a terminal may show it, so that no byte of the data can move the
// cursor, change the terminal's state or reorder what follows: every C0
// control and DEL as \xNN; a C1 control as \xNN when it is a raw byte (0x80
// to 0x9f outside a UTF-8 character) and as \u{NNNN} when it is UTF-8 (U+0080
// to U+009F); the bidirectional controls (U+202A to U+202E, U+2066 to U+2069)
// as \u{NNNN}. On `lineas` all other text stays as it is, UTF-8 or not. A
// full screen must know each character's width, so it also shows every other
// byte that is not UTF-8 as \xNN and every character with no display width as
// \u{NNNN}; on `pantalla_ascii`, every character past ASCII as \u{NNNN}.
// A backslash is shown as \\, so that no text looks like an escape.
std::string para_terminal(std::string_view texto, salida_terminal donde = salida_terminal::lineas);

// A message made of words and of values already passed through
// para_terminal, made safe in the same way but with its backslashes left as
// they are: those of the values are escapes, or escaped already.
std::string mensaje_para_terminal(std::string_view mensaje, salida_terminal donde = salida_terminal::lineas);

// The C library's UTF-8 conversions, widths and character classes whatever
// locale the process runs in: C.UTF-8 for the calling thread for as long as
// this lives.
class en_utf8 {
public:
    en_utf8();
    ~en_utf8();
    en_utf8(const en_utf8&) = delete;
    en_utf8& operator=(const en_utf8&) = delete;
    en_utf8(en_utf8&&) = delete;
    en_utf8& operator=(en_utf8&&) = delete;

    // The locale itself (null when the system lacks it).
    static locale_t utf8();

private:
    locale_t anterior_;
};

// A value as a message quotes it: on one line, escaped as para_terminal
// escapes it for lines, at most 40 bytes of that, and "..." after it when
// there is more. It is cut between two characters (an escape is one), never
// inside one; only the value's first bytes are looked at, however long it is.
std::string mostrado(std::string_view valor);

// The UTF-8 character that begins at byte `desde` of `texto`.
struct caracter_utf8 {
    wchar_t valor = 0;
    std::size_t largo = 0; // 0: the byte at `desde` begins no UTF-8 character
};
caracter_utf8 leer_utf8(std::string_view texto, std::size_t desde);

// The columns a character takes on a terminal: 2 for a wide one, 0 for a
// combining mark, -1 for one with no display width.
int columnas_de(wchar_t caracter);

// A character as UTF-8 (empty when it is none).
std::string utf8_de(wchar_t caracter);

} // namespace comando

#endif
