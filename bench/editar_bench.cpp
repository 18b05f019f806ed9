// directo editar on a file of 10,000,000 client slots (208 bytes, every slot
// occupied): the time to the first screen, in the editor's model and for the
// real program on a pseudo-terminal (from its start until the status line
// has been drawn), and the time of a search that reads every slot and finds
// nothing. Medians of five runs, on standard error.
#include "editar_archivo.hpp"
#include "editar_modelo.hpp"
#include "esquema.hpp"

#include <directo/directo.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t tamano = 208;
constexpr std::int32_t cantidad = 10'000'000;
using reloj = std::chrono::steady_clock;

std::filesystem::path carpeta() {
    if (const char* pedida = std::getenv("DIRECTO_BENCH_DIR")) {
        return pedida;
    }
    std::error_code ignorado;
    return std::filesystem::is_directory("/dev/shm", ignorado) ? std::filesystem::path("/dev/shm")
                                                               : std::filesystem::temp_directory_path();
}

void preparar(const std::string& ruta) {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    if (f == nullptr) {
        std::perror(ruta.c_str());
        std::exit(1);
    }
    std::vector<unsigned char> tanda(static_cast<std::size_t>(tamano) * 10000);
    for (std::int32_t i = 0; i < cantidad; i += 10000) {
        std::fill(tanda.begin(), tanda.end(), 0);
        for (std::int32_t k = 0; k < 10000; ++k) {
            unsigned char* r = tanda.data() + static_cast<std::size_t>(k) * tamano;
            const std::int32_t n = i + k;
            r[0] = directo::estado::ocupado;
            std::memcpy(r + 4, &n, 4);
            std::snprintf(reinterpret_cast<char*>(r + 8), 100, "Apellido%d", n);
            std::snprintf(reinterpret_cast<char*>(r + 108), 100, "Nombre%d", n);
        }
        std::fwrite(tanda.data(), 1, tanda.size(), f);
    }
    std::fclose(f);
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double segundos(reloj::time_point desde) { return std::chrono::duration<double>(reloj::now() - desde).count(); }

// The real program on an 80x24 pseudo-terminal: from the fork until the
// status line's text has arrived.
double programa(const std::string& directo_, const std::string& ruta, const std::string& toml) {
    winsize ventana{};
    ventana.ws_row = 24;
    ventana.ws_col = 80;
    int maestro = -1;
    const auto inicio = reloj::now();
    const pid_t hijo = forkpty(&maestro, nullptr, nullptr, &ventana);
    if (hijo == 0) {
        setenv("TERM", "xterm", 1);
        execl(directo_.c_str(), directo_.c_str(), "editar", ruta.c_str(), "--esquema", toml.c_str(), nullptr);
        _exit(127);
    }
    std::string visto;
    char bloque[4096];
    double t = -1;
    while (t < 0) {
        const ssize_t n = read(maestro, bloque, sizeof bloque);
        if (n <= 0) {
            break;
        }
        visto.append(bloque, static_cast<std::size_t>(n));
        if (visto.find("de 10000000") != std::string::npos) {
            t = segundos(inicio);
        }
    }
    (void)!write(maestro, "q", 1);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    close(maestro);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: editar_bench DIRECTO CLIENTE_TOML\n");
        return 2;
    }
    directo::destino_traza(nullptr);
    const std::string ruta = (carpeta() / "editar_bench.dat").string();
    const comando::esquema e = comando::cargar_esquema(argv[2]);
    std::fprintf(stderr, "preparing %d slots in %s...\n", cantidad, ruta.c_str());
    preparar(ruta);

    std::vector<double> modelo;
    std::vector<double> real;
    std::vector<double> busqueda;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        auto inicio = reloj::now();
        {
            directo::archivo_registros a;
            if (!directo::archivo_registros::abrir(ruta, tamano, directo::apertura::escritura, a)) {
                return 1;
            }
            comando::archivo_editado f(a);
            comando::editor m(e, f);
            m.dimensionar(21);
            std::size_t caracteres = 0;
            for (const comando::fila_tabla& fi : m.filas()) {
                for (const comando::columna_tabla& c : m.columnas(80)) {
                    caracteres += m.celda(fi, c).size();
                }
            }
            modelo.push_back(segundos(inicio));
            if (caracteres == 0) {
                return 1;
            }
            inicio = reloj::now();
            if (m.buscar("no esta") != comando::hallazgo::no_hallado) {
                return 1;
            }
            busqueda.push_back(segundos(inicio));
        }
        real.push_back(programa(argv[1], ruta, argv[2]));
    }
    std::filesystem::remove(ruta);
    std::fprintf(stderr, "first screen, model (open, read the rows, format the cells): %.3f ms\n",
                 mediana(modelo) * 1e3);
    std::fprintf(stderr, "first screen, the program on a pseudo-terminal (start to status line): %.1f ms\n",
                 mediana(real) * 1e3);
    std::fprintf(stderr, "search reading all %d slots (nothing found): %.2f s (%.1f million slots/s)\n", cantidad,
                 mediana(busqueda), cantidad / mediana(busqueda) / 1e6);
    return 0;
}
