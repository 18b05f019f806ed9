// demo_pila, run as a program: both streams on pipes, and both on one terminal.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string articulo(int codigo, const char* descripcion, const char* precio) {
    return "Codigo: " + std::to_string(codigo) + "\nDescripcion: " + descripcion + "\nPrecio: " + precio + "\n";
}

const std::string a1 = articulo(1, "pinza", "123.450000");
const std::string a2 = articulo(2, "tenaza", "45.560000");
const std::string a3 = articulo(3, "martillo", "78.900000");
const std::string a4 = articulo(4, "motosierra", "1278.900000");

std::string listado(const std::string& articulos) {
    return "inicio imprimir_pila()\n" + articulos + "fin imprimir_pila()\n";
}

const std::string vacia = "imprimir_pila(): pila vacia!\n";
const std::string llena = "apilar(): pila llena!\n";
const std::string nada = "desapilar(): pila vacia!\n";
const std::string desapilados = "desapile:\n" + a4 + "desapile:\n" + a3 + "desapile:\n" + a2 + "desapile:\n" + a1;

TEST(DemoPila, EachStreamInOrder) {
    soporte::directorio_temporal dir;
    const auto r = soporte::ejecutar(DEMO_PILA, "", dir.ruta());
    EXPECT_EQ(r.salida, listado(a1) + listado(a1 + a2) + listado(a1 + a2 + a3 + a4) + desapilados + listado(a3));
    EXPECT_EQ(r.errores, vacia + llena + nada + nada + vacia);
    EXPECT_EQ(r.estado, 0);
}

// On a terminal standard output goes out line by line, so the two streams
// interleave in the order of the script.
TEST(DemoPila, InterleavingOnATerminal) {
    soporte::directorio_temporal dir;
    EXPECT_EQ(soporte::ejecutar_en_terminal(DEMO_PILA, dir.ruta()), vacia + listado(a1) + listado(a1 + a2) + llena +
                                                                        listado(a1 + a2 + a3 + a4) + desapilados +
                                                                        nada + nada + vacia + listado(a3));
}

// Output that never reached its stream (a full disk, a stream the caller
// closed) is a failure; the other stream's text is as ever.
TEST(DemoPila, LostOutputFailsTheRun) {
    soporte::directorio_temporal dir;
    struct caso {
        const char* redireccion;
        const char* salida;
        std::string errores;
    };
    const std::string todo = listado(a1) + listado(a1 + a2) + listado(a1 + a2 + a3 + a4) + desapilados + listado(a3);
    const std::string errores = vacia + llena + nada + nada + vacia;
    // Within a file size limit of nothing, which holds only a file: SIGXFSZ,
    // whose default kills, is a failed write.
    for (const auto& [redireccion, pierde_salida] : std::vector<std::pair<const char*, bool>>{{" >/dev/full", true},
                                                                                              {" >&-", true},
                                                                                              {" 2>/dev/full", false},
                                                                                              {" 2>&-", false},
                                                                                              {" >salida.txt", true}}) {
        const auto r = soporte::ejecutar("/bin/sh", {"-c", std::string("ulimit -f 0; exec ") + DEMO_PILA + redireccion},
                                         "", dir.ruta());
        EXPECT_EQ(r.estado, 1) << redireccion;
        EXPECT_EQ(r.salida, pierde_salida ? "" : todo) << redireccion;
        EXPECT_EQ(r.errores, pierde_salida ? errores : "") << redireccion;
    }
}

} // namespace
