// abm_clientes where the data file is not a sound slot file, and killed
// right after it reported a write.
#include "directo/archivo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// A client file that cannot be opened is told on standard error, with the
// way to make one; nothing is shown on standard output, nothing is created,
// and the exit status is 1. A device is no slot file: /dev/full would read
// as zeros at any offset and refuse every write.
TEST(FallosAbmClientes, DataFileThatCannotBeOpenedIsTold) {
    struct caso {
        const char* nombre;
        std::function<void(const std::filesystem::path&)> preparar;
        const char* razon;
    };
    const caso casos[] = {
        {"missing", [](const std::filesystem::path&) {}, "no existe"},
        {"a folder", [](const std::filesystem::path& r) { std::filesystem::create_directory(r); }, "es una carpeta"},
        {"a device", [](const std::filesystem::path& r) { std::filesystem::create_symlink("/dev/full", r); },
         "no es un archivo regular"},
        {"a dangling link", [](const std::filesystem::path& r) { std::filesystem::create_symlink("nada", r); },
         "no existe"},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        c.preparar(dir / "cliente4.dat");
        const auto r = soporte::ejecutar(ABM_CLIENTES, "2\n1\nA\nB\nS\n0\n1\nA\nB\nN\n", dir.ruta());
        EXPECT_EQ(r.salida, "") << c.nombre;
        EXPECT_EQ(r.errores, std::string("abm_clientes: no se puede abrir cliente4.dat: ") + c.razon +
                                 " (crear_clientes crea uno vacio si falta)\n")
            << c.nombre;
        EXPECT_EQ(r.estado, 1) << c.nombre;
        EXPECT_FALSE(std::filesystem::exists(dir / "nada")) << c.nombre;
    }
}

// While another program creates the file (it holds the lock byte
// exclusive), the program says so and leaves it alone.
TEST(FallosAbmClientes, FileBeingCreatedIsTold) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "cliente4.dat";
    soporte::escribir_bytes(ruta, std::string(1000 * 208, '\0'));
    const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC); // NOLINT(cppcoreguidelines-pro-type-vararg)
    ASSERT_GE(fd, 0);
    struct flock marca {};
    marca.l_type = F_WRLCK;
    marca.l_whence = SEEK_SET;
    marca.l_start = directo::desplazamiento_marca;
    marca.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &marca), 0);
    const auto r = soporte::ejecutar(ABM_CLIENTES, "2\n1\nA\nB\nN\n", dir.ruta());
    close(fd);
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "abm_clientes: no se puede abrir cliente4.dat: otro programa lo esta creando o reparando "
                         "(crear_clientes crea uno vacio si falta)\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string(1000 * 208, '\0'));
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

namespace {

// A write the file system stops part-way (here a file size limit of 4096
// bytes cuts slot 19, at byte 3952, after 144 bytes; SIGXFSZ, which would
// kill the program, is ignored by the library): the slot is put back, the
// failure told on standard error, the program goes on, and its exit status
// says a write failed.
TEST(FallosAbmClientes, AWriteCutPartWayLeavesTheSlotAsItWas) {
    soporte::directorio_temporal dir;
    const std::string antes(1000 * 208, '\0');
    soporte::escribir_bytes(dir / "cliente4.dat", antes);
    const auto r = soporte::ejecutar("/bin/sh", {"-c", std::string("ulimit -f 8; exec ") + ABM_CLIENTES},
                                     "19\n42\nPerez\nJuan\nS\n3\n7\nPaz\nAna\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nlei_registro(): registro 19 leido Ok!\nRegistro libre!\nCodigo:\nApellido:\n"
                        "ape[Perez]\nNombre:\nnom[Juan]\nDesea continuar? (S,N):\n"
                        "Registro:\nlei_registro(): registro 3 leido Ok!\nRegistro libre!\nCodigo:\nApellido:\n"
                        "ape[Paz]\nNombre:\nnom[Ana]\ngrabar_registro(): registro 3 grabado Ok!\n"
                        "Desea continuar? (S,N):\n");
    EXPECT_EQ(r.errores, "Error: no se pudo grabar el registro 19: archivo demasiado grande\n");
    EXPECT_EQ(r.estado, 1);
    std::string esperado = antes;
    esperado.replace(3 * 208, 208, soporte::slot_cliente(1, 7, "Paz", "Ana"));
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), esperado);
}

} // namespace
