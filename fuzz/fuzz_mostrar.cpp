// mostrar_registro on arbitrary slots: what it prints is exactly the status
// line and fields, each text cut at its zero or its 100th byte and with its
// terminal controls escaped, and it never reads past the slot
// (AddressSanitizer watches the 208-byte copy).
#include "captura.hpp"
#include "cliente.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The UTF-8 encoding of a code point.
std::string codificar(std::uint32_t p) {
    std::string r;
    if (p < 0x80) {
        r += static_cast<char>(p);
    } else if (p < 0x800) {
        r += static_cast<char>(0xc0 | (p >> 6));
        r += static_cast<char>(0x80 | (p & 0x3f));
    } else if (p < 0x10000) {
        r += static_cast<char>(0xe0 | (p >> 12));
        r += static_cast<char>(0x80 | ((p >> 6) & 0x3f));
        r += static_cast<char>(0x80 | (p & 0x3f));
    } else {
        r += static_cast<char>(0xf0 | (p >> 18));
        r += static_cast<char>(0x80 | ((p >> 12) & 0x3f));
        r += static_cast<char>(0x80 | ((p >> 6) & 0x3f));
        r += static_cast<char>(0x80 | (p & 0x3f));
    }
    return r;
}

// The model: at each byte, the longest character that decodes to a code
// point whose own encoding is exactly those bytes (no overlong form, no
// surrogate, nothing past U+10FFFF) is one character; any other byte stands
// alone.
std::string texto(const unsigned char* campo) {
    const auto* inicio = reinterpret_cast<const char*>(campo);
    const std::string t(inicio, strnlen(inicio, 100));
    std::string r;
    char escape[16];
    for (std::size_t i = 0; i < t.size();) {
        std::size_t largo = 0;
        std::uint32_t punto = 0;
        for (std::size_t n = 2; n <= 4 && i + n <= t.size(); ++n) {
            std::uint32_t p = static_cast<unsigned char>(t[i]) & (0x7fU >> n);
            for (std::size_t k = 1; k < n; ++k) {
                p = (p << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3fU);
            }
            if (p <= 0x10ffff && (p < 0xd800 || p > 0xdfff) && codificar(p) == t.substr(i, n)) {
                largo = n;
                punto = p;
            }
        }
        const auto b = static_cast<unsigned char>(t[i]);
        if (largo > 0 && ((punto >= 0x80 && punto <= 0x9f) || (punto >= 0x202a && punto <= 0x202e) ||
                          (punto >= 0x2066 && punto <= 0x2069))) {
            std::snprintf(escape, sizeof escape, "\\u{%04x}", static_cast<unsigned>(punto));
            r += escape;
        } else if (largo > 0) {
            r += t.substr(i, largo);
        } else if (b < 0x20 || b == 0x7f || (b >= 0x80 && b <= 0x9f)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(b));
            r += escape;
        } else {
            r += t[i];
        }
        i += largo > 0 ? largo : 1;
    }
    return r;
}

std::string esperado(const std::vector<unsigned char>& slot) {
    static const char* const lineas[] = {"Registro libre!\n", "Registro ocupado!\n", "Registro borrado!\n"};
    std::string r = slot[0] < 3 ? lineas[slot[0]] : "";
    if (slot[0] != 0) {
        std::int32_t codigo = 0;
        std::memcpy(&codigo, slot.data() + 4, 4);
        r += "Codigo: " + std::to_string(codigo) + "\nApellido: " + texto(slot.data() + 8) +
             "\nNombre: " + texto(slot.data() + 108) + "\n";
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    std::vector<unsigned char> slot(datos, datos + std::min<std::size_t>(tamano, 208));
    slot.resize(208);
    const salidas s = capturar({}, [&] { mostrar_registro(slot.data()); });
    exigir(s.salida == esperado(slot), "display of a slot");
    exigir(s.errores.empty(), "nothing on standard error");
    return 0;
}
