// graba_clientes: builds two client records, prints them, and writes both
// to "clientesb.dat" in one write.
#include "cliente_sin_estado.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

constexpr std::size_t cantidad = 2;
static_assert(sizeof(std::array<cliente_sin_estado, cantidad>) == 408, "the two records back to back");

// The texts are constants well under 100 characters, and the record was
// zero-filled, so each stays zero-terminated.
void fijar(cliente_sin_estado& c, std::int32_t codigo, const char* apellido, const char* nombre) {
    c.codigo = codigo;
    std::memcpy(c.apellido.data(), apellido, std::strlen(apellido));
    std::memcpy(c.nombre.data(), nombre, std::strlen(nombre));
    std::printf("Datos del Cliente:\nCodigo: %d\nApellido: %s\nNombre: %s\n", c.codigo, c.apellido.data(),
                c.nombre.data());
}

// A standard stream its caller closed (`>&-`) would be the lowest free
// descriptor, and the file opened next would take it: the lines printed
// for that stream would then be written into clientesb.dat. Each closed one
// is taken by /dev/null, read only, so that writes to it fail instead.
void tapar_cerrados() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // NOLINTNEXTLINE(android-cloexec-open): it stands for the stream for the whole run
            if (const int tapa = ::open("/dev/null", O_RDONLY); tapa >= 0 && tapa != fd) {
                ::close(tapa);
            }
        }
    }
}

} // namespace

int main() {
    tapar_cerrados();
    // A write past the file size limit (ulimit -f) fails, and is told, as a
    // full disk is, rather than kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    using clientes = std::array<cliente_sin_estado, cantidad>;
    std::unique_ptr<clientes> registros;
    try {
        registros = std::make_unique<clientes>(); // zero-filled
    } catch (const std::bad_alloc&) {
        std::puts("Maldicion! error en asignacion de memoria!");
        return 0;
    }
    fijar((*registros)[0], 1, "Quesal", "Olmo Ferdin");
    fijar((*registros)[1], 2, "Vastrello", "Rodevanio");

    std::filebuf archivo;
    if (archivo.open("clientesb.dat", std::ios_base::out | std::ios_base::trunc | std::ios_base::binary) == nullptr) {
        return 0;
    }
    // Success is reported only once the bytes are with the operating system:
    // a full disk shows at the flush, not at the buffered write.
    const auto bytes = static_cast<std::streamsize>(sizeof(clientes));
    // The records' own bytes, seen as char: the one access C++ allows for
    // any trivially copyable object.
    const char* datos =
        reinterpret_cast<const char*>(registros->data()); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const bool grabado = archivo.sputn(datos, bytes) == bytes && archivo.pubsync() == 0;
    std::puts(grabado ? "grabe dos clientes ok!" : "no pude grabar a los clientes!");
    // A failed write, or output that never reached standard output (stdio
    // drops what it could not write, and only its error flag remembers), is
    // a failure for whoever runs the program from a script.
    const bool salida_entera = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return grabado && salida_entera ? 0 : 1;
}
