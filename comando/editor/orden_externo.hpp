// The order of a sorted view of a slot file: slot numbers sorted by a key,
// in bounded memory whatever the file holds. Pairs of a key and a slot are
// sorted in runs that fit in memory, each run written to a temporary file,
// and the runs merged, a step at a time, into the order: slot numbers in
// memory when few, in a temporary file otherwise. Temporary files are
// unlinked as soon as they are made, so nothing is left behind by any end.
#ifndef COMANDO_ORDEN_EXTERNO_HPP
#define COMANDO_ORDEN_EXTERNO_HPP

#include "temporal.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// The sorted slots, read a block at a time.
class orden_guardado {
public:
    explicit orden_guardado(std::vector<std::int64_t> slots);
    orden_guardado(archivo_abierto archivo, std::int64_t cantidad);

    std::int64_t cantidad() const { return cantidad_; }
    // The slot at `posicion` (0 .. cantidad - 1); -1 when it cannot be read.
    std::int64_t en(std::int64_t posicion);
    // The first position of `slot`, or nothing.
    std::optional<std::int64_t> posicion_de(std::int64_t slot);

private:
    bool cargar(std::int64_t desde);

    std::vector<std::int64_t> memoria_; // all of them, or the block read from the file
    archivo_abierto archivo_;
    std::int64_t cantidad_;
    std::int64_t desde_ = -1; // first position held in memoria_ when it is a block of the file
};

class ordenador {
public:
    // Runs of at most `memoria` bytes of keys and their bookkeeping, written
    // to temporary files in `carpeta` (TMPDIR, or /tmp, when empty).
    explicit ordenador(std::size_t memoria = std::size_t{16} << 20, std::string carpeta = {});
    ordenador(const ordenador&) = delete;
    ordenador& operator=(const ordenador&) = delete;
    ordenador(ordenador&&) = delete;
    ordenador& operator=(ordenador&&) = delete;
    ~ordenador();

    // Adds a pair; pairs of equal keys keep their slots' order. False when a
    // run could not be written (problema() says why).
    bool agregar(std::string_view clave, std::int64_t slot);

    // Once every pair is in: merges about `pasos` pairs; true once the order
    // is made (or the merge has failed: problema()).
    bool mezclar(std::size_t pasos);
    // How far the merge has gone, 0 to 1.
    double avance() const;

    // The order, once mezclar has said so.
    std::unique_ptr<orden_guardado> tomar();
    const std::string& problema() const { return problema_; }

private:
    struct entrada;
    struct corrida;
    struct mezcla;

    bool volcar();        // sorts the pairs in memory and writes them as a run
    bool terminar();      // once every pair is in: true when there is nothing to merge
    bool empezar();       // the next merge of runs
    bool cerrar_mezcla(); // a merge whose pairs are all out: the order, or one more run
    bool fallar(int error);

    std::size_t memoria_;
    std::string carpeta_;
    std::string claves_; // the keys of the pairs in memory, one after another
    std::vector<entrada> entradas_;
    std::size_t comun_ = 0;          // bytes every key in memory starts with
    std::vector<corrida> corridas_;  // runs written, waiting to be merged
    std::unique_ptr<mezcla> mezcla_; // the merge going on
    std::unique_ptr<orden_guardado> hecho_;
    std::int64_t pares_ = 0;       // pairs added
    std::int64_t mezclados_ = 0;   // pairs merged, over all merges
    std::int64_t por_mezclar_ = 0; // pairs all merges will go through, as far as known
    bool terminado_ = false;
    std::string problema_;
};

} // namespace comando

#endif
