// What the slot operations cost the operating system, counted on a real
// file: the system calls a workload makes on the data file (traced with
// ptrace in a child process), and the heap allocations of the library's own
// code (this test replaces operator new and wraps malloc at link time).
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <new>
#include <set>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// This file's operator new takes its memory from malloc, so its operator
// delete frees it; GCC's optimized builds see only the free() after a new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

int asignaciones = 0;

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): names fixed by the linker's --wrap
extern "C" void* __real_malloc(std::size_t tamano);
extern "C" void* __wrap_malloc(std::size_t tamano) {
    ++asignaciones;
    return __real_malloc(tamano);
}
extern "C" void* __real_calloc(std::size_t cantidad, std::size_t tamano);
extern "C" void* __wrap_calloc(std::size_t cantidad, std::size_t tamano) {
    ++asignaciones;
    return __real_calloc(cantidad, tamano);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

void* operator new(std::size_t tamano) {
    ++asignaciones;
    if (void* p = __real_malloc(tamano == 0 ? 1 : tamano)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace directo;

constexpr std::int32_t tamano = 208;
constexpr std::int32_t cantidad = 500;

// System calls on the files the workload opens.
struct llamadas {
    std::vector<std::size_t> lecturas;   // pread, by bytes asked for
    std::vector<std::size_t> escrituras; // pwrite, by bytes given
    int otras_lecturas = 0;              // read, readv, preadv
    int otras_escrituras = 0;            // write, writev, pwritev
    int busquedas = 0;                   // lseek
    int bloqueos = 0;                    // fcntl of a lock (a folder listing's flag calls are no lock)
    int truncados = 0;                   // ftruncate
    int miradas = 0;                     // stat, lstat or newfstatat of a name (any name)
};

#if defined(__x86_64__)
// Runs `trabajo` in a traced child and counts its system calls, between two
// getpid markers, on the files it opens. Its standard output goes to /dev/null.
llamadas contar(const std::function<void()>& trabajo) {
    const pid_t hijo = fork();
    if (hijo == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(2);
        }
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        syscall(SYS_getpid);
        trabajo();
        syscall(SYS_getpid);
        _exit(0);
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ptrace(PTRACE_SETOPTIONS, hijo, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    llamadas cuenta;
    int marcas = 0;
    std::set<long> archivos; // descriptors the workload opened
    bool entrando = true;
    int senal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, hijo, nullptr, senal);
        senal = 0;
        waitpid(hijo, &estado, 0);
        if (WIFEXITED(estado) || WIFSIGNALED(estado)) {
            break;
        }
        if (WSTOPSIG(estado) != (SIGTRAP | 0x80)) {
            senal = WSTOPSIG(estado); // a signal for the child: pass it on
            continue;
        }
        user_regs_struct r{};
        ptrace(PTRACE_GETREGS, hijo, nullptr, &r);
        const auto numero = static_cast<long>(r.orig_rax);
        if (entrando && numero == SYS_getpid) {
            ++marcas;
        } else if (entrando && marcas == 1 &&
                   (numero == SYS_stat || numero == SYS_lstat ||
                    (numero == SYS_newfstatat && (r.r10 & AT_EMPTY_PATH) == 0))) {
            ++cuenta.miradas;
        } else if (!entrando && numero == SYS_openat && marcas == 1 && static_cast<long>(r.rax) >= 0) {
            archivos.insert(static_cast<long>(r.rax));
        } else if (entrando && marcas == 1 && archivos.contains(static_cast<long>(r.rdi))) {
            switch (numero) {
            case SYS_pread64:
                cuenta.lecturas.push_back(r.rdx);
                break;
            case SYS_pwrite64:
                cuenta.escrituras.push_back(r.rdx);
                break;
            case SYS_read:
            case SYS_readv:
            case SYS_preadv:
                ++cuenta.otras_lecturas;
                break;
            case SYS_write:
            case SYS_writev:
            case SYS_pwritev:
                ++cuenta.otras_escrituras;
                break;
            case SYS_lseek:
                ++cuenta.busquedas;
                break;
            case SYS_fcntl:
                if (r.rsi == F_OFD_SETLK || r.rsi == F_OFD_GETLK || r.rsi == F_SETLK || r.rsi == F_GETLK) {
                    ++cuenta.bloqueos;
                }
                break;
            case SYS_ftruncate:
                ++cuenta.truncados;
                break;
            default:
                break;
            }
        }
        entrando = !entrando;
    }
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    EXPECT_EQ(marcas, 2);
    EXPECT_EQ(cuenta.otras_lecturas, 0);
    EXPECT_EQ(cuenta.otras_escrituras, 0);
    EXPECT_EQ(cuenta.busquedas, 0);
    return cuenta;
}

std::vector<std::size_t> veces(int n, std::size_t bytes) {
    return std::vector<std::size_t>(static_cast<std::size_t>(n), bytes);
}

std::size_t bloques(std::int64_t bytes) { return static_cast<std::size_t>((bytes + 65535) / 65536); }

class Costos : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::string ruta = (dir / "slots.dat").string();

    void SetUp() override { soporte::escribir_bytes(ruta, std::string(cantidad * tamano, '\0')); }
    flujo abrir() const { return abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out); }
};

// Slots visited out of order: one read of exactly the slot each.
TEST_F(Costos, RandomReadIsOneReadOfTheSlot) {
    const llamadas c = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            leer_registro(registro, (i * 7 + 3) % cantidad, tamano, f);
        }
    });
    EXPECT_EQ(c.lecturas, veces(cantidad, tamano));
    EXPECT_TRUE(c.escrituras.empty());
}

