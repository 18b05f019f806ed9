// Creation of slot files by rename: nothing changes while any program holds
// the file, the old file stays whole until the new one replaces it, and a
// creation killed at any point leaves the old file or the whole new one.
#include "directo/archivo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string viejo = "datos previos que no se pierden";
const std::string tres_lineas = "grabar_registro(): registro 0 grabado Ok!\n"
                                "grabar_registro(): registro 1 grabado Ok!\n"
                                "grabar_registro(): registro 2 grabado Ok!\n";

std::size_t entradas(const std::filesystem::path& carpeta) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(carpeta), {}));
}

// Whoever has the file open through the library, in any way, keeps every
// creation off it; once it lets go, the file is made anew.
TEST(Creacion, NothingChangesWhileAnyProgramHoldsTheFile) {
    using sostener = std::function<std::function<void()>(const std::filesystem::path&)>;
    struct caso {
        const char* nombre;
        sostener abrir; // returns what lets go
    };
    const caso casos[] = {
        {"archivo_registros for reading",
         [](const std::filesystem::path& r) {
             auto a = std::make_shared<archivo_registros>();
             EXPECT_TRUE(archivo_registros::abrir(r, 8, apertura::lectura, *a));
             return [a] { *a = archivo_registros{}; };
         }},
        {"abrir_flujo for reading",
         [](const std::filesystem::path& r) {
             auto f = std::make_shared<flujo>(abrir_flujo(r.c_str(), std::ios_base::in));
             EXPECT_TRUE(f->archivo);
             return [f] { f->archivo.reset(); };
         }},
        {"abrir_flujo for update",
         [](const std::filesystem::path& r) {
             auto f = std::make_shared<flujo>(abrir_flujo(r.c_str(), std::ios_base::in | std::ios_base::out));
             EXPECT_TRUE(f->archivo);
             return [f] { f->archivo.reset(); };
         }},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "d.dat";
        soporte::escribir_bytes(ruta, viejo);
        const std::function<void()> soltar = c.abrir(ruta);
        CaptureStdout();
        errno = 0;
        EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 8), 0) << c.nombre;
        EXPECT_EQ(errno, EBUSY) << c.nombre;
        EXPECT_EQ(archivo_registros::crear(ruta, 3, 8, creacion::reemplazar).que, desenlace::en_uso) << c.nombre;
        // A truncating open empties nothing under a holder either.
        EXPECT_FALSE(abrir_flujo(ruta.c_str(), std::ios_base::out).archivo) << c.nombre;
        EXPECT_EQ(errno, EBUSY) << c.nombre;
        EXPECT_FALSE(abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out | std::ios_base::trunc).archivo)
            << c.nombre;
        EXPECT_EQ(GetCapturedStdout(), "") << c.nombre;
        EXPECT_EQ(soporte::leer_bytes(ruta), viejo) << c.nombre;
        EXPECT_EQ(entradas(dir.ruta()), 1U) << c.nombre;
        soltar();
        CaptureStdout();
        EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 8), 1) << c.nombre;
        EXPECT_EQ(GetCapturedStdout(), tres_lineas) << c.nombre;
        EXPECT_EQ(soporte::leer_bytes(ruta), std::string(24, '\0')) << c.nombre;
        soporte::escribir_bytes(ruta, viejo);
        flujo vaciado = abrir_flujo(ruta.c_str(), std::ios_base::out);
        EXPECT_TRUE(vaciado.archivo) << c.nombre;
        EXPECT_EQ(soporte::leer_bytes(ruta), "") << c.nombre;
    }
}

// The new file keeps the old one's permission bits; a link is followed, and
// the file it leads to is the one made anew.
TEST(Creacion, KeepsPermissionsAndFollowsLinks) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "d.dat";
    soporte::escribir_bytes(ruta, viejo);
    ASSERT_EQ(chmod(ruta.c_str(), 0640), 0);
    std::filesystem::create_directory(dir / "otra");
    std::filesystem::create_symlink(ruta, dir / "otra" / "enlace.dat");
    CaptureStdout();
    EXPECT_EQ(crear_archivo((dir / "otra" / "enlace.dat").c_str(), 3, 8), 1);
    EXPECT_EQ(GetCapturedStdout(), tres_lineas);
    struct stat datos {};
    ASSERT_EQ(stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, 0640U);
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string(24, '\0'));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "otra" / "enlace.dat"));
    EXPECT_EQ(entradas(dir / "otra"), 1U);
}

