#include "terminal.hpp"

#include <array>
#include <cstdio>

namespace comando {

std::string para_terminal(std::string_view texto) {
    std::string visible;
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02x", b);
            visible += escape.data();
        } else {
            visible += c;
        }
    }
    return visible;
}

} // namespace comando
