// abm_clientes where the data file is not a sound slot file, and killed
// right after it reported a write.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A device is no slot file: /dev/full would read as zeros at any offset and
// refuse every write.
TEST(FallosAbmClientes, DataFileThatIsADeviceIsLeftAlone) {
    soporte::directorio_temporal dir;
    std::filesystem::create_symlink("/dev/full", dir / "cliente4.dat");
    const auto r = soporte::ejecutar(ABM_CLIENTES, "2\n1\nA\nB\nS\n0\n1\nA\nB\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST(FallosAbmClientes, DataFileThatIsAFolderPrintsNothing) {
    soporte::directorio_temporal dir;
    std::filesystem::create_directory(dir / "cliente4.dat");
    const auto r = soporte::ejecutar(ABM_CLIENTES, "2\n1\nA\nB\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

// A reported write has reached the operating system: it survives a kill.
TEST(FallosAbmClientes, ReportedWriteSurvivesSigkill) {
    soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "cliente4.dat", std::string(1000 * 208, '\0'));
    const std::string marca = "grabar_registro(): registro 3 grabado Ok!\n";
    const std::string pantalla = soporte::matar_al_ver(ABM_CLIENTES, dir.ruta(), "3\n42\nPerez\nJuan\n", marca);
    EXPECT_NE(pantalla.find(marca), std::string::npos);

    std::string slot(208, '\0');
    slot[0] = 1;
    const std::int32_t codigo = 42;
    std::memcpy(slot.data() + 4, &codigo, 4);
    slot.replace(8, 5, "Perez");
    slot.replace(108, 4, "Juan");
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat").substr(3 * 208, 208), slot);
}

} // namespace
