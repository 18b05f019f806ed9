// An open slot file that knows its slot size and count, whose operations
// return a `resultado` naming what happened: reads and writes of slots and
// runs of slots, status changes, record locks, and the lock of a reader of
// the whole file. Each prints its trace line on success (salidas.hpp).
#ifndef DIRECTO_ARCHIVO_REGISTROS_HPP
#define DIRECTO_ARCHIVO_REGISTROS_HPP

#include "directo/descriptor.hpp"
#include "directo/formato.hpp"
#include "directo/resultado.hpp"

#include <cstdint>
#include <string>

namespace directo {

// truncated or extended by the opening.
enum class apertura { lectura, escritura };

// How archivo_registros::crear treats a file that exists.
enum class creacion {
    nuevo,      // refused (error_sistema, EEXIST): an existing file is never touched
    reemplazar, // made again, unless another program has it open (en_uso)
};

// How archivo_registros::crear gives a new file its space.
enum class espacio {
    reservado, // reserved whole (fallocate), zeroed: a full disk fails the creation, not a later write
    disperso,  // a sparse file: no space until slots are written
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
    // With a frame (formato.hpp), slot 0 starts after the header and the
    // count is of the whole slots between the header and the trailer; a
    // file shorter than its header and trailer has no slot (largo() tells).
    static resultado abrir(const std::string& nombre, std::int32_t tamano, apertura modo, archivo_registros& destino,
                           const marco& m = {});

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
    // The space is reserved by the file system without writing it (written
    // as zeros where the file system cannot reserve), or, with
    // espacio::disperso, left to holes.
    // With a frame, the file holds its header and `m.cola` bytes of
    // trailer around the slots, all zeros: their contents are the caller's
    // to write (grabar_bytes).
    static resultado crear(const std::string& nombre, std::int64_t cantidad, std::int32_t tamano, creacion modo,
                           espacio como = espacio::reservado, const marco& m = {});

    bool abierto() const { return static_cast<bool>(flujo_.archivo); }
    const std::string& nombre() const { return nombre_; }
    // Where the file's journal stands during a bulk write: NAME-diario
    // beside the file the name leads to (through a symbolic link, beside
    // the link's target).
    const std::string& nombre_diario() const;
    std::int32_t tamano() const { return tamano_; }
    std::int64_t cantidad() const { return cantidad_; }   // whole slots
    std::int64_t sobrantes() const { return sobrantes_; } // bytes after the last whole slot, not the trailer's
    std::int64_t cabecera() const { return cabecera_; }   // where slot 0 starts: the header's bytes
    std::int64_t cola() const { return cola_; }           // the trailer's bytes in this file
    std::int64_t largo() const { return largo_; }         // the file's size when it was opened
    bool con_bloqueos() const { return con_bloqueos_; }   // false on a file system without record locks

    // Reads slot `indice` into `registro` (tamano() bytes). A slot at or past
    // the end of the file is fuera_del_archivo; the buffer is then unspecified.
    resultado leer(std::int64_t indice, void* registro);

    // Writes slot `indice` from `registro`: one write of exactly its bytes. On
    // failure, `escritos` (when given) tells how many bytes reached the file.
    resultado grabar(std::int64_t indice, const void* registro, std::int64_t* escritos = nullptr);

    // grabar, but a write that fails part-way is undone: the bytes of
    // `anterior` (the slot as read, under its lock, before this write) are
    // written back over the part that reached the file, so the slot reads
    // as it did. The result is the write's own; should the writing back
    // fail too (the cause is seldom gone at once), the slot may be torn.
    resultado grabar_o_reponer(std::int64_t indice, const void* nuevo, const void* anterior);

    // inicializar, undone in the same way when it fails part-way.
    resultado inicializar_o_reponer(std::int64_t indice, const void* anterior);

    // Reads `cantidad` consecutive slots from `indice` on into `registros`
    // (cantidad * tamano() bytes) in as few read calls as the system allows,
    // past the read-ahead: for a caller that keeps blocks of slots itself.
    // Each slot read has its trace line. fuera_del_archivo when the file ends
    // first; `leidos` (when given) counts the slots wholly read.
    resultado leer_tramo(std::int64_t indice, std::int64_t cantidad, void* registros, std::int64_t* leidos = nullptr);

    // Writes `cantidad` consecutive slots from `indice` on, from `registros`
    // (cantidad * tamano() bytes), tamano_tanda bytes at a time. `escritos`
    // (when given) counts the slots wholly written, each with its trace line.
    resultado grabar_tramo(std::int64_t indice, std::int64_t cantidad, const void* registros,
                           std::int64_t* escritos = nullptr);

    // Reads or writes `largo` bytes at byte `desde` of the file: a header's
    // or a trailer's, which no slot operation reaches. No trace line. A read
    // comes from the file (never the read-ahead); one past the end of the
    // file is fuera_del_archivo; a write there makes
    // the file longer (a trailer moved past slots appended).
    resultado leer_bytes(std::int64_t desde, std::int64_t largo, void* datos);
    resultado grabar_bytes(std::int64_t desde, std::int64_t largo, const void* datos);

    // Writes `nuevo` into byte 0 of slot `indice`, touching nothing else.
    resultado cambiar_estado(std::int64_t indice, unsigned char nuevo);

    // Overwrites slot `indice` with zeros: the slot becomes empty.
    resultado inicializar(std::int64_t indice);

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
    resultado bloquear(std::int64_t indice, std::int64_t cantidad = 1);
    resultado desbloquear(std::int64_t indice, std::int64_t cantidad = 1);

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
    resultado probar_bloqueo(std::int64_t indice, bool& tomado);

    // Where data lies from slot `indice` on, found without reading it
    // (SEEK_DATA, SEEK_HOLE): `desde` is the first slot at or after
    // `indice` that holds a byte of the file's data, `hasta` the end of the
    // run of such slots (both at most cantidad()). The slots [indice, desde)
    // lie in a hole of a sparse file: each reads as zero bytes, so a scan
    // need not read them. Where the file system cannot tell, every slot is
    // data (desde = indice, hasta = cantidad()), and so are the slots of a
    // file cut short since it was opened.
    resultado tramo_de_datos(std::int64_t indice, std::int64_t& desde, std::int64_t& hasta) const;

    // Makes every write so far durable (fdatasync).
    resultado sincronizar();

    // Slot `indice` as read in slot order through the read-ahead: `registro`
    // points at its tamano() bytes until the next operation on this file.
    resultado ver(std::int64_t indice, const unsigned char*& registro);

    // Calls hacer(indice, registro) for the slots [desde, hasta) in slot
    // order (hasta: the slot count when negative), `registro` pointing at the
    // slot's bytes during the call. `hacer` returns false to stop early. A
    // read that fails ends the scan with its result.
    template <typename funcion> resultado recorrer(funcion&& hacer, std::int64_t desde = 0, std::int64_t hasta = -1) {
        const std::int64_t fin = hasta < 0 ? cantidad_ : hasta;
        for (std::int64_t i = desde; i < fin; ++i) {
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
    std::int64_t cantidad_ = 0;
    std::int64_t sobrantes_ = 0;
    std::int64_t cabecera_ = 0;
    std::int64_t cola_ = 0;
    std::int64_t largo_ = 0;
    bool con_bloqueos_ = true;
};

} // namespace directo

#endif
