// The article stack under an arbitrary sequence of operations, checked
// against a trivial model: the same articles in the same order, and the same
// messages on each stream.
#include "captura.hpp"
#include "pila.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The zeroed struct ends the one-letter description; code 2 gives "c" at price 2.5.
articulo nuevo(std::int32_t codigo) {
    articulo a{};
    a.codigo = codigo;
    a.descripcion[0] = static_cast<char>('a' + codigo);
    a.precio = codigo * 1.25;
    return a;
}

// The text expected from mostrar_articulo for an article made by nuevo: code 3 reads 3, d and
// 3.750000. Multiples of 1.25 this small are exact in binary, so rounding cannot make the texts
// differ.
std::string mostrado(std::int32_t codigo) {
    char linea[100];
    std::snprintf(linea, sizeof linea, "Codigo: %d\nDescripcion: %c\nPrecio: %lf\n", codigo, 'a' + codigo,
                  codigo * 1.25);
    return linea;
}

// What the stack must do, kept in the plainest way.
struct modelo {
    // Kept apart from capacidad because a stack of capacity 0 has memory: pushing to it reports
    // full, not unallocated.
    bool memoria = false;
    std::int32_t capacidad = 0;
    std::vector<std::int32_t> codigos; // bottom first
    std::string salida, errores;

    // Records the message for a stack without memory under the operation's own name; the caller
    // must stop on false, adding no further error.
    bool usable(const char* operacion) {
        if (!memoria) {
            errores += std::string(operacion) + "(): pila vacia, sin asignar memoria!\n";
        }
        return memoria;
    }
    // Starting again drops whatever was stacked, even when a negative capacity makes it fail.
    void inicializar(std::int32_t c) {
        codigos.clear();
        memoria = c >= 0;
        capacidad = memoria ? c : 0;
        if (!memoria) {
            errores += "inicializo_pila(): Error en asignacion de memoria\n";
        }
    }
    void apilar(std::int32_t codigo) {
        if (!usable("apilar")) {
            return;
        }
        if (static_cast<std::int32_t>(codigos.size()) < capacidad) {
            codigos.push_back(codigo);
        } else {
            errores += "apilar(): pila llena!\n";
        }
    }
    void desapilar() {
        if (!usable("desapilar")) {
            // usable has already recorded the error; this line stands for what sacar prints when
            // it gets no article.
            salida += "pop null\n";
        } else if (codigos.empty()) {
            errores += "desapilar(): pila vacia!\n";
            salida += "pop null\n";
        } else {
            salida += "pop\n" + mostrado(codigos.back());
            codigos.pop_back();
        }
    }
    void imprimir() {
        if (!usable("imprimir_pila")) {
            return;
        }
        if (codigos.empty()) {
            errores += "imprimir_pila(): pila vacia!\n";
            return;
        }
        salida += "inicio imprimir_pila()\n";
        for (const std::int32_t c : codigos) {
            // Code 0 ends the listing from the bottom up: with 2, 0, 3 stacked only 2 is shown,
            // and the closing line still follows.
            if (c == 0) {
                break;
            }
            salida += mostrado(c);
        }
        salida += "fin imprimir_pila()\n";
    }
    // Silent, even when repeated; later operations report missing memory until inicializar
    // succeeds.
    void liberar() {
        memoria = false;
        capacidad = 0;
        codigos.clear();
    }
};

// Prints the outcome of a pop, so that the returned article is compared through the captured
// output.
void sacar(pila* p) {
    const auto a = desapilar(p);
    if (a) {
        std::puts("pop");
        mostrar_articulo(a.get());
    } else {
        std::puts("pop null");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    modelo m;
    const salidas s = capturar({}, [&] {
        pila p;
        for (std::size_t i = 0; i < tamano; ++i) {
            // The low three bits choose the operation and the high five its value: byte 33 is
            // operation 1 with value 4, which pushes code 0.
            const std::uint8_t op = datos[i];
            const auto valor = static_cast<std::int32_t>(op >> 3); // 0..31
            switch (op & 7) {
            case 0: // capacities -1 to 6
                inicializo_pila(&p, valor % 8 - 1);
                m.inicializar(valor % 8 - 1);
                break;
            case 1:
            case 2: {
                const articulo a = nuevo(valor % 4); // codes 0 to 3
                apilar(&p, &a);
                m.apilar(valor % 4);
                break;
            }
            case 3:
                sacar(&p);
                m.desapilar();
                break;
            case 4:
                imprimir_pila(&p);
                m.imprimir();
                break;
            case 5:
                libero_pila(&p);
                m.liberar();
                break;
            default: { // a null descriptor
                const articulo a = nuevo(1);
                apilar(nullptr, &a);
                sacar(nullptr);
                imprimir_pila(nullptr);
                libero_pila(nullptr);
                // Releasing a null descriptor is expected to print nothing, and neither p nor the
                // model's stack changes.
                m.errores += "apilar(): no existe pila, es nula!\ndesapilar(): no existe pila, es nula!\n"
                             "imprimir_pila(): no existe pila, es nula!\n";
                m.salida += "pop null\n";
                break;
            }
            }
        }
    });
    // Each stream is compared whole after the last operation, so the order of messages between the
    // two streams is not checked.
    exigir(s.salida == m.salida, "standard output as the model's");
    exigir(s.errores == m.errores, "standard error as the model's");
    return 0;
}
