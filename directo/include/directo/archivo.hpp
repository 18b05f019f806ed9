// The slot file: slots of a fixed size reached by index, their status byte,
// record locks and trace lines.
//
// Slot i holds the bytes [i * tamano, (i + 1) * tamano). The first byte of
// every slot is its status (estado::vacio, estado::ocupado, estado::borrado);
// the rest belongs to the caller's record layout.
//
// Two ways in, over one implementation:
//   - `archivo_registros`, an open slot file that knows its slot size and
//     count, whose operations return a `resultado` naming what happened;
//   - the classic calls on a `flujo` (crear_archivo, grabar_registro,
//     leer_registro, ...), given the slot size on every call, returning 1 on
//     success and 0 on failure with errno set.
// Both print one trace line for every successful write, read or status
// change (on standard output unless destino_traza says otherwise), and
// nothing on failure.
#ifndef DIRECTO_ARCHIVO_HPP
#define DIRECTO_ARCHIVO_HPP

#include "directo/sistema.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace directo {

namespace interno {
struct acceso; // the library's own way into the private parts below
}

// ---------------------------------------------------------------- statuses and bounds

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

// Offsets past this value are outside a slot file.
inline constexpr std::int64_t desplazamiento_maximo = INT32_MAX;

// How many slots of `tamano` bytes a slot file can hold: those whose offset
// is at most desplazamiento_maximo. 0 for an unsupported size.
constexpr std::int64_t registros_alcanzables(std::int32_t tamano) {
    return tamano < 1 || tamano > tamano_maximo ? 0 : desplazamiento_maximo / tamano + 1;
}

// Reads in slot order are served from a read-ahead buffer of this many bytes.
inline constexpr std::size_t tamano_lectura = 65536;

// A run of slots is written at most this many bytes at a time.
inline constexpr std::int32_t tamano_tanda = 1 << 20;

// The byte that stands for the whole file in locks: past the last byte of the
// largest slot the format allows, so no record lock ever covers it. Whoever
// has the file open holds it shared; creation takes it exclusive.
inline constexpr std::int64_t desplazamiento_marca = std::int64_t{1} << 32;
static_assert(desplazamiento_marca > desplazamiento_maximo + tamano_maximo);

// The byte that keeps readers of the whole file and bulk writes apart, just
// after the lock byte: a bulk write (diario) holds it exclusive from before
// its journal is written until the journal is gone, and so does whoever
// puts a journal back; a reader of the whole file holds it shared
// (archivo_registros::bloquear_lectura). The maintenance loop and single
// slot writes never take it.
inline constexpr std::int64_t desplazamiento_masiva = desplazamiento_marca + 1;
static_assert(desplazamiento_masiva > desplazamiento_marca);

// ---------------------------------------------------------------- results

// What became of an operation.
enum class desenlace : unsigned char {
    hecho,             // done
    en_uso,            // another open file holds a conflicting lock (or the file is being created)
    sin_bloqueos,      // this file system has no record locks
    fuera_del_archivo, // the slot lies past the end of the file, or has no valid offset
    no_es_regular,     // the name is not a regular file (a FIFO, a device, ...)
    error_sistema,     // a system call failed; `error` holds its errno
    con_diario,        // a journal beside the file could not be put back or set aside (a line on
                       // standard error tells which and why): nothing was read or written
    varios_nombres,    // the file has more than one name (hard links): no bulk write is made on it
    en_lectura,        // another program reads the whole file: no bulk write starts meanwhile
    reemplazado,       // the name no longer leads to the open file (another was renamed over it, or it was
                       // removed): what is written now would reach a file no program opens again
};

struct resultado {
    desenlace que = desenlace::hecho;
    int error = 0; // errno, for error_sistema

    constexpr bool bien() const { return que == desenlace::hecho; }
    explicit constexpr operator bool() const { return bien(); }
};

// What a result tells the user, in Spanish: "otro programa lo tiene en
// uso", "fuera del archivo", ..., and for a failed system call its errno's
// words (razon_sistema).
std::string razon_resultado(const resultado& r);

