// A bounded stack of articles held by value in one array allocated once.
#ifndef DEMO_PILA_PILA_HPP
#define DEMO_PILA_PILA_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

struct articulo {
    std::int32_t codigo; // 0 ends a listing
    std::array<char, 20> descripcion;
    double precio;
};
static_assert(std::is_trivially_copyable_v<articulo>, "articles are copied as whole blocks");

// The descriptor, owned by the caller. While `datos` is set:
// -1 <= tope < capacidad, and every slot above tope is all zero bytes.
struct pila {
    std::int32_t capacidad = 0;
    // Released by libero_pila, or with the descriptor. An array rather than a
    // vector: storage of 0 slots (a stack that is always full) is not the
    // same as no storage at all.
    std::unique_ptr<articulo[]> datos; // NOLINT(cppcoreguidelines-avoid-c-arrays)
    std::int32_t tope = 0;             // -1 when empty
};

// Allocates zeroed storage for `capacidad` articles. On failure reports it on
// standard error and leaves the descriptor all zero.
void inicializo_pila(pila* p, std::int32_t capacidad);

// Releases the storage; does nothing without it.
void libero_pila(pila* p);

// Copies `a` on top of the stack, or reports a full stack.
void apilar(pila* p, const articulo* a);

// Takes the top article off the stack and hands it over, zeroing its slot;
// null when there is nothing to give.
std::unique_ptr<articulo> desapilar(pila* p);

// Lists the stack from the bottom up to the first article with codigo 0 or
// the end of the storage.
void imprimir_pila(const pila* p);

void mostrar_articulo(const articulo* a);

#endif
