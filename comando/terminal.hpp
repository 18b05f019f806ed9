// Text from a data file, made safe to show on a terminal.
#ifndef COMANDO_TERMINAL_HPP
#define COMANDO_TERMINAL_HPP

#include <string>
#include <string_view>

namespace comando {

// A text as a terminal may show it, so that no byte of the data can move the
// cursor, change the terminal's state or reorder what is shown: every C0
// control, DEL and C1 control as a byte (0x80 to 0x9F outside a UTF-8
// character) as \xNN; a C1 control written as UTF-8 (U+0080 to U+009F) and
// every bidirectional control (U+202A to U+202E, U+2066 to U+2069) as
// \u{NNNN}. Everything else, UTF-8 or not, stays as it is.
std::string para_terminal(std::string_view texto);

} // namespace comando

#endif
