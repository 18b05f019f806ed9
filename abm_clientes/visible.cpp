/*
 * Turns text that may hold anything into text whose control characters are spelled out instead of
 * reaching the terminal. It walks the input from left to right: a well-formed UTF-8 character is
 * judged by its code point, and a byte that starts none is judged alone. What is no control is
 * copied unchanged, and each step moves past just what it consumed.
 */
#include "visible.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at the start of `resto`
// (its first byte at least 0x80), and its code point; 0 when there is none.
std::size_t caracter(std::string_view resto, std::uint32_t& punto) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(resto[i]); };
    const unsigned char primero = b(0);
    std::size_t largo = 0;
    unsigned char menor = 0x80; // bounds of the second byte: no overlong forms, no surrogates
    unsigned char mayor = 0xbf;
    if (primero >= 0xc2 && primero <= 0xdf) {
        largo = 2;
        punto = primero & 0x1fU;
    } else if (primero >= 0xe0 && primero <= 0xef) {
        largo = 3;
        punto = primero & 0x0fU;
        // After 0xe0, a second byte below 0xa0 would encode a point under 0x800, which two bytes
        // can hold; after 0xed, one above 0x9f would give a surrogate.
        menor = primero == 0xe0 ? 0xa0 : 0x80;
        mayor = primero == 0xed ? 0x9f : 0xbf;
    } else if (primero >= 0xf0 && primero <= 0xf4) {
        largo = 4;
        punto = primero & 0x07U;
        menor = primero == 0xf0 ? 0x90 : 0x80;
        mayor = primero == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The size test comes first, so a character cut by the end is refused before its missing bytes
    // are read.
    if (resto.size() < largo || b(1) < menor || b(1) > mayor) {
        return 0;
    }
    for (std::size_t i = 1; i < largo; ++i) {
        if ((b(i) & 0xc0U) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: 0xc2 0x85 starts as 2, then gives 2 * 64 + 5 =
        // 0x85.
        punto = (punto << 6U) | (b(i) & 0x3fU);
    }
    return largo;
}

bool control_unicode(std::uint32_t punto) {
    return (punto >= 0x80 && punto <= 0x9f) || (punto >= 0x202a && punto <= 0x202e) ||
           (punto >= 0x2066 && punto <= 0x2069);
}

} // namespace

std::string visible(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto byte = static_cast<unsigned char>(texto[i]);
        std::uint32_t punto = 0;
        const std::size_t largo = byte >= 0x80 ? caracter(texto.substr(i), punto) : 0;
        if (largo > 0) {
            if (control_unicode(punto)) {
                std::array<char, 12> escape{};
                std::snprintf(escape.data(), escape.size(), "\\u{%04x}", static_cast<unsigned>(punto));
                r += escape.data();
            } else {
                r.append(texto.substr(i, largo));
            }
            i += largo;
            continue;
        }
        // A byte from 0x80 up gets here only when no character starts at it: a cut 0xe2 0x80 keeps
        // 0xe2 and escapes 0x80.
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f)) {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02x", static_cast<unsigned>(byte));
            r += escape.data();
        } else {
            r += static_cast<char>(byte);
        }
        ++i;
    }
    return r;
}
