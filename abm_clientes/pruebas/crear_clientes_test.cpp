// crear_clientes, run as a program.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected output has one line per slot, in order from 0 to 999, and the file is 1000 slots of
// 208 zero bytes: 208000.
TEST(CrearClientes, MakesAThousandEmptySlots) {
    soporte::directorio_temporal dir;
    const soporte::resultado r = soporte::ejecutar(CREAR_CLIENTES, "", dir.ruta());
    std::string esperado;
    for (int i = 0; i < 1000; ++i) {
        esperado += "grabar_registro(): registro " + std::to_string(i) + " grabado Ok!\n";
    }
    EXPECT_EQ(r.salida, esperado);
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), std::string(208000, '\0'));
    // Its layout beside it, as the repository has it.
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat.toml"), soporte::leer_bytes(CLIENTE_TOML));
}

// A layout already there makes the exclusive open fail with EEXIST, which is passed over in
// silence: no error text, and status 0 because the client file itself was made.
TEST(CrearClientes, LeavesALayoutThatStandsBesideAlone) {
    soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "cliente4.dat.toml", "tamano = 208\n");
    const soporte::resultado r = soporte::ejecutar(CREAR_CLIENTES, "", dir.ruta());
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat.toml"), "tamano = 208\n");
}

// These 18 bytes are no whole slot, yet the name being taken is enough to refuse: status 1, and
// the content stays byte for byte.
TEST(CrearClientes, LeavesAnExistingFileAlone) {
    soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "cliente4.dat", "clientes de verdad");
    const soporte::resultado r = soporte::ejecutar(CREAR_CLIENTES, "", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "crear_clientes: cliente4.dat ya existe, no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), "clientes de verdad");
}

TEST(CrearClientes, DoesNotFollowADanglingLink) {
    soporte::directorio_temporal dir;
    // A dangling link stands at the name: it is not followed.
    std::filesystem::create_symlink(dir / "nada", dir / "cliente4.dat");
    soporte::resultado r = soporte::ejecutar(CREAR_CLIENTES, "", dir.ruta());
    EXPECT_EQ(r.estado, 1);
    // The link's target must still be missing: a creation that went through the link would have
    // made it.
    EXPECT_FALSE(std::filesystem::exists(dir / "nada"));
}

} // namespace
