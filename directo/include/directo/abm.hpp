// The interactive add/delete/modify loop over a slot file of any record
// layout that begins with the status byte.
#ifndef DIRECTO_ABM_HPP
#define DIRECTO_ABM_HPP

#include "directo/archivo.hpp"

#include <cstdint>

namespace directo {

// Record callback: works in place on the loop's record buffer.
using funcion_registro = void (*)(void* registro);

// What the loop does when the user declines to delete an occupied slot.
enum class edicion {
    con_pregunta, // ask "Desea editarlo? (S,N):" and edit only on S
    sin_pregunta, // edit at once
};

// Interactive maintenance of the existing slot file `nombre`, with `cantidad`
// slots of `tamano` bytes: asks for a slot, shows it with `mostrar`, and adds
// (with `ingresar`), deletes, edits, recovers or wipes it, until the user
// declines to continue. Stops at once, without changing the file, when
// standard input ends before a pass's answers have all come.
//
// The result is the opening's: hecho when the loop ran; otherwise why the
// file could not be opened (as archivo_registros::abrir tells it: en_uso
// while the file is being created or needs a repair another program keeps
// it from; error_sistema with ENOENT when it is missing, ...) or ENOMEM for
// the record buffer. The loop itself prints nothing when it does not run:
// telling the user is the caller's, who may ignore the result.
//
// A write or status change that fails is reported on standard error, one
// line "Error: no se pudo grabar el registro N: RAZON" (RAZON as
// razon_resultado gives it), and the loop goes on to the continue question; a
// write that stopped part-way is undone first (the slot's earlier bytes, as
// read under its lock, are written back), so the slot reads as it did.
// Standard output is the same as when the write works, without its trace
// line. A reported write has been handed to the operating system: it
// survives the program's death, not a power cut (nothing is synced).
// `fallida`, when given, is set to the first write that failed (hecho when
// none did), so that the program can end with a status that says so. A slot
// whose lock cannot be kept (a dead bulk writer's journal that cannot be put
// back, after the library's own line) is left alone, with the line "Error:
// no se pudo bloquear el registro N: RAZON", and counts as failed too.
//
// A file renamed over, or removed, while the loop has it open (`mv otro.dat
// f.dat`) is written no more: each lock and each write first checks that the
// name still leads to the open file, and a slot asked for after is left
// alone with the lock's line, a write with the write's, RAZON saying so
// (reemplazado); both count as failed.
//
// Shared use: each visit holds the slot's record lock from before its read
// until its write is done; a slot that another open file holds is answered
// "Registro en uso!" and left alone. The file's lock byte is held shared
// while the file is open. On a file system without these locks the loop runs
// unlocked.
resultado abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                       funcion_registro mostrar, edicion modo = edicion::con_pregunta, resultado* fallida = nullptr);

} // namespace directo

#endif
