// The library's own notices: one line each, on standard error unless the
// program says otherwise.
#include "formato_diario.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace directo {
namespace {

// Standard error is looked up at each line rather than kept, as trace lines
// look up standard output.
bool a_error_estandar = true; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::FILE* elegido = nullptr; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

void destino_avisos(std::FILE* destino) {
    a_error_estandar = destino == stderr;
    elegido = destino;
}

namespace interno {

void avisar(const std::string& linea) {
    std::FILE* destino = a_error_estandar ? stderr : elegido;
    if (destino == nullptr) {
        return;
    }
    // The lines a program printed so far come first when both streams go to
    // one terminal.
    std::fflush(stdout);
    std::fprintf(destino, "%s\n", linea.c_str());
    std::fflush(destino);
}

std::string visible(const std::string& nombre) {
    std::string texto;
    for (const char c : nombre) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02x", b);
            texto += escape.data();
        } else {
            texto += c;
        }
    }
    return texto;
}

} // namespace interno
} // namespace directo
