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
// line on standard output for every successful write, read or status change.
// Nothing is printed on failure.
#ifndef DIRECTO_DIRECTO_HPP
#define DIRECTO_DIRECTO_HPP

#include <cstdint>
#include <ios>
#include <memory>
#include <streambuf>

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

// `flujo::posicion` when the library does not know where the stream stands.
inline constexpr std::int64_t posicion_desconocida = -1;

// An open binary stream and the offset it stands at. The offset is kept here
// so that the "seek only when not already there" rule costs no system call
// (asking a stream for its offset is an lseek). Any std::streambuf will do;
// abrir_flujo gives a std::filebuf. Whoever opens a flujo owns it; the slot
// operations only borrow it.
struct flujo {
    std::unique_ptr<std::streambuf> archivo;
    std::int64_t posicion = posicion_desconocida;
    // The last transfer was a read: file streams need a positioning call
    // before the next write, even at the offset where they already stand.
    bool tras_lectura = false;
};

// Opens `nombre` as a binary file stream; `modo` as for std::filebuf::open
// (std::ios_base::binary is added). On failure `archivo` is null.
flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo);

// Creates (or truncates) `nombre` and writes `cantidad` empty slots of
// `tamano` bytes, printing each write's trace line. Does nothing, and leaves
// an existing file alone, when `tamano` is not a supported slot size.
void crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano);

// Makes the stream stand at slot `indice`; seeks only if it is not there yet.
int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo);

// Writes `tamano` bytes of `registro` into slot `indice`. A reported write has
// been handed to the operating system (the stream is flushed).
int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo);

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
// declines to continue. Returns silently if the file cannot be opened. Stops
// at once, without changing the file, when standard input ends before a
// pass's answers have all come.
void abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                  funcion_registro mostrar, edicion modo = edicion::con_pregunta);

} // namespace directo

#endif
