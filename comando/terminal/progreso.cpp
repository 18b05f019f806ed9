/*
 * Draws and erases a single status line on standard error from the counts its caller reports. A
 * count that passes the checks in the header reaches mirar, which reads the clock, returns while
 * the work is young or the last drawing recent, and otherwise rewrites the line. dibujado_ records
 * whether a line is on screen, so erasing writes nothing when there is none. The clock in use is
 * one pointer shared by the whole process.
 */
#include "progreso.hpp"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace comando {
namespace {

using reloj = progreso::reloj;

// At most ten redraws a second.
constexpr auto intervalo = std::chrono::milliseconds(100);

// Work shorter than this shows no line at all: half a second, or what
// DIRECTO_PROGRESO_MS says (digits only; anything else is ignored).
std::chrono::milliseconds espera() {
    // Computed at the first call and kept: a later change of the variable has no effect.
    static const std::chrono::milliseconds valor = [] {
        const char* pedido = std::getenv("DIRECTO_PROGRESO_MS");
        std::uint32_t ms = 500;
        if (pedido != nullptr && *pedido != '\0') {
            const char* fin = pedido + std::strlen(pedido);
            std::uint32_t leido = 0;
            const auto [resto, error] = std::from_chars(pedido, fin, leido);
            // The whole text must convert: "250ms" stops at the m, so the 500 stands, as it does
            // for a number past 32 bits.
            if (error == std::errc{} && resto == fin) {
                ms = leido;
            }
        }
        return std::chrono::milliseconds(ms);
    }();
    return valor;
}

progreso::funcion_reloj reloj_en_uso = nullptr; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

void progreso::usar_reloj(funcion_reloj ahora) { reloj_en_uso = ahora; }

reloj::time_point progreso::ahora() { return reloj_en_uso != nullptr ? reloj_en_uso() : reloj::now(); }

progreso::progreso(std::string que, std::int64_t total, std::string unidad, reloj::time_point empezado)
    : que_(std::move(que)), unidad_(std::move(unidad)), total_(total), activo_(isatty(STDERR_FILENO) == 1),
      empezado_(empezado), inicio_(ahora()), ultimo_(inicio_) {}

progreso::~progreso() { terminar(); }

void progreso::ocultar() {
    if (dibujado_) {
        // Back to the start of the line, and clear it.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        dibujado_ = false;
    }
}

// Clearing activo_ makes later avanzar and mostrar calls do nothing; a second call, such as the
// destructor's, writes nothing.
void progreso::terminar() {
    ocultar();
    activo_ = false;
}

void progreso::mirar(std::int64_t hechos) {
    const auto momento = ahora();
    // The interval counts only once a line was drawn: ultimo_ starts as the construction time,
    // which would otherwise delay the first line of work begun long before.
    if (momento - empezado_ < espera() || (visto_ && momento - ultimo_ < intervalo)) {
        return;
    }
    ultimo_ = momento;
    visto_ = true;
    const double segundos = std::chrono::duration<double>(momento - inicio_).count();
    const double ritmo = segundos > 0 ? static_cast<double>(hechos) / segundos : 0;
    const std::int64_t porcentaje = total_ > 0 ? hechos * 100 / total_ : 0;
    std::array<char, 160> linea{};
    // 500 of 1000 after 0.5 s is 1000 a second; the 0.5 s left rounds to 1.
    if (ritmo > 0 && hechos < total_) {
        const auto faltan = static_cast<std::int64_t>(std::llround(static_cast<double>(total_ - hechos) / ritmo));
        std::snprintf(linea.data(), linea.size(),
                      "%s: %" PRId64 " de %" PRId64 " %s (%" PRId64 "%%), %.0f por segundo, faltan %" PRId64 " s",
                      que_.c_str(), hechos, total_, unidad_.c_str(), porcentaje, ritmo, faltan);
    } else {
        std::snprintf(linea.data(), linea.size(), "%s: %" PRId64 " de %" PRId64 " %s (%" PRId64 "%%)", que_.c_str(),
                      hechos, total_, unidad_.c_str(), porcentaje);
    }
    std::fprintf(stderr, "\r\033[K%s", linea.data());
    std::fflush(stderr);
    dibujado_ = true;
}

} // namespace comando
