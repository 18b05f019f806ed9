// The POSIX system calls beneath every slot file, and the process-wide
// choice of which record of them files opened from now on use.
#include "directo/sistema.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace directo {
namespace {

// A call interrupted by a signal before it did anything is made again, so a
// signal handler of the caller's never shows as a failed slot operation.
template <typename llamada> auto repetir(llamada hacer) {
    for (;;) {
        const auto resultado = hacer();
        if (resultado != -1 || errno != EINTR) {
            return resultado;
        }
    }
}

// A write past the file size limit raises SIGXFSZ, whose default kills the
// process with the slot half written. Ignored, the write returns a short
// count or EFBIG instead, which the caller undoes and tells. A disposition
// the program chose itself is left alone.
void sin_muerte_por_tamano() {
    struct sigaction actual {};
    if (::sigaction(SIGXFSZ, nullptr, &actual) == 0 && actual.sa_handler == SIG_DFL) {
        struct sigaction ignorar {};
        ignorar.sa_handler = SIG_IGN;
        ::sigemptyset(&ignorar.sa_mask);
        ::sigaction(SIGXFSZ, &ignorar, nullptr);
    }
}

int abrir(const char* nombre, int banderas, mode_t permisos) {
    if ((banderas & O_ACCMODE) != O_RDONLY) {
        sin_muerte_por_tamano();
    }
    const int fd = repetir([&] { return ::open(nombre, banderas, permisos); });
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    // The lowest free descriptor was a standard stream's, closed by whoever
    // started the program: output meant for that stream would go into this
    // file. The file moves above the three, and /dev/null, read only, fills
    // the stream's place: writes to it then fail (EBADF), reads find its end.
    const int alto = ::fcntl(fd, (banderas & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    if (alto < 0) {
        errno = error;
        return -1;
    }
    // NOLINTNEXTLINE(android-cloexec-open): the stand-in stays, across any exec too, as the stream would have
    const int tapa = ::open("/dev/null", O_RDONLY);
    if (tapa >= 0 && tapa != fd) {
        ::close(tapa); // another thread took the place meanwhile: it is no longer free
    }
    return alto;
}

// close is not repeated: on Linux the descriptor is gone even after EINTR.
int cerrar(int fd) { return ::close(fd); }

ssize_t leer(int fd, void* datos, std::size_t cantidad, off_t desde) {
    return repetir([&] { return ::pread(fd, datos, cantidad, desde); });
}

ssize_t escribir(int fd, const void* datos, std::size_t cantidad, off_t desde) {
    return repetir([&] { return ::pwrite(fd, datos, cantidad, desde); });
}

int bloquear(int fd, short tipo, off_t desde, off_t largo) {
    struct flock rango {};
    rango.l_type = tipo;
    rango.l_whence = SEEK_SET;
    rango.l_start = desde;
    rango.l_len = largo;
    return repetir([&] { return ::fcntl(fd, F_OFD_SETLK, &rango); });
}

int truncar(int fd, off_t largo) {
    return repetir([&] { return ::ftruncate(fd, largo); });
}

int describir(int fd, struct stat* datos) { return ::fstat(fd, datos); }

int probar(int fd, short tipo, off_t desde, off_t largo, short* hallado) {
    struct flock rango {};
    rango.l_type = tipo;
    rango.l_whence = SEEK_SET;
    rango.l_start = desde;
    rango.l_len = largo;
    const int r = repetir([&] { return ::fcntl(fd, F_OFD_GETLK, &rango); });
    if (r == 0) {
        *hallado = rango.l_type;
    }
    return r;
}

int sincronizar(int fd) {
    return repetir([&] { return ::fdatasync(fd); });
}

int renombrar(const char* de, const char* a) { return ::rename(de, a); }

int borrar(const char* nombre) { return ::unlink(nombre); }

int sincronizar_todo(int fd) {
    return repetir([&] { return ::fsync(fd); });
}

int cambiar_permisos(int fd, mode_t permisos) { return ::fchmod(fd, permisos); }

int describir_nombre(const char* nombre, struct stat* datos) { return ::stat(nombre, datos); }

int cambiar_dueno(int fd, uid_t dueno, gid_t grupo) { return ::fchown(fd, dueno, grupo); }

int describir_enlace(const char* nombre, struct stat* datos) { return ::lstat(nombre, datos); }

void identificar(int fd, huella* datos) {
    *datos = {};
    int generacion = 0; // the kernel writes an int, whatever the ioctl's declared type
    if (::ioctl(fd, FS_IOC_GETVERSION, &generacion) == 0) {
        datos->con_generacion = true;
        datos->generacion = static_cast<std::uint32_t>(generacion);
    }
    struct statx extendido {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extendido) == 0 && (extendido.stx_mask & STATX_BTIME) != 0) {
        datos->con_nacimiento = true;
        datos->nacimiento_segundos = extendido.stx_btime.tv_sec;
        datos->nacimiento_nanos = extendido.stx_btime.tv_nsec;
    }
}

int perforar(int fd, off_t desde, off_t largo) {
    return repetir([&] { return ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, desde, largo); });
}

int renombrar_nuevo(const char* de, const char* a) {
    if (::renameat2(AT_FDCWD, de, AT_FDCWD, a, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: a hard link never replaces either.
    if (::link(de, a) != 0) {
        return -1;
    }
    ::unlink(de);
    return 0;
}

constexpr sistema posix{abrir,
                        cerrar,
                        leer,
                        escribir,
                        bloquear,
                        truncar,
                        describir,
                        probar,
                        sincronizar,
                        renombrar,
                        borrar,
                        sincronizar_todo,
                        cambiar_permisos,
                        describir_nombre,
                        renombrar_nuevo,
                        cambiar_dueno,
                        describir_enlace,
                        identificar,
                        perforar};

const sistema* actual = &posix; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the process-wide choice

} // namespace

const sistema& sistema_posix() { return posix; }

const sistema& sistema_actual() { return *actual; }

void usar_sistema(const sistema& nuevo) { actual = &nuevo; }

} // namespace directo
