// demo_pila: runs the article stack through a fixed script.
#include "pila.hpp"

#include <csignal>
#include <cstddef>
#include <cstdio>

namespace {

articulo nuevo(std::int32_t codigo, const char* descripcion, double precio) {
    articulo a{};
    a.codigo = codigo;
    for (std::size_t i = 0; descripcion[i] != '\0' && i + 1 < a.descripcion.size(); ++i) {
        a.descripcion[i] = descripcion[i];
    }
    a.precio = precio;
    return a;
}

} // namespace

int main() {
    // Output to a file past the size limit (ulimit -f) fails as a full disk
    // does, and the exit status tells it, rather than kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    pila p;
    inicializo_pila(&p, 4);
    imprimir_pila(&p);

    const articulo a1 = nuevo(1, "pinza", 123.45);
    const articulo a2 = nuevo(2, "tenaza", 45.56);
    const articulo a3 = nuevo(3, "martillo", 78.9);
    const articulo a4 = nuevo(4, "motosierra", 1278.9);
    const articulo a5 = nuevo(5, "serrucho", 178.9);

    apilar(&p, &a1);
    imprimir_pila(&p);
    apilar(&p, &a2);
    imprimir_pila(&p);
    apilar(&p, &a3);
    apilar(&p, &a4);
    apilar(&p, &a5); // one more than fits
    imprimir_pila(&p);

    for (auto a = desapilar(&p); a; a = desapilar(&p)) {
        std::puts("desapile:");
        mostrar_articulo(a.get());
    }
    desapilar(&p); // empty: only its message

    imprimir_pila(&p);
    apilar(&p, &a3);
    imprimir_pila(&p);
    libero_pila(&p);
    // Output that never reached its stream (a full disk, a closed stream:
    // stdio drops what it could not write, and only its error flag
    // remembers) is a failure for whoever runs the script.
    const bool salida_entera = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::ferror(stderr) == 0;
    return salida_entera ? 0 : 1;
}
