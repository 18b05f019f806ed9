// One bit per slot of a file: which slots a bulk command targets, in an
// eighth of a byte each, whatever the number of rows.
#ifndef COMANDO_MAPA_BITS_HPP
#define COMANDO_MAPA_BITS_HPP

#include <bit>
#include <cstdint>
#include <vector>

namespace comando {

class mapa_bits {
public:
    mapa_bits() = default;
    explicit mapa_bits(std::int64_t cantidad)
        : palabras_((static_cast<std::size_t>(cantidad) + 63) / 64), cantidad_(cantidad) {}

    std::int64_t cantidad() const { return cantidad_; }
    // More slots, their bits clear (`cantidad` at least cantidad()).
    void ampliar(std::int64_t cantidad) {
        palabras_.resize((static_cast<std::size_t>(cantidad) + 63) / 64);
        cantidad_ = cantidad;
    }
    bool vacio() const { return cantidad_ == 0; }

    bool tiene(std::int64_t i) const { return (palabras_[palabra(i)] & bit(i)) != 0; }
    void poner(std::int64_t i) { palabras_[palabra(i)] |= bit(i); }
    void quitar(std::int64_t i) { palabras_[palabra(i)] &= ~bit(i); }

    // The first slot at or after `desde` whose bit is set, or cantidad().
    std::int64_t siguiente(std::int64_t desde) const {
        if (desde >= cantidad_) {
            return cantidad_;
        }
        std::size_t p = palabra(desde);
        std::uint64_t w = palabras_[p] & (~std::uint64_t{0} << (static_cast<unsigned>(desde) % 64));
        while (w == 0) {
            if (++p == palabras_.size()) {
                return cantidad_;
            }
            w = palabras_[p];
        }
        const auto i = static_cast<std::int64_t>(p * 64) + std::countr_zero(w);
        return i < cantidad_ ? static_cast<std::int64_t>(i) : cantidad_;
    }

    // The first slot at or after `desde` whose bit is clear, or cantidad().
    std::int64_t siguiente_libre(std::int64_t desde) const {
        if (desde >= cantidad_) {
            return cantidad_;
        }
        std::size_t p = palabra(desde);
        std::uint64_t w = ~palabras_[p] & (~std::uint64_t{0} << (static_cast<unsigned>(desde) % 64));
        while (w == 0) {
            if (++p == palabras_.size()) {
                return cantidad_;
            }
            w = ~palabras_[p];
        }
        const auto i = static_cast<std::int64_t>(p * 64) + std::countr_zero(w);
        return i < cantidad_ ? static_cast<std::int64_t>(i) : cantidad_;
    }

    std::int64_t cuenta() const {
        std::int64_t n = 0;
        for (const std::uint64_t w : palabras_) {
            n += std::popcount(w);
        }
        return n;
    }

    // hacer(desde, cantidad) for each run of consecutive set bits, in order.
    template <typename funcion> void por_tramos(funcion&& hacer) const {
        std::int64_t i = siguiente(0);
        while (i < cantidad_) {
            const std::int64_t fin = siguiente_libre(i);
            hacer(i, fin - i);
            i = siguiente(fin);
        }
    }

private:
    static std::size_t palabra(std::int64_t i) { return static_cast<std::size_t>(i) / 64; }
    static std::uint64_t bit(std::int64_t i) { return std::uint64_t{1} << (static_cast<unsigned>(i) % 64); }

    std::vector<std::uint64_t> palabras_;
    std::int64_t cantidad_ = 0;
};

} // namespace comando

#endif
