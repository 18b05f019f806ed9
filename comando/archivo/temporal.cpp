/*
 * Keeps a descriptor under one owner and makes temporary files through it. crear_temporal makes
 * the file, removes its name and hands the descriptor to `destino`; escribir_todo then fills such
 * a descriptor, and both report failure as an errno value.
 */
#include "temporal.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace comando {

archivo_abierto& archivo_abierto::operator=(archivo_abierto&& otro) noexcept {
    // Without this test a self-move would close the descriptor and leave -1 here.
    if (this != &otro) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = otro.fd_;
        otro.fd_ = -1;
    }
    return *this;
}

archivo_abierto::~archivo_abierto() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string carpeta_temporal() {
    const char* carpeta = std::getenv("TMPDIR");
    return carpeta != nullptr && *carpeta != '\0' ? carpeta : "/tmp";
}

int crear_temporal(const std::string& carpeta, std::string_view que, archivo_abierto& destino, std::string* nombre) {
    // mkostemp writes the chosen name over the six X's, so this must be a buffer of our own.
    std::string plantilla = carpeta + "/directo-" + std::string(que) + "-XXXXXX";
    const int fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
    if (nombre != nullptr) {
        *nombre = plantilla;
    }
    if (fd < 0) {
        return errno;
    }
    (void)::unlink(plantilla.c_str()); // gone from the folder: it lives as long as the descriptor
    destino = archivo_abierto(fd);
    return 0;
}

int escribir_todo(int fd, const char* datos, std::size_t n) {
    while (n > 0) {
        const ssize_t hechos = ::write(fd, datos, n);
        if (hechos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (hechos == 0) {
            // A write that moves nothing would otherwise repeat forever.
            return ENOSPC;
        }
        // After a short write, say 4 of 10 bytes, the next one starts at byte 4 with 6 left.
        datos += hechos;
        n -= static_cast<std::size_t>(hechos);
    }
    return 0;
}

} // namespace comando