// Where the library's own notices go from now on, for the whole process: a
// journal put back, set aside or found unusable (one line each, beginning
// with the name it concerns). Standard error until called; nowhere when
// `destino` is null.
void destino_avisos(std::FILE* destino);

// The cause of a failed system call (an errno value) in the user's words,
// as the programs' messages give it: "no queda espacio en el disco",
// "sistema de archivos de solo lectura", "permiso denegado", ..., and for a
// cause without words of its own "error del sistema: " and the system's text.
std::string razon_sistema(int error);

// ---------------------------------------------------------------- the open file

// An open file descriptor, closed (through the sistema that opened it) when
// this goes. Move-only.
class descriptor {
public:
    descriptor() = default;
    descriptor(descriptor&& otro) noexcept;
    descriptor& operator=(descriptor&& otro) noexcept;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();

    explicit operator bool() const { return fd_ >= 0; }
    void reset(); // closes now

private:
    friend struct interno::acceso;
    descriptor(int abierto, const sistema& de) : fd_(abierto), so_(&de) {}
    int fd_ = -1;
    const sistema* so_ = nullptr;
};

// An open file, read and written at the slots' offsets (pread and pwrite):
// it has no position to keep. Whoever opens a flujo owns it; the classic
// slot operations only borrow it.
class flujo {
public:
    // Open or not (`if (!f.archivo)`).
    descriptor archivo;

private:
    friend struct interno::acceso;
    // Read-ahead: the file's bytes [lectura_desde_, lectura_desde_ +
    // lectura_largo_), kept true by every write made through this flujo and
    // dropped when a lock is taken. Allocated at the first read in slot order.
    std::unique_ptr<std::array<unsigned char, tamano_lectura>> lectura_;
    std::int64_t lectura_desde_ = 0;
    std::size_t lectura_largo_ = 0;
    // The offset right after the previous read (0 on opening): a read that
    // starts here continues the reads in slot order.
    std::int64_t fin_lectura_ = 0;
    // The data file's name as given, for notices, and where its journal
    // would stand (beside the file the name leads to): empty for a file
    // that has none. Set when the file is opened.
    std::string nombre_;
    std::string diario_;
    // The file's identity (fstat) when it was opened.
    dev_t dispositivo_ = 0;
    ino_t nodo_ = 0;
    // A journal found inert (put back, or never sealed, by a writer that is
    // gone) that could not be removed: harmless, and not looked into again.
    dev_t inerte_dispositivo_ = 0;
    ino_t inerte_nodo_ = 0;
    bool con_inerte_ = false;
};

// How an archivo_registros is opened: an existing file, never created,
// truncated or extended by the opening.
enum class apertura { lectura, escritura };

// How archivo_registros::crear treats a file that exists.
enum class creacion {
    nuevo,      // refused (error_sistema, EEXIST): an existing file is never touched
    reemplazar, // made again, unless another program has it open (en_uso)
};

// An open slot file of `tamano()`-byte slots. Operations work on any slot
// with a valid offset; the count is what the file held when it was opened.
class archivo_registros {
public:
    archivo_registros() = default; // not open

    // Opens the existing regular file `nombre`. Anything else is refused
    // before it could block (a FIFO) or be read as slots (a folder: EISDIR).
    // So is a file with more slots than offsets reach (fuera_del_archivo).
    // While open, the file's lock byte is held shared, so that no creation
    // replaces it meanwhile; a file being created is refused (en_uso).
    // A journal left beside it by a bulk write that was killed (see
    // `diario`) is dealt with first: put back when it is the file's,
    // set aside when it is not, removed when it was never sealed; one line
    // on standard error says which. That needs no program to let go of the
    // file, only of the slots the journal covers (en_uso, rarely, while one
    // holds any); a journal that cannot be put back (a read-only file or
    // file system, say), or a thing at its name that is no journal (a link,
    // a folder), refuses the open (con_diario, after its line). The journal
    // of a bulk write still running is left to it.
    static resultado abrir(const std::string& nombre, std::int32_t tamano, apertura modo, archivo_registros& destino);

