// Trace lines: where they go, for the whole process.
#include "interno.hpp"

namespace directo {
namespace {

// Standard output is looked up at each line rather than kept, so a program
// that redirects stdout sends its trace lines along.
bool a_salida_estandar = true; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::FILE* elegido = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

void destino_traza(std::FILE* destino) {
    a_salida_estandar = destino == stdout;
    elegido = destino;
}

std::FILE* interno::traza() { return a_salida_estandar ? stdout : elegido; }

} // namespace directo
