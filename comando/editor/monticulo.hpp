// A binary min-heap kept in a vector by its users, who keep what each place
// holds: the one step they all need.
#ifndef COMANDO_MONTICULO_HPP
#define COMANDO_MONTICULO_HPP

#include <cstddef>
#include <utility>
#include <vector>

namespace comando {

// Moves the element at place `i` of `m` (the least first, as `antes` orders
// them) down to where it belongs, after it grew; `movido(p)` is called for
// each place p whose element changed.
template <typename elemento, typename orden, typename aviso>
void hundir(std::vector<elemento>& m, std::size_t i, const orden& antes, const aviso& movido) {
    const std::size_t n = m.size();
    for (;;) {
        const std::size_t izq = 2 * i + 1;
        if (izq >= n) {
            return;
        }
        const std::size_t menor = izq + 1 < n && antes(m[izq + 1], m[izq]) ? izq + 1 : izq;
        if (!antes(m[menor], m[i])) {
            return;
        }
        std::swap(m[i], m[menor]);
        movido(i);
        movido(menor);
        i = menor;
    }
}

} // namespace comando

#endif
