// The rollback journal's format, as the writer (diario.cpp) writes it and
// recovery (reposicion.cpp) reads it back after a kill, perhaps in another
// program, and what the two share.
//
// REAL-diario holds a header and entries. Header (96 bytes, this machine's
// byte order): the magic "DIRDIAR3"; the slot size (int32) and which parts
// of the data file's huella follow (uint32: 1, the inode's generation; 2,
// its birth time); the data file's size before the bulk write (int64) and
// the largest size its writes may leave (int64); the data file's device and
// inode (uint64 each); the count of entries (int64); the bytes of entries
// after the header (int64); the generation (uint64), the birth time's
// seconds (int64) and nanoseconds (uint32) and 0 (uint32); and a checksum
// (FNV-1a, 64 bits) of the entries and then of the header's first 88 bytes.
// The format before it, "DIRDIAR2", is still read: its header is the first
// 64 bytes of this one with 0 in place of the parts (it records none) and
// its checksum at byte 64 (72 bytes in all). Entry: offset (int64), length
// (int64), kind (int64: 0, the earlier bytes follow; 1, they were all zero
// and are not stored). The journal is written under a temporary name
// (REAL-diario-nuevo), its header last, synced, and only then renamed to its
// own name: whatever stands at REAL-diario is a whole journal, or one made
// inert once put back (its first byte zeroed, in one write that cannot be
// cut), or no journal of this library at all.
#ifndef DIRECTO_SRC_FORMATO_DIARIO_HPP
#define DIRECTO_SRC_FORMATO_DIARIO_HPP

#include "flujo.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace directo::interno {

inline constexpr std::array<unsigned char, 8> magia{'D', 'I', 'R', 'D', 'I', 'A', 'R', '3'};
// The format before, whose journals record no huella: still put back.
inline constexpr std::array<unsigned char, 8> magia_sin_huella{'D', 'I', 'R', 'D', 'I', 'A', 'R', '2'};
// The earliest format, whose journals name no data file.
inline constexpr std::array<unsigned char, 8> magia_anterior{'D', 'I', 'R', 'D', 'I', 'A', 'R', '1'};
inline constexpr std::size_t largo_cabecera = 96;
inline constexpr std::size_t largo_cabecera_sin_huella = 72;
inline constexpr std::size_t largo_entrada = 24;

// Where each field of the header and of an entry lies.
namespace en_cabecera {
inline constexpr std::size_t tamano = 8;
inline constexpr std::size_t partes = 12; // 0 in the format before
inline constexpr std::size_t largo_original = 16;
inline constexpr std::size_t largo_maximo = 24;
inline constexpr std::size_t dispositivo = 32;
inline constexpr std::size_t nodo = 40;
inline constexpr std::size_t entradas = 48;
inline constexpr std::size_t cuerpo = 56;
inline constexpr std::size_t suma_sin_huella = 64; // the format before ends here
inline constexpr std::size_t generacion = 64;
inline constexpr std::size_t nacimiento_segundos = 72;
inline constexpr std::size_t nacimiento_nanos = 80;
inline constexpr std::size_t cero = 84;
inline constexpr std::size_t suma = 88;
} // namespace en_cabecera
static_assert(en_cabecera::tamano == magia.size() &&
              en_cabecera::partes == en_cabecera::tamano + sizeof(std::int32_t) &&
              en_cabecera::largo_original == en_cabecera::partes + sizeof(std::uint32_t) &&
              en_cabecera::largo_maximo == en_cabecera::largo_original + sizeof(std::int64_t) &&
              en_cabecera::dispositivo == en_cabecera::largo_maximo + sizeof(std::int64_t) &&
              en_cabecera::nodo == en_cabecera::dispositivo + sizeof(std::uint64_t) &&
              en_cabecera::entradas == en_cabecera::nodo + sizeof(std::uint64_t) &&
              en_cabecera::cuerpo == en_cabecera::entradas + sizeof(std::int64_t) &&
              en_cabecera::suma_sin_huella == en_cabecera::cuerpo + sizeof(std::int64_t) &&
              largo_cabecera_sin_huella == en_cabecera::suma_sin_huella + sizeof(std::uint64_t) &&
              en_cabecera::generacion == en_cabecera::cuerpo + sizeof(std::int64_t) &&
              en_cabecera::nacimiento_segundos == en_cabecera::generacion + sizeof(std::uint64_t) &&
              en_cabecera::nacimiento_nanos == en_cabecera::nacimiento_segundos + sizeof(std::int64_t) &&
              en_cabecera::cero == en_cabecera::nacimiento_nanos + sizeof(std::uint32_t) &&
              en_cabecera::suma == en_cabecera::cero + sizeof(std::uint32_t) &&
              largo_cabecera == en_cabecera::suma + sizeof(std::uint64_t));
// Which parts of the huella a header records.
inline constexpr std::uint32_t con_generacion = 1;
inline constexpr std::uint32_t con_nacimiento = 2;

