#include "espera.hpp"

#include "fallo.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace comando {
namespace {

using namespace std::chrono_literals;

// A wait shorter than this shows no line.
constexpr auto antes_de_mostrar = 500ms;
constexpr auto entre_intentos = 100ms;

const espera& real() {
    static const espera la_real{
        [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::milliseconds pausa) { std::this_thread::sleep_for(pausa); },
        [] { return isatty(STDERR_FILENO) == 1; },
    };
    return la_real;
}

const espera* actual = nullptr; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the process's choice

// The waiting line on a terminal, erased however the wait ends.
class linea_de_espera {
public:
    explicit linea_de_espera(std::string texto) : texto_(std::move(texto)) {}
    linea_de_espera(const linea_de_espera&) = delete;
    linea_de_espera& operator=(const linea_de_espera&) = delete;
    linea_de_espera(linea_de_espera&&) = delete;
    linea_de_espera& operator=(linea_de_espera&&) = delete;
    ~linea_de_espera() { borrar(); }

    // Before each try: a try that finds the writer gone may put its journal
    // back, and the library's line saying so must start a line of its own.
    void borrar() {
        if (dibujada_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            dibujada_ = false;
            mostrados_ = -1;
        }
    }

    void mostrar(std::int64_t segundos) {
        if (segundos == mostrados_) {
            return;
        }
        mostrados_ = segundos;
        std::fprintf(stderr, "\r\033[Kdirecto: %s (%" PRId64 " s)", texto_.c_str(), segundos);
        std::fflush(stderr);
        dibujada_ = true;
    }

private:
    std::string texto_;
    std::int64_t mostrados_ = -1;
    bool dibujada_ = false;
};

// A bulk write that ran before the hold was taken may have appended slots
// (or put a journal back): the count and the trailer are then read again,
// by an open that holds the file too before the first lets go.
directo::archivo_registros de_nuevo_si_cambio(directo::archivo_registros a, const std::string& ruta,
                                              std::int32_t tamano, const directo::marco& m) {
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0 || datos.st_size == a.largo()) {
        return a;
    }
    directo::archivo_registros b = abrir_datos(ruta, tamano, directo::apertura::lectura, m);
    if (const directo::resultado r = b.bloquear_lectura(); !r) {
        fallar(b, "no se pudo apartar de las escrituras en bloque", r);
    }
    return b;
}

} // namespace

const espera& espera_actual() { return actual != nullptr ? *actual : real(); }

void usar_espera(const espera* otra) { actual = otra; }

directo::archivo_registros abrir_para_leer(const std::string& ruta, std::int32_t tamano, const directo::marco& m) {
    directo::archivo_registros a = abrir_datos(ruta, tamano, directo::apertura::lectura, m);
    const espera& e = espera_actual();
    const auto empezado = e.ahora();
    linea_de_espera linea(para_terminal(ruta) + ": se espera a que termine una importación en curso");
    for (;;) {
        linea.borrar();
        const directo::resultado r = a.bloquear_lectura();
        if (r) {
            return de_nuevo_si_cambio(std::move(a), ruta, tamano, m);
        }
        if (r.que == directo::desenlace::con_diario) {
            throw fallo{rechazo, ""}; // the library's own line said which journal, and why
        }
        if (r.que != directo::desenlace::en_uso) {
            fallar(a, "no se pudo apartar de las escrituras en bloque", r);
        }
        const auto pasado = e.ahora() - empezado;
        if (pasado >= antes_de_mostrar && e.en_terminal()) {
            linea.mostrar(std::chrono::duration_cast<std::chrono::seconds>(pasado).count());
        }
        e.dormir(entre_intentos);
    }
}

} // namespace comando
