// The stream beneath the slot operations: a file descriptor read and written
// at explicit offsets through the current sistema, with a read-ahead buffer
// for reads in slot order. Nothing here knows about slots.
#ifndef DIRECTO_SRC_FLUJO_HPP
#define DIRECTO_SRC_FLUJO_HPP

#include "directo/archivo.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace directo::interno {

// The library's way into the private parts of descriptor, flujo and
// archivo_registros: only the library's own sources include this header.
struct acceso {
    static int fd(const descriptor& d) { return d.fd_; }
    static const sistema& so(const descriptor& d) { return *d.so_; }
    static descriptor de(int fd, const sistema& so) { return {fd, so}; }
    static flujo& flujo_de(archivo_registros& a) { return a.flujo_; }
    static archivo_registros& datos(archivo_registros& a, std::string nombre, std::int32_t tamano,
                                    std::int64_t cantidad, std::int64_t sobrantes, bool con_bloqueos) {
        a.nombre_ = std::move(nombre);
        a.tamano_ = tamano;
        a.cantidad_ = cantidad;
        a.sobrantes_ = sobrantes;
        a.con_bloqueos_ = con_bloqueos;
        return a;
    }
    static void enmarcar(archivo_registros& a, std::int64_t cabecera, std::int64_t cola, std::int64_t largo) {
        a.cabecera_ = cabecera;
        a.cola_ = cola;
        a.largo_ = largo;
    }

    // Reads `cantidad` bytes at `desde`, all or nothing: fuera_del_archivo
    // when the file ends first. A read that starts where the previous one
    // ended is served from the read-ahead buffer, refilled with one read of
    // tamano_lectura bytes when it runs out; any other read is one read of
    // exactly `cantidad` bytes.
    static resultado leer_en(flujo& f, void* datos, std::size_t cantidad, std::int64_t desde);

    // The same, without a copy: `datos` points into the read-ahead buffer
    // until the next call on `f`. `cantidad` is at most tamano_lectura.
    static resultado ver_en(flujo& f, const unsigned char*& datos, std::size_t cantidad, std::int64_t desde);

    // One read call of at most `cantidad` bytes at `desde`, past the
    // read-ahead: `leidos` is the bytes it gave, 0 at the end of the file.
    static resultado leer_parte(flujo& f, void* datos, std::size_t cantidad, std::int64_t desde, std::int64_t& leidos);

    // Writes `cantidad` bytes at `desde`: one write call when it takes them
    // all. After a short write the rest is written again, which either
    // finishes the bytes or tells why not (a full disk). `escritos` is the
    // number of bytes that reached the file. The read-ahead stays true.
    static resultado escribir_en(flujo& f, const void* datos, std::size_t cantidad, std::int64_t desde,
                                 std::int64_t& escritos);

    // Drops the read-ahead: the file is about to change beneath it.
    static void olvidar(flujo& f) { f.lectura_largo_ = 0; }

    // ftruncate; drops the read-ahead.
    static resultado truncar(flujo& f, std::int64_t largo);

    // fdatasync.
    static resultado sincronizar(flujo& f);

    // fstat.
    static resultado describir(flujo& f, struct stat& datos);

    // A non-blocking open-file-description lock of `tipo` (F_RDLCK, F_WRLCK,
    // F_UNLCK) on [desde, desde + largo). Taking a lock drops the read-ahead:
    // what it holds may have been changed by whoever held the lock before.
    static resultado bloquear(flujo& f, short tipo, std::int64_t desde, std::int64_t largo);

    // Whether another open file holds a lock conflicting with an exclusive
    // one on [desde, desde + largo).
    static resultado probar(flujo& f, std::int64_t desde, std::int64_t largo, bool& tomado);

    // The data file's name as given, where its journal stands (empty: no
    // journal is looked for), and its identity, set at opening.
    static const std::string& nombre(const flujo& f) { return f.nombre_; }
    static const std::string& diario(const flujo& f) { return f.diario_; }
    static void nombrar(flujo& f, std::string nombre, std::string diario, const struct stat& datos) {
        f.nombre_ = std::move(nombre);
        f.diario_ = std::move(diario);
        f.dispositivo_ = datos.st_dev;
        f.nodo_ = datos.st_ino;
    }
    static bool es(const flujo& f, const struct stat& datos) {
        return datos.st_dev == f.dispositivo_ && datos.st_ino == f.nodo_;
    }

    // The inert journal that could not be removed, not looked into again.
    static bool es_inerte(const flujo& f, const struct stat& diario) {
        return f.con_inerte_ && diario.st_dev == f.inerte_dispositivo_ && diario.st_ino == f.inerte_nodo_;
    }
    static void recordar_inerte(flujo& f, const struct stat& diario) {
        f.con_inerte_ = true;
        f.inerte_dispositivo_ = diario.st_dev;
        f.inerte_nodo_ = diario.st_ino;
    }
};

// Opens `nombre` with open(2) flags (O_CLOEXEC is added) through the current
// sistema; `permisos` (before the umask) for a new file.
resultado abrir_descriptor(const char* nombre, int banderas, descriptor& destino, mode_t permisos = 0666);

// A failed system call, with its errno.
resultado fallo_sistema();

} // namespace directo::interno

#endif
