// How often each value of a column comes, in bounded memory: exact while
// the distinct values fit, then the heaviest ones by the Space-Saving
// scheme (Metwally, Agrawal and El Abbadi, 2005).
#ifndef COMANDO_FRECUENCIAS_HPP
#define COMANDO_FRECUENCIAS_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace comando {

class frecuencias {
public:
    // Values longer than this are counted by their first bytes and a hash
    // of the whole value, so that each takes bounded memory.
    static constexpr std::size_t largo_maximo = 256;

    // Exact for up to `exactos` distinct values holding up to `bytes` bytes;
    // past them, `contadores` counters keep the heaviest values: every
    // value that comes more than total / contadores times is among them,
    // and each count kept is at most its error above the true one.
    explicit frecuencias(std::size_t exactos = std::size_t{1} << 18, std::size_t bytes = std::size_t{16} << 20,
                         std::size_t contadores = std::size_t{1} << 14);

    void contar(std::string_view valor);

    struct valor_contado {
        std::string valor;        // its first bytes only when `cortado`
        bool cortado = false;     // longer than largo_maximo
        std::uint64_t cuenta = 0; // exact, or at most `error` above the true count
        std::uint64_t error = 0;
    };
    // The `n` most frequent, the most frequent first (ties by value).
    std::vector<valor_contado> mayores(std::size_t n) const;

    bool exacta() const { return !resumen_; }
    std::uint64_t total() const { return total_; }
    // Distinct values, while exact.
    std::size_t distintos() const { return exactos_.size(); }

private:
    std::string_view clave(std::string_view valor);
    std::string_view guardar(std::string_view clave);
    void resumir(); // from exact counts to Space-Saving counters
    void bajar(std::size_t i);
    static valor_contado de_clave(std::string_view clave, std::uint64_t cuenta, std::uint64_t error);

    std::size_t max_exactos_;
    std::size_t max_bytes_;
    std::size_t max_contadores_;
    std::uint64_t total_ = 0;
    std::string cortada_; // the key of a long value, reused

    // Exact counts, their keys in blocks that never move.
    std::unordered_map<std::string_view, std::uint64_t> exactos_;
    std::vector<std::unique_ptr<char[]>> bloques_;
    std::size_t usado_ = 0; // bytes used of the last block
    std::size_t bytes_ = 0; // bytes of all keys

    // Space-Saving: the counters in a min-heap by count, and where each
    // value's counter stands in it.
    bool resumen_ = false;
    struct contador {
        std::string clave;
        std::uint64_t cuenta = 0;
        std::uint64_t error = 0;
    };
    std::vector<contador> nodos_;
    std::vector<std::size_t> monticulo_; // indexes into nodos_
    std::vector<std::size_t> lugar_;     // lugar_[nodo]: its place in monticulo_
    std::unordered_map<std::string_view, std::size_t> indice_;
};

} // namespace comando

#endif
