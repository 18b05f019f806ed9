// Two abm_clientes on one cliente4.dat, as two clerks at two terminals: real
// processes whose standard input the test holds open, so each waits at its
// prompt while the other works.
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t tamano = 208;
constexpr std::size_t cantidad = 1000;

std::string slot_de(const std::string& archivo, std::size_t indice) { return archivo.substr(indice * tamano, tamano); }

const std::string continuar = "Desea continuar? (S,N):\n";
const std::string libre_en_5 = "Registro:\nlei_registro(): registro 5 leido Ok!\nRegistro libre!\nCodigo:\n";

class DosProgramas : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "cliente4.dat";
    void SetUp() override { soporte::escribir_bytes(ruta, std::string(cantidad * tamano, '\0')); }
};

// A holds slot 5 at "Codigo:"; B is told the slot is in use and works on
// slot 6; once A is done, B sees A's client in slot 5.
TEST_F(DosProgramas, ASlotBeingEditedIsInUseForTheOther) {
    soporte::proceso a(ABM_CLIENTES, dir.ruta());
    soporte::proceso b(ABM_CLIENTES, dir.ruta());
    a.escribir("5\n");
    EXPECT_EQ(a.esperar_a("Codigo:\n"), libre_en_5);

    b.escribir("5\n");
    EXPECT_EQ(b.esperar_a(continuar), "Registro:\nRegistro en uso!\n" + continuar);
    b.escribir("S\n6\n7\nPaz\nAna\n");
    b.esperar_a("grabar_registro(): registro 6 grabado Ok!\n" + continuar);

    a.escribir("42\nPerez\nJuan\nN\n");
    EXPECT_EQ(a.terminar(), libre_en_5 +
                                "Apellido:\nape[Perez]\nNombre:\nnom[Juan]\n"
                                "grabar_registro(): registro 5 grabado Ok!\n" +
                                continuar);

    b.escribir("S\n5\nN\nN\nN\n");
    const std::string visto = b.terminar();
    EXPECT_NE(visto.find("Registro:\nlei_registro(): registro 5 leido Ok!\nRegistro ocupado!\n"
                         "Codigo: 42\nApellido: Perez\nNombre: Juan\n"),
              std::string::npos)
        << visto;
    const std::string archivo = soporte::leer_bytes(ruta);
    EXPECT_EQ(slot_de(archivo, 5), soporte::slot_cliente(1, 42, "Perez", "Juan"));
    EXPECT_EQ(slot_de(archivo, 6), soporte::slot_cliente(1, 7, "Paz", "Ana"));
    EXPECT_EQ(archivo.size(), cantidad * tamano);
}

// A program killed while it holds a slot leaves no lock behind: the other
// gets the slot at once, as A left it.
TEST_F(DosProgramas, AKilledProgramLeavesNoLock) {
    soporte::proceso a(ABM_CLIENTES, dir.ruta());
    a.escribir("5\n");
    a.esperar_a("Codigo:\n");
    a.matar();

    soporte::proceso b(ABM_CLIENTES, dir.ruta());
    b.escribir("5\n");
    EXPECT_EQ(b.esperar_a("Codigo:\n"), libre_en_5);
    // Input ends: the client's fields come up empty and nothing is written.
    EXPECT_EQ(b.terminar(), libre_en_5 + "Apellido:\nape[]\nNombre:\nnom[]\n");
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string(cantidad * tamano, '\0'));
}

// Making the file anew while a maintenance program has it open does nothing.
TEST_F(DosProgramas, CreatingTheFileUnderARunningLoopLeavesItAlone) {
    soporte::escribir_bytes(ruta, std::string(cantidad * tamano, '\0') + soporte::slot_cliente(1, 1, "A", "B"));
    const std::string antes = soporte::leer_bytes(ruta);
    soporte::proceso a(ABM_CLIENTES, dir.ruta());
    a.esperar_a("Registro:\n");
    testing::internal::CaptureStdout();
    directo::crear_archivo(ruta.c_str(), 3, 208);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    EXPECT_EQ(a.terminar(), "Registro:\n");
}

} // namespace
