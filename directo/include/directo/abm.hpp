// The interactive add/delete/modify loop over a slot file of any record
// layout that begins with the status byte.
#ifndef DIRECTO_ABM_HPP
#define DIRECTO_ABM_HPP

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
// declines to continue. Returns silently if the file cannot be opened, or
// while the file is being created. Stops at once, without changing the file,
// when standard input ends before a pass's answers have all come.
//
// Shared use: each visit holds the slot's record lock from before its read
// until its write is done; a slot that another open file holds is answered
// "Registro en uso!" and left alone. The file's lock byte is held shared
// while the file is open. On a file system without these locks the loop runs
// unlocked.
void abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                  funcion_registro mostrar, edicion modo = edicion::con_pregunta);

} // namespace directo

#endif
