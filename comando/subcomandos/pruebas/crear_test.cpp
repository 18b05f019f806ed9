// directo crear, run as a program: a new file of empty slots, an existing
// one only replaced when asked.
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

// ---------------------------------------------------------------- crear

TEST_F(Directo, CrearMakesEmptySlotsAndRefusesAnExistingFile) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    auto r = directo({"crear", "nuevo.dat", "--cantidad", "3", "--esquema", "cliente.toml"});
    EXPECT_EQ(r.salida, "3 registros creados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("nuevo.dat"), std::string(3 * tamano, '\0'));

    r = directo({"crear", "uno.dat", "--cantidad", "1", "--tamaño", "4"});
    EXPECT_EQ(r.salida + r.errores, "1 registro creado\n");
    EXPECT_EQ(bytes("uno.dat"), std::string(4, '\0'));

    escribir("viejo.dat", "datos previos");
    r = directo({"crear", "viejo.dat", "--cantidad", "2", "--tamaño", "4"});
    EXPECT_EQ(r.errores, "directo: viejo.dat: ya existe; no se modifica (--reemplazar lo rehace)\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("viejo.dat"), "datos previos");

    r = directo({"crear", "viejo.dat", "--cantidad", "2", "--tamaño", "4", "--reemplazar"});
    EXPECT_EQ(r.salida + r.errores, "2 registros creados\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("viejo.dat"), std::string(8, '\0'));

    // The space is reserved on the disk, or left to holes with --disperso;
    // both read as zeros.
    struct stat datos {};
    for (const bool disperso : {false, true}) {
        std::vector<std::string> argumentos{"crear",     "espacio.dat",  "--cantidad",  "100000",
                                            "--esquema", "cliente.toml", "--reemplazar"};
        if (disperso) {
            argumentos.emplace_back("--disperso");
        }
        r = directo(argumentos);
        EXPECT_EQ(r.salida + r.errores, "100000 registros creados\n");
        ASSERT_EQ(stat((dir / "espacio.dat").c_str(), &datos), 0);
        EXPECT_EQ(datos.st_size, 100000 * static_cast<off_t>(tamano));
        if (disperso) {
            EXPECT_LT(datos.st_blocks * 512, datos.st_size / 100) << "no disk for the holes";
        } else {
            EXPECT_GE(datos.st_blocks * 512, datos.st_size) << "the whole size reserved";
        }
        EXPECT_EQ(bytes("espacio.dat"), std::string(100000 * tamano, '\0'));
    }

    r = directo({"crear", "cero.dat", "--cantidad", "0", "--tamano", "4"});
    EXPECT_EQ(r.salida, "0 registros creados\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("cero.dat"), "");

    // What is no regular file, or a link to nothing, is never replaced.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("nada", dir / "roto");
    struct caso {
        const char* archivo;
        const char* error;
    };
    for (const caso& c : {caso{"fifo", "directo: fifo: no es un archivo regular; no se modifica\n"},
                          caso{"roto", "directo: roto: ya existe\n"}}) {
        r = directo({"crear", c.archivo, "--cantidad", "2", "--tamaño", "4", "--reemplazar"});
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.errores, c.error);
        EXPECT_EQ(r.estado, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nada"));
    EXPECT_EQ(std::filesystem::status(dir / "fifo").type(), std::filesystem::file_type::fifo);
}

} // namespace
