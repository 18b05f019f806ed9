#include "frecuencias.hpp"

#include "monticulo.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace comando {
namespace {

constexpr std::size_t tamano_bloque = std::size_t{1} << 20;

// The bytes of a long value kept in its key, then a zero and its hash.
constexpr std::size_t prefijo = frecuencias::largo_maximo - 9;

std::uint64_t fnv(std::string_view t) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : t) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

} // namespace

frecuencias::frecuencias(std::size_t exactos, std::size_t bytes, std::size_t contadores)
    : max_exactos_(std::max<std::size_t>(exactos, 1)), max_bytes_(bytes),
      max_contadores_(std::max<std::size_t>(contadores, 1)) {}

std::string_view frecuencias::clave(std::string_view valor) {
    if (valor.size() <= largo_maximo) {
        return valor;
    }
    cortada_.assign(valor.substr(0, prefijo));
    cortada_ += '\0';
    const std::uint64_t h = fnv(valor);
    for (int i = 0; i < 8; ++i) {
        cortada_ += static_cast<char>((h >> (8U * static_cast<unsigned>(i))) & 0xffU);
    }
    return cortada_;
}

std::string_view frecuencias::guardar(std::string_view c) {
    if (bloques_.empty() || usado_ + c.size() > tamano_bloque) {
        bloques_.push_back(std::make_unique<char[]>(tamano_bloque)); // NOLINT(cppcoreguidelines-avoid-c-arrays)
        usado_ = 0;
    }
    char* en = bloques_.back().get() + usado_;
    std::memcpy(en, c.data(), c.size());
    usado_ += c.size();
    bytes_ += c.size();
    return {en, c.size()};
}

void frecuencias::contar(std::string_view valor) {
    ++total_;
    const std::string_view k = clave(valor);
    if (!resumen_) {
        if (const auto v = exactos_.find(k); v != exactos_.end()) {
            ++v->second;
            return;
        }
        if (exactos_.size() < max_exactos_ && bytes_ + k.size() <= max_bytes_) {
            exactos_.emplace(guardar(k), 1);
            return;
        }
        resumir();
    }
    if (const auto v = indice_.find(k); v != indice_.end()) {
        ++nodos_[v->second].cuenta;
        bajar(lugar_[v->second]);
        return;
    }
    // The least counted value gives its counter to the new one, whose count
    // may then be as much above its true one as that counter's was.
    const std::size_t n = monticulo_.front();
    contador& nodo = nodos_[n];
    indice_.erase(nodo.clave);
    nodo.clave.assign(k);
    nodo.error = nodo.cuenta;
    ++nodo.cuenta;
    indice_.emplace(nodo.clave, n);
    bajar(0);
}

void frecuencias::resumir() {
    std::vector<std::pair<std::string_view, std::uint64_t>> todos(exactos_.begin(), exactos_.end());
    const std::size_t k = std::min(max_contadores_, todos.size());
    std::partial_sort(todos.begin(), todos.begin() + static_cast<std::ptrdiff_t>(k), todos.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });
    // The counts dropped are at most the least one kept: the least counter,
    // the next one to be given away, stands above each of them, as the
    // scheme needs.
    nodos_.reserve(k); // never grows again: the index's keys point into it
    for (std::size_t i = 0; i < k; ++i) {
        nodos_.push_back({std::string(todos[i].first), todos[i].second, 0});
    }
    exactos_.clear();
    todos = {};
    bloques_.clear();
    // Sorted from most to least: reversed, a heap by least count.
    for (std::size_t i = k; i-- > 0;) {
        monticulo_.push_back(i);
    }
    lugar_.resize(k);
    for (std::size_t p = 0; p < k; ++p) {
        lugar_[monticulo_[p]] = p;
    }
    for (std::size_t i = 0; i < k; ++i) {
        indice_.emplace(nodos_[i].clave, i);
    }
    resumen_ = true;
}

// Moves the counter at heap place `i`, whose count grew, down to its place.
void frecuencias::bajar(std::size_t i) {
    hundir(
        monticulo_, i, [this](std::size_t a, std::size_t b) { return nodos_[a].cuenta < nodos_[b].cuenta; },
        [this](std::size_t p) { lugar_[monticulo_[p]] = p; });
}

frecuencias::valor_contado frecuencias::de_clave(std::string_view clave, std::uint64_t cuenta, std::uint64_t error) {
    const bool cortado = clave.size() == largo_maximo && clave[prefijo] == '\0';
    return {std::string(cortado ? clave.substr(0, prefijo) : clave), cortado, cuenta, error};
}

std::vector<frecuencias::valor_contado> frecuencias::mayores(std::size_t n) const {
    std::vector<valor_contado> todos;
    if (resumen_) {
        for (const contador& c : nodos_) {
            todos.push_back(de_clave(c.clave, c.cuenta, c.error));
        }
    } else {
        todos.reserve(exactos_.size());
        for (const auto& [clave, cuenta] : exactos_) {
            todos.push_back(de_clave(clave, cuenta, 0));
        }
    }
    const auto antes = [](const valor_contado& a, const valor_contado& b) {
        return a.cuenta != b.cuenta ? a.cuenta > b.cuenta : a.valor < b.valor;
    };
    const std::size_t k = std::min(n, todos.size());
    std::partial_sort(todos.begin(), todos.begin() + static_cast<std::ptrdiff_t>(k), todos.end(), antes);
    todos.resize(k);
    return todos;
}

} // namespace comando
