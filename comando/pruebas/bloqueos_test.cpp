// purgar, importar and sql run in-process through the test seam: on a file system
// whose record locks fail as a network file system without its lock service
// makes them fail (ENOLCK), one warning line, then the work, unlocked;
// purgar with its writes and its sync failing; and listar with a failing
// read.
#include "en_proceso.hpp"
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
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

using prueba::correr;
using prueba::corrida;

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

TEST_F(SinBloqueos, SqlWarnsOnceAndWrites) {
    soporte::escribir_bytes(archivo, std::string(3 * tamano, '\0'));
    const corrida r =
        correr(comando::preparar_sql, {archivo, CLIENTE_TOML, 0},
               {"INSERT INTO datos (registro, codigo) VALUES (0, 7), (1, 8); UPDATE datos SET codigo = 9"});
    EXPECT_EQ(r.salida, "2 filas cambiadas\n2 filas cambiadas\n");
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": este sistema de archivos no tiene bloqueos de registro; se trabaja sin ellos\n");
    EXPECT_EQ(r.estado, comando::exito);
    EXPECT_EQ(soporte::leer_bytes(archivo), soporte::slot_cliente(1, 9, "") + soporte::slot_cliente(1, 9, "") + vacio);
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

// A listing whose read fails part-way writes every row before the slot it
// could not read, then names that slot. The slots are read in blocks of
// 1260 (256 KiB of 208-byte slots): the third read is the third block's.
TEST_F(EnProceso, ListarNamesTheSlotItCouldNotRead) {
    std::string datos;
    std::string esperado = "registro,estado\n";
    for (int i = 0; i < 4000; ++i) {
        datos += soporte::slot_cliente(1, i, "a");
        esperado += i < 2520 ? std::to_string(i) + ",ocupado\n" : "";
    }
    soporte::escribir_bytes(archivo, datos);
    sistema.fallar(prueba::llamada::leer, 3, EIO);
    const corrida r = correr(comando::preparar_listar, {archivo, "", 208}, {"--formato", "csv"});
    EXPECT_EQ(r.salida, esperado);
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": no se pudo leer el registro 2520 (error de entrada y salida del dispositivo)\n");
    EXPECT_EQ(r.estado, comando::rechazo);
}

// A wipe that stops part-way, after any number of bytes: the slot is put
// back as it was, and the message names it, the reason and the slots purged
// before it. Slot 0 is purged; the wipe of slot 2 fails; slot 3 is left.
TEST(PurgarCortado, UndoesAWipeThatStopsPartWay) {
    const soporte::directorio_temporal dir;
    const std::string archivo = (dir / "datos.dat").string();
    const std::string vacio(tamano, '\0');
    const std::string dos = soporte::slot_cliente(2, 2, "Dos", "B");
    const std::string antes = soporte::slot_cliente(2, 0, "Cero", "A") + soporte::slot_cliente(1, 1, "Uno") + dos +
                              soporte::slot_cliente(2, 3, "Tres", "C");
    const std::string despues = vacio + antes.substr(tamano);
    for (std::size_t llegan = 0; llegan < tamano; llegan += llegan < 8 ? 1 : 25) {
        soporte::escribir_bytes(archivo, antes);
        prueba::sistema_prueba s;
        if (llegan == 0) {
            s.fallar(prueba::llamada::escribir, 2, ENOSPC); // the whole write fails
        } else {
            s.acortar(prueba::llamada::escribir, 2, llegan); // the rest is written again, and fails
            s.fallar(prueba::llamada::escribir, 3, ENOSPC);
        }
        const corrida r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
        EXPECT_EQ(r.salida, "") << llegan;
        EXPECT_EQ(r.avisos, "directo: " + archivo +
                                ": no se pudo escribir el registro 2 (no queda espacio en el disco); 1 registro "
                                "purgado antes\n")
            << llegan;
        EXPECT_EQ(r.estado, comando::rechazo) << llegan;
        EXPECT_EQ(soporte::leer_bytes(archivo), despues) << llegan;
        EXPECT_EQ(s.llamadas(prueba::llamada::sincronizar), 0) << llegan;
    }
}

// When the slot cannot be put back either, the message says that it is
// left part wiped (as it reads back).
TEST_F(EnProceso, PurgarSaysWhenATornSlotCannotBePutBack) {
    const std::string antes = soporte::slot_cliente(2, 0, "Cero", "A");
    soporte::escribir_bytes(archivo, antes);
    sistema.acortar(prueba::llamada::escribir, 1, 100);
    sistema.fallar(prueba::llamada::escribir, 2, EIO);
    sistema.fallar(prueba::llamada::escribir, 3, EIO);
    const corrida r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": no se pudo escribir el registro 0 (error de entrada y salida del dispositivo); 0 "
                            "registros purgados antes; el registro 0 quedó a medias\n");
    EXPECT_EQ(r.estado, comando::rechazo);
    EXPECT_EQ(soporte::leer_bytes(archivo), std::string(100, '\0') + antes.substr(100));
}

// The count is printed once the file is synced; a sync that fails says so
// instead.
TEST_F(EnProceso, PurgarSyncsBeforeItsCount) {
    const std::string antes = soporte::slot_cliente(2, 0, "Cero", "A") + soporte::slot_cliente(2, 1, "Uno", "B");
    soporte::escribir_bytes(archivo, antes);
    sistema.fallar(prueba::llamada::sincronizar, 1, EIO);
    corrida r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.avisos, "directo: " + archivo +
                            ": no se pudo sincronizar con el disco (error de entrada y salida del dispositivo); 2 "
                            "registros purgados que quizá no estén en el disco\n");
    EXPECT_EQ(r.estado, comando::rechazo);

    soporte::escribir_bytes(archivo, antes);
    const int antes_de = sistema.llamadas(prueba::llamada::sincronizar);
    r = correr(comando::preparar_purgar, {archivo, "", 208}, {});
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    EXPECT_EQ(r.estado, comando::exito);
    EXPECT_EQ(sistema.llamadas(prueba::llamada::sincronizar), antes_de + 1);
    EXPECT_EQ(soporte::leer_bytes(archivo), vacio + vacio);
}

// crear --reemplazar prints its count only once the new file is on the
// disk: a sync that fails leaves the old file as it was, and no other.
TEST_F(EnProceso, CrearCountsOnlyASyncedFile) {
    const std::string antes = soporte::slot_cliente(1, 7, "Siete", "S");
    soporte::escribir_bytes(archivo, antes);
    sistema.fallar(prueba::llamada::sincronizar, 1, EIO);
    corrida r = correr(comando::preparar_crear, {archivo, "", 208}, {"--cantidad", "2", "--reemplazar"});
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.avisos, "directo: " + archivo + ": error de entrada y salida del dispositivo\n");
    EXPECT_EQ(r.estado, comando::rechazo);
    EXPECT_EQ(soporte::leer_bytes(archivo), antes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), std::filesystem::directory_iterator()), 1);

    r = correr(comando::preparar_crear, {archivo, "", 208}, {"--cantidad", "2", "--reemplazar"});
    EXPECT_EQ(r.salida, "2 registros creados\n");
    EXPECT_EQ(soporte::leer_bytes(archivo), vacio + vacio);
}

} // namespace