// A journal made inert: its first byte zeroed, the rest of the magic of
// either format that is put back.
bool cabecera_inerte(const unsigned char* magia_leida);
namespace en_entrada {
inline constexpr std::size_t desde = 0;
inline constexpr std::size_t largo = 8;
inline constexpr std::size_t tipo = 16;
} // namespace en_entrada
static_assert(en_entrada::largo == en_entrada::desde + sizeof(std::int64_t) &&
              en_entrada::tipo == en_entrada::largo + sizeof(std::int64_t) &&
              largo_entrada == en_entrada::tipo + sizeof(std::int64_t));
inline constexpr std::int64_t tipo_bytes = 0;
inline constexpr std::int64_t tipo_ceros = 1;
inline constexpr std::uint64_t base_suma = 0xcbf29ce484222325ULL;

std::uint64_t sumar(std::uint64_t suma, const unsigned char* bytes, std::size_t largo);

template <typename entero> void poner(unsigned char* destino, entero valor) {
    std::memcpy(destino, &valor, sizeof valor);
}

template <typename entero> entero sacar(const unsigned char* origen) {
    entero valor{};
    std::memcpy(&valor, origen, sizeof valor);
    return valor;
}

// What a sealed header says.
struct cabecera {
    std::size_t largo = largo_cabecera; // of the header itself: the entries follow it
    std::int32_t tamano = 0;
    std::uint32_t partes = 0;
    huella datos; // the parts `partes` names
    std::int64_t largo_original = 0;
    std::int64_t largo_maximo = 0;
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::int64_t entradas = 0;
    std::int64_t cuerpo = 0;
};

// pread until `largo` bytes or the end of the file: the bytes read, or -1.
std::int64_t leer_todo(int fd, unsigned char* datos, std::size_t largo, std::int64_t desde);

// pwrite of all `largo` bytes.
resultado escribir_todo(int fd, const unsigned char* datos, std::size_t largo, std::int64_t desde);

resultado cero_o_fallo(int devuelto);

// unlink(nombre), only while the name still leads to the file open at `fd`
// (which this program created or opened there): -1 with ENOENT when it
// leads elsewhere, whatever stands there then is left alone.
int borrar_propio(const std::string& nombre, int fd);

// Clears a journal's temporary name `nuevo` for a bulk write on `datos`,
// whose bulk byte the caller holds: what a writer that died before sealing
// it left there is removed; anything else (a file of somebody's, a link, a
// folder) is left as it is and named in one line, and the result is then
// con_diario.
resultado despejar_nuevo(const flujo& datos, const std::string& nuevo);

// Puts a sealed journal (open at `diario`) back into the data file open for
// writing at `datos`, whose every lock the caller holds: each entry's bytes
// written only where they differ from the file's (page by page), the file's
// size set back, the file synced. `registros`: the slots the bulk write
// covered. A journal that is not whole puts nothing back: `entero` (when
// given) is then false, else the result is a failure (EINVAL).
resultado aplicar_diario(int diario, int datos, std::int64_t& registros, bool* entero = nullptr);

// The temporary name a journal is written under until it is sealed.
std::string nombre_nuevo(const std::string& diario);

// After a journal was put back: made inert (its first byte zeroed, synced),
// then removed and the folder synced. Done once it is inert, even if it
// cannot be removed (it stays, harmless: `queda` is then why, for
// avisar_inerte to tell); a failure only when it is neither.
resultado retirar_diario(int diario, const std::string& nombre, int& queda);
void avisar_inerte(const std::string& nombre, int error);

// When a dead writer's journal is looked for.
enum class momento {
    apertura, // opening the file: a refusal refuses the open
    bloqueo,  // a slot was just locked, to be written: a refusal refuses the lock
};

// What became of the journal's place.
enum class hallado {
    nada,       // nothing stands there
    vivo,       // the journal of a bulk write that is running
    inofensivo, // a journal that puts nothing back (never sealed, or inert), left there
    resuelto,   // a journal put back, set aside or removed
};

// Deals with whatever stands at the journal's place of the open file `f`:
// see diario in archivo.hpp. `soltar` is called before a journal is put
// back (the caller lets go of locks that putting back through another open
// of the file would meet). Notices go to the notices' destination; a refusal
// is con_diario (after its line), en_uso while another program holds what
// putting back needs.
resultado atender_diario(flujo& f, momento m, const std::function<void()>& soltar, hallado& que);

// Whether something stands at the journal's place that is not the inert
// journal already seen: one lstat, the whole cost when nothing does.
bool hay_diario(const flujo& f);

// atender_diario, only when hay_diario.
resultado revisar_diario(flujo& f, momento m, const std::function<void()>& soltar = {}, hallado* que = nullptr);

// Whether a journal (or the one being written, under its temporary name)
// belongs to a bulk write at work: its lock byte is held.
bool escribiendose(const std::string& nombre);

// A journal that a writer died writing, before it was sealed (under its
// temporary name), removed once that writer is surely gone: it never
// touched the data file.
void quitar_nuevo(flujo& f);

// Sets the names and identity of the data file `f` just opened as
// `nombre`, whose fstat is `datos`: where its journal stands.
void nombrar(flujo& f, const char* nombre, const struct stat& datos);

// One line on the notices' destination (stderr unless destino_avisos says
// otherwise), and a name as such a line shows it (control bytes as \xNN).
void avisar(const std::string& linea);
std::string visible(const std::string& nombre);

} // namespace directo::interno

#endif
