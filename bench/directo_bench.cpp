// The slot operations beside plain C stdio code doing the same I/O, the same
// flushes and the same output, measured in one run on real files (in the
// folder carpeta_datos picks). Trace lines go to /dev/null; the report goes to standard
// error, and ends with the ratio library / reference of each workload
// (the least time of the repetitions, which run interleaved at random: on a
// machine shared with other work, the least is the one least disturbed).
#include <directo/directo.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int32_t tamano = 208;
constexpr std::int32_t cantidad = 100000;
constexpr int operaciones = 100000;

// The folder of the data files: $DIRECTO_BENCH_DIR, else /dev/shm where there
// is one, else the temporary folder. A memory file system shows what the
// library's system calls cost; on a disk file system each write to a
// written page also pays the file system's own bookkeeping (about 6
// microseconds an ext4 write here, the same for a bare pwrite loop), which
// both sides share.
const std::filesystem::path& carpeta_datos() {
    static const std::filesystem::path carpeta = [] {
        if (const char* pedida = std::getenv("DIRECTO_BENCH_DIR")) {
            return std::filesystem::path(pedida);
        }
        std::error_code ignorado;
        if (std::filesystem::is_directory("/dev/shm", ignorado)) {
            return std::filesystem::path("/dev/shm");
        }
        return std::filesystem::temp_directory_path();
    }();
    return carpeta;
}

std::string ruta_datos() { return (carpeta_datos() / "directo_bench.dat").string(); }

// Every slot of `ruta` occupied, without trace lines in the timing. The
// file, and whatever earlier workloads left dirty, is then written out to
// the disk, so that no workload is slowed by the write-back of another's
// data.
void preparar(const std::string& ruta) {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    std::vector<unsigned char> todo(static_cast<std::size_t>(cantidad) * tamano, 0);
    for (std::size_t i = 0; i < todo.size(); i += tamano) {
        todo[i] = directo::estado::ocupado;
    }
    std::fwrite(todo.data(), 1, todo.size(), f);
    std::fclose(f);
    sync();
}

// Pseudo-random slots, the same for both sides.
const std::vector<std::int32_t>& slots_al_azar() {
    static const std::vector<std::int32_t> slots = [] {
        std::mt19937 azar(20261222);
        std::uniform_int_distribution<std::int32_t> slot(0, cantidad - 1);
        std::vector<std::int32_t> v(operaciones);
        for (auto& n : v) {
            n = slot(azar);
        }
        return v;
    }();
    return slots;
}

long desplazamiento(std::int32_t n) { return static_cast<long>(n) * tamano; }

// ---------------------------------------------------------------- create

void crear_biblioteca(benchmark::State& estado) {
    const auto slots = static_cast<std::int32_t>(estado.range(0));
    const std::string ruta = ruta_datos();
    for (auto _ : estado) {
        directo::crear_archivo(ruta.c_str(), slots, tamano);
    }
    estado.SetItemsProcessed(estado.iterations() * slots);
}

void crear_referencia(benchmark::State& estado) {
    const auto slots = static_cast<std::int32_t>(estado.range(0));
    const std::string ruta = ruta_datos();
    const char cero[tamano] = {};
    for (auto _ : estado) {
        std::FILE* f = std::fopen(ruta.c_str(), "wb");
        for (std::int32_t i = 0; i < slots; ++i) {
            if (std::fwrite(cero, tamano, 1, f) == 1 && std::fflush(f) == 0) {
                std::printf("grabar_registro(): registro %d grabado Ok!\n", i);
            }
        }
        std::fclose(f);
    }
    estado.SetItemsProcessed(estado.iterations() * slots);
}

// ---------------------------------------------------------------- sequential read

void leer_biblioteca(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    unsigned char registro[tamano];
    for (auto _ : estado) {
        directo::flujo f = directo::abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        for (std::int32_t i = 0; i < cantidad; ++i) {
            directo::leer_registro(registro, i, tamano, f);
        }
    }
    estado.SetItemsProcessed(estado.iterations() * cantidad);
}

void leer_referencia(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    unsigned char registro[tamano];
    for (auto _ : estado) {
        std::FILE* f = std::fopen(ruta.c_str(), "r+b");
        for (std::int32_t i = 0; i < cantidad; ++i) {
            if (std::fread(registro, tamano, 1, f) == 1) {
                std::printf("lei_registro(): registro %d leido Ok!\n", i);
            }
        }
        std::fclose(f);
    }
    estado.SetItemsProcessed(estado.iterations() * cantidad);
}

// ---------------------------------------------------------------- edits

