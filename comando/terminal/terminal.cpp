/*
 * Escapes text for a terminal and converts between UTF-8 and wide characters through the C
 * library. The conversions and widths depend on the thread's locale, so the public functions put
 * an en_utf8 in force, directly or through escapar, before they reach leer or wcwidth. escapar
 * walks the text a character at a time, copying or escaping each one; mostrado feeds para_terminal
 * one character at a time to know where it may stop.
 */
#include "terminal.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace comando {

// Instances may nest, as when mostrado calls para_terminal: each puts back the locale it found.
// Without C.UTF-8, anterior_ is null and the thread's locale stays as it was.
en_utf8::en_utf8() : anterior_(utf8() == nullptr ? nullptr : uselocale(utf8())) {}

en_utf8::~en_utf8() {
    if (anterior_ != nullptr) {
        uselocale(anterior_);
    }
}

locale_t en_utf8::utf8() {
    // Made once and kept for the life of the process.
    static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return l;
}

namespace {

// leer_utf8 once en_utf8 is in force.
caracter_utf8 leer(std::string_view texto, std::size_t desde) {
    // A fresh state for each call, so that a failed or cut sequence leaves nothing behind for the
    // next one.
    std::mbstate_t estado{};
    wchar_t valor = 0;
    const std::size_t largo = std::mbrtowc(&valor, texto.data() + desde, texto.size() - desde, &estado);
    // -1 is an invalid sequence, -2 one the text ends too soon to complete; both give largo 0.
    if (largo == static_cast<std::size_t>(-1) || largo == static_cast<std::size_t>(-2)) {
        return {};
    }
    // A zero byte converts with length 0; it is one byte of the text.
    return {valor, largo == 0 ? 1 : largo};
}

bool control_bidireccional(wchar_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

void escape_byte(std::string& destino, unsigned char b) {
    std::array<char, 8> escape{};
    std::snprintf(escape.data(), escape.size(), "\\x%02x", b);
    destino += escape.data();
}

void escape_caracter(std::string& destino, wchar_t c) {
    std::array<char, 16> escape{};
    std::snprintf(escape.data(), escape.size(), "\\u{%04x}", static_cast<unsigned>(c));
    destino += escape.data();
}

// para_terminal, with backslashes doubled or left as they are.
std::string escapar(std::string_view texto, salida_terminal donde, bool barras) {
    const en_utf8 local;
    const bool pantalla = donde != salida_terminal::lineas;
    std::string salida;
    salida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const caracter_utf8 c = leer(texto, i);
        if (c.largo == 0) {
            const auto b = static_cast<unsigned char>(texto[i]);
            // On `lineas` only 0x80 to 0x9f are escaped here: a stray 0xf1 is copied, a stray 0x9b
            // becomes \x9b.
            if (pantalla || (b >= 0x80 && b <= 0x9f)) {
                escape_byte(salida, b);
            } else {
                salida += texto[i];
            }
            // One byte only, so that the next is judged by itself: in a cut e2 80, e2 is copied on
            // `lineas` and 80 escaped.
            ++i;
            continue;
        }
        if (c.valor == '\\' && barras) {
            salida += "\\\\";
        } else if (c.valor < 0x20 || c.valor == 0x7f) {
            escape_byte(salida, static_cast<unsigned char>(c.valor));
        } else if ((c.valor >= 0x80 && c.valor <= 0x9f) || control_bidireccional(c.valor) ||
                   (pantalla && ::wcwidth(c.valor) < 0) ||
                   (donde == salida_terminal::pantalla_ascii && c.valor > 0x7f)) {
            escape_caracter(salida, c.valor);
        } else {
            salida.append(texto.substr(i, c.largo));
        }
        i += c.largo;
    }
    return salida;
}

} // namespace

std::string para_terminal(std::string_view texto, salida_terminal donde) { return escapar(texto, donde, true); }

std::string mensaje_para_terminal(std::string_view mensaje, salida_terminal donde) {
    return escapar(mensaje, donde, false);
}

std::string mostrado(std::string_view valor) {
    constexpr std::size_t limite = 40;
    const en_utf8 local;
    std::string citado;
    std::size_t i = 0;
    while (i < valor.size()) {
        const std::size_t largo = std::max<std::size_t>(leer(valor, i).largo, 1); // a byte that is no character: alone
        const std::string visible = para_terminal(valor.substr(i, largo));
        // Measured after escaping: 36 bytes and a 4-byte escape fill the 40 exactly, 38 and the
        // same escape do not fit. The dots come on top, so a result has at most 43 bytes.
        if (citado.size() + visible.size() > limite) {
            return citado + "...";
        }
        citado += visible;
        i += largo;
    }
    return citado;
}

caracter_utf8 leer_utf8(std::string_view texto, std::size_t desde) {
    const en_utf8 local;
    return leer(texto, desde);
}

int columnas_de(wchar_t caracter) {
    const en_utf8 local;
    return ::wcwidth(caracter);
}

std::string utf8_de(wchar_t caracter) {
    const en_utf8 local;
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t estado{};
    const std::size_t largo = std::wcrtomb(bytes.data(), caracter, &estado);
    if (largo == static_cast<std::size_t>(-1)) {
        return {};
    }
    // Built with the length, since a zero character converts to one zero byte, which a plain C
    // string would lose.
    return {bytes.data(), largo};
}

} // namespace comando
