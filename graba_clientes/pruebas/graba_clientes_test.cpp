// graba_clientes, run as a program: exact output and the exact file bytes.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const std::string bloques = "Datos del Cliente:\nCodigo: 1\nApellido: Quesal\nNombre: Olmo Ferdin\n"
                            "Datos del Cliente:\nCodigo: 2\nApellido: Vastrello\nNombre: Rodevanio\n";

std::string registro(std::int32_t codigo, const std::string& apellido, const std::string& nombre) {
    std::string bytes(204, '\0');
    std::memcpy(bytes.data(), &codigo, 4);
    bytes.replace(4, apellido.size(), apellido);
    bytes.replace(104, nombre.size(), nombre);
    return bytes;
}

TEST(GrabaClientes, PrintsAndWritesBothRecords) {
    soporte::directorio_temporal dir;
    const std::string esperado = registro(1, "Quesal", "Olmo Ferdin") + registro(2, "Vastrello", "Rodevanio");
    ASSERT_EQ(esperado.size(), 408u);
    // A second run rewrites the file rather than appending to it.
    for (int corrida = 0; corrida < 2; ++corrida) {
        const auto r = soporte::ejecutar(GRABA_CLIENTES, "", dir.ruta());
        EXPECT_EQ(r.salida, bloques + "grabe dos clientes ok!\n");
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, 0);
        EXPECT_EQ(soporte::leer_bytes(dir / "clientesb.dat"), esperado);
    }
}

TEST(GrabaClientes, UncreatableFileEndsAfterTheBlocks) {
    soporte::directorio_temporal dir;
    std::filesystem::create_directory(dir / "clientesb.dat");
    const auto r = soporte::ejecutar(GRABA_CLIENTES, "", dir.ruta());
    EXPECT_EQ(r.salida, bloques);
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

// A write that fails is told, and the exit status says so.
TEST(GrabaClientes, FullDiskIsReportedAsAFailure) {
    soporte::directorio_temporal dir;
    std::filesystem::create_symlink("/dev/full", dir / "clientesb.dat");
    const auto r = soporte::ejecutar(GRABA_CLIENTES, "", dir.ruta());
    EXPECT_EQ(r.salida, bloques + "no pude grabar a los clientes!\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 1);
}

// Standard output closed by the caller: the file opened next would be
// descriptor 1, and the two blocks would be flushed into it at the exit.
// It stays the two records alone, and the lost output fails the run; as
// does output to a full disk.
TEST(GrabaClientes, LostOutputNeverReachesTheFile) {
    const std::string esperado = registro(1, "Quesal", "Olmo Ferdin") + registro(2, "Vastrello", "Rodevanio");
    for (const char* redireccion : {" >&-", " >/dev/full", " <&- 2>&-"}) {
        soporte::directorio_temporal dir;
        const auto r =
            soporte::ejecutar("/bin/sh", {"-c", std::string("exec ") + GRABA_CLIENTES + redireccion}, "", dir.ruta());
        EXPECT_EQ(soporte::leer_bytes(dir / "clientesb.dat"), esperado) << redireccion;
        EXPECT_EQ(r.estado, std::string(redireccion) == " <&- 2>&-" ? 0 : 1) << redireccion;
    }
}

// A file size limit stops the write: told, and the run fails; SIGXFSZ,
// whose default kills, is ignored.
TEST(GrabaClientes, ASizeLimitIsAFailedWrite) {
    soporte::directorio_temporal dir;
    const auto r =
        soporte::ejecutar("/bin/sh", {"-c", std::string("ulimit -f 0; exec ") + GRABA_CLIENTES}, "", dir.ruta());
    EXPECT_EQ(r.salida, bloques + "no pude grabar a los clientes!\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(dir / "clientesb.dat"), "");
}

} // namespace
