// directo: direct-access record files.
//
// A slot file is a binary file of fixed-length slots reached by index; slot i
// holds the bytes [i * tamano, (i + 1) * tamano). The first byte of every slot
// is its status (estado::vacio, estado::ocupado, estado::borrado); the rest of
// the slot belongs to the caller's record layout.
//
// Three groups of operations:
//   - slot operations on an open `flujo` (archivo.cpp),
//   - console prompts on standard input and output (consola.cpp),
//   - the interactive add/delete/modify loop `abmg_archivo` (abm.cpp).
//
// Slot operations return 1 on success and 0 on failure, and print one trace
// line for every successful write, read or status change (on standard
// output unless destino_traza says otherwise). Nothing is printed on
// failure.
#ifndef DIRECTO_DIRECTO_HPP
#define DIRECTO_DIRECTO_HPP

#include "directo/sistema.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <memory>

namespace directo {

// ---------------------------------------------------------------- slot file

// Values of a slot's status byte. A zero-filled slot is empty.
namespace estado {
inline constexpr unsigned char vacio = 0;
inline constexpr unsigned char ocupado = 1;
inline constexpr unsigned char borrado = 2;
} // namespace estado

// Largest slot size the library handles (the size of its static zero record).
// Every slot operation fails on a size below 1 or above this.
inline constexpr std::int32_t tamano_maximo = 65536;

// Offsets past this value are outside a slot file.
inline constexpr std::int64_t desplazamiento_maximo = INT32_MAX;

// Reads in slot order are served from a read-ahead buffer of this many bytes.
inline constexpr std::size_t tamano_lectura = 65536;

// The byte that stands for the whole file in locks: past the last byte of the
// largest slot the format allows, so no record lock ever covers it. A
// maintenance loop holds it shared while the file is open; crear_archivo
// takes it exclusive before it truncates.
inline constexpr std::int64_t desplazamiento_marca = std::int64_t{1} << 32;
static_assert(desplazamiento_marca > desplazamiento_maximo + tamano_maximo);

// An open file descriptor, closed (through the sistema that opened it) when
// this goes. Move-only.
struct descriptor {
    int fd = -1;
    const sistema* so = nullptr;

    descriptor() = default;
    descriptor(int abierto, const sistema& de) : fd(abierto), so(&de) {}
    descriptor(descriptor&& otro) noexcept;
    descriptor& operator=(descriptor&& otro) noexcept;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();

    explicit operator bool() const { return fd >= 0; }
    void reset(); // closes now
};

// An open slot file. Reads and writes go to the descriptor at the slot's
// offset (pread and pwrite): the file has no position to keep. Whoever opens
// a flujo owns it; the slot operations only borrow it.
struct flujo {
    descriptor archivo;
    // Read-ahead: the file's bytes [lectura_desde, lectura_desde +
    // lectura_largo), kept true by every write made through this flujo and
    // dropped when a lock is taken. Allocated at the first read in slot order.
    std::unique_ptr<std::array<unsigned char, tamano_lectura>> lectura;
    std::int64_t lectura_desde = 0;
    std::size_t lectura_largo = 0;
    // The offset right after the previous read (0 on opening): a read that
    // starts here continues the reads in slot order.
    std::int64_t fin_lectura = 0;
};

// Opens `nombre` as std::filebuf::open would with `modo` (std::ios_base::in
// to read; out, or out | trunc, to create or truncate and write; in | out to
// update an existing file; in | out | trunc to create or truncate and update;
// binary makes no difference). Append and at-end modes are refused: a slot
// file is written at its slots' offsets. On failure `archivo` is not open.
flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo);

// Where trace lines go from now on, for the whole process: a stream of the
// caller's, or nowhere when `destino` is null. Standard output until called,
// and again after destino_traza(stdout).
void destino_traza(std::FILE* destino);

// Creates (or truncates) `nombre` and writes `cantidad` empty slots of
// `tamano` bytes, printing each slot's trace line once its bytes are written.
// Does nothing, and leaves an existing file alone, when `tamano` is not a
// supported slot size (errno EINVAL) or when a maintenance loop has the file
// open (errno EBUSY). 1 when every slot was written, 0 otherwise.
int crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano);

// 1 when slot `indice` has a valid offset in an open file, 0 otherwise.
// Makes no system call: reads and writes carry their own offsets.
int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `tamano` bytes of `registro` into slot `indice`. A reported write has
// been handed to the operating system (the stream is flushed).
int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `cantidad` consecutive slots from slot `indice` on, taken from
// `registros` (cantidad * tamano bytes), in one write call; at most 1 MiB
// at a time (tamano_tanda). Returns the number of slots wholly written (all
// of them on success), printing each one's trace line.
inline constexpr std::int32_t tamano_tanda = 1 << 20;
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

// Record locks: an exclusive lock on slot `indice`'s bytes, held by this open
// file (not by the process) until released or until the file is closed, a
// process's death included. Never waits. 1 on success; 0 when another open
// file holds the slot or the call failed. Taking a lock drops the read-ahead,
// so a read under the lock comes from the file.
int bloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);
int desbloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// The same for the `cantidad` consecutive slots from `indice` on, in one
// lock call: all of them or none.
int bloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo);
int desbloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo);

// ---------------------------------------------------------------- console

// Prints `prompt` on a line of its own and reads one line of standard input
// into `buffer`: zero-terminated, at most `largo` - 2 characters, every byte
// after the text zero up to `largo` bytes. The rest of a longer line is
// dropped, so each call consumes exactly one input line.
void ingreso_cadena(char* buffer, const char* prompt, std::int32_t largo);

// Asks a question; returns the first character of the answer with a-z turned
// into A-Z, or 0 for an empty answer. Callers take 'S' as yes.
char preguntar(const char* prompt);

// Asks for a number: the answer (at most 8 characters) converted as strtol
// does in base 10; 0 when it has no leading digits.
std::int32_t ingreso_entero(const char* prompt);

// True when the last answer asked for never came because standard input had
// ended (the read got no character at all). A last line without a line end
// is still an answer.
bool entrada_terminada();

// ---------------------------------------------------------------- loop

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
// while crear_archivo is making it. Stops at once, without changing the file,
// when standard input ends before a pass's answers have all come.
//
// Shared use: each visit holds the slot's record lock from before its read
// until its write is done; a slot that another open file holds is answered
// "Registro en uso!" and left alone. The loop holds the file's lock byte
// shared while the file is open. On a file system without these locks the
// loop runs unlocked.
void abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                  funcion_registro mostrar, edicion modo = edicion::con_pregunta);

} // namespace directo

#endif