// A file made anew for another user keeps its owner and group (made by
// root, as an administrator would; the user could no longer write the
// file otherwise), and set-group-ID bits survive the change of owner.
TEST(Creacion, KeepsTheOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    soporte::directorio_temporal dir;
    const auto ruta = dir / "d.dat";
    soporte::escribir_bytes(ruta, viejo);
    ASSERT_EQ(chown(ruta.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(ruta.c_str(), 02660), 0);
    ASSERT_TRUE(archivo_registros::crear(ruta, 3, 8, creacion::reemplazar));
    struct stat datos {};
    ASSERT_EQ(stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_uid, 65534U);
    EXPECT_EQ(datos.st_gid, 65534U);
    EXPECT_EQ(datos.st_mode & 07777, 02660U);
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string(24, '\0'));
}

// Temporary files left by creations that died are removed by the next one;
// the one a creation at work holds is left to it.
TEST(Creacion, LeftoverTemporaryFilesAreRemoved) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "d.dat";
    soporte::escribir_bytes(ruta, viejo);
    soporte::escribir_bytes(dir / ".d.dat.nuevo-abc123", "resto");
    soporte::escribir_bytes(dir / ".d.dat.nuevo-zzzzzz", "otro resto");
    soporte::escribir_bytes(dir / ".d.dat.nuevo-corto", "no es de una creacion");
    soporte::escribir_bytes(dir / ".e.dat.nuevo-abc123", "de otro archivo");
    const int fd = open((dir / ".d.dat.nuevo-zzzzzz").c_str(), O_RDWR | O_CLOEXEC); // NOLINT
    ASSERT_GE(fd, 0);
    struct flock marca {};
    marca.l_type = F_WRLCK;
    marca.l_whence = SEEK_SET;
    marca.l_start = desplazamiento_marca;
    marca.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &marca), 0);
    CaptureStdout();
    EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 8), 1);
    GetCapturedStdout();
    close(fd);
    EXPECT_FALSE(std::filesystem::exists(dir / ".d.dat.nuevo-abc123"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".d.dat.nuevo-zzzzzz"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".d.dat.nuevo-corto"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".e.dat.nuevo-abc123"));
    EXPECT_EQ(entradas(dir.ruta()), 4U);
}

// A creation stopped dead after any of its writing calls: the name holds the
// old file or the whole new one, and the next creation leaves nothing else
// in the folder. For a new name: nothing, or the whole new file.
TEST(Creacion, KilledAtAnyPointLeavesTheOldFileOrTheWholeNewOne) {
    constexpr std::int32_t cantidad = 700; // three blocks of zeros
    const std::string nuevo(static_cast<std::size_t>(cantidad) * 208, '\0');
    // With the space reserved, and written as zeros where it cannot be.
    for (const bool reservado : {true, false})
        for (const bool existe : {true, false}) {
            bool terminado = false;
            int viejos = 0;
            for (int k = 1; !terminado && k < 100; ++k) {
                soporte::directorio_temporal dir;
                const auto ruta = dir / "d.dat";
                if (existe) {
                    soporte::escribir_bytes(ruta, viejo);
                }
                const pid_t hijo = fork();
                if (hijo == 0) {
                    destino_traza(nullptr);
                    prueba::sistema_prueba s;
                    if (!reservado) {
                        s.fallar_siempre(prueba::llamada::reservar, EOPNOTSUPP);
                    }
                    s.morir_tras(k);
                    _exit(crear_archivo(ruta.c_str(), cantidad, 208) == 1 ? 1 : 2);
                }
                int estado = 0;
                while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
                }
                ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) != 2) << k;
                terminado = WEXITSTATUS(estado) == 1;
                if (!std::filesystem::exists(ruta)) {
                    EXPECT_FALSE(existe) << k;
                } else if (existe && soporte::leer_bytes(ruta) == viejo) {
                    ++viejos;
                } else {
                    EXPECT_EQ(soporte::leer_bytes(ruta), nuevo) << k;
                }
                destino_traza(nullptr);
                EXPECT_EQ(crear_archivo(ruta.c_str(), 1, 8), 1) << k;
                destino_traza(stdout);
                EXPECT_EQ(entradas(dir.ruta()), 1U) << k;
            }
            EXPECT_TRUE(terminado) << existe;
            EXPECT_GT(viejos, existe ? (reservado ? 1 : 3) : -1) << reservado;
        }
}

// A creation of a new file never replaces one that appears meanwhile, a
// dangling link included.
TEST(Creacion, ANewFileNeverReplacesAnything) {
    soporte::directorio_temporal dir;
    std::filesystem::create_symlink(dir / "nada", dir / "enlace.dat");
    destino_traza(nullptr);
    EXPECT_EQ(archivo_registros::crear(dir / "enlace.dat", 3, 8, creacion::nuevo).error, EEXIST);
    destino_traza(stdout);
    EXPECT_FALSE(std::filesystem::exists(dir / "nada"));
    EXPECT_EQ(entradas(dir.ruta()), 1U);
}

} // namespace
