// Text from a data file, made safe to show on a terminal.
#ifndef COMANDO_TERMINAL_HPP
#define COMANDO_TERMINAL_HPP

#include <string>
#include <string_view>

namespace comando {

// A text as a terminal may show it: control bytes as \xNN, so that no byte
// of the data can move the cursor or change the terminal's state.
std::string para_terminal(std::string_view texto);

} // namespace comando

#endif
