// The record locks a transaction holds on the slots it writes: each slot
// locked before it is read for writing, and held until the transaction ends.
#ifndef COMANDO_SQL_BLOQUEOS_HPP
#define COMANDO_SQL_BLOQUEOS_HPP

#include <directo/archivo.hpp>

#include <cstdint>
#include <cstdio>
#include <map>

namespace comando::sql {

class bloqueos {
public:
    bool tiene(std::int64_t indice) const;

    // The lock on the `cantidad` slots from `indice` on, all or none:
    // hecho (held from now on), en_uso (another program holds one of
    // them), or sin_bloqueos (the file system has none: after one warning
    // line on `avisos`, every slot counts as held); any other failure throws
    // fallo, naming it. Past `maximo_tramos` runs apart, a new run is
    // joined to the one before it, the slots between held too, when no other
    // program holds any of them: the kernel walks every lock a file has to
    // take one more, so many thousands of them apart would make each lock
    // slow.
    directo::desenlace tomar(directo::archivo_registros& a, std::int64_t indice, std::int64_t cantidad,
                             std::FILE* avisos);

    // Every lock let go (a file system found without locks is not tried
    // again).
    void soltar(directo::archivo_registros& a);

    static constexpr std::size_t maximo_tramos = 100;

private:
    void agregar(std::int64_t desde, std::int64_t hasta);

    std::map<std::int64_t, std::int64_t> tramos_; // desde -> hasta, none touching another
    bool sin_bloqueos_ = false;
};

} // namespace comando::sql

#endif
