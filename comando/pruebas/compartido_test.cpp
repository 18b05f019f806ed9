// directo against a running abm_clientes on the same file: real processes,
// the maintenance program waiting at its prompt with its input held open.
#include "soporte.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr std::size_t tamano = 208;

class ConMantenimiento : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "cliente4.dat";
    std::string antes;

    void SetUp() override {
        antes = std::string(1000 * tamano, '\0');
        antes.replace(5 * tamano, tamano, soporte::slot_cliente(2, 5, "Cinco"));
        antes.replace(7 * tamano, tamano, soporte::slot_cliente(2, 7, "Siete"));
        soporte::escribir_bytes(ruta, antes);
    }
};

// The program holds deleted slot 5 at its question: purgar skips it, names
// it, wipes slot 7, and exits 1.
TEST_F(ConMantenimiento, PurgarSkipsTheSlotInUse) {
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.escribir("5\n");
    abm.esperar_a("Desea recuperar registro? (S,N):\n");
    const auto r = soporte::ejecutar(DIRECTO, {"purgar", "cliente4.dat", "--tamaño", "208"}, "", dir.ruta());
    EXPECT_EQ(r.salida, "1 registro purgado\n");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: registro 5 en uso; no se purga\n");
    EXPECT_EQ(r.estado, 1);
    std::string esperado = antes;
    esperado.replace(7 * tamano, tamano, std::string(tamano, '\0'));
    EXPECT_EQ(soporte::leer_bytes(ruta), esperado);

    abm.escribir("S\nN\n"); // recovered by its holder
    abm.terminar();
    esperado[5 * tamano] = 1;
    EXPECT_EQ(soporte::leer_bytes(ruta), esperado);
}

// Slots held in the thousands (here by this test, as a bulk writer would
// hold them) are named up to twenty, then counted.
TEST_F(ConMantenimiento, PurgarNamesTheFirstSlotsInUseAndCountsTheRest) {
    for (int i = 100; i < 130; ++i) {
        antes.replace(static_cast<std::size_t>(i) * tamano, tamano, soporte::slot_cliente(2, i, "Borrado"));
    }
    soporte::escribir_bytes(ruta, antes);
    directo::archivo_registros archivo;
    ASSERT_TRUE(directo::archivo_registros::abrir(ruta.string(), tamano, directo::apertura::escritura, archivo));
    ASSERT_TRUE(archivo.bloquear(100, 30));
    const auto r = soporte::ejecutar(DIRECTO, {"purgar", "cliente4.dat", "--tamaño", "208"}, "", dir.ruta());
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    std::string nombrados;
    for (int i = 100; i < 120; ++i) {
        nombrados += "directo: cliente4.dat: registro " + std::to_string(i) + " en uso; no se purga\n";
    }
    EXPECT_EQ(r.errores, nombrados + "directo: cliente4.dat: y 10 registros más en uso, que no se purgan\n");
    EXPECT_EQ(r.estado, 1);
}

