// Slot operations on a flujo, given the slot size: what archivo_registros
// and the classic calls both are. Each prints its trace line on success.
#ifndef DIRECTO_SRC_REGISTROS_HPP
#define DIRECTO_SRC_REGISTROS_HPP

#include "directo/archivo.hpp"

#include <cstdint>

namespace directo::interno {

// `desplazamiento` when a slot has no valid offset.
inline constexpr std::int64_t sin_desplazamiento = -1;

// Byte offset of a slot, or sin_desplazamiento when the size is not supported
// or the offset falls outside a slot file. Formed in 64 bits, so a product
// that would wrap in 32 bits is refused instead of landing on another slot's
// bytes.
constexpr std::int64_t desplazamiento(std::int32_t indice, std::int32_t tamano) {
    if (indice < 0 || indice >= registros_alcanzables(tamano)) {
        return sin_desplazamiento;
    }
    return std::int64_t{indice} * std::int64_t{tamano};
}

// Byte offset of the run of `cantidad` slots from `indice` on, or
// sin_desplazamiento unless every one of them has a valid offset.
constexpr std::int64_t desplazamiento_tramo(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano) {
    if (cantidad < 1 || desplazamiento(indice, tamano) == sin_desplazamiento ||
        std::int64_t{indice} + cantidad > registros_alcanzables(tamano)) {
        return sin_desplazamiento;
    }
    return desplazamiento(indice, tamano);
}

inline constexpr resultado fuera{desenlace::fuera_del_archivo, 0};

resultado leer(flujo& f, std::int32_t tamano, std::int32_t indice, void* registro);
resultado ver(flujo& f, std::int32_t tamano, std::int32_t indice, const unsigned char*& registro);
resultado grabar(flujo& f, std::int32_t tamano, std::int32_t indice, const void* registro, std::int64_t* escritos);
resultado grabar_tramo(flujo& f, std::int32_t tamano, std::int32_t indice, std::int32_t cantidad, const void* registros,
                       std::int32_t* escritos);
resultado cambiar_estado(flujo& f, std::int32_t tamano, std::int32_t indice, unsigned char nuevo);
resultado inicializar(flujo& f, std::int32_t tamano, std::int32_t indice);
// `tipo` F_WRLCK or F_UNLCK.
resultado bloquear(flujo& f, std::int32_t tamano, std::int32_t indice, std::int32_t cantidad, short tipo);

// Writes the empty slots 0 .. cantidad - 1 of a file just truncated (see
// archivo.cpp). `escritos` counts the slots wholly written.
resultado escribir_vacios(flujo& f, std::int32_t cantidad, std::int32_t tamano, std::int32_t& escritos);

// Opens `nombre` without truncating it, takes its lock byte exclusive (no
// other program has it open), empties it and writes `cantidad` empty slots.
resultado crear_reemplazando(const char* nombre, std::int32_t cantidad, std::int32_t tamano);

// The zero record: a block of the largest slot size, all zero.
const unsigned char* registro_cero();

} // namespace directo::interno

#endif