    // Makes `nombre` a file of `cantidad` empty slots, and then prints each
    // slot's trace line. The new file is written whole beside the name
    // (".NAME.nuevo-XXXXXX" in the same folder, with the old file's
    // permission bits), made durable and renamed over the name, the folder
    // synced after: the name holds the old file or the whole new one, never
    // anything between, whatever fails and even when the program is killed.
    // A failure leaves no file of its own, and prints nothing; a temporary
    // file left by a killed creation is removed by the next creation of the
    // name. A link is followed: the file it leads to is made anew. With
    // creacion::reemplazar, an existing file is replaced only while no
    // program has it open through this library (else en_uso, nothing
    // changed), and a journal beside it is put back first; if the name was
    // free and something appears at it meanwhile, that is not replaced
    // either (en_uso).
    static resultado crear(const std::string& nombre, std::int32_t cantidad, std::int32_t tamano, creacion modo);

    bool abierto() const { return static_cast<bool>(flujo_.archivo); }
    const std::string& nombre() const { return nombre_; }
    // Where the file's journal stands during a bulk write: NAME-diario
    // beside the file the name leads to (through a symbolic link, beside
    // the link's target).
    const std::string& nombre_diario() const;
    std::int32_t tamano() const { return tamano_; }
    std::int32_t cantidad() const { return cantidad_; }   // whole slots
    std::int64_t sobrantes() const { return sobrantes_; } // bytes after the last whole slot
    bool con_bloqueos() const { return con_bloqueos_; }   // false on a file system without record locks

    // Reads slot `indice` into `registro` (tamano() bytes). A slot at or past
    // the end of the file is fuera_del_archivo; the buffer is then unspecified.
    resultado leer(std::int32_t indice, void* registro);

    // Writes slot `indice` from `registro`: one write of exactly its bytes. On
    // failure, `escritos` (when given) tells how many bytes reached the file.
    resultado grabar(std::int32_t indice, const void* registro, std::int64_t* escritos = nullptr);

    // grabar, but a write that fails part-way is undone: the bytes of
    // `anterior` (the slot as read, under its lock, before this write) are
    // written back over the part that reached the file, so the slot reads
    // as it did. The result is the write's own; should the writing back
    // fail too (the cause is seldom gone at once), the slot may be torn.
    resultado grabar_o_reponer(std::int32_t indice, const void* nuevo, const void* anterior);

    // inicializar, undone in the same way when it fails part-way.
    resultado inicializar_o_reponer(std::int32_t indice, const void* anterior);

    // Reads `cantidad` consecutive slots from `indice` on into `registros`
    // (cantidad * tamano() bytes) in as few read calls as the system allows,
    // past the read-ahead: for a caller that keeps blocks of slots itself.
    // Each slot read has its trace line. fuera_del_archivo when the file ends
    // first; `leidos` (when given) counts the slots wholly read.
    resultado leer_tramo(std::int32_t indice, std::int32_t cantidad, void* registros, std::int32_t* leidos = nullptr);

    // Writes `cantidad` consecutive slots from `indice` on, from `registros`
    // (cantidad * tamano() bytes), tamano_tanda bytes at a time. `escritos`
    // (when given) counts the slots wholly written, each with its trace line.
    resultado grabar_tramo(std::int32_t indice, std::int32_t cantidad, const void* registros,
                           std::int32_t* escritos = nullptr);

    // Writes `nuevo` into byte 0 of slot `indice`, touching nothing else.
    resultado cambiar_estado(std::int32_t indice, unsigned char nuevo);

    // Overwrites slot `indice` with zeros: the slot becomes empty.
    resultado inicializar(std::int32_t indice);

