#include "taller.hpp"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

namespace comando {
namespace {

// The cores this process may run on (its affinity, as taskset and
// containers set it), at most 16: the working threads, beside the one that
// reads and writes.
unsigned nucleos() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int propios = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    const unsigned n = propios > 0 ? static_cast<unsigned>(propios) : std::thread::hardware_concurrency();
    return std::clamp(n, 1U, 16U);
}

// Of `n` threads, those the process's address space has room for (ulimit
// -v): each takes its stack and the heap malloc keeps for it, up to
// espacio_por_hilo, and half the space is left to the rest. Beyond that a
// listing or an import would fail for want of memory it does not need.
unsigned hilos_que_caben(unsigned n) {
    constexpr rlim_t espacio_por_hilo = rlim_t{80} << 20U;
    rlimit espacio{};
    if (getrlimit(RLIMIT_AS, &espacio) != 0 || espacio.rlim_cur == RLIM_INFINITY) {
        return n;
    }
    return static_cast<unsigned>(std::min<rlim_t>(n, espacio.rlim_cur / 2 / espacio_por_hilo));
}

} // namespace

unsigned hilos_de_trabajo() { return hilos_que_caben(nucleos()); }

} // namespace comando
