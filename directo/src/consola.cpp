// Console prompts: one answer line of standard input per prompt.
#include "directo/consola.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace directo {
namespace {

// Set by every ingreso_cadena: its answer never came because input had ended.
// End of input is sticky (once the stream's end-of-file indicator is set,
// getchar returns EOF without reading), so every later read sets it again.
// Process-wide, as standard input itself is.
bool respuesta_ausente = false; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Answers to questions and numbers are read into 10 bytes: 8 characters kept.
constexpr std::int32_t largo_respuesta = 10;

} // namespace

void ingreso_cadena(char* buffer, const char* prompt, std::int32_t largo) {
    const std::size_t capacidad = largo > 0 ? static_cast<std::size_t>(largo) : 0;
    // At most largo - 2 characters are kept, so the text's terminator and the
    // buffer's last byte are always zero.
    const std::size_t maximo = capacidad >= 2 ? capacidad - 2 : 0;
    std::memset(buffer, 0, capacidad);
    std::puts(prompt);

    // The whole line is consumed, whatever is kept of it, so the next prompt
    // reads the next line. A zero byte typed in the line ends the text.
    std::size_t guardados = 0;
    bool leyo_algo = false;
    bool texto_abierto = true;
    for (int caracter = std::getchar(); caracter != EOF; caracter = std::getchar()) {
        leyo_algo = true;
        if (caracter == '\n') {
            break;
        }
        if (caracter == '\0') {
            texto_abierto = false;
        }
        if (texto_abierto && guardados < maximo) {
            buffer[guardados++] = static_cast<char>(caracter);
        }
    }
    respuesta_ausente = !leyo_algo;
}

char preguntar(const char* prompt) {
    std::array<char, largo_respuesta> respuesta{};
    ingreso_cadena(respuesta.data(), prompt, largo_respuesta);
    const char primero = respuesta[0];
    // Only a-z is raised: no locale is involved.
    if (primero >= 'a' && primero <= 'z') {
        return static_cast<char>(primero - 'a' + 'A');
    }
    return primero;
}

std::int32_t ingreso_entero(const char* prompt) {
    std::array<char, largo_respuesta> respuesta{};
    ingreso_cadena(respuesta.data(), prompt, largo_respuesta);
    // At most 8 characters: the value is within +-99999999, so it fits.
    return static_cast<std::int32_t>(std::strtol(respuesta.data(), nullptr, 10));
}

bool entrada_terminada() { return respuesta_ausente; }

} // namespace directo
