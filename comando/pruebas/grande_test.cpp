// A sparse file of 100,000,000 client slots, 20.8 GB of size and a few
// blocks of disk: every subcommand reaches its slots past any 32-bit
// offset, and passes over its holes unread.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds a sparse client file for each test, runs the real program on it and compares its output
// with the slots' bytes on disk. The fixture leaves one occupied slot in the middle. The test then
// works on that same file step by step, so the order matters: the edit needs the row imported
// before it, and the last check needs the slot damaged just above it.
constexpr std::int64_t tamano = 208;
// Both factors are 64-bit, so i * tamano is too: the last slot starts at 99,999,999 * 208 =
// 20,799,999,792.
constexpr std::int64_t cantidad = 100'000'000;
constexpr std::int64_t ultimo = cantidad - 1;
constexpr std::int64_t medio = 50'000'000; // at offset 10,400,000,000

class Grande : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    void SetUp() override {
        // The empty file has to exist first, since resize_file does not create one.
        soporte::escribir_bytes(dir / "g.dat", "");
        std::filesystem::resize_file(dir / "g.dat", static_cast<std::uintmax_t>(cantidad * tamano));
        escribir_slot(medio, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    }
    void TearDown() override { std::filesystem::remove(dir / "g.dat"); }

    // Opens without O_TRUNC, so the other slots and the holes stay as they are.
    void escribir_slot(std::int64_t i, const std::string& slot) const {
        const int fd = ::open((dir / "g.dat").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, slot.data(), slot.size(), i * tamano), static_cast<ssize_t>(slot.size()));
        ::close(fd);
    }
    std::string slot(std::int64_t i) const {
        std::string bytes(tamano, '\0');
        const int fd = ::open((dir / "g.dat").c_str(), O_RDONLY | O_CLOEXEC);
        // ASSERT_GE needs a function returning void; here a failed open is recorded and the read
        // then fails as well.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), i * tamano), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        return bytes;
    }
    soporte::resultado directo(std::vector<std::string> argumentos, const std::string& entrada = "") const {
        // The subcommand must come first in the list: {"info"} becomes info g.dat --esquema
        // CLIENTE_TOML, and later options follow. An empty list would put begin() + 1 out of
        // range.
        argumentos.insert(argumentos.begin() + 1, {"g.dat", "--esquema", CLIENTE_TOML});
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    static void bien(const soporte::resultado& r, const std::string& salida) {
        EXPECT_EQ(r.salida, salida);
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, 0);
    }
};

TEST_F(Grande, EverySubcommandReachesTheSlotsPastTwoGibibytes) {
    bien(directo({"info"}), "tamaño: 208\nbytes: 20800000000\nregistros: 100000000\nvacíos: 99999999\n"
                            "ocupados: 1\nborrados: 0\ndesconocidos: 0\n");
    bien(directo({"listar", "--formato", "csv"}),
         "registro,estado,codigo,apellido,nombre\n50000000,ocupado,42,Perez,Juan\n");
    // Starts one past the only occupied slot, so just the header is left.
    bien(directo({"listar", "--formato", "csv", "--desde", "50000001"}), "registro,estado,codigo,apellido,nombre\n");
    bien(directo({"listar", "--formato", "csv", "--estado", "vacio", "--desde", "99999998", "--sin-encabezado"}),
         "99999998,vacio,0,,\n99999999,vacio,0,,\n");

    // An import at the very end, then the editor goes there and deletes it.
    const auto importado = directo({"importar", "--formato", "csv"},
                                   "registro,estado,codigo,apellido,nombre\n99999999,ocupado,7,Ultimo,Uno\n");
    EXPECT_EQ(importado.errores, "");
    EXPECT_EQ(importado.estado, 0);
    EXPECT_EQ(slot(ultimo), soporte::slot_cliente(1, 7, "Ultimo", "Uno"));
    bien(directo({"listar", "--formato", "csv", "--desde", "99999990", "--sin-encabezado"}),
         "99999999,ocupado,7,Ultimo,Uno\n");
    const auto editado = directo({"editar", "--lineas"}, "99999999\nS\nN\n");
    EXPECT_EQ(editado.errores, "");
    EXPECT_EQ(editado.estado, 0);
    EXPECT_NE(editado.salida.find("estado: ocupado\ncodigo: 7\napellido: Ultimo\nnombre: Uno\n"), std::string::npos)
        << editado.salida;
    // Deleting changes the state from 1 to 2 and keeps the code and names.
    EXPECT_EQ(slot(ultimo), soporte::slot_cliente(2, 7, "Ultimo", "Uno"));

    bien(directo({"verificar"}), "0 problemas\n");
    // The first byte is the state: 9, then 207 zeros, fill the 208 bytes of slot 99999998.
    escribir_slot(ultimo - 1, std::string(1, '\x09') + std::string(tamano - 1, '\0'));
    const auto problema = directo({"verificar"});
    EXPECT_EQ(problema.salida, "registro 99999998: estado desconocido 9\n1 problema\n");
    EXPECT_EQ(problema.estado, 1);
    // The last slot ends exactly at 20,800,000,000, so writing it must not grow the file.
    EXPECT_EQ(std::filesystem::file_size(dir / "g.dat"), static_cast<std::uintmax_t>(cantidad * tamano));
}

} // namespace
