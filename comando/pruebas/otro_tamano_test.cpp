// A layout of another size than the file's slots: purgar writes nothing,
// listar and exportar give every whole slot and then name the partial one.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

class Directo : public soporte::con_directo {};

// ---------------------------------------------------------------- a layout of the wrong size

// Twenty client slots read by a layout of another size: the file is not a
// whole number of its slots. purgar writes nothing; listar and exportar give
// every whole slot, then name the partial one.
class OtroTamano : public Directo {
protected:
    std::string archivo;

    void SetUp() override {
        archivo = std::string(20 * tamano, '\0');
        archivo.replace(12 * tamano, tamano, soporte::slot_cliente(2, 12, "Doce", "D"));
        escribir("h.dat", archivo);
        escribir("cien.toml", "tamano = 100\n");
    }
};

TEST_F(OtroTamano, PurgarRefusesAndWritesNothing) {
    for (const std::vector<std::string>& esquema :
         {std::vector<std::string>{"--tamaño", "100"}, std::vector<std::string>{"--esquema", "cien.toml"},
          std::vector<std::string>{"--tamaño", "209"}}) {
        std::vector<std::string> argumentos{"purgar", "h.dat"};
        argumentos.insert(argumentos.end(), esquema.begin(), esquema.end());
        const auto r = directo(argumentos);
        const std::string s = esquema[0] == "--tamaño" && esquema[1] == "209" ? "209" : "100";
        const std::string incompleto =
            s == "100" ? "registro 41 incompleto: 60 bytes de 100" : "registro 19 incompleto: 189 bytes de 209";
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.errores, "directo: h.dat: tiene 4160 bytes, que no son un número entero de registros de " + s +
                                 " bytes (" + incompleto + "); no se modifica\n");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(bytes("h.dat"), archivo);
    }
    escribir("uno.dat", "\2");
    EXPECT_EQ(directo({"purgar", "uno.dat", "--tamaño", "2"}).errores,
              "directo: uno.dat: tiene 1 byte, que no es un número entero de registros de 2 bytes (registro 0 "
              "incompleto: 1 byte de 2); no se modifica\n");
    EXPECT_EQ(bytes("uno.dat"), "\2");
    // The right size purges.
    EXPECT_EQ(directo({"purgar", "h.dat", "--tamaño", "208"}).salida, "1 registro purgado\n");
}

TEST_F(OtroTamano, ListarGivesEveryWholeSlotThenNamesThePartialOne) {
    std::string partes = archivo;
    partes += std::string("\2abc", 4);
    escribir("h.dat", partes);
    const std::string incompleto = "directo: h.dat: registro 20 incompleto: 4 bytes de 208\n";
    struct caso {
        std::string formato;
        std::string salida;
    };
    const caso casos[] = {
        {"csv", "registro,estado,codigo,apellido,nombre\n12,borrado,12,Doce,D\n"},
        {"jsonl", "{\"registro\":12,\"estado\":\"borrado\",\"codigo\":12,\"apellido\":\"Doce\",\"nombre\":\"D\"}\n"},
        {"tabla", "registro  estado" + std::string(12, ' ') + "codigo  apellido" + std::string(34, ' ') + "nombre\n" +
                      "      12  borrado" + std::string(15, ' ') + "12  Doce" + std::string(38, ' ') + "D\n"},
    };
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    for (const caso& c : casos) {
        const auto r = directo({"listar", "h.dat", "--esquema", "cliente.toml", "--formato", c.formato});
        EXPECT_EQ(r.salida, c.salida) << c.formato;
        EXPECT_EQ(r.errores, incompleto) << c.formato;
        EXPECT_EQ(r.estado, 1) << c.formato;
    }
    // Slots of 100 bytes: 41 whole ones (slot 12's codigo, at byte 2500,
    // read as slot 25's status), the 42nd cut at 64 bytes.
    const auto r = directo({"listar", "h.dat", "--tamaño", "100", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado\n25,desconocido\n");
    EXPECT_EQ(r.errores, "directo: h.dat: registro 41 incompleto: 64 bytes de 100\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("h.dat"), partes);
}

TEST_F(OtroTamano, ExportarCopiesEveryWholeSlotThenNamesThePartialOne) {
    escribir("h.dat", archivo + "\1");
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const auto r = directo({"exportar", "h.dat", "--esquema", "cliente.toml", "--sqlite", "h.db"});
    EXPECT_EQ(r.salida, "1 registro exportado\n");
    EXPECT_EQ(r.errores, "directo: h.dat: registro 20 incompleto: 1 byte de 208\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("h.dat"), archivo + "\1");
    EXPECT_TRUE(std::filesystem::exists(dir / "h.db"));
}

} // namespace
