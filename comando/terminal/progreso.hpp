// A progress line for long work: on standard error, only when it is a
// terminal and the work has run for more than a moment, redrawn at most ten
// times a second, and erased when the work ends.
//
// The moment is half a second, or as many milliseconds as the environment
// variable DIRECTO_PROGRESO_MS says (0: the line shows at once), so that a
// test or a demonstration sees the line without work that lasts. The clock
// can be put in place too (usar_reloj), so that a test tells the time.
#ifndef COMANDO_PROGRESO_HPP
#define COMANDO_PROGRESO_HPP

#include <chrono>
#include <cstdint>
#include <string>

namespace comando {

class progreso {
public:
    using reloj = std::chrono::steady_clock;
    using funcion_reloj = reloj::time_point (*)();

    // The clock every line reads from now on: steady_clock::now unless a
    // test gives another (nullptr: the real one again).
    static void usar_reloj(funcion_reloj ahora);

    // `que` names the work ("importar"), `unidad` what is counted
    // ("registros", "bytes"); `total` is how many there are. `empezado`:
    // when the work began, for a line of a later part of it (the moment
    // before any line shows counts from there; the rate from now).
    progreso(std::string que, std::int64_t total, std::string unidad = "registros",
             reloj::time_point empezado = ahora());
    ~progreso();
    progreso(const progreso&) = delete;
    progreso& operator=(const progreso&) = delete;
    progreso(progreso&&) = delete;
    progreso& operator=(progreso&&) = delete;

    // `hechos` of the total are done. Cheap enough for every slot: the clock
    // is looked at once every few thousand calls.
    void avanzar(std::int64_t hechos) {
        if (activo_ && (++llamadas_ & mascara) == 0) {
            mirar(hechos);
        }
    }

    // The same, looking at the clock at every call: for callers that call
    // seldom (a few times a second).
    void mostrar(std::int64_t hechos) {
        if (activo_) {
            mirar(hechos);
        }
    }

    // Erases the line for a moment, so that a line of the work's own can be
    // printed; the next redraw brings it back.
    void ocultar();

    // Erases the line now (before the work prints its result).
    void terminar();

    // The time by the clock in use.
    static reloj::time_point ahora();

private:
    static constexpr std::uint32_t mascara = 4095;
    void mirar(std::int64_t hechos);

    std::string que_;
    std::string unidad_;
    std::int64_t total_;
    bool activo_;
    bool dibujado_ = false;
    bool visto_ = false; // drawn at least once
    std::uint32_t llamadas_ = 0;
    reloj::time_point empezado_;
    reloj::time_point inicio_;
    reloj::time_point ultimo_;
};

} // namespace comando

#endif
