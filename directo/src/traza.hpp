// Trace lines: one per successful slot write, read or status change.
#ifndef DIRECTO_SRC_TRAZA_HPP
#define DIRECTO_SRC_TRAZA_HPP

#include <cstdint>

namespace directo::interno {

// Whether trace lines go anywhere now (destino_traza(nullptr): nowhere).
bool hay_traza();
void traza_grabado(std::int64_t indice);
void traza_leido(std::int64_t indice);
void traza_estado(std::int64_t indice, unsigned char nuevo);

} // namespace directo::interno

#endif
