#include "pila.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Whether the descriptor can be used; reports why not, prefixed with the
// name of the operation.
bool hay_pila(const pila* p, const char* operacion) {
    if (p == nullptr) {
        std::fprintf(stderr, "%s(): no existe pila, es nula!\n", operacion);
        return false;
    }
    if (!p->datos) {
        std::fprintf(stderr, "%s(): pila vacia, sin asignar memoria!\n", operacion);
        return false;
    }
    return true;
}

bool vacia(const pila* p, const char* operacion) {
    if (p->tope < 0) {
        std::fprintf(stderr, "%s(): pila vacia!\n", operacion);
        return true;
    }
    return false;
}

std::size_t indice(std::int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

void inicializo_pila(pila* p, std::int32_t capacidad) {
    *p = pila{};
    // Refused before any size is computed: a negative count, or one whose
    // size in bytes would not fit.
    if (capacidad < 0 || indice(capacidad) > SIZE_MAX / sizeof(articulo)) {
        std::fputs("inicializo_pila(): Error en asignacion de memoria\n", stderr);
        return;
    }
    try {
        // Zero-filled. An array, as pila::datos says why.
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays)
        p->datos = std::make_unique<articulo[]>(indice(capacidad));
    } catch (const std::bad_alloc&) {
        std::fputs("inicializo_pila(): Error en asignacion de memoria\n", stderr);
        return;
    }
    p->capacidad = capacidad;
    p->tope = -1;
}

void libero_pila(pila* p) {
    if (p == nullptr || !p->datos) {
        return;
    }
    p->datos.reset();
    p->capacidad = 0;
    p->tope = -1;
}

void apilar(pila* p, const articulo* a) {
    if (!hay_pila(p, "apilar")) {
        return;
    }
    if (p->tope + 1 >= p->capacidad) {
        std::fputs("apilar(): pila llena!\n", stderr);
        return;
    }
    ++p->tope;
    std::memcpy(&p->datos[indice(p->tope)], a, sizeof(articulo));
}

std::unique_ptr<articulo> desapilar(pila* p) {
    if (!hay_pila(p, "desapilar") || vacia(p, "desapilar")) {
        return nullptr;
    }
    std::unique_ptr<articulo> copia;
    try {
        copia = std::make_unique<articulo>();
    } catch (const std::bad_alloc&) {
        return nullptr; // silent, and the stack is unchanged
    }
    articulo& arriba = p->datos[indice(p->tope)];
    std::memcpy(copia.get(), &arriba, sizeof(articulo));
    // Keeps the slots above the top zero: the listing stops on them.
    std::memset(&arriba, 0, sizeof(articulo));
    --p->tope;
    return copia;
}

void imprimir_pila(const pila* p) {
    if (!hay_pila(p, "imprimir_pila") || vacia(p, "imprimir_pila")) {
        return;
    }
    std::puts("inicio imprimir_pila()");
    // Bounded by the storage, not by tope: a full stack has no zero slot.
    for (std::int32_t i = 0; i < p->capacidad && p->datos[indice(i)].codigo != 0; ++i) {
        mostrar_articulo(&p->datos[indice(i)]);
    }
    std::puts("fin imprimir_pila()");
}

void mostrar_articulo(const articulo* a) {
    // Bounded by the field: a description without its zero stops at its end.
    std::printf("Codigo: %d\nDescripcion: %.*s\nPrecio: %lf\n", a->codigo, static_cast<int>(a->descripcion.size()),
                a->descripcion.data(), a->precio);
}
