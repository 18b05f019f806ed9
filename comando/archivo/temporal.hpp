// Files the command opens for itself: an input to read, and temporary files
// (a copy of standard input, checked rows, a sort's runs), each unlinked as
// soon as it is made so that it goes with the process however it ends.
#ifndef COMANDO_TEMPORAL_HPP
#define COMANDO_TEMPORAL_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace comando {

// An open file descriptor, closed when this goes. Move-only.
class archivo_abierto {
public:
    explicit archivo_abierto(int fd = -1) : fd_(fd) {}
    archivo_abierto(const archivo_abierto&) = delete;
    archivo_abierto& operator=(const archivo_abierto&) = delete;
    archivo_abierto(archivo_abierto&& otro) noexcept : fd_(otro.fd_) { otro.fd_ = -1; }
    archivo_abierto& operator=(archivo_abierto&& otro) noexcept;
    ~archivo_abierto();

    int fd() const { return fd_; }

private:
    int fd_;
};

// Where temporary files go: TMPDIR, or /tmp.
std::string carpeta_temporal();

// A new temporary file in `carpeta`, "directo-QUE-XXXXXX", already unlinked:
// 0, or the errno of the failure (its name in `nombre`, for a message).
int crear_temporal(const std::string& carpeta, std::string_view que, archivo_abierto& destino,
                   std::string* nombre = nullptr);

// write(2) of all of `n` bytes at the file's offset: 0, or the errno.
int escribir_todo(int fd, const char* datos, std::size_t n);

} // namespace comando

#endif
