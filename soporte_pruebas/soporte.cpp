/*
 * Runs real programs as child processes for the tests, feeds their standard input and gathers what
 * they print, over pipes or a pseudo-terminal. Both ways of starting fork, wire up the child's
 * descriptors and end in lanzar, which replaces the child with the program. The parent then drains
 * output through recoger and reaps with esperar, or, when it has to react to what appears on the
 * screen, polls the terminal itself. Descriptors and process ids use -1 for "none", and the
 * cleanup code relies on that. The rest makes temporary folders, whole files, binary client slots
 * and a redirected standard input.
 */
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace soporte {
namespace {

// Limit for a single poll in matar_al_ver and esperar_a. The count starts again whenever something
// arrives, so a program that keeps printing can run longer than 20 seconds in total.
constexpr int espera_maxima_ms = 20000;

// How long a program run by a test may go without a byte on its standard
// streams before it is taken for hung and killed. Only a hang reaches it: a
// million-row export on one loaded core keeps silent for tens of seconds,
// so it stays well past any honest run and below CTest's own limit.
constexpr int silencio_maximo_ms = 300000;

// Drains the readable descriptors into their strings until all are closed,
// feeding `entrada` to `escritura` meanwhile. Returns false on timeout.
bool recoger(int escritura, std::string_view entrada, std::vector<std::pair<int, std::string*>> lecturas) {
    std::size_t enviados = 0;
    // With nothing to send, the pipe is closed at once so that the program reads end of file
    // instead of waiting. From here on -1 means there is no input left to handle.
    if (escritura >= 0 && entrada.empty()) {
        close(escritura);
        escritura = -1;
    }
    while (escritura >= 0 || !lecturas.empty()) {
        // Rebuilt every round with the outputs first, in the order of lecturas, and the input
        // last. The loop below pairs both vectors by index, and fds.back() is the input only
        // because of this order.
        std::vector<pollfd> fds;
        for (const auto& [fd, destino] : lecturas) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (escritura >= 0) {
            fds.push_back({escritura, POLLOUT, 0});
        }
        const int listos = poll(fds.data(), fds.size(), silencio_maximo_ms);
        // Zero means that no descriptor was ready for the whole interval. Each round starts a new
        // interval, so this limits silence and not the length of the run.
        if (listos == 0) {
            return false;
        }
        if (listos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        std::vector<std::pair<int, std::string*>> abiertas;
        for (std::size_t i = 0; i < lecturas.size(); ++i) {
            // Any event counts, not just POLLIN: a hang-up may come alone, and only a read
            // returning 0 or an error tells that the stream is over and can be dropped.
            if (fds[i].revents != 0) {
                std::array<char, 4096> bloque{};
                const ssize_t leidos = read(fds[i].fd, bloque.data(), bloque.size());
                if (leidos > 0) {
                    lecturas[i].second->append(bloque.data(), static_cast<std::size_t>(leidos));
                } else if (leidos == 0 || errno != EINTR) {
                    // End of the stream (a pseudo-terminal reports EIO instead).
                    close(fds[i].fd);
                    continue;
                }
            }
            abiertas.push_back(lecturas[i]);
        }
        lecturas = std::move(abiertas);
        if (escritura >= 0 && fds.back().revents != 0) {
            const ssize_t escritos = write(escritura, entrada.data() + enviados, entrada.size() - enviados);
            if (escritos > 0) {
                enviados += static_cast<std::size_t>(escritos);
            }
            if (escritos < 0 && errno != EINTR) {
                enviados = entrada.size(); // the program closed its input
            }
            // Closing as soon as the last byte is sent gives the program its end of file; one that
            // reads to the end would otherwise never finish.
            if (enviados == entrada.size()) {
                close(escritura);
                escritura = -1;
            }
        }
    }
    return true;
}

// Reaps the child and turns its end into a status: the exit code, or -1 if a signal ended it.
// After a timeout it kills first, since waitpid would otherwise block on a hung program. The
// expectation comes after the reaping, so a failed run leaves no zombie.
int esperar(pid_t hijo, bool terminado_a_tiempo) {
    if (!terminado_a_tiempo) {
        kill(hijo, SIGKILL);
    }
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(terminado_a_tiempo) << "the program did not finish in time";
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Runs only in a forked child and never returns. The folder is changed before execv, so a relative
// `programa` is looked up from `directorio`. If either step fails the child leaves with 127,
// through _exit so that it does not flush stdio buffers or run exit handlers copied from the test
// process.
[[noreturn]] void lanzar(const std::filesystem::path& programa, const std::filesystem::path& directorio,
                         const std::vector<std::string>& argumentos = {}) {
    std::vector<char*> argv{const_cast<char*>(programa.c_str())};
    for (const std::string& a : argumentos) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (chdir(directorio.c_str()) == 0) {
        execv(programa.c_str(), argv.data());
    }
    _exit(127);
}

} // namespace

directorio_temporal::directorio_temporal() {
    // mkdtemp replaces the six X in place, so the template has to be a writable string, and it
    // holds the real name afterwards.
    std::string plantilla = (std::filesystem::temp_directory_path() / "directo-XXXXXX").string();
    if (mkdtemp(plantilla.data()) == nullptr) {
        throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    }
    ruta_ = plantilla;
}

directorio_temporal::~directorio_temporal() {
    // The overload taking an error_code reports failure without a filesystem_error, which must not
    // escape from a destructor.
    std::error_code ignorado;
    std::filesystem::remove_all(ruta_, ignorado);
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for existence itself.
std::string leer_bytes(const std::filesystem::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

void escribir_bytes(const std::filesystem::path& archivo, std::string_view bytes) {
    std::ofstream salida(archivo, std::ios::binary | std::ios::trunc);
    salida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

resultado ejecutar(const std::filesystem::path& programa, std::string_view entrada,
                   const std::filesystem::path& directorio) {
    return ejecutar(programa, {}, entrada, directorio);
}

resultado ejecutar(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                   std::string_view entrada, const std::filesystem::path& directorio) {
    std::array<int, 2> in{}, out{}, err{};
    if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t hijo = fork();
    if (hijo == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The originals go once they are duplicated. The child's copy of in[1] matters most: while
        // it stayed open, the program would hold its own input open and never see end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        lanzar(programa, directorio, argumentos);
    }
    // The parent must drop its copies of the write ends, or reads from out[0] and err[0] would
    // never report the end of the stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A program that stops reading early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    resultado r;
    // Output is drained before waiting: a program blocked on a full pipe could not exit, and
    // waitpid would wait for it forever.
    const bool a_tiempo = recoger(in[1], entrada, {{out[0], &r.salida}, {err[0], &r.errores}});
    r.estado = esperar(hijo, a_tiempo);
    return r;
}

namespace {

struct terminal {
    pid_t hijo = -1;
    int maestro = -1;
    int entrada = -1; // the write end of standard input's pipe, if any
};

enum class entrada_de { terminal, nada, tuberia };

// Starts `programa` on a new pseudo-terminal: standard output and error on
// it; standard input on it too, on /dev/null, or on a pipe the test holds.
terminal abrir_terminal(const std::filesystem::path& programa, const std::filesystem::path& directorio, entrada_de de) {
    // Until fork succeeds hijo stays -1, which is how callers learn that no program was started.
    terminal t;
    t.maestro = posix_openpt(O_RDWR | O_NOCTTY);
    if (t.maestro < 0 || grantpt(t.maestro) != 0 || unlockpt(t.maestro) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return t;
    }
    std::array<int, 2> tuberia{-1, -1};
    if (de == entrada_de::tuberia && pipe(tuberia.data()) != 0) {
        ADD_FAILURE() << "pipe failed";
        return t;
    }
    // Copied into a string before the fork because ptsname returns a pointer to static storage.
    const std::string nombre_esclavo = ptsname(t.maestro);
    t.hijo = fork();
    if (t.hijo == 0) {
        // A new session has no controlling terminal, so on Linux the slave opened next, without
        // O_NOCTTY, becomes the program's own.
        setsid();
        const int esclavo = open(nombre_esclavo.c_str(), O_RDWR);
        termios modo{};
        tcgetattr(esclavo, &modo);
        // With echo on, typed input would come back on the master side and a wait for a mark could
        // match the test's own text.
        modo.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(esclavo, TCSANOW, &modo);
        const int entrada = de == entrada_de::terminal  ? esclavo
                            : de == entrada_de::tuberia ? tuberia[0]
                                                        : open("/dev/null", O_RDONLY);
        dup2(entrada, STDIN_FILENO);
        dup2(esclavo, STDOUT_FILENO);
        dup2(esclavo, STDERR_FILENO);
        close(t.maestro);
        if (de == entrada_de::tuberia) {
            close(tuberia[0]);
            close(tuberia[1]);
        }
        lanzar(programa, directorio);
    }
    if (de == entrada_de::tuberia) {
        close(tuberia[0]);
        t.entrada = tuberia[1];
    }
    return t;
}

// Drops every carriage return, not only those before a line feed.
std::string sin_retornos(const std::string& pantalla) {
    std::string texto;
    for (char c : pantalla) {
        if (c != '\r') {
            texto.push_back(c);
        }
    }
    return texto;
}

} // namespace

std::string ejecutar_en_terminal(const std::filesystem::path& programa, const std::filesystem::path& directorio) {
    const terminal t = abrir_terminal(programa, directorio, entrada_de::nada);
    if (t.hijo < 0) {
        return {};
    }
    std::string pantalla;
    const bool a_tiempo = recoger(-1, {}, {{t.maestro, &pantalla}});
    esperar(t.hijo, a_tiempo);
    return sin_retornos(pantalla);
}

std::string matar_al_ver(const std::filesystem::path& programa, const std::filesystem::path& directorio,
                         std::string_view entrada, std::string_view marca) {
    const terminal t = abrir_terminal(programa, directorio, entrada_de::terminal);
    if (t.hijo < 0) {
        return {};
    }
    std::string pantalla;
    std::size_t enviados = 0;
    bool visto = false;
    while (!visto) {
        // Types only once the program has shown its first prompt, as a
        // person would: the terminal is set up by then.
        const bool escribir = !pantalla.empty() && enviados < entrada.size();
        // POLLOUT is asked for only while there is text to type; a writable terminal would
        // otherwise make poll return at once, over and over.
        pollfd p{t.maestro, static_cast<short>(POLLIN | (escribir ? POLLOUT : 0)), 0};
        if (poll(&p, 1, espera_maxima_ms) <= 0) {
            break;
        }
        if ((p.revents & POLLOUT) != 0) {
            const ssize_t n = write(t.maestro, entrada.data() + enviados, entrada.size() - enviados);
            enviados += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if ((p.revents & POLLIN) != 0) {
            std::array<char, 4096> bloque{};
            const ssize_t n = read(t.maestro, bloque.data(), bloque.size());
            if (n <= 0) {
                break;
            }
            pantalla.append(bloque.data(), static_cast<std::size_t>(n));
            // The whole screen is searched each time because a mark may be split between two
            // reads.
            visto = sin_retornos(pantalla).find(marca) != std::string::npos;
        }
    }
    kill(t.hijo, SIGKILL);
    int estado = 0;
    while (waitpid(t.hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    close(t.maestro);
    EXPECT_TRUE(visto) << "never saw: " << marca << "\nsaw: " << pantalla;
    return sin_retornos(pantalla);
}

proceso::proceso(const std::filesystem::path& programa, const std::filesystem::path& directorio) {
    // Writing to a program that has ended then gives an error that escribir can report, instead of
    // a signal that kills the test.
    std::signal(SIGPIPE, SIG_IGN);
    const terminal t = abrir_terminal(programa, directorio, entrada_de::tuberia);
    hijo_ = t.hijo;
    pantalla_ = t.maestro;
    entrada_ = t.entrada;
}

proceso::~proceso() { matar(); }

void proceso::escribir(std::string_view texto) {
    while (!texto.empty() && entrada_ >= 0) {
        const ssize_t n = write(entrada_, texto.data(), texto.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ADD_FAILURE() << "the program's input is closed";
            return;
        }
        texto.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Searches what has already been read before polling, so a mark that arrived together with an
// earlier one is found at once. visto_ is an offset into the text without carriage returns: after
// "a\r\nb> " the mark "> " is found at 3 and the next search starts at 5. The offset stays valid
// because leido_ only grows.
std::string proceso::esperar_a(std::string_view marca) {
    for (;;) {
        const std::string texto = sin_retornos(leido_);
        const std::size_t donde = texto.find(marca, visto_);
        if (donde != std::string::npos) {
            visto_ = donde + marca.size();
            return texto;
        }
        pollfd p{pantalla_, POLLIN, 0};
        // A closed terminal counts as a timeout, so waiting after terminar or matar fails the test
        // instead of polling.
        const int listos = pantalla_ < 0 ? 0 : poll(&p, 1, espera_maxima_ms);
        if (listos < 0 && errno == EINTR) {
            continue;
        }
        std::array<char, 4096> bloque{};
        const ssize_t n = listos > 0 ? read(pantalla_, bloque.data(), bloque.size()) : 0;
        if (n <= 0) {
            ADD_FAILURE() << "never saw: " << marca << "\nsaw: " << texto;
            return texto;
        }
        leido_.append(bloque.data(), static_cast<std::size_t>(n));
    }
}

std::string proceso::terminar() {
    if (entrada_ >= 0) {
        close(entrada_);
        entrada_ = -1;
    }
    if (pantalla_ >= 0) {
        // Appends to leido_, so the text returned also includes what esperar_a read before.
        const bool a_tiempo = recoger(-1, {}, {{pantalla_, &leido_}});
        pantalla_ = -1; // recoger closed it
        if (!a_tiempo) {
            ADD_FAILURE() << "the program did not finish in time";
        }
    }
    matar();
    return sin_retornos(leido_);
}

// Can be called repeatedly: each id and descriptor is set to -1 once released. That lets the
// destructor run after terminar without signalling a process id the system may have given to
// another process.
void proceso::matar() {
    if (hijo_ > 0) {
        kill(hijo_, SIGKILL);
        int estado = 0;
        while (waitpid(hijo_, &estado, 0) < 0 && errno == EINTR) {
        }
        hijo_ = -1;
    }
    for (int* fd : {&entrada_, &pantalla_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

std::string slot_cliente(char estado, std::int32_t codigo, std::string_view apellido, std::string_view nombre) {
    std::string slot(208, '\0');
    slot[0] = estado;
    std::memcpy(slot.data() + 4, &codigo, 4);
    // Replacing as many bytes as are put in keeps the slot's length, so later offsets do not move:
    // "Ana" fills bytes 8 to 10 and the zeros after it stay.
    slot.replace(8, apellido.size(), apellido);
    slot.replace(108, nombre.size(), nombre);
    return slot.substr(0, 208);
}

void entrada_desde(std::string_view texto) {
    std::string archivo = (std::filesystem::temp_directory_path() / "directo-entrada-XXXXXX").string();
    const int fd = mkstemp(archivo.data());
    if (fd < 0) {
        ADD_FAILURE() << "cannot make the file of standard input";
        return;
    }
    // Only the unique name is needed from mkstemp; the text is written and reopened by path, so
    // reading starts at its first byte.
    close(fd);
    escribir_bytes(archivo, texto);
    if (std::freopen(archivo.c_str(), "r", stdin) == nullptr) {
        ADD_FAILURE() << "cannot redirect standard input";
    }
    // Standard input holds the file open: its name is not needed any more.
    std::filesystem::remove(archivo);
}

} // namespace soporte
