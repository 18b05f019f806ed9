// The operating system beneath a slot file.
//
// Every system call the library makes on a slot file goes through one
// `sistema`: a record of functions shaped like the POSIX calls they stand
// for (same arguments, same results, errno set on failure). The library uses
// `sistema_posix()` unless told otherwise; a test puts its own record in
// place to make any call fail or come up short.
#ifndef DIRECTO_SISTEMA_HPP
#define DIRECTO_SISTEMA_HPP

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

namespace directo {

// What tells a file from one made later that reuses its device and inode
// (`rm f.dat; cp copia f.dat` may): the inode's generation and the file's
// birth time, each only where the file system gives it.
struct huella {
    bool con_generacion = false;
    std::uint64_t generacion = 0;
    bool con_nacimiento = false;
    std::int64_t nacimiento_segundos = 0;
    std::uint32_t nacimiento_nanos = 0;
};

struct sistema {
    // open(nombre, banderas, permisos): a descriptor, or -1. The real one
    // never hands out standard input, output or error (see sistema_posix).
    int (*abrir)(const char* nombre, int banderas, mode_t permisos);
    // close(fd).
    int (*cerrar)(int fd);
    // pread: bytes read at `desde` (0 at the end of the file), or -1.
    ssize_t (*leer)(int fd, void* datos, std::size_t cantidad, off_t desde);
    // pwrite: bytes written at `desde`, or -1.
    ssize_t (*escribir)(int fd, const void* datos, std::size_t cantidad, off_t desde);
    // fcntl(fd, F_OFD_SETLK, ...) on the bytes [desde, desde + largo), with
    // `tipo` F_RDLCK, F_WRLCK or F_UNLCK; never waits. 0, or -1 (EAGAIN or
    // EACCES when another open file holds a conflicting lock).
    int (*bloquear)(int fd, short tipo, off_t desde, off_t largo);
    // ftruncate(fd, largo).
    int (*truncar)(int fd, off_t largo);
    // fstat(fd, datos): 0, or -1.
    int (*describir)(int fd, struct stat* datos);
    // fcntl(fd, F_OFD_GETLK, ...) on [desde, desde + largo): 0, with
    // `*hallado` F_UNLCK when no other open file holds a lock there that
    // conflicts with one of `tipo`, or the type of the one it holds; or -1.
    int (*probar)(int fd, short tipo, off_t desde, off_t largo, short* hallado);
    // fdatasync(fd).
    int (*sincronizar)(int fd);
    // rename(de, a).
    int (*renombrar)(const char* de, const char* a);
    // unlink(nombre).
    int (*borrar)(const char* nombre);
    // fsync(fd): data and metadata; what makes a folder's entries durable.
    int (*sincronizar_todo)(int fd);
    // fchmod(fd, permisos).
    int (*cambiar_permisos)(int fd, mode_t permisos);
    // stat(nombre, datos), following links: 0, or -1.
    int (*describir_nombre)(const char* nombre, struct stat* datos);
    // rename(de, a), but failing with EEXIST when anything stands at `a`
    // (renameat2 with RENAME_NOREPLACE; on a file system without it, link
    // then unlink).
    int (*renombrar_nuevo)(const char* de, const char* a);
    // fchown(fd, dueno, grupo).
    int (*cambiar_dueno)(int fd, uid_t dueno, gid_t grupo);
    // lstat(nombre, datos): a link itself, not what it leads to. 0, or -1.
    int (*describir_enlace)(const char* nombre, struct stat* datos);
    // The huella of the open file `fd`: the generation by ioctl
    // FS_IOC_GETVERSION, the birth time by statx (STATX_BTIME). A part the
    // file system does not give is left out (its con_ flag false); never fails.
    void (*identificar)(int fd, huella* datos);
    // fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, desde, largo):
    // the bytes read as zeros afterwards and whole blocks among them take no
    // room. 0, or -1 (EOPNOTSUPP where the file system cannot).
    int (*perforar)(int fd, off_t desde, off_t largo);
};

// The real system calls. Calls interrupted by a signal are made again.
//
// Its open keeps the standard streams safe, for every caller: a descriptor
// 0, 1 or 2 (a standard stream the program's caller closed, `>&-`) is never
// returned: the file moves above them and /dev/null, opened for reading
// only, takes the stream's place, so that a later printf to a closed
// standard output fails instead of writing into the file. And before a file
// is opened for writing, SIGXFSZ is set to be ignored where it is left at
// its default (which kills): a write past the size limit (ulimit -f) then
// fails as a full disk does, and the failure is undone and told.
const sistema& sistema_posix();

// The record used by files opened from now on: sistema_posix() until
// usar_sistema is called. Process-wide; `nuevo` must outlive those files.
const sistema& sistema_actual();
void usar_sistema(const sistema& nuevo);

} // namespace directo

#endif