TEST_F(Costos, ReadsInSlotOrderAreOneReadPerBuffer) {
    const llamadas c = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            leer_registro(registro, i, tamano, f);
        }
    });
    EXPECT_LE(c.lecturas.size(), bloques(std::int64_t{cantidad} * tamano) + 1);
    EXPECT_TRUE(c.escrituras.empty());
    std::printf("%d reads in slot order: %zu read calls\n", cantidad, c.lecturas.size());
}

// Every reported write and status change is one write of exactly its bytes;
// a random read then write-back is one read and one write.
TEST_F(Costos, EachWriteAndStatusChangeIsOneWriteCall) {
    const llamadas escrituras = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano] = {estado::ocupado};
        for (std::int32_t i = 0; i < cantidad; ++i) {
            grabar_registro(registro, (i * 7) % cantidad, tamano, f);
        }
    });
    EXPECT_EQ(escrituras.escrituras, veces(cantidad, tamano));

    const llamadas estados = contar([&] {
        flujo f = abrir();
        for (std::int32_t i = 0; i < cantidad; ++i) {
            if (i % 2 == 0) {
                borrar_registro(i, tamano, f);
            } else {
                recuperar_registro(i - 1, tamano, f);
            }
        }
    });
    EXPECT_EQ(estados.escrituras, veces(cantidad, 1));

    const llamadas ida_y_vuelta = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            const std::int32_t indice = (i * 7 + 3) % cantidad;
            leer_registro(registro, indice, tamano, f);
            grabar_registro(registro, indice, tamano, f);
        }
    });
    EXPECT_EQ(ida_y_vuelta.lecturas, veces(cantidad, tamano));
    EXPECT_EQ(ida_y_vuelta.escrituras, veces(cantidad, tamano));
    // Only the lock byte each open holds: none per slot.
    EXPECT_EQ(escrituras.bloqueos, 1);
    EXPECT_EQ(estados.bloqueos, 1);
    EXPECT_EQ(ida_y_vuelta.bloqueos, 1);
}

// Each lock granted looks once at the journal's place (one lstat, which
// finds nothing), and nothing else; reads and writes without a lock never
// look.
TEST_F(Costos, ALockLooksForTheJournalOnce) {
    const llamadas apertura = contar([&] { flujo f = abrir(); });
    const llamadas sin_bloqueo = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            leer_registro(registro, (i * 7 + 3) % cantidad, tamano, f);
            grabar_registro(registro, (i * 7 + 3) % cantidad, tamano, f);
        }
    });
    const llamadas bloqueadas = contar([&] {
        flujo f = abrir();
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            const std::int32_t indice = (i * 7 + 3) % cantidad;
            bloquear_registro(indice, tamano, f);
            leer_registro(registro, indice, tamano, f);
            grabar_registro(registro, indice, tamano, f);
            desbloquear_registro(indice, tamano, f);
        }
    });
    EXPECT_EQ(sin_bloqueo.miradas, apertura.miradas);
    EXPECT_EQ(bloqueadas.miradas, apertura.miradas + cantidad);
    EXPECT_EQ(bloqueadas.bloqueos, apertura.bloqueos + 2 * cantidad);
    EXPECT_EQ(bloqueadas.lecturas, veces(cantidad, tamano));
    EXPECT_EQ(bloqueadas.escrituras, veces(cantidad, tamano));
}

// A million slots: one write per 64 KiB block, after the locks on the lock
// bytes.
TEST_F(Costos, CreatingAFileWritesInBlocks) {
    constexpr std::int32_t millon = 1000000;
    const llamadas c = contar([&] { crear_archivo(ruta.c_str(), millon, tamano); });
    EXPECT_LE(c.escrituras.size(), bloques(std::int64_t{millon} * tamano) + 1);
    // The lock bytes of the old file and of the new one written beside it;
    // nothing is truncated, the new file replaces the old by a rename.
    EXPECT_EQ(c.bloqueos, 2);
    EXPECT_EQ(c.truncados, 0);
    EXPECT_EQ(std::filesystem::file_size(ruta), std::uintmax_t{millon} * tamano);
    std::printf("creating %d slots: %zu write calls\n", millon, c.escrituras.size());
}
#endif

// Creating a file allocates nothing once it is open, however many slots it
// has; neither do writes.
TEST(Asignaciones, CreatingAFileAllocatesNothingOnceOpen) {
    soporte::directorio_temporal dir;
    const std::string ruta = (dir / "slots.dat").string();
    const auto contar_crear = [&](std::int32_t slots) {
        asignaciones = 0;
        crear_archivo(ruta.c_str(), slots, tamano);
        return asignaciones;
    };
    testing::internal::CaptureStdout();
    // Making a file anew where one stands (after the first call) costs the
    // same whatever the count of slots.
    contar_crear(0);
    const int al_abrir = contar_crear(0);
    const int con_slots = contar_crear(cantidad);
    flujo f = abrir_flujo(ruta.c_str(), std::ios_base::out);
    asignaciones = 0;
    for (std::int32_t i = 0; i < cantidad; ++i) {
        inicializar_registro(i, tamano, f);
    }
    const int por_slots = asignaciones;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(con_slots, al_abrir);
    EXPECT_EQ(por_slots, 0);
    EXPECT_EQ(std::filesystem::file_size(ruta), std::uintmax_t{cantidad} * tamano);
}

} // namespace
