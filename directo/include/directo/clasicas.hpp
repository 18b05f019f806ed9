// The classic calls: on a `flujo`, given the slot size on every call,
// answering 1 or 0 with errno set; each prints its trace line on success
// (salidas.hpp).
#ifndef DIRECTO_CLASICAS_HPP
#define DIRECTO_CLASICAS_HPP

#include "directo/descriptor.hpp"

#include <cstdint>
#include <ios>

namespace directo {

// Opens `nombre` as std::filebuf::open would with `modo` (std::ios_base::in
// to read; out, or out | trunc, to create or truncate and write; in | out to
// update an existing file; in | out | trunc to create or truncate and update;
// binary makes no difference). Append and at-end modes are refused: a slot
// file is written at its slots' offsets. On failure `archivo` is not open
// and errno tells why.
//
// Like archivo_registros::abrir, the flujo holds the file's lock byte shared
// for as long as it is open, after dealing with a killed bulk write's
// journal; a file being created, or whose journal another program keeps
// from being put back, is refused (EBUSY), and one whose journal cannot be
// put back at all (EUCLEAN, after its line on standard error). A truncating mode empties the file only when
// no other program holds it: otherwise the file is left as it is and the
// open refused (EBUSY). (The out modes open the file for reading too, so
// that the shared lock can be taken; on a file this process may write but
// not read, the lock byte is held exclusive instead.)
flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo);

// Makes `nombre` a file of `cantidad` empty slots of `tamano` bytes, new or
// in place of the file there, and prints each slot's trace line: as
// archivo_registros::crear with creacion::reemplazar, so the name holds the
// old file or the whole new one, never a part. Does nothing, and leaves an
// existing file alone, when `tamano` is not a supported slot size (errno
// EINVAL), when any program has the file open through this library (errno
// EBUSY), or when anything fails (errno tells what; no trace line then).
// 1 when every slot was written, 0 otherwise.
int crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano);

// 1 when slot `indice` has a valid offset in an open file, 0 otherwise.
// Makes no system call: reads and writes carry their own offsets.
int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `tamano` bytes of `registro` into slot `indice`. A reported write has
// been handed to the operating system.
int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `cantidad` consecutive slots from slot `indice` on, taken from
// `registros` (cantidad * tamano bytes, at most tamano_tanda), in one write
// call. Returns the number of slots wholly written (all of them on
// success), printing each one's trace line.
std::int32_t grabar_registros(const void* registros, std::int32_t indice, std::int32_t cantidad, std::int32_t tamano,
                              flujo& archivo);

// Reads slot `indice` into `registro` (`tamano` bytes). Fails for a slot at or
// past the end of the file; the buffer is then unspecified.
int leer_registro(void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `nuevo_estado` into byte 0 of slot `indice`, touching nothing else.
int cambio_estado_registro(unsigned char nuevo_estado, std::int32_t indice, std::int32_t tamano, flujo& archivo);

// cambio_estado_registro with estado::borrado.
int borrar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// cambio_estado_registro with estado::ocupado.
int recuperar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// grabar_registro with an all-zero record: the slot becomes empty.
int inicializar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Record locks on slot `indice` (or on `cantidad` slots from `indice` on),
// as archivo_registros::bloquear takes them, a dead bulk writer's journal
// put back first. 1 on success; 0 when another open file holds the slot
// (errno EAGAIN), a journal could not be put back (EUCLEAN) or the call
// failed.
int bloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);
int desbloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);
int bloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo);
int desbloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo);

} // namespace directo

#endif