// Random edits through the library: read, then write; with `bloqueo`, each
// under the slot's record lock, as the maintenance loop visits a slot (and,
// once the lock is granted, the look at the journal's place that keeps a
// dead bulk writer's slots from being written).
void editar_con(benchmark::State& estado, bool bloqueo) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    unsigned char registro[tamano];
    for (auto _ : estado) {
        directo::flujo f = directo::abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        for (const std::int32_t n : slots_al_azar()) {
            if (bloqueo && directo::bloquear_registro(n, tamano, f) != 1) {
                continue;
            }
            directo::leer_registro(registro, n, tamano, f);
            registro[4] ^= 1;
            directo::grabar_registro(registro, n, tamano, f);
            if (bloqueo) {
                directo::desbloquear_registro(n, tamano, f);
            }
        }
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

void editar_biblioteca(benchmark::State& estado) { editar_con(estado, false); }

void editar_referencia(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    unsigned char registro[tamano];
    for (auto _ : estado) {
        std::FILE* f = std::fopen(ruta.c_str(), "r+b");
        for (const std::int32_t n : slots_al_azar()) {
            if (std::fseek(f, desplazamiento(n), SEEK_SET) == 0 && std::fread(registro, tamano, 1, f) == 1) {
                std::printf("lei_registro(): registro %d leido Ok!\n", n);
            }
            registro[4] ^= 1;
            if (std::fseek(f, desplazamiento(n), SEEK_SET) == 0 && std::fwrite(registro, tamano, 1, f) == 1 &&
                std::fflush(f) == 0) {
                std::printf("grabar_registro(): registro %d grabado Ok!\n", n);
            }
        }
        std::fclose(f);
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

// ---------------------------------------------------------------- status changes

void estados_biblioteca(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    for (auto _ : estado) {
        directo::flujo f = directo::abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        bool borrar = true;
        for (const std::int32_t n : slots_al_azar()) {
            if (borrar) {
                directo::borrar_registro(n, tamano, f);
            } else {
                directo::recuperar_registro(n, tamano, f);
            }
            borrar = !borrar;
        }
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

void estados_referencia(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    for (auto _ : estado) {
        std::FILE* f = std::fopen(ruta.c_str(), "r+b");
        bool borrar = true;
        for (const std::int32_t n : slots_al_azar()) {
            const unsigned char nuevo = borrar ? directo::estado::borrado : directo::estado::ocupado;
            if (std::fseek(f, desplazamiento(n), SEEK_SET) == 0 && std::fwrite(&nuevo, 1, 1, f) == 1 &&
                std::fflush(f) == 0) {
                std::printf("cambio_estado_registro(): registro %d cambio a estado %s Ok!\n", n,
                            borrar ? "borrado" : "ocupado");
            }
            borrar = !borrar;
        }
        std::fclose(f);
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

// ---------------------------------------------------------------- the pread/pwrite floor

// What the same work costs the system at the least: a bare loop of one
// pread or pwrite per operation at the slot's offset, and the same trace
// lines, nothing else.
// With `bloqueo`, each edit between the two fcntl calls of the slot's lock
// and its release.
void editar_piso_con(benchmark::State& estado, bool bloqueo) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    unsigned char registro[tamano];
    const auto bloquear = [](int fd, short tipo, std::int32_t n) {
        struct flock rango {};
        rango.l_type = tipo;
        rango.l_whence = SEEK_SET;
        rango.l_start = desplazamiento(n);
        rango.l_len = tamano;
        return fcntl(fd, F_OFD_SETLK, &rango) == 0;
    };
    for (auto _ : estado) {
        const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
        for (const std::int32_t n : slots_al_azar()) {
            if (bloqueo && !bloquear(fd, F_WRLCK, n)) {
                continue;
            }
            if (pread(fd, registro, tamano, desplazamiento(n)) == tamano) {
                std::printf("lei_registro(): registro %d leido Ok!\n", n);
            }
            registro[4] ^= 1;
            if (pwrite(fd, registro, tamano, desplazamiento(n)) == tamano) {
                std::printf("grabar_registro(): registro %d grabado Ok!\n", n);
            }
            if (bloqueo) {
                bloquear(fd, F_UNLCK, n);
            }
        }
        close(fd);
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

void editar_piso(benchmark::State& estado) { editar_piso_con(estado, false); }

void estados_piso(benchmark::State& estado) {
    const std::string ruta = ruta_datos();
    preparar(ruta);
    for (auto _ : estado) {
        const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC);
        bool borrar = true;
        for (const std::int32_t n : slots_al_azar()) {
            const unsigned char nuevo = borrar ? directo::estado::borrado : directo::estado::ocupado;
            if (pwrite(fd, &nuevo, 1, desplazamiento(n)) == 1) {
                std::printf("cambio_estado_registro(): registro %d cambio a estado %s Ok!\n", n,
                            borrar ? "borrado" : "ocupado");
            }
            borrar = !borrar;
        }
        close(fd);
    }
    estado.SetItemsProcessed(estado.iterations() * operaciones);
}

// ---------------------------------------------------------------- edits under the slot's lock

void bloqueada_biblioteca(benchmark::State& estado) { editar_con(estado, true); }

void bloqueada_piso(benchmark::State& estado) { editar_piso_con(estado, true); }

// Keeps the least real time of every benchmark, for the ratios.
class informe : public benchmark::ConsoleReporter {
public:
    informe() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> minimos; // name -> real time per iteration
    std::map<std::string, double> ritmos;  // name -> items per second (the median)

    void ReportRuns(const std::vector<Run>& corridas) override {
        ConsoleReporter::ReportRuns(corridas);
        for (const Run& r : corridas) {
            const std::string nombre =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (r.aggregate_name == "min") {
                minimos[nombre] = r.GetAdjustedRealTime(); // milliseconds
            } else if (r.aggregate_name == "median") {
                const auto ritmo = r.counters.find("items_per_second");
                if (ritmo != r.counters.end()) {
                    ritmos[nombre] = ritmo->second;
                }
            }
        }
    }
};

// The library's side of a workload beside the stdio reference and, when
// given, the pread/pwrite floor (either may be null).
void registrar(const char* nombre, void (*biblioteca)(benchmark::State&), void (*referencia)(benchmark::State&),
               std::vector<std::int64_t> argumentos = {}, void (*piso)(benchmark::State&) = nullptr) {
    const std::pair<const char*, void (*)(benchmark::State&)> lados[] = {
        {"biblioteca", biblioteca}, {"referencia", referencia}, {"piso", piso}};
    for (const auto& [lado, funcion] : lados) {
        if (funcion == nullptr) {
            continue;
        }
        auto* b = benchmark::RegisterBenchmark((std::string(nombre) + "/" + lado).c_str(), funcion);
        for (const auto a : argumentos) {
            b->Arg(a);
        }
        b->Repetitions(9)
            ->ComputeStatistics("min",
                                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Trace lines are part of the work measured, and go to /dev/null.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    registrar("crear_archivo", crear_biblioteca, crear_referencia, {1000, 100000, 1000000});
    registrar("lectura_secuencial", leer_biblioteca, leer_referencia);
    registrar("edicion_al_azar", editar_biblioteca, editar_referencia, {}, editar_piso);
    registrar("cambio_de_estado", estados_biblioteca, estados_referencia, {}, estados_piso);
    registrar("edicion_bloqueada", bloqueada_biblioteca, nullptr, {}, bloqueada_piso);

    // The repetitions of all workloads interleaved at random, unless asked
    // otherwise: a disturbance then spreads over both sides of a ratio.
    std::vector<char*> argumentos(argv, argv + argc);
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    argumentos.insert(argumentos.begin() + 1, intercalar.data());
    int cuantos = static_cast<int>(argumentos.size());
    benchmark::Initialize(&cuantos, argumentos.data());
    std::cerr << "data files in " << carpeta_datos().string() << "\n";
    informe rep;
    rep.SetOutputStream(&std::cerr);
    rep.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::cerr << "\nratio library / reference (stdio) and library / floor (pread, pwrite), least real time, and "
                 "slots per second of the library\n";
    for (const auto& [nombre, t] : rep.minimos) {
        const auto corte = nombre.find("/biblioteca");
        if (corte == std::string::npos) {
            continue;
        }
        // The time of the same workload's other side, if it has one.
        const auto otro = [&, nombre = nombre](const char* lado) {
            std::string suyo = nombre;
            suyo.replace(corte, 11, lado);
            const auto hallado = rep.minimos.find(suyo);
            return hallado == rep.minimos.end() ? 0.0 : hallado->second;
        };
        const auto razon = [&](double otro_t) {
            char texto[16] = "     -";
            if (otro_t > 0) {
                std::snprintf(texto, sizeof texto, "%6.3f", t / otro_t);
            }
            return std::string(texto);
        };
        char linea[200];
        std::snprintf(linea, sizeof linea, "%-36s %s  %s   %12.0f slots/s\n",
                      (nombre.substr(0, corte) + nombre.substr(corte + 11)).c_str(), razon(otro("/referencia")).c_str(),
                      razon(otro("/piso")).c_str(), rep.ritmos[nombre]);
        std::cerr << linea;
    }
    const auto uno = rep.minimos.find("crear_archivo/biblioteca/100000");
    const auto diez = rep.minimos.find("crear_archivo/biblioteca/1000000");
    if (uno != rep.minimos.end() && diez != rep.minimos.end()) {
        std::cerr << "growth of crear_archivo, 1000000 / 100000 slots: " << diez->second / uno->second << "\n";
    }
    std::filesystem::remove(ruta_datos());
    benchmark::Shutdown();
    return 0;
}
