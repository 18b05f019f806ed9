// Record locks: open-file-description locks on byte ranges, never waited for.
//
// These locks belong to the open file, not to the process: two opens of one
// file conflict even within one process, closing another descriptor of the
// file does not drop them, and the kernel drops them when the file's last
// descriptor goes, so a program that dies leaves no lock behind.
#include "flujo.hpp"

#include <cerrno>
#include <fcntl.h>

namespace directo::interno {
namespace {

// What a failed lock call means.
resultado por_error() {
    switch (errno) {
    case EAGAIN:
    case EACCES:
        return {desenlace::en_uso, 0};
    case ENOLCK:     // a network file system without its lock service
    case EINVAL:     // a kernel or file system that has no such locks
    case EOPNOTSUPP: // a file system that refuses them
        return {desenlace::sin_bloqueos, errno};
    default:
        return fallo_sistema();
    }
}

} // namespace

resultado acceso::bloquear(flujo& f, short tipo, std::int64_t desde, std::int64_t largo) {
    if (tipo != F_UNLCK) {
        f.lectura_largo_ = 0;
    }
    const descriptor& d = f.archivo;
    if (!d) {
        return {desenlace::error_sistema, EBADF};
    }
    return d.so_->bloquear(d.fd_, tipo, desde, largo) == 0 ? resultado{} : por_error();
}

resultado acceso::probar(flujo& f, std::int64_t desde, std::int64_t largo, bool& tomado) {
    const descriptor& d = f.archivo;
    if (!d) {
        return {desenlace::error_sistema, EBADF};
    }
    short hallado = F_UNLCK;
    if (d.so_->probar(d.fd_, F_WRLCK, desde, largo, &hallado) != 0) {
        return por_error();
    }
    tomado = hallado != F_UNLCK;
    return {};
}

} // namespace directo::interno
