// Temporary files the command keeps what it cannot hold in memory in: made
// under TMPDIR and unlinked at once, so that each goes with the process
// however it ends.
#ifndef COMANDO_TEMPORAL_HPP
#define COMANDO_TEMPORAL_HPP

#include <unistd.h>

namespace comando {

// An open file descriptor, closed when this goes.
class archivo_abierto {
public:
    explicit archivo_abierto(int fd = -1) : fd_(fd) {}
    archivo_abierto(const archivo_abierto&) = delete;
    archivo_abierto& operator=(const archivo_abierto&) = delete;
    archivo_abierto(archivo_abierto&& otro) noexcept : fd_(otro.fd_) { otro.fd_ = -1; }
    archivo_abierto& operator=(archivo_abierto&&) = delete;
    ~archivo_abierto() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A new temporary file under TMPDIR, already unlinked, named
// directo-PARA-XXXXXX while it had a name. Throws fallo{rechazo, "NAME:
// reason"} when none can be made.
archivo_abierto temporal(const char* para);

} // namespace comando

#endif
