/*
 * Draws one progress line on standard error and redraws it in place as the caller reports how much
 * is done. mirar decides from the clock whether to draw, works out percentage, rate and time left,
 * and sets dibujado_; ocultar clears the line only when that flag is set. The destructor goes
 * through terminar, so a drawn line is cleared when the object goes.
 */
#include "progreso.hpp"

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace comando {
namespace {

using reloj = progreso::reloj;

// Work shorter than this shows no line at all.
constexpr auto espera = std::chrono::milliseconds(500);
// At most ten redraws a second.
constexpr auto intervalo = std::chrono::milliseconds(100);

} // namespace

// Members initialize in their order of declaration, so inicio_ must be declared before ultimo_,
// which copies it.
progreso::progreso(std::string que, std::int64_t total, std::string unidad, reloj::time_point empezado)
    : que_(std::move(que)), unidad_(std::move(unidad)), total_(total), activo_(isatty(STDERR_FILENO) == 1),
      empezado_(empezado), inicio_(reloj::now()), ultimo_(inicio_) {}

progreso::~progreso() { terminar(); }

void progreso::ocultar() {
    if (dibujado_) {
        // Back to the start of the line, and clear it.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        dibujado_ = false;
    }
}

void progreso::terminar() {
    ocultar();
    activo_ = false;
}

void progreso::mirar(std::int64_t hechos) {
    const auto ahora = reloj::now();
    // espera counts from the caller's empezado_, intervalo from the last drawing or, before the
    // first, from construction.
    if (ahora - empezado_ < espera || ahora - ultimo_ < intervalo) {
        return;
    }
    ultimo_ = ahora;
    const double segundos = std::chrono::duration<double>(ahora - inicio_).count();
    const double ritmo = segundos > 0 ? static_cast<double>(hechos) / segundos : 0;
    const std::int64_t porcentaje = total_ > 0 ? hechos * 100 / total_ : 0;
    std::array<char, 160> linea{};
    // 250 of 1000 in 5 s is 50 a second, so 750 / 50 = 15 s are left. A zero rate cannot be
    // divided by.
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
