// What the library's source files share and its users do not see.
#ifndef DIRECTO_SRC_INTERNO_HPP
#define DIRECTO_SRC_INTERNO_HPP

#include "directo/directo.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace directo::interno {

// `desplazamiento` when a slot has no valid offset.
inline constexpr std::int64_t sin_desplazamiento = -1;

// Byte offset of a slot, or sin_desplazamiento when the size is not supported
// or the offset falls outside a slot file. Formed in 64 bits, so a product
// that would wrap in 32 bits is refused instead of landing on another slot's
// bytes.
constexpr std::int64_t desplazamiento(std::int32_t indice, std::int32_t tamano) {
    if (tamano < 1 || tamano > tamano_maximo) {
        return sin_desplazamiento;
    }
    const std::int64_t resultado = std::int64_t{indice} * std::int64_t{tamano};
    if (resultado < 0 || resultado > desplazamiento_maximo) {
        return sin_desplazamiento;
    }
    return resultado;
}

// Byte offset of the run of `cantidad` slots from `indice` on, or
// sin_desplazamiento unless every one of them has a valid offset.
constexpr std::int64_t desplazamiento_tramo(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano) {
    if (cantidad < 1 || std::int64_t{indice} + cantidad - 1 > INT32_MAX) {
        return sin_desplazamiento;
    }
    const auto ultimo = static_cast<std::int32_t>(std::int64_t{indice} + cantidad - 1);
    return desplazamiento(ultimo, tamano) == sin_desplazamiento ? sin_desplazamiento : desplazamiento(indice, tamano);
}

// ---------------------------------------------------------------- the stream (flujo.cpp)

// Opens `nombre` with open(2) flags (O_CLOEXEC is added) through the current
// sistema; permissions 0666 before the umask for a new file.
descriptor abrir_descriptor(const char* nombre, int banderas);

// Reads `cantidad` bytes at `desde`, all or nothing: false on a failed or
// short read. A read that starts where the previous one ended is served from
// the read-ahead buffer, refilled with one read of tamano_lectura bytes when
// it runs out; any other read is one read of exactly `cantidad` bytes.
bool leer_en(flujo& archivo, void* datos, std::size_t cantidad, std::int64_t desde);

// One write of `cantidad` bytes at `desde`. Returns the bytes written (fewer
// on a short write), or -1. The read-ahead stays true.
std::int64_t escribir_en(flujo& archivo, const void* datos, std::size_t cantidad, std::int64_t desde);

// ftruncate through the flujo's sistema; drops the read-ahead.
bool truncar(flujo& archivo, std::int64_t largo);

// ---------------------------------------------------------------- locks (bloqueo.cpp)

enum class bloqueo {
    tomado,    // the lock is held (or was released)
    en_uso,    // another open file holds a conflicting lock
    imposible, // the call failed otherwise: a file system without such locks, say
};

// A non-blocking open-file-description lock of `tipo` (F_RDLCK, F_WRLCK,
// F_UNLCK) on [desde, desde + largo). Taking a lock drops the read-ahead.
bloqueo bloquear_bytes(flujo& archivo, short tipo, std::int64_t desde, std::int64_t largo);

// ---------------------------------------------------------------- trace lines (traza.cpp)

// Where the next trace line goes: the stream chosen with destino_traza, the
// current standard output by default, or null when trace lines are off.
std::FILE* traza();

} // namespace directo::interno

#endif
