#include "terminal.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace comando {
namespace {

bool continuacion(unsigned char b) { return (b & 0xC0U) == 0x80U; }

// The length of the well-formed UTF-8 character at the start of `t` (2 to 4
// bytes) and its code point, or 0 when `t` does not start with one (ASCII
// included). Overlong forms and surrogates are not characters.
std::size_t caracter(std::string_view t, std::uint32_t& punto) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    const unsigned char p = b(0);
    std::size_t largo = 0;
    std::uint32_t minimo = 0;
    if (p >= 0xC2 && p <= 0xDF) {
        largo = 2;
        minimo = 0x80;
        punto = p & 0x1FU;
    } else if (p >= 0xE0 && p <= 0xEF) {
        largo = 3;
        minimo = 0x800;
        punto = p & 0x0FU;
    } else if (p >= 0xF0 && p <= 0xF4) {
        largo = 4;
        minimo = 0x10000;
        punto = p & 0x07U;
    } else {
        return 0;
    }
    if (t.size() < largo) {
        return 0;
    }
    for (std::size_t i = 1; i < largo; ++i) {
        if (!continuacion(b(i))) {
            return 0;
        }
        punto = (punto << 6U) | (b(i) & 0x3FU);
    }
    if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) {
        return 0;
    }
    return largo;
}

// Characters a terminal acts on rather than shows.
bool de_control(std::uint32_t punto) {
    return (punto >= 0x80 && punto <= 0x9F) || (punto >= 0x202A && punto <= 0x202E) ||
           (punto >= 0x2066 && punto <= 0x2069);
}

} // namespace

std::string para_terminal(std::string_view texto) {
    std::string visible;
    visible.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02x", b);
            visible += escape.data();
            ++i;
            continue;
        }
        std::uint32_t punto = 0;
        const std::size_t largo = b < 0x80 ? 0 : caracter(texto.substr(i), punto);
        if (largo == 0) {
            visible += texto[i]; // ASCII, or a byte that starts no character: shown as it is
            ++i;
        } else if (de_control(punto)) {
            std::array<char, 12> escape{};
            std::snprintf(escape.data(), escape.size(), "\\u{%04x}", static_cast<unsigned>(punto));
            visible += escape.data();
            i += largo;
        } else {
            visible.append(texto.substr(i, largo));
            i += largo;
        }
    }
    return visible;
}

} // namespace comando
