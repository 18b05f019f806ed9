// An open file under a slot file: its descriptor, and the stream the
// classic calls take (read and written at offsets, with a read-ahead).
#ifndef DIRECTO_DESCRIPTOR_HPP
#define DIRECTO_DESCRIPTOR_HPP

#include "directo/formato.hpp"
#include "directo/sistema.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace directo {

namespace interno {
struct acceso; // the library's own way into the private parts below
}

// An open file descriptor, closed (through the sistema that opened it) when
// this goes. Move-only.
class descriptor {
public:
    descriptor() = default;
    descriptor(descriptor&& otro) noexcept;
    descriptor& operator=(descriptor&& otro) noexcept;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();

    explicit operator bool() const { return fd_ >= 0; }
    void reset(); // closes now

private:
    friend struct interno::acceso;
    descriptor(int abierto, const sistema& de) : fd_(abierto), so_(&de) {}
    int fd_ = -1;
    const sistema* so_ = nullptr;
};

// An open file, read and written at the slots' offsets (pread and pwrite):
// it has no position to keep. Whoever opens a flujo owns it; the classic
// slot operations only borrow it.
class flujo {
public:
    // Open or not (`if (!f.archivo)`).
    descriptor archivo;

private:
    friend struct interno::acceso;
    // Read-ahead: the file's bytes [lectura_desde_, lectura_desde_ +
    // lectura_largo_), kept true by every write made through this flujo and
    // dropped when a lock is taken. Allocated at the first read in slot order.
    std::unique_ptr<std::array<unsigned char, tamano_lectura>> lectura_;
    std::int64_t lectura_desde_ = 0;
    std::size_t lectura_largo_ = 0;
    // The offset right after the previous read (0 on opening): a read that
    // starts here continues the reads in slot order.
    std::int64_t fin_lectura_ = 0;
    // The data file's name as given, for notices, and where its journal
    // would stand (beside the file the name leads to): empty for a file
    // that has none. Set when the file is opened.
    std::string nombre_;
    std::string diario_;
    // The file's identity (fstat) when it was opened.
    dev_t dispositivo_ = 0;
    ino_t nodo_ = 0;
    // A journal found inert (put back, or never sealed, by a writer that is
    // gone) that could not be removed: harmless, and not looked into again.
    dev_t inerte_dispositivo_ = 0;
    ino_t inerte_nodo_ = 0;
    bool con_inerte_ = false;
};

} // namespace directo

#endif