    // An exclusive record lock on `cantidad` consecutive slots from `indice`
    // on, all or none, held by this open file until released or closed (a
    // process's death included). Never waits: en_uso when another open file
    // holds any of them. Taking a lock drops the read-ahead, so a read under
    // the lock comes from the file.
    //
    // Once the lock is granted, the journal's place is looked at (one
    // lstat): no slot is written while a dead bulk writer's journal stands
    // there. Such a journal is put back first (one line on standard error
    // says so); when that cannot be done the lock is not kept (con_diario,
    // or en_uso while another program holds a slot the journal covers).
    resultado bloquear(std::int32_t indice, std::int32_t cantidad = 1);
    resultado desbloquear(std::int32_t indice, std::int32_t cantidad = 1);

    // For a reader of the whole file (a listing, an export, a check): the
    // file's bulk byte (desplazamiento_masiva) held shared until the file is
    // closed, so that the reader sees every bulk write whole or not at all:
    // none starts meanwhile (diario::empezar answers en_lectura), and none
    // is under way once this succeeds. Never waits: en_uso while a bulk
    // write runs; the caller tries again later. A journal a dead writer left
    // is dealt with first, as abrir does. On a file system without record
    // locks it does nothing.
    resultado bloquear_lectura();

    // Whether the name the file was opened by still leads to it (one stat):
    // reemplazado once another file was renamed over the name, or the name
    // removed. A program that keeps the file open for long asks before it
    // writes.
    resultado comprobar_nombre() const;

    // Looks at the journal's place as bloquear does once a lock is granted
    // (one lstat when nothing is there): a dead bulk writer's journal is put
    // back first, with its line; when it cannot be, con_diario (after its
    // line) or en_uso. For a program that shows slots read earlier and reads
    // them again: what it reads after this is no dead write's half.
    resultado revisar_diario();

    // Whether another open file holds a lock on slot `indice`, without
    // taking one: `tomado` is set accordingly.
    resultado probar_bloqueo(std::int32_t indice, bool& tomado);

    // Makes every write so far durable (fdatasync).
    resultado sincronizar();

    // Slot `indice` as read in slot order through the read-ahead: `registro`
    // points at its tamano() bytes until the next operation on this file.
    resultado ver(std::int32_t indice, const unsigned char*& registro);

    // Calls hacer(indice, registro) for the slots [desde, hasta) in slot
    // order (hasta: the slot count when negative), `registro` pointing at the
    // slot's bytes during the call. `hacer` returns false to stop early. A
    // read that fails ends the scan with its result.
    template <typename funcion> resultado recorrer(funcion&& hacer, std::int32_t desde = 0, std::int32_t hasta = -1) {
        const std::int32_t fin = hasta < 0 ? cantidad_ : hasta;
        for (std::int32_t i = desde; i < fin; ++i) {
            const unsigned char* registro = nullptr;
            const resultado r = ver(i, registro);
            if (!r) {
                return r;
            }
            if (!hacer(i, registro)) {
                break;
            }
        }
        return {};
    }

private:
    friend struct interno::acceso;
    flujo flujo_;
    std::string nombre_;
    std::int32_t tamano_ = 0;
    std::int32_t cantidad_ = 0;
    std::int64_t sobrantes_ = 0;
    bool con_bloqueos_ = true;
};

// ---------------------------------------------------------------- bulk writes

