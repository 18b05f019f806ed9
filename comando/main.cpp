// directo: lists, checks, creates, purges, imports, exports and edits slot files
// from the shell, by a record layout described in a TOML file (esquema.hpp).
#include "aplicacion.hpp"
#include "castellano.hpp"
#include "fallo.hpp"
#include "terminal.hpp"

#include <directo/resultado.hpp>
#include <directo/salidas.hpp>

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace comando {

// A standard stream its caller closed (`2>&-`) would be the lowest free
// descriptor, and the data file opened next would take it: a warning line
// meant for standard error would be written into the data file. Each closed
// one is taken first by /dev/null opened for reading only, for the whole
// run: input reads as empty, and output written there fails (EBADF), so
// lost standard output is still told. False when that cannot be done.
bool tapar_cerrados() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // NOLINTNEXTLINE(android-cloexec-open): kept open, across any exec too, on purpose
        const int tapa = ::open("/dev/null", O_RDONLY);
        if (tapa != fd) {
            if (tapa >= 0) {
                ::close(tapa);
            }
            return false;
        }
    }
    return true;
}

namespace {

// The error line. Its text may carry a name from the command line or the
// environment (a file name, a table, a server's message): shown as a terminal
// may show it, so that no such name can act on the terminal, and on one line.
// The values it quotes were escaped when it was made.
void una_linea(std::string mensaje) {
    for (char& c : mensaje) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "directo: %s\n", mensaje_para_terminal(mensaje).c_str());
}

// Whether any standard output was lost, once everything is flushed: the
// errno of the failure, or 0 when all of it was written. The stream's error
// state counts, not only the last flush: a write that failed earlier may
// have dropped a buffer, and the flushes after it succeed.
int salida_perdida() {
    const int antes = errno; // what the last failed call left, perhaps a write to stdout
    errno = 0;
    const bool vaciada = std::fflush(stdout) == 0;
    const int error = errno;
    if (vaciada && std::ferror(stdout) == 0) {
        return 0;
    }
    // When this flush had nothing left to write, the reason is that of the
    // write that failed earlier, which nothing since has had cause to change
    // (no system call sets errno on success).
    if (error != 0) {
        return error;
    }
    return antes != 0 ? antes : EIO;
}

// "directo: salida estandar: RAZON", and the exit status: a refusal at least.
int informar_salida(int error, int estado) {
    // EBADF: the caller closed it, and the stand-in of tapar_cerrados refused the write.
    una_linea("salida estándar: " + (error == EBADF ? std::string("está cerrada") : directo::razon_sistema(error)));
    return estado == exito ? rechazo : estado;
}

int correr(int argc, char** argv) {
    // Slots are read and written without the library's trace lines: the
    // command's output is its own.
    directo::destino_traza(nullptr);

    CLI::App app;
    comunes c;
    preparar_aplicacion(app, c);

    // The subcommand runs from within the parse, once its options are set.
    int estado = exito;
    try {
        std::vector<std::string> palabras = argumentos(argc, argv);
        app.parse(palabras);
    } catch (const CLI::Success& e) {
        estado = app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        una_linea(mensaje_de_uso(e, app));
        return uso;
    } catch (const fallo& f) {
        estado = f.estado;
        const int perdida = salida_perdida();
        if (!f.mensaje.empty()) {
            una_linea(f.mensaje);
        }
        return perdida == 0 ? estado : informar_salida(perdida, estado);
    } catch (const std::bad_alloc&) {
        // What() would be std::bad_alloc.
        const int perdida = salida_perdida();
        una_linea("sin memoria");
        return perdida == 0 ? rechazo : informar_salida(perdida, rechazo);
    } catch (const std::exception& e) {
        const int perdida = salida_perdida();
        una_linea(e.what());
        return perdida == 0 ? rechazo : informar_salida(perdida, rechazo);
    }
    const int perdida = salida_perdida();
    return perdida == 0 ? estado : informar_salida(perdida, estado);
}

} // namespace
} // namespace comando

int main(int argc, char** argv) {
    if (!comando::tapar_cerrados()) {
        return comando::rechazo;
    }
    // A write past the file size limit (ulimit -f), to a data file, a
    // database or standard output, fails as a full disk does, and is undone
    // and told, rather than kill the command half way.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return comando::correr(argc, argv);
    } catch (...) {
        std::fputs("directo: error interno\n", stderr);
        return comando::rechazo;
    }
}
