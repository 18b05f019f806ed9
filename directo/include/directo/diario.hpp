// The rollback journal of a bulk write: all or nothing, whatever kills the
// writer.
#ifndef DIRECTO_DIARIO_HPP
#define DIRECTO_DIARIO_HPP

#include "directo/archivo_registros.hpp"
#include "directo/descriptor.hpp"
#include "directo/resultado.hpp"
#include "directo/sistema.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace directo {

namespace interno {

// A journal's checksum over a run of bytes given in pieces of any size: the
// bytes taken as 8-byte words in this machine's byte order, each folded in
// as v = (v ^ w) * K, v ^= v >> 32 (the last, short word with its length in
// its top byte); a DIRDIAR2 journal's, FNV-1a a byte at a time. A word at a
// time costs an eighth of the byte's multiplications, and the checksum is a
// good part of a bulk write's own work.
class suma_diario {
public:
    explicit suma_diario(bool por_palabras = true) : por_palabras_(por_palabras) {}
    void sumar(const unsigned char* bytes, std::size_t largo);
    std::uint64_t valor() const;

private:
    static std::uint64_t mezclar(std::uint64_t v, std::uint64_t palabra) {
        v = (v ^ palabra) * 0x9e3779b97f4a7c15ULL;
        return v ^ (v >> 32U);
    }
    bool por_palabras_;
    std::uint64_t v_ = 0xcbf29ce484222325ULL;  // FNV-1a's offset basis
    std::array<unsigned char, 8> pendiente_{}; // the bytes of a word not yet whole
    std::size_t en_pendiente_ = 0;
};

} // namespace interno

// The rollback journal of a bulk write: whatever kills the writer (SIGKILL, a
// power cut), the file is afterwards as it was before or holds every slot the
// writer wrote. Beside the file the data file's name leads to (REAL, the
// target of a symbolic link) it writes REAL-diario: the identity of the data
// file (device and inode, and its huella: the inode's generation and birth
// time where the file system gives them), its slot size and size, and the
// earlier bytes of every slot about to be written, with a checksum, made
// durable before the first slot is written. Memory stays bounded: the earlier
// bytes go through one block of tamano_tanda bytes, and a stretch that was
// all zero (empty slots) is recorded by its bounds alone.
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
// A dead writer's journal is put back before any program reads or writes the
// file: at its opening (archivo_registros::abrir, abrir_flujo, the
// maintenance loop, a creation) and, for a program that had the file open
// already, when it locks a slot. It is put back only into the file it was
// written for: one whose identity is not the journal's, or whose size is not
// one the write could have left, is set aside untouched as REAL-diario-ajeno
// (or -ajeno.1, .2, ...), and so is a journal of an earlier format that names
// no file (one that names it but records no huella is put back on device and
// inode alone). Putting back writes only the bytes that differ from the
// journal's (a hole stays a hole, and zeros put back over a hole punch it
// again), then the journal is made inert (its header zeroed, synced) and
// removed; a journal that cannot be removed stays inert, harmless. One line
// on standard error tells each of these. A journal never sealed was cut
// before the data file was touched, and is only removed. A journal that goes
// without confirmar or deshacer (an exception, a return) is undone as
// deshacer does.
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
    resultado anotar(std::int64_t indice, std::int64_t cantidad);

    // The same for the bytes [desde, desde + largo) of the file: a header's
    // count, a trailer that slots appended will move (written past the
    // file's end: taken away again with the slots).
    resultado anotar_bytes(std::int64_t desde, std::int64_t largo);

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
    interno::suma_diario suma_;
    bool sellado_ = false;
};

} // namespace directo

#endif