// The rollback journal of a bulk write: whatever kills the writer (SIGKILL, a
// power cut), the file is afterwards as it was before or holds every slot
// the writer wrote. Beside the file the data file's name leads to (REAL, the
// target of a symbolic link) it writes REAL-diario: the identity of the data
// file (device and inode), its slot size and size, and the earlier bytes of
// every slot about to be written, with a checksum, made durable before the
// first slot is written. Memory stays bounded: the earlier bytes go through
// one block of tamano_tanda bytes, and a stretch that was all zero (empty
// slots) is recorded by its bounds alone.
//
//     diario d;
//     resultado r = diario::empezar(archivo, d);      // archivo: open for writing
//     for (each run of target slots) r = d.anotar(indice, cantidad);
//     r = d.sellar();                                  // durable: only now write
//     for (each run) r = archivo.grabar_tramo(indice, cantidad, registros);
//     r = ok ? d.confirmar() : d.deshacer();           // confirmar: synced, journal gone
//
// The writer should hold the record locks of its targets meanwhile; other
// programs may keep using other slots. From empezar to the journal's end the
// writer holds the file's bulk byte exclusive (desplazamiento_masiva), so no
// reader of the whole file sees the write half done, and the journal's own
// lock byte, which tells a running writer's journal from a dead one's.
//
// A dead writer's journal is put back before any program reads or writes
// the file: at its opening (archivo_registros::abrir, abrir_flujo, the
// maintenance loop, a creation) and, for a program that had the file open
// already, when it locks a slot. It is put back only into the file it was
// written for: one whose identity is not the journal's, or whose size is
// not one the write could have left, is set aside untouched as
// REAL-diario-ajeno (or -ajeno.1, .2, ...), and so is a journal of an
// earlier format, which names no file. Putting back writes only the bytes
// that differ from the journal's (a hole stays a hole), then the journal is
// made inert (its header zeroed, synced) and removed; a journal that cannot
// be removed stays inert, harmless. One line on standard error tells each
// of these. A journal never sealed was cut before the data file was
// touched, and is only removed. A journal that goes without confirmar or
// deshacer (an exception, a return) is undone as deshacer does.
class diario {
public:
    diario() = default;
    diario(diario&& otro) noexcept;
    diario& operator=(diario&& otro) noexcept;
    diario(const diario&) = delete;
    diario& operator=(const diario&) = delete;
    ~diario();

    // Starts the journal of a bulk write to `archivo` (open for writing,
    // which must outlive the journal). en_uso when another bulk write on the
    // file is running; en_lectura while a reader of the whole file holds it
    // (archivo_registros::bloquear_lectura); varios_nombres for a file with
    // more than one hard link, whose journal another name would not find.
    static resultado empezar(archivo_registros& archivo, diario& destino);

    // Records the earlier bytes of the slots [indice, indice + cantidad):
    // those inside the file (the file's size is recorded too, so slots
    // written past its end are taken away again). Runs may come in any
    // order, and overlap. Only before sellar.
    resultado anotar(std::int32_t indice, std::int32_t cantidad);

    // Completes the journal and makes it durable (fdatasync of the journal,
    // fsync of the folder). The slots may be written once this succeeds; on
    // failure nothing may be written (deshacer just removes the journal).
    resultado sellar();

    // The bulk write is done: makes the data file durable (fdatasync), then
    // removes the journal and syncs the folder. On success every slot
    // written is on the disk; a bulk command reports success only then.
    resultado confirmar();

    // Puts every recorded slot back as it was and the file's size (writing
    // only the bytes that differ), makes that durable, and removes the
    // journal. On failure the journal stays, and the next opening of the
    // file puts the bytes back.
    resultado deshacer();

    bool activo() const { return static_cast<bool>(archivo_); }

private:
    friend struct interno::acceso;
    resultado escribir_entrada(std::int64_t desde, std::int64_t largo, bool ceros);
    void terminar();

    descriptor archivo_; // the journal, its lock byte held exclusive
    archivo_registros* datos_ = nullptr;
    std::string nombre_;
    std::vector<unsigned char> bloque_;
    std::int64_t largo_original_ = 0;
    std::int64_t largo_maximo_ = 0; // the size the writes may leave
    std::uint64_t dispositivo_ = 0; // the data file's identity
    std::uint64_t nodo_ = 0;
    huella huella_;             // and what tells it from a later file of that inode
    std::int64_t posicion_ = 0; // where the next entry goes
    std::int64_t entradas_ = 0;
    std::uint64_t suma_ = 0;
    bool sellado_ = false;
};

// ---------------------------------------------------------------- the classic calls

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

// Where trace lines go from now on, for the whole process: a stream of the
// caller's, or nowhere when `destino` is null. Standard output until called,
// and again after destino_traza(stdout).
void destino_traza(std::FILE* destino);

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
