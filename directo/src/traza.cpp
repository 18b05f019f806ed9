// Trace lines: where they go, for the whole process, and their texts.
#include "traza.hpp"

#include "directo/archivo.hpp"

#include <cstdio>

namespace directo {
namespace {

// Standard output is looked up at each line rather than kept, so a program
// that redirects stdout sends its trace lines along.
bool a_salida_estandar = true; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::FILE* elegido = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

std::FILE* traza() { return a_salida_estandar ? stdout : elegido; }

} // namespace

void destino_traza(std::FILE* destino) {
    a_salida_estandar = destino == stdout;
    elegido = destino;
}

const char* nombre_estado(unsigned char valor) {
    switch (valor) {
    case estado::vacio:
        return "vacio";
    case estado::ocupado:
        return "ocupado";
    case estado::borrado:
        return "borrado";
    default:
        return "desconocido";
    }
}

namespace interno {

bool hay_traza() { return traza() != nullptr; }

void traza_grabado(std::int64_t indice) {
    if (std::FILE* destino = traza()) {
        std::fprintf(destino, "grabar_registro(): registro %lld grabado Ok!\n", static_cast<long long>(indice));
    }
}

void traza_leido(std::int64_t indice) {
    if (std::FILE* destino = traza()) {
        std::fprintf(destino, "lei_registro(): registro %lld leido Ok!\n", static_cast<long long>(indice));
    }
}

void traza_estado(std::int64_t indice, unsigned char nuevo) {
    if (std::FILE* destino = traza()) {
        std::fprintf(destino, "cambio_estado_registro(): registro %lld cambio a estado %s Ok!\n",
                     static_cast<long long>(indice), nombre_estado(nuevo));
    }
}

} // namespace interno
} // namespace directo