// A layout of another size is refused while the program works on the
// file: nothing is written, and the program goes on with its slot.
TEST_F(ConMantenimiento, PurgarRefusesALayoutOfAnotherSize) {
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.escribir("5\n");
    abm.esperar_a("Desea recuperar registro? (S,N):\n");
    const auto r = soporte::ejecutar(DIRECTO, {"purgar", "cliente4.dat", "--tamaño", "300"}, "", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: tiene 208000 bytes, que no son un número entero de registros de 300 "
                         "bytes (registro 693 incompleto: 100 bytes de 300); no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);

    abm.escribir("S\nN\n");
    abm.terminar();
    std::string esperado = antes;
    esperado[5 * tamano] = 1;
    EXPECT_EQ(soporte::leer_bytes(ruta), esperado);
}

// While the program has the file open, crear --reemplazar refuses it.
TEST_F(ConMantenimiento, CrearReemplazarRefusesAFileInUse) {
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:\n");
    const auto r = soporte::ejecutar(
        DIRECTO, {"crear", "cliente4.dat", "--cantidad", "3", "--tamaño", "208", "--reemplazar"}, "", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: otro programa lo tiene abierto; no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    abm.terminar();

    const auto libre = soporte::ejecutar(
        DIRECTO, {"crear", "cliente4.dat", "--cantidad", "3", "--tamaño", "208", "--reemplazar"}, "", dir.ruta());
    EXPECT_EQ(libre.estado, 0);
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string(3 * tamano, '\0'));
}

// While the program holds an empty target slot at "Codigo:", importar
// refuses the whole input and writes nothing.
TEST_F(ConMantenimiento, ImportarRefusesWhenATargetSlotIsInUse) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.escribir("4\n");
    abm.esperar_a("Codigo:\n");
    const std::string filas = "registro,codigo,apellido,nombre\n1,1,Uno,A\n4,4,Cuatro,B\n";
    const auto r =
        soporte::ejecutar(DIRECTO, {"importar", "cliente4.dat", "--esquema", "cliente.toml"}, filas, dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: otro programa tiene en uso el registro 4; no se importa nada\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    abm.terminar();

    const auto libre =
        soporte::ejecutar(DIRECTO, {"importar", "cliente4.dat", "--esquema", "cliente.toml"}, filas, dir.ruta());
    EXPECT_EQ(libre.salida, "2 registros importados\n");
}

// Each run of target slots is locked on its own: while the program holds
// slot 5 (a deleted one, at its question), only a row for slot 5 meets it,
// never rows around it.
TEST_F(ConMantenimiento, ImportarLocksOnlyItsTargets) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.escribir("5\n");
    abm.esperar_a("Desea recuperar registro? (S,N):");
    const auto importar = [&](const std::string& filas) {
        return soporte::ejecutar(DIRECTO, {"importar", "cliente4.dat", "--esquema", "cliente.toml"},
                                 "registro,codigo,apellido,nombre\n" + filas, dir.ruta());
    };
    auto r = importar("4,4,Cuatro,D\n5,5,Cinco,C\n6,6,Seis,S\n");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: otro programa tiene en uso el registro 5; no se importa nada\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);

    r = importar("0,1,Cero,A\n999,2,Ultimo,B\n4,4,Cuatro,D\n6,6,Seis,S\n");
    EXPECT_EQ(r.salida, "4 registros importados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    std::string despues = antes;
    despues.replace(0, tamano, soporte::slot_cliente(1, 1, "Cero", "A"));
    despues.replace(4 * tamano, tamano, soporte::slot_cliente(1, 4, "Cuatro", "D"));
    despues.replace(6 * tamano, tamano, soporte::slot_cliente(1, 6, "Seis", "S"));
    despues.replace(999 * tamano, tamano, soporte::slot_cliente(1, 2, "Ultimo", "B"));
    EXPECT_EQ(soporte::leer_bytes(ruta), despues);
    abm.terminar();
}

// Whether some process holds a lock on `ruta` (its inode in /proc/locks),
// waiting up to 20 seconds for one to appear.
bool con_bloqueo(const std::filesystem::path& ruta) {
    struct stat datos {};
    if (stat(ruta.c_str(), &datos) != 0) {
        return false;
    }
    const std::string inodo = ":" + std::to_string(datos.st_ino) + " ";
    for (int i = 0; i < 2000; ++i) {
        std::ifstream locks("/proc/locks");
        std::string linea;
        while (std::getline(locks, linea)) {
            if (linea.find(inodo) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A running import of many rows, with the file open while its rows come in:
// crear --reemplazar is refused and the file stays as it is; the import then
// writes every row.
TEST(DosEscritores, CrearReemplazarRefusesAFileARunningImportHasOpen) {
    const soporte::directorio_temporal dir;
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    constexpr int cantidad = 20000;
    const std::string vacio(cantidad * tamano, '\0');
    soporte::escribir_bytes(dir / "w.dat", vacio);
    const auto guion = dir / "importar.sh";
    soporte::escribir_bytes(guion, std::string("#!/bin/sh\nexec ") + DIRECTO +
                                       " importar w.dat --esquema cliente.toml --formato csv\n");
    std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
    std::string filas;
    std::string esperado;
    for (int i = 0; i < cantidad; ++i) {
        filas += std::to_string(i) + "," + std::to_string(i) + ",Apellido,Nombre\n";
        esperado += soporte::slot_cliente(1, i, "Apellido", "Nombre");
    }

    soporte::proceso importar(guion, dir.ruta());
    importar.escribir("registro,codigo,apellido,nombre\n" + filas.substr(0, filas.size() / 2));
    ASSERT_TRUE(con_bloqueo(dir / "w.dat")) << "the import never opened its file";
    const auto r = soporte::ejecutar(DIRECTO, {"crear", "w.dat", "--cantidad", "3", "--tamaño", "208", "--reemplazar"},
                                     "", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: w.dat: otro programa lo tiene abierto; no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(dir / "w.dat"), vacio);

    importar.escribir(filas.substr(filas.size() / 2));
    EXPECT_EQ(importar.terminar(), "20000 registros importados\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "w.dat"), esperado);

    const auto libre = soporte::ejecutar(
        DIRECTO, {"crear", "w.dat", "--cantidad", "3", "--tamaño", "208", "--reemplazar"}, "", dir.ruta());
    EXPECT_EQ(libre.salida, "3 registros creados\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "w.dat"), std::string(3 * tamano, '\0'));
}

} // namespace
