// The article stack: its edge cases as one table of scripts, each with the
// exact standard output and standard error it must give.
#include "pila.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Drives the stack through scripts and compares both captured streams, byte for byte, with text
// built by the helpers here. Articles and their expected listing are both derived from the code
// alone, so a script needs only numbers. The last two tests look inside the descriptor, at what
// the output cannot show.
articulo art(std::int32_t codigo) {
    articulo a{};
    a.codigo = codigo;
    a.descripcion[0] = static_cast<char>('a' + codigo % 26);
    a.precio = codigo + 0.5;
    return a;
}

// The price is printed as an integer and a fixed fraction, which matches because codigo + 0.5 is
// exact in a double: code 3 gives "d" and 3.500000.
std::string mostrado(std::int32_t codigo) {
    char linea[100];
    std::snprintf(linea, sizeof linea, "Codigo: %d\nDescripcion: %c\nPrecio: %d.500000\n", codigo, 'a' + codigo % 26,
                  codigo);
    return linea;
}

std::string listado(const std::string& articulos) {
    return "inicio imprimir_pila()\n" + articulos + "fin imprimir_pila()\n";
}

// The article may die on return, since apilar copies its bytes into the slot.
void push(pila* p, std::int32_t codigo) {
    const articulo a = art(codigo);
    apilar(p, &a);
}

// Pops one article and prints what came: its code, or "null".
void pop(pila* p) {
    const auto a = desapilar(p);
    if (a) {
        std::printf("pop %d\n", a->codigo);
    } else {
        std::puts("pop null");
    }
}

TEST(Pila, EdgeCases) {
    struct caso {
        const char* nombre;
        std::function<void(pila*)> guion;
        std::string salida, errores;
    };
    // The messages stand in the order push, pop, list, so a script expecting this text must make
    // its calls in that order.
    const std::string sin_memoria = "apilar(): pila vacia, sin asignar memoria!\n"
                                    "desapilar(): pila vacia, sin asignar memoria!\n"
                                    "imprimir_pila(): pila vacia, sin asignar memoria!\n";
    const caso casos[] = {
        {"full at capacity 4, listing stops at the end of storage",
         [](pila* p) {
             inicializo_pila(p, 4);
             // The fifth push finds tope + 1 = 4, equal to the capacity, and is refused; the later
             // pop giving 4 shows that the top did not move.
             for (int i = 1; i <= 5; ++i)
                 push(p, i);
             imprimir_pila(p);
             pop(p);
         },
         listado(mostrado(1) + mostrado(2) + mostrado(3) + mostrado(4)) + "pop 4\n", "apilar(): pila llena!\n"},
        {"code 0 stops the listing but still pops",
         [](pila* p) {
             inicializo_pila(p, 4);
             push(p, 1);
             // The listing ends at slot 1, whose code is 0, while pops go by tope and so still
             // return 3, 0 and 1.
             push(p, 0);
             push(p, 3);
             imprimir_pila(p);
             pop(p);
             pop(p);
             pop(p);
         },
         listado(mostrado(1)) + "pop 3\npop 0\npop 1\n", ""},
        {"popping empty, every time",
         [](pila* p) {
             inicializo_pila(p, 2);
             pop(p);
             pop(p);
             imprimir_pila(p);
         },
         "pop null\npop null\n", "desapilar(): pila vacia!\ndesapilar(): pila vacia!\nimprimir_pila(): pila vacia!\n"},
        {"push after emptying lists only the new article",
         [](pila* p) {
             inicializo_pila(p, 3);
             push(p, 1);
             push(p, 2);
             push(p, 3);
             pop(p);
             pop(p);
             pop(p);
             // Goes into slot 0. The listing ends after it only because the pops zeroed slot 1;
             // otherwise article 2 would be listed again.
             push(p, 9);
             imprimir_pila(p);
         },
         "pop 3\npop 2\npop 1\n" + listado(mostrado(9)), ""},
        {"release twice, then every operation lacks storage",
         [](pila* p) {
             inicializo_pila(p, 2);
             push(p, 1);
             libero_pila(p);
             libero_pila(p);
             push(p, 1);
             pop(p);
             imprimir_pila(p);
         },
         "pop null\n", sin_memoria},
        {"negative capacity",
         [](pila* p) {
             // No storage is set, so the calls after it stop at that check, and the release does
             // nothing and prints nothing.
             inicializo_pila(p, -1);
             push(p, 1);
             pop(p);
             imprimir_pila(p);
             libero_pila(p);
         },
         "pop null\n", "inicializo_pila(): Error en asignacion de memoria\n" + sin_memoria},
        {"capacity 0 has no slots",
         [](pila* p) {
             // An array of 0 elements is still a non-null pointer, so the messages are those of a
             // full and an empty stack, not of missing storage.
             inicializo_pila(p, 0);
             push(p, 1);
             pop(p);
             imprimir_pila(p);
         },
         "pop null\n", "apilar(): pila llena!\ndesapilar(): pila vacia!\nimprimir_pila(): pila vacia!\n"},
        {"null descriptor",
         [](pila*) {
             push(nullptr, 1);
             pop(nullptr);
             imprimir_pila(nullptr);
             libero_pila(nullptr);
         },
         "pop null\n",
         "apilar(): no existe pila, es nula!\ndesapilar(): no existe pila, es nula!\n"
         "imprimir_pila(): no existe pila, es nula!\n"},
    };
    for (const caso& c : casos) {
        pila p;
        CaptureStdout();
        CaptureStderr();
        c.guion(&p);
        // Both captures have ended by the time a failed expectation prints, so its message is not
        // swallowed.
        const std::string errores = GetCapturedStderr();
        EXPECT_EQ(GetCapturedStdout(), c.salida) << c.nombre;
        EXPECT_EQ(errores, c.errores) << c.nombre;
    }
}

TEST(Pila, FailedInitialisationLeavesTheDescriptorZero) {
    pila p;
    // A working stack comes first, so that the zeros checked below must have replaced a capacity
    // of 3 and a top of -1.
    inicializo_pila(&p, 3);
    CaptureStderr();
    inicializo_pila(&p, -5);
    EXPECT_EQ(GetCapturedStderr(), "inicializo_pila(): Error en asignacion de memoria\n");
    EXPECT_EQ(p.capacidad, 0);
    EXPECT_EQ(p.datos, nullptr);
    EXPECT_EQ(p.tope, 0);
}

TEST(Pila, PopZeroesTheVacatedSlot) {
    pila p;
    inicializo_pila(&p, 2);
    const articulo a = art(7);
    apilar(&p, &a);
    const auto sacado = desapilar(&p);
    ASSERT_NE(sacado, nullptr);
    EXPECT_EQ(std::memcmp(sacado.get(), &a, sizeof a), 0);
    const articulo cero{};
    // Read straight from the storage: a listing of an empty stack ends before it looks at any
    // slot.
    EXPECT_EQ(std::memcmp(&p.datos[0], &cero, sizeof cero), 0);
    EXPECT_EQ(p.tope, -1);
}

} // namespace
