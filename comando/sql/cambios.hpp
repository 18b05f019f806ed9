// The slots a transaction has written, until it commits: each slot's latest
// image, found by its number, and the runs of them in slot order for the
// commit. Held in memory up to a bound, then in a temporary file (sparse,
// each image at its slot's offset), so that a statement over millions of rows
// works in the same memory. Savepoints: the images as they stood when one was
// opened can be put back, as SQLite asks when a statement inside a
// transaction fails.
#ifndef COMANDO_SQL_CAMBIOS_HPP
#define COMANDO_SQL_CAMBIOS_HPP

#include "mapa_bits.hpp"
#include "temporal.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace comando::sql {

// A temporary file read and written at offsets, made at its first write.
// A failed read or write throws fallo{rechazo, ...}.
class derrame {
public:
    void escribir(std::uint64_t desde, const unsigned char* datos, std::size_t largo);
    void leer(std::uint64_t desde, unsigned char* datos, std::size_t largo) const;
    void cerrar() { archivo_.reset(); }

private:
    std::optional<archivo_abierto> archivo_;
};

// Bytes appended one record after another, read back from any offset and cut
// back to any length: in memory up to a bound, the rest in a temporary file.
class bitacora {
public:
    explicit bitacora(std::size_t en_memoria) : limite_(en_memoria) {}

    std::uint64_t largo() const { return en_archivo_ + memoria_.size(); }
    void agregar(const unsigned char* datos, std::size_t largo);
    void leer(std::uint64_t desde, unsigned char* datos, std::size_t largo) const;
    void recortar(std::uint64_t largo);
    void vaciar();

private:
    std::size_t limite_;
    derrame archivo_;
    std::uint64_t en_archivo_ = 0;       // the first bytes, in the file
    std::vector<unsigned char> memoria_; // the rest
};

class cambios {
public:
    // For a file of `cantidad` slots of `tamano` bytes; the images in memory
    // up to `en_memoria` bytes.
    cambios(std::int32_t tamano, std::int64_t cantidad, std::size_t en_memoria = std::size_t{8} << 20);

    bool vacios() const { return cuantos_ == 0; }
    bool tiene(std::int64_t indice) const { return !marcas_.vacio() && marcas_.tiene(posicion(indice)); }

    // The image of slot `indice` (which tiene()) into `destino`.
    void leer(std::int64_t indice, unsigned char* destino) const;
    // Slot `indice` is to hold `imagen` (tamano bytes).
    void poner(std::int64_t indice, const unsigned char* imagen);

    // Savepoint `punto` (0, 1, ...: SQLite's numbers) stands for the images
    // as they are now; volver_a puts them back as they were then (the
    // savepoint stays); soltar forgets `punto` and every later one.
    void abrir_punto(int punto);
    void volver_a(int punto);
    void soltar(int punto);

    // hacer(desde, cantidad) for each run of consecutive slots written, in
    // slot order.
    template <typename funcion> void por_tramos(funcion&& hacer) const {
        if (!marcas_.vacio()) {
            marcas_.por_tramos(
                [&](std::int64_t desde, std::int64_t n) { hacer(std::int64_t{desde}, std::int64_t{n}); });
        }
    }
    // The images of the `cantidad` slots from `desde` on, each of which
    // tiene(), into `destino`.
    void leer_tramo(std::int64_t desde, std::int64_t cantidad, unsigned char* destino) const;

    // Nothing written, no savepoint: as a new transaction starts.
    void vaciar();

private:
    static std::int64_t posicion(std::int64_t indice) { return indice; }
    void guardar(std::int64_t indice, const unsigned char* imagen);
    void quitar(std::int64_t indice);
    void derramar();
    void vaciar_tanda() const;

    std::size_t tamano_;
    std::int64_t cantidad_;
    std::size_t limite_;
    mapa_bits marcas_; // made at the first write
    std::int64_t cuantos_ = 0;

    // In memory: each slot's image at its offset in `memoria_`.
    std::unordered_map<std::int64_t, std::size_t> en_memoria_;
    std::vector<unsigned char> memoria_;

    // Past the bound: each image at its slot's offset in the file, the last
    // run of consecutive slots written held back in `tanda_` (from slot
    // tanda_desde_ on) and written as one.
    bool derramado_ = false;
    mutable derrame archivo_;
    mutable std::vector<unsigned char> tanda_;
    mutable std::int64_t tanda_desde_ = 0;

    // What volver_a puts back: for each image written while a savepoint is
    // open, the slot's earlier image (if it had one), then the slot number
    // and whether it had one.
    bitacora deshacer_;
    std::vector<std::pair<int, std::uint64_t>> puntos_; // savepoint, length of deshacer_ when opened
};

} // namespace comando::sql

#endif
