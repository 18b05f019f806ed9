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
#include <functional>
#include <new>
#include <set>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int escrituras = 0;
    int lecturas = 0;
    int busquedas = 0; // lseek that can move the offset
    int consultas = 0; // lseek(fd, 0, SEEK_CUR): asking where the file stands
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
        } else if (!entrando && numero == SYS_openat && marcas == 1 && static_cast<long>(r.rax) >= 0) {
            archivos.insert(static_cast<long>(r.rax));
        } else if (entrando && marcas == 1 && archivos.contains(static_cast<long>(r.rdi))) {
            if (numero == SYS_write) {
                ++cuenta.escrituras;
            } else if (numero == SYS_read) {
                ++cuenta.lecturas;
            } else if (numero == SYS_lseek) {
                ++(r.rsi == 0 && r.rdx == SEEK_CUR ? cuenta.consultas : cuenta.busquedas);
            }
        }
        entrando = !entrando;
    }
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    EXPECT_EQ(marcas, 2);
    return cuenta;
}

class Costos : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::string ruta = (dir / "slots.dat").string();

    void SetUp() override { soporte::escribir_bytes(ruta, std::string(cantidad * tamano, '\0')); }
};

TEST_F(Costos, SequentialReadMakesNoSeek) {
    const llamadas c = contar([&] {
        flujo f = abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        unsigned char registro[tamano];
        for (std::int32_t i = 0; i < cantidad; ++i) {
            leer_registro(registro, i, tamano, f);
        }
    });
    EXPECT_LE(c.busquedas, 1);
    EXPECT_EQ(c.escrituras, 0);
    std::printf("sequential read of %d slots: %d reads, %d seeks, %d offset queries\n", cantidad, c.lecturas,
                c.busquedas, c.consultas);
}

TEST_F(Costos, EachReportedWriteIsOneWriteCall) {
    const llamadas c = contar([&] {
        flujo f = abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        unsigned char registro[tamano] = {estado::ocupado};
        for (std::int32_t i = 0; i < cantidad; ++i) {
            grabar_registro(registro, (i * 7) % cantidad, tamano, f);
        }
    });
    EXPECT_EQ(c.escrituras, cantidad);
    std::printf("%d writes at scattered slots: %d writes, %d seeks, %d offset queries\n", cantidad, c.escrituras,
                c.busquedas, c.consultas);
}

TEST_F(Costos, EachStatusChangeIsOneWriteCall) {
    const llamadas c = contar([&] {
        flujo f = abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
        for (std::int32_t i = 0; i < cantidad; ++i) {
            if (i % 2 == 0) {
                borrar_registro(i, tamano, f);
            } else {
                recuperar_registro(i - 1, tamano, f);
            }
        }
    });
    EXPECT_EQ(c.escrituras, cantidad);
    std::printf("%d status changes: %d writes, %d seeks, %d offset queries\n", cantidad, c.escrituras, c.busquedas,
                c.consultas);
}

TEST_F(Costos, CreatingAFileIsOneWriteCallPerSlotAndNoSeek) {
    const llamadas c = contar([&] { crear_archivo(ruta.c_str(), cantidad, tamano); });
    EXPECT_EQ(c.escrituras, cantidad);
    EXPECT_EQ(c.busquedas, 0);
    EXPECT_EQ(c.consultas, 0);
}
#endif

// Opening the stream allocates it and its buffer; after that, creating a
// file allocates nothing, however many slots it has.
TEST(Asignaciones, CreatingAFileAllocatesNothingOnceOpen) {
    soporte::directorio_temporal dir;
    const std::string ruta = (dir / "slots.dat").string();
    const auto contar_crear = [&](std::int32_t slots) {
        asignaciones = 0;
        crear_archivo(ruta.c_str(), slots, tamano);
        return asignaciones;
    };
    testing::internal::CaptureStdout();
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
