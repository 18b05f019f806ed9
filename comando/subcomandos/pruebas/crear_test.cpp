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

namespace {

// An empty record is the layout's: where zeros are no value of a field (a
// packed decimal, zoned digits, a flag of S and N) its empty form is. A
// layout without a status byte gets it written into every slot, and any
// layout's fresh file lists, checks and imports clean; a layout with a field
// that has no empty form is refused when loaded.
TEST_F(Directo, EmptyRecordsAreTheLayouts) {
    const std::string campos = "[[campo]]\nnombre = \"saldo\"\ntipo = \"decimal\"\nformato = \"empaquetado\"\n"
                               "escala = 2\nlargo = 2\ndesplazamiento = 1\n"
                               "[[campo]]\nnombre = \"z\"\ntipo = \"decimal\"\nformato = \"zonado\"\nescala = 0\n"
                               "largo = 2\ndesplazamiento = 3\n"
                               "[[campo]]\nnombre = \"activo\"\ntipo = \"logico\"\nverdadero = \"S\"\nfalso = \"N\"\n"
                               "desplazamiento = 5\n";
    struct caso {
        const char* estado;
        std::string vacio; // the bytes of one new slot
        const char* listado;
    };
    const caso casos[] = {
        {"", std::string(6, '\0'), "0,vacio,0.00,0,false\n1,vacio,0.00,0,false\n"},
        {"estado = \"ninguno\"\n",
         std::string("\0\0\x0c"
                     "00N",
                     6),
         "0,ocupado,0.00,0,false\n1,ocupado,0.00,0,false\n"},
    };
    for (const caso& c : casos) {
        escribir("v.toml", "tamano = 6\n" + std::string(c.estado) + campos);
        std::filesystem::remove(dir / "v.dat");
        EXPECT_EQ(directo({"crear", "v.dat", "--cantidad", "2", "--esquema", "v.toml"}).salida,
                  "2 registros creados\n");
        EXPECT_EQ(bytes("v.dat"), c.vacio + c.vacio) << c.estado;
        const auto lista = directo({"listar", "v.dat", "--esquema", "v.toml", "--estado",
                                    c.estado[0] == '\0' ? "vacio" : "todos", "--formato", "csv", "--sin-encabezado"});
        EXPECT_EQ(lista.salida, c.listado) << lista.errores;
        EXPECT_EQ(directo({"verificar", "v.dat", "--esquema", "v.toml"}).salida, "0 problemas\n") << c.estado;
    }
    escribir("malo.toml", "tamano = 4\n[[campo]]\nnombre = \"n\"\ntipo = \"decimal\"\nformato = \"texto\"\n"
                          "lugar_signo = \"final\"\nescala = 0\nlargo = 1\ndesplazamiento = 1\n");
    const auto r = directo({"crear", "m.dat", "--cantidad", "1", "--esquema", "malo.toml"});
    EXPECT_EQ(r.errores, "directo: malo.toml: campo n: no tiene una forma vacía que se pueda escribir (ni ceros, ni "
                         "un valor vacío, 0 o false)\n");
    EXPECT_EQ(r.estado, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "m.dat"));
}

} // namespace
