// purgar and importar run in-process through the test seam, on a file system
// whose record locks fail as a network file system without its lock service
// makes them fail (ENOLCK): one warning line, then the work, unlocked.
#include "fallo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

struct corrida {
    std::string salida;
    std::string avisos; // the subcommand's own lines, then main's error line
    int estado = -1;
};

// Sets up one subcommand as main does, with the shared options given in
// `c`, parses its own `argumentos` and runs it.
corrida correr(void (*preparar)(CLI::App&, const comando::comunes&), comando::comunes c,
               std::vector<std::string> argumentos) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> avisos(std::tmpfile(), std::fclose);
    c.avisos = avisos.get();
    CLI::App app;
    preparar(*app.add_subcommand("sub"), c);
    argumentos.insert(argumentos.begin(), {"directo", "sub"});
    std::vector<const char*> argv;
    for (const std::string& a : argumentos) {
        argv.push_back(a.c_str());
    }
    corrida r;
    directo::destino_traza(nullptr);
    testing::internal::CaptureStdout();
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        r.estado = comando::exito;
    } catch (const comando::fallo& f) {
        r.estado = f.estado;
        if (!f.mensaje.empty()) {
            std::fprintf(avisos.get(), "directo: %s\n", f.mensaje.c_str());
        }
    }
    std::fflush(stdout);
    r.salida = testing::internal::GetCapturedStdout();
    directo::destino_traza(stdout);
    std::rewind(avisos.get());
    int b = 0;
    while ((b = std::fgetc(avisos.get())) != EOF) {
        r.avisos += static_cast<char>(b);
    }
    return r;
}

class EnProceso : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    prueba::sistema_prueba sistema;
    std::string archivo = (dir / "datos.dat").string();
    const std::string vacio = std::string(tamano, '\0');
};

class SinBloqueos : public EnProceso {
protected:
    void SetUp() override { sistema.fallar_siempre(prueba::llamada::bloquear, ENOLCK); }
};

TEST_F(SinBloqueos, PurgarWarnsOnceAndPurges) {
    soporte::escribir_bytes(archivo, soporte::slot_cliente(2, 1, "a") + soporte::slot_cliente(1, 2, "b") +
                                         soporte::slot_cliente(2, 3, "c"));
    const corrida r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": este sistema de archivos no tiene bloqueos de registro; se trabaja sin ellos\n");
    EXPECT_EQ(r.estado, comando::exito);
    EXPECT_EQ(soporte::leer_bytes(archivo), vacio + soporte::slot_cliente(1, 2, "b") + vacio);
}

TEST_F(SinBloqueos, ImportarWarnsAndImports) {
    soporte::escribir_bytes(archivo, std::string(3 * tamano, '\0'));
    soporte::escribir_bytes(dir / "filas.csv", "registro,codigo,apellido,nombre\n0,7,Paz,Ana\n2,8,Gil,Eva\n");
    const corrida r = correr(comando::preparar_importar, {archivo, CLIENTE_TOML, 0}, {(dir / "filas.csv").string()});
    EXPECT_EQ(r.salida, "2 registros importados\n");
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": este sistema de archivos no tiene bloqueos de registro; se trabaja sin ellos\n");
    EXPECT_EQ(r.estado, comando::exito);
    EXPECT_EQ(soporte::leer_bytes(archivo),
              soporte::slot_cliente(1, 7, "Paz", "Ana") + vacio + soporte::slot_cliente(1, 8, "Gil", "Eva"));
}

// Any other failure of a lock is neither "in use" nor a warning: nothing is
// written.
TEST_F(EnProceso, AnotherLockFailureStopsTheWork) {
    sistema.fallar(prueba::llamada::bloquear, 2, EIO); // the first is the opening's, on the whole file
    const std::string antes = soporte::slot_cliente(2, 1, "a");
    soporte::escribir_bytes(archivo, antes);
    const corrida r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.avisos, "directo: " + archivo + ": no se pudo bloquear (error de entrada y salida del dispositivo)\n");
    EXPECT_EQ(r.estado, comando::rechazo);
    EXPECT_EQ(soporte::leer_bytes(archivo), antes);
}

} // namespace
