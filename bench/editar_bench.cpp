// directo editar on a file of 10,000,000 client slots (208 bytes, every slot
// occupied; 100,000 distinct surnames, every name distinct): the time to the
// first screen, in the editor's model and for the real program on a
// pseudo-terminal (from its start until the status line has been drawn); a
// page down, with the rows read again as the once-a-second refresh reads
// them; a search that reads every slot and finds nothing; and a sort and
// counts of a column's values over all of them, beside sort and uniq -c on
// the same column's CSV text, with the peak memory each took. Medians of
// five runs (three for the sorts and counts), on standard error.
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
#include <sys/resource.h>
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
            std::snprintf(reinterpret_cast<char*>(r + 8), 100, "Apellido%d",
                          static_cast<int>((std::int64_t{n} * 7919) % 100'000));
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

// The peak resident memory of this process so far, in MiB.
double pico_mib() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// The time `orden` (a shell command) takes, in seconds.
double comando_(const std::string& orden) {
    const auto inicio = reloj::now();
    if (std::system(orden.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", orden.c_str());
        std::exit(1);
    }
    return segundos(inicio);
}

// Sorts or counts the column `columna` of the whole file in the editor's
// model, as the screen does it a little at a time: seconds until done.
double en_el_fondo(const std::string& ruta, const comando::esquema& e, int columna, bool ordenar) {
    directo::archivo_registros a;
    if (!directo::archivo_registros::abrir(ruta, tamano, directo::apertura::lectura, a)) {
        std::exit(1);
    }
    comando::archivo_editado f(a);
    comando::editor m(e, f);
    m.dimensionar(21);
    while (m.columna_actual() != columna) {
        m.columna_derecha();
    }
    const auto inicio = reloj::now();
    if (ordenar) {
        m.ordenar(false);
    } else {
        m.contar_valores();
    }
    while (m.trabajando()) {
        m.trabajar(reloj::now() + std::chrono::milliseconds(40));
    }
    const double t = segundos(inicio);
    if (ordenar ? m.orden().empty() : !m.tomar_frecuencias()) {
        std::fprintf(stderr, "the sort or count did not finish: %s\n", m.mensaje().c_str());
        std::exit(1);
    }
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
    std::vector<double> pagina;
    std::vector<double> busqueda;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        auto inicio = reloj::now();
        {
            directo::archivo_registros a;
            if (!directo::archivo_registros::abrir(ruta, tamano, directo::apertura::escritura, a)) {
                return 1;
            }
            comando::archivo_editado f(a);
            // A clock a second ahead at every look: every look reads the rows again.
            auto ahora = reloj::now();
            comando::editor m(e, f, [&ahora] { return ahora += std::chrono::seconds(1); });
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
            std::vector<double> paginas;
            for (int k = 0; k < 200; ++k) {
                inicio = reloj::now();
                m.pagina_abajo();
                m.al_pasar_el_tiempo();
                for (const comando::fila_tabla& fi : m.filas()) {
                    for (const comando::columna_tabla& c : m.columnas(80)) {
                        caracteres += m.celda(fi, c).size();
                    }
                }
                paginas.push_back(segundos(inicio));
            }
            pagina.push_back(mediana(paginas));
            m.al_principio();
            inicio = reloj::now();
            if (m.buscar("no esta") != comando::hallazgo::no_hallado) {
                return 1;
            }
            busqueda.push_back(segundos(inicio));
        }
        real.push_back(programa(argv[1], ruta, argv[2]));
    }
    std::fprintf(stderr, "first screen, model (open, read the rows, format the cells): %.3f ms\n",
                 mediana(modelo) * 1e3);
    std::fprintf(stderr, "first screen, the program on a pseudo-terminal (start to status line): %.1f ms\n",
                 mediana(real) * 1e3);
    std::fprintf(stderr, "page down, the rows read again and formatted: %.3f ms\n", mediana(pagina) * 1e3);
    std::fprintf(stderr, "search reading all %d slots (nothing found): %.2f s (%.1f million slots/s)\n", cantidad,
                 mediana(busqueda), cantidad / mediana(busqueda) / 1e6);

    // The same columns as CSV text, for sort and uniq -c.
    const std::string apellidos = (carpeta() / "editar_bench_apellido.csv").string();
    const std::string nombres = (carpeta() / "editar_bench_nombre.csv").string();
    const std::string listar = std::string("'") + argv[1] + "' listar '" + ruta + "' --esquema '" + argv[2] +
                               "' --formato csv --sin-encabezado --campos ";
    comando_(listar + "apellido > '" + apellidos + "'");
    comando_(listar + "nombre > '" + nombres + "'");
    const double antes = pico_mib();
    std::vector<double> orden;
    std::vector<double> cuenta;
    std::vector<double> cuenta_distintos;
    std::vector<double> sort_;
    std::vector<double> uniq;
    std::vector<double> uniq_distintos;
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        orden.push_back(en_el_fondo(ruta, e, 1, true));
        cuenta.push_back(en_el_fondo(ruta, e, 1, false));
        cuenta_distintos.push_back(en_el_fondo(ruta, e, 2, false));
        sort_.push_back(comando_("LC_ALL=C.UTF-8 sort '" + apellidos + "' > /dev/null"));
        uniq.push_back(comando_("LC_ALL=C.UTF-8 sort '" + apellidos + "' | uniq -c > /dev/null"));
        uniq_distintos.push_back(comando_("LC_ALL=C.UTF-8 sort '" + nombres + "' | uniq -c > /dev/null"));
    }
    const double pico = pico_mib();
    std::filesystem::remove(apellidos);
    std::filesystem::remove(nombres);
    std::filesystem::remove(ruta);
    std::fprintf(stderr, "sort by apellido, all %d rows: %.2f s; LC_ALL=C.UTF-8 sort of its CSV: %.2f s (%.1fx)\n",
                 cantidad, mediana(orden), mediana(sort_), mediana(orden) / mediana(sort_));
    std::fprintf(stderr, "count of apellido's 100,000 values: %.2f s; sort | uniq -c: %.2f s (%.1fx)\n",
                 mediana(cuenta), mediana(uniq), mediana(cuenta) / mediana(uniq));
    std::fprintf(stderr, "count of nombre's 10,000,000 values (approximate): %.2f s; sort | uniq -c: %.2f s (%.1fx)\n",
                 mediana(cuenta_distintos), mediana(uniq_distintos),
                 mediana(cuenta_distintos) / mediana(uniq_distintos));
    std::fprintf(stderr, "peak memory of the bench: %.0f MiB before the sorts and counts, %.0f MiB after\n", antes,
                 pico);
    return 0;
}
