#include "pantalla_texto.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace comando {
namespace {

// The UTF-8 conversions and widths of the C library, whatever locale the
// process runs in: C.UTF-8 for the calling thread for as long as this lives.
class en_utf8 {
public:
    en_utf8() : anterior_(utf8() == nullptr ? nullptr : uselocale(utf8())) {}
    ~en_utf8() {
        if (anterior_ != nullptr) {
            uselocale(anterior_);
        }
    }
    en_utf8(const en_utf8&) = delete;
    en_utf8& operator=(const en_utf8&) = delete;
    en_utf8(en_utf8&&) = delete;
    en_utf8& operator=(en_utf8&&) = delete;

private:
    static locale_t utf8() {
        // Made once and kept for the life of the process.
        static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l;
    }
    locale_t anterior_;
};

struct caracter {
    wchar_t valor = 0;
    std::size_t largo = 0; // 0: the byte at this position is not UTF-8
};

caracter leer_caracter(std::string_view texto, std::size_t desde) {
    std::mbstate_t estado{};
    wchar_t valor = 0;
    const std::size_t largo = std::mbrtowc(&valor, texto.data() + desde, texto.size() - desde, &estado);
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

int ancho_de(wchar_t c) {
    const int w = ::wcwidth(c);
    return w < 0 ? 0 : w;
}

} // namespace

std::string visible(std::string_view texto, bool utf8) {
    const en_utf8 local;
    std::string salida;
    salida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const caracter c = leer_caracter(texto, i);
        if (c.largo == 0 || c.valor < 0x20 || c.valor == 0x7f) {
            escape_byte(salida, static_cast<unsigned char>(texto[i]));
            ++i;
            continue;
        }
        const bool c1 = c.valor >= 0x80 && c.valor <= 0x9f;
        if (c1 || control_bidireccional(c.valor) || ::wcwidth(c.valor) < 0 || (!utf8 && c.valor > 0x7f)) {
            escape_caracter(salida, c.valor);
        } else {
            salida.append(texto.substr(i, c.largo));
        }
        i += c.largo;
    }
    return salida;
}

int ancho(std::string_view visible_) {
    int usadas = 0;
    (void)cortar(visible_, INT32_MAX, &usadas);
    return usadas;
}

std::string_view cortar(std::string_view visible_, int columnas, int* usadas) {
    const en_utf8 local;
    int total = 0;
    std::size_t i = 0;
    while (i < visible_.size()) {
        const caracter c = leer_caracter(visible_, i);
        const std::size_t largo = c.largo == 0 ? 1 : c.largo;
        const int w = c.largo == 0 ? 1 : ancho_de(c.valor);
        if (total + w > columnas) {
            break;
        }
        total += w;
        i += largo;
    }
    if (usadas != nullptr) {
        *usadas = total;
    }
    return visible_.substr(0, i);
}

std::string_view saltar(std::string_view visible_, int columnas) {
    const en_utf8 local;
    int total = 0;
    std::size_t i = 0;
    while (i < visible_.size() && total < columnas) {
        const caracter c = leer_caracter(visible_, i);
        total += c.largo == 0 ? 1 : ancho_de(c.valor);
        i += c.largo == 0 ? 1 : c.largo;
    }
    // Marks that combine with a dropped character go with it.
    while (i < visible_.size()) {
        const caracter c = leer_caracter(visible_, i);
        if (c.largo == 0 || ancho_de(c.valor) != 0) {
            break;
        }
        i += c.largo;
    }
    return visible_.substr(i);
}

std::size_t siguiente_caracter(std::string_view texto, std::size_t desde) {
    if (desde >= texto.size()) {
        return texto.size();
    }
    const en_utf8 local;
    const caracter c = leer_caracter(texto, desde);
    return desde + (c.largo == 0 ? 1 : c.largo);
}

std::size_t caracter_anterior(std::string_view texto, std::size_t desde) {
    if (desde == 0) {
        return 0;
    }
    // Back over continuation bytes (at most three) to a start that reads as
    // one character ending exactly here; otherwise one byte.
    for (std::size_t atras = 2; atras <= 4 && atras <= desde; ++atras) {
        if (siguiente_caracter(texto, desde - atras) == desde &&
            (static_cast<unsigned char>(texto[desde - atras]) & 0xC0U) == 0xC0U) {
            return desde - atras;
        }
    }
    return desde - 1;
}

std::string utf8_de(wchar_t caracter_) {
    const en_utf8 local;
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t estado{};
    const std::size_t largo = std::wcrtomb(bytes.data(), caracter_, &estado);
    if (largo == static_cast<std::size_t>(-1)) {
        return {};
    }
    return {bytes.data(), largo};
}

} // namespace comando
