// Record locks between processes: eight programs adding one to a counter in
// a shared slot, a thousand times each.
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace directo;

constexpr std::int32_t tamano = 16;
constexpr std::int32_t compartido = 3; // the slot holding the counter
constexpr int procesos = 8;
constexpr int vueltas = 1000;

// One program's work: lock the slot (trying again while another holds it),
// read the counter, write it plus one, unlock. Without the lock, the reads
// and writes of the programs interleave and updates are lost.
[[noreturn]] void sumar(const char* ruta, bool con_bloqueo) {
    destino_traza(nullptr);
    flujo f = abrir_flujo(ruta, std::ios_base::in | std::ios_base::out);
    for (int i = 0; i < vueltas; ++i) {
        while (con_bloqueo && bloquear_registro(compartido, tamano, f) == 0) {
            sched_yield();
        }
        unsigned char registro[tamano] = {};
        std::int32_t contador = 0;
        if (leer_registro(registro, compartido, tamano, f) == 0) {
            _exit(2);
        }
        std::memcpy(&contador, registro + 4, sizeof contador);
        ++contador;
        std::memcpy(registro + 4, &contador, sizeof contador);
        if (grabar_registro(registro, compartido, tamano, f) == 0 ||
            (con_bloqueo && desbloquear_registro(compartido, tamano, f) == 0)) {
            _exit(3);
        }
    }
    _exit(0);
}

// Runs the programs on a fresh file and returns the final counter.
std::int32_t contar_entre_todos(bool con_bloqueo) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "contador.dat";
    std::string bytes(5 * tamano, '\0');
    bytes[compartido * tamano] = static_cast<char>(estado::ocupado);
    soporte::escribir_bytes(ruta, bytes);
    std::vector<pid_t> hijos;
    for (int p = 0; p < procesos; ++p) {
        const pid_t hijo = fork();
        if (hijo == 0) {
            sumar(ruta.c_str(), con_bloqueo);
        }
        hijos.push_back(hijo);
    }
    for (const pid_t hijo : hijos) {
        int estado = 0;
        while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    const std::string despues = soporte::leer_bytes(ruta);
    EXPECT_EQ(despues.size(), bytes.size());
    std::int32_t contador = 0;
    std::memcpy(&contador, despues.data() + compartido * tamano + 4, sizeof contador);
    return contador;
}

TEST(BloqueoEntreProcesos, NoUpdateIsLost) { EXPECT_EQ(contar_entre_todos(true), procesos * vueltas); }

// The same work without the lock: updates are lost (run it with
// --gtest_also_run_disabled_tests; it passes on any machine with more than
// one core, and shows that the test above can fail).
TEST(BloqueoEntreProcesos, DISABLED_WithoutTheLockUpdatesAreLost) {
    EXPECT_LT(contar_entre_todos(false), procesos * vueltas);
}

} // namespace
