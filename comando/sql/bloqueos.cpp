/*
 * Keeps the slots locked so far as a sorted map of half-open runs, start to end. tomar asks the
 * file for the lock and records what it got through agregar, which fuses runs that touch, so tiene
 * has a single run to look at. soltar unlocks run by run; once the file system has reported no
 * locks, tiene says yes to every slot.
 */
#include "bloqueos.hpp"

#include "resultados.hpp"

#include <algorithm>
#include <iterator>

namespace comando::sql {

bool bloqueos::tiene(std::int64_t indice) const {
    if (sin_bloqueos_) {
        return true;
    }
    // Only the last run starting at or before the slot can hold it: with 5 -> 8, slot 7 is held
    // and 8 is not.
    const auto despues = tramos_.upper_bound(indice);
    return despues != tramos_.begin() && std::prev(despues)->second > indice;
}

directo::desenlace bloqueos::tomar(directo::archivo_registros& a, std::int64_t indice, std::int64_t cantidad,
                                   std::FILE* avisos) {
    const std::int64_t hasta = indice + cantidad;
    // Slot numbers are those of a file the library opened: they fit its own.
    const auto tramo = [&](std::int64_t desde, std::int64_t fin) {
        return bloquear(a, static_cast<std::int64_t>(desde), static_cast<std::int64_t>(fin - desde), avisos);
    };
    const auto despues = tramos_.upper_bound(indice);
    if (tramos_.size() >= maximo_tramos && despues != tramos_.begin()) {
        // With 0 -> 5 held and slots 10 and 11 asked for, this tries 5 to 11; failing that, the
        // asked slots alone are tried below.
        const std::int64_t desde = std::prev(despues)->second;
        if (desde < indice && tramo(desde, hasta) == directo::desenlace::hecho) {
            agregar(desde, hasta);
            return directo::desenlace::hecho;
        }
    }
    const directo::desenlace d = tramo(indice, hasta);
    if (d == directo::desenlace::hecho) {
        agregar(indice, hasta);
    } else if (d == directo::desenlace::sin_bloqueos) {
        sin_bloqueos_ = true;
    }
    return d;
}

void bloqueos::agregar(std::int64_t desde, std::int64_t hasta) {
    // With 0 -> 5 and 8 -> 10, adding 5 -> 8 swallows both and leaves 0 -> 10.
    auto siguiente = tramos_.lower_bound(desde);
    if (siguiente != tramos_.begin() && std::prev(siguiente)->second >= desde) {
        --siguiente;
        desde = siguiente->first;
        hasta = std::max(hasta, siguiente->second);
    }
    while (siguiente != tramos_.end() && siguiente->first <= hasta) {
        hasta = std::max(hasta, siguiente->second);
        siguiente = tramos_.erase(siguiente);
    }
    tramos_.emplace(desde, hasta);
}

void bloqueos::soltar(directo::archivo_registros& a) {
    for (const auto& [desde, hasta] : tramos_) {
        (void)a.desbloquear(static_cast<std::int64_t>(desde), static_cast<std::int64_t>(hasta - desde));
    }
    tramos_.clear(); // a file system without locks stays so: no more tries, no more warnings
}

} // namespace comando::sql
