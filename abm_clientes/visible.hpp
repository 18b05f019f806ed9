// Text shown on a terminal: nothing in it may move the cursor, retitle the
// window, clear the screen or turn the text around.
#ifndef ABM_CLIENTES_VISIBLE_HPP
#define ABM_CLIENTES_VISIBLE_HPP

#include <string>
#include <string_view>

// `texto` with every C0 control (0x00-0x1f), DEL (0x7f) and C1 control as a
// byte (0x80-0x9f, not inside a UTF-8 character) shown as "\xNN", and every
// UTF-8 character that is a C1 control (U+0080-U+009F) or a bidirectional
// control (U+202A-U+202E, U+2066-U+2069) shown as "\u{NNNN}", in lower-case
// hexadecimal. Everything else, other UTF-8 and other bytes included, stays
// as it is.
std::string visible(std::string_view texto);

#endif
