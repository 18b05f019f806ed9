// The progress line by a clock the test tells: nothing before half a
// second, then a line at the first look, redrawn at most ten times a second,
// erased at the end. Standard error is a pseudo-terminal for the test's
// length, whose other end the test reads.
#include "progreso.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using reloj = comando::progreso::reloj;

reloj::time_point momento; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
reloj::time_point reloj_de_prueba() { return momento; }

// Standard error on a pseudo-terminal until this goes; lo_escrito() reads
// what reached it.
class error_en_terminal {
public:
    error_en_terminal() {
        maestro_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (maestro_ < 0 || grantpt(maestro_) != 0 || unlockpt(maestro_) != 0) {
            return;
        }
        const int esclavo = open(ptsname(maestro_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::fflush(stderr);
        guardado_ = dup(STDERR_FILENO);
        dup2(esclavo, STDERR_FILENO);
        close(esclavo);
        fcntl(maestro_, F_SETFL, O_NONBLOCK);
    }
    ~error_en_terminal() {
        std::fflush(stderr);
        if (guardado_ >= 0) {
            dup2(guardado_, STDERR_FILENO);
            close(guardado_);
        }
        if (maestro_ >= 0) {
            close(maestro_);
        }
    }
    error_en_terminal(const error_en_terminal&) = delete;
    error_en_terminal& operator=(const error_en_terminal&) = delete;

    bool listo() const { return guardado_ >= 0; }

    std::string lo_escrito() {
        std::fflush(stderr);
        std::string texto;
        char bloque[512];
        for (ssize_t n = 0; (n = read(maestro_, bloque, sizeof bloque)) > 0;) {
            texto.append(bloque, static_cast<std::size_t>(n));
        }
        return texto;
    }

private:
    int maestro_ = -1;
    int guardado_ = -1;
};

TEST(Progreso, ShowsAfterHalfASecondAtMostTenTimesASecond) {
    error_en_terminal terminal;
    ASSERT_TRUE(terminal.listo());
    unsetenv("DIRECTO_PROGRESO_MS");
    momento = reloj::time_point{} + std::chrono::hours(1);
    comando::progreso::usar_reloj(reloj_de_prueba);
    {
        comando::progreso p("verificar", 1000);
        momento += std::chrono::milliseconds(499);
        p.mostrar(10);
        EXPECT_EQ(terminal.lo_escrito(), "");
        momento += std::chrono::milliseconds(1);
        p.mostrar(500);
        EXPECT_EQ(terminal.lo_escrito(),
                  "\r\033[Kverificar: 500 de 1000 registros (50%), 1000 por segundo, faltan 1 s");
        momento += std::chrono::milliseconds(99);
        p.mostrar(600);
        EXPECT_EQ(terminal.lo_escrito(), "");
        momento += std::chrono::milliseconds(1);
        p.mostrar(1000);
        EXPECT_EQ(terminal.lo_escrito(), "\r\033[Kverificar: 1000 de 1000 registros (100%)");
    }
    EXPECT_EQ(terminal.lo_escrito(), "\r\033[K");
    comando::progreso::usar_reloj(nullptr);
}

} // namespace
