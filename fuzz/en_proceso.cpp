#include "en_proceso.hpp"

#include "captura.hpp"
#include "fallo.hpp"

#include <directo/archivo.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sched.h>

namespace {

// The process kept to the core it runs on while a subcommand runs: a
// listing then makes its rows on one thread beside its own, where it would
// start one for every core, for every run, and spend the fuzzer's time
// starting threads. What it writes is the same however many make it.
class un_nucleo {
public:
    un_nucleo() : antes_(sched_getaffinity(0, sizeof cpus_, &cpus_) == 0) {
        const int actual = sched_getcpu();
        if (antes_ && actual >= 0) {
            cpu_set_t uno;
            CPU_ZERO(&uno);
            CPU_SET(static_cast<std::size_t>(actual), &uno);
            (void)sched_setaffinity(0, sizeof uno, &uno);
        }
    }
    un_nucleo(const un_nucleo&) = delete;
    un_nucleo& operator=(const un_nucleo&) = delete;
    ~un_nucleo() {
        if (antes_) {
            (void)sched_setaffinity(0, sizeof cpus_, &cpus_);
        }
    }

private:
    cpu_set_t cpus_{};
    bool antes_;
};

// A memory stream and what it collected.
class memoria {
public:
    memoria() : flujo_(open_memstream(&datos_, &largo_)) { exigir(flujo_ != nullptr, "a memory stream"); }
    memoria(const memoria&) = delete;
    memoria& operator=(const memoria&) = delete;
    ~memoria() {
        std::fclose(flujo_);
        std::free(datos_);
    }
    std::FILE* flujo() const { return flujo_; }
    std::string texto() {
        std::fflush(flujo_);
        return {datos_, largo_};
    }

private:
    char* datos_ = nullptr;
    std::size_t largo_ = 0;
    std::FILE* flujo_;
};

} // namespace

corrida correr(void (*preparar)(CLI::App&, const comando::comunes&), comando::comunes c,
               const std::vector<std::string>& argumentos) {
    memoria salida;
    memoria avisos;
    c.avisos = avisos.flujo();
    CLI::App app;
    preparar(*app.add_subcommand("sub"), c);
    std::vector<const char*> argv{"directo", "sub"};
    for (const std::string& a : argumentos) {
        argv.push_back(a.c_str());
    }
    corrida r;
    const un_nucleo nucleo;
    directo::destino_traza(nullptr);
    directo::destino_avisos(avisos.flujo());
    std::FILE* const salida_original = stdout;
    stdout = salida.flujo();
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        r.estado = comando::exito;
    } catch (const comando::fallo& f) {
        r.estado = f.estado;
        if (!f.mensaje.empty()) {
            std::fprintf(avisos.flujo(), "directo: %s\n", f.mensaje.c_str());
        }
    } catch (const CLI::ParseError& e) {
        r.estado = comando::uso;
        std::fprintf(avisos.flujo(), "directo: %s\n", e.what());
    } catch (const std::exception& e) {
        r.estado = comando::rechazo; // as main has it
        std::fprintf(avisos.flujo(), "directo: %s\n", e.what());
    }
    stdout = salida_original;
    directo::destino_avisos(stderr);
    r.salida = salida.texto();
    r.avisos = avisos.texto();
    return r;
}
