// The slot file's format: slot i holds the bytes [i * tamano, (i + 1) *
// tamano) (after a header, if the file has one), its first byte the status; the bounds of sizes and offsets, and
// the bytes past every slot that stand for the whole file in locks.
#ifndef DIRECTO_FORMATO_HPP
#define DIRECTO_FORMATO_HPP

#include <cstddef>
#include <cstdint>

namespace directo {

// Values of a slot's status byte. A zero-filled slot is empty.
namespace estado {
inline constexpr unsigned char vacio = 0;
inline constexpr unsigned char ocupado = 1;
inline constexpr unsigned char borrado = 2;
} // namespace estado

// The name of a status as trace lines and listings print it: "vacio",
// "ocupado", "borrado", or "desconocido" for any other value.
const char* nombre_estado(unsigned char valor);

// Largest slot size the library handles (the size of its static zero record).
// Every slot operation fails on a size below 1 or above this.
inline constexpr std::int32_t tamano_maximo = 65536;

// Offsets of a slot past this value are outside a slot file: every slot
// then ends below the lock bytes (desplazamiento_marca), near the largest
// offset a file can have, so a file may grow to its file system's limit.
inline constexpr std::int64_t desplazamiento_maximo = INT64_MAX - 2 - tamano_maximo;

// The largest header, and the largest trailer, a file's frame may have
// (archivo_registros.hpp): every slot of such a file still ends below the
// lock bytes.
inline constexpr std::int64_t marco_maximo = INT32_MAX;

// The frame of a file other programs write around its slots: a header of
// `cabecera` bytes before slot 0, and a trailer after the last slot, of
// `cola` bytes or, with cola_resto, whatever follows the last whole slot
// (possibly nothing). Without a frame slot 0 starts at byte 0, and bytes
// after the last whole slot are a partial slot. The record lock of a slot
// covers its own bytes, wherever they start.
struct marco {
    std::int64_t cabecera = 0;
    std::int64_t cola = 0;
    bool cola_resto = false;
};

// How many slots of `tamano` bytes a slot file can hold: those whose offset
// is at most desplazamiento_maximo. With a frame, slot 0 starts at byte
// `inicio` (the header's size) and `fin` bytes (a trailer) follow the last
// slot, and the trailer too must end where a slot could. 0 for an
// unsupported size or frame.
constexpr std::int64_t registros_alcanzables(std::int32_t tamano, std::int64_t inicio = 0, std::int64_t fin = 0) {
    if (tamano < 1 || tamano > tamano_maximo || inicio < 0 || inicio > marco_maximo || fin < 0 || fin > marco_maximo) {
        return 0;
    }
    return (desplazamiento_maximo - inicio - fin) / tamano + 1;
}

// The classic calls keep 32-bit numbers: a slot's offset, index times size,
// is at most this.
inline constexpr std::int64_t desplazamiento_maximo_clasico = INT32_MAX;

// How many slots of `tamano` bytes the classic calls reach.
constexpr std::int64_t registros_alcanzables_clasicos(std::int32_t tamano) {
    return tamano < 1 || tamano > tamano_maximo ? 0 : desplazamiento_maximo_clasico / tamano + 1;
}

// Reads in slot order are served from a read-ahead buffer of this many bytes.
inline constexpr std::size_t tamano_lectura = 65536;

// A run of slots is written at most this many bytes at a time.
inline constexpr std::int32_t tamano_tanda = 1 << 20;

// The byte that stands for the whole file in locks: past the last byte of any
// slot the format allows, so no record lock ever covers it (the kernel takes
// a lock at any offset up to the largest, past the end of the file too).
// Whoever has the file open holds it shared; creation takes it exclusive.
inline constexpr std::int64_t desplazamiento_marca = INT64_MAX - 1;
static_assert(desplazamiento_marca >= desplazamiento_maximo + tamano_maximo);

// The byte that keeps readers of the whole file and bulk writes apart, just
// after the lock byte: a bulk write (diario) holds it exclusive from before
// its journal is written until the journal is gone, and so does whoever
// puts a journal back; a reader of the whole file holds it shared
// (archivo_registros::bloquear_lectura). The maintenance loop and single
// slot writes never take it.
inline constexpr std::int64_t desplazamiento_masiva = desplazamiento_marca + 1;
static_assert(desplazamiento_masiva == INT64_MAX);

} // namespace directo

#endif
