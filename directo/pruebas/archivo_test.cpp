// Slot operations on real files, through a test sistema where a call must
// fail, come up short or be counted.
#include "directo/directo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string ceros(std::size_t n) { return std::string(n, '\0'); }

// A real slot file of `cantidad` slots of `tamano` bytes, slot i filled with
// the byte 'a' + i % 26 after its status byte.
struct archivo_real {
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "slots.dat";
    archivo_real(int cantidad, int tamano) {
        std::string bytes;
        for (int i = 0; i < cantidad; ++i) {
            bytes += estado::ocupado;
            bytes += std::string(static_cast<std::size_t>(tamano - 1), static_cast<char>('a' + i % 26));
        }
        soporte::escribir_bytes(ruta, bytes);
    }
    flujo abrir() const { return abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out); }
    std::string bytes() const { return soporte::leer_bytes(ruta); }
};

TEST(CrearArchivo, WritesZeroSlotsWithOneTraceLineEach) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "nuevo.dat";
    CaptureStdout();
    EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 208), 1);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n"
                                   "grabar_registro(): registro 2 grabado Ok!\n");
    EXPECT_EQ(soporte::leer_bytes(ruta), ceros(624));
}

TEST(CrearArchivo, LargestSupportedSlotIsAllZero) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "grande.dat";
    CaptureStdout();
    crear_archivo(ruta.c_str(), 2, tamano_maximo);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n");
    EXPECT_EQ(soporte::leer_bytes(ruta), ceros(2 * static_cast<std::size_t>(tamano_maximo)));
}

TEST(CrearArchivo, NoSlotsTruncatesBadSizeLeavesAlone) {
    struct caso {
        std::int32_t cantidad, tamano;
        bool truncado;
    };
    for (const caso c : {caso{0, 208, true}, caso{-4, 208, true}, caso{3, 0, false}, caso{3, -208, false},
                         caso{3, tamano_maximo + 1, false}}) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "viejo.dat";
        soporte::escribir_bytes(ruta, "datos previos");
        CaptureStdout();
        EXPECT_EQ(crear_archivo(ruta.c_str(), c.cantidad, c.tamano), c.truncado ? 1 : 0);
        EXPECT_EQ(GetCapturedStdout(), "") << c.cantidad << " x " << c.tamano;
        EXPECT_EQ(soporte::leer_bytes(ruta), c.truncado ? "" : "datos previos") << c.cantidad << " x " << c.tamano;
    }
}

TEST(CrearArchivo, UnopenableNameIsSilent) {
    soporte::directorio_temporal dir;
    CaptureStdout();
    EXPECT_EQ(crear_archivo((dir / "no" / "existe.dat").c_str(), 3, 208), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Registros, WriteAndReadBackOnRealFile) {
    archivo_real a(4, 8);
    flujo f = a.abrir();
    const char nuevo[8] = {1, 'N', 'u', 'e', 'v', 'o', 0, 0};
    char leido[8] = {};
    CaptureStdout();
    EXPECT_EQ(grabar_registro(nuevo, 2, 8, f), 1);
    EXPECT_EQ(leer_registro(leido, 2, 8, f), 1);
    EXPECT_EQ(leer_registro(leido, 0, 8, f), 1);
    EXPECT_EQ(leer_registro(leido, 4, 8, f), 0); // just past the last slot
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 2 grabado Ok!\n"
                                   "lei_registro(): registro 2 leido Ok!\n"
                                   "lei_registro(): registro 0 leido Ok!\n");
    EXPECT_EQ(a.bytes().substr(16, 8), std::string(nuevo, 8));
    EXPECT_EQ(a.bytes().size(), 32u);
}

TEST(Registros, StatusChangesTouchByteZeroOnly) {
    archivo_real a(3, 8);
    const std::string antes = a.bytes();
    flujo f = a.abrir();
    CaptureStdout();
    EXPECT_EQ(borrar_registro(1, 8, f), 1);
    std::string esperado = antes;
    esperado[8] = 2;
    f.archivo.reset();
    EXPECT_EQ(a.bytes(), esperado);

    f = a.abrir();
    EXPECT_EQ(recuperar_registro(1, 8, f), 1);
    EXPECT_EQ(cambio_estado_registro(7, 2, 8, f), 1);
    EXPECT_EQ(cambio_estado_registro(0, 0, 8, f), 1);
    EXPECT_EQ(GetCapturedStdout(), "cambio_estado_registro(): registro 1 cambio a estado borrado Ok!\n"
                                   "cambio_estado_registro(): registro 1 cambio a estado ocupado Ok!\n"
                                   "cambio_estado_registro(): registro 2 cambio a estado desconocido Ok!\n"
                                   "cambio_estado_registro(): registro 0 cambio a estado vacio Ok!\n");
    esperado = antes;
    esperado[16] = 7;
    esperado[0] = 0;
    EXPECT_EQ(a.bytes(), esperado);
}

TEST(Registros, InicializarZeroFillsTheWholeSlot) {
    archivo_real a(3, 8);
    std::string esperado = a.bytes();
    flujo f = a.abrir();
    CaptureStdout();
    EXPECT_EQ(inicializar_registro(1, 8, f), 1);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 1 grabado Ok!\n");
    esperado.replace(8, 8, ceros(8));
    EXPECT_EQ(a.bytes(), esperado);
}

// Offsets outside a slot file, and sizes the library does not support, fail
// every operation without a byte written or a line printed. 16777217 x 256
// is 2^32 + 256: in 32-bit arithmetic it would wrap onto slot 1.
TEST(Registros, OutOfRangeOffsetsAndSizesFailCleanly) {
    struct caso {
        std::int32_t indice, tamano;
    };
    const caso casos[] = {{-1, 8},         {0, 0},         {0, -8},         {0, tamano_maximo + 1},
                          {16777217, 256}, {8388608, 256}, {-16777215, 256}};
    using operacion = std::function<int(std::int32_t, std::int32_t, flujo&)>;
    std::string registro(static_cast<std::size_t>(tamano_maximo) + 1, '\x01');
    const operacion operaciones[] = {
        [](std::int32_t i, std::int32_t t, flujo& f) { return posiciono_registro(i, t, f); },
        [&](std::int32_t i, std::int32_t t, flujo& f) { return grabar_registro(registro.data(), i, t, f); },
        [&](std::int32_t i, std::int32_t t, flujo& f) { return leer_registro(registro.data(), i, t, f); },
        [](std::int32_t i, std::int32_t t, flujo& f) { return cambio_estado_registro(2, i, t, f); },
        [](std::int32_t i, std::int32_t t, flujo& f) { return borrar_registro(i, t, f); },
        [](std::int32_t i, std::int32_t t, flujo& f) { return recuperar_registro(i, t, f); },
        [](std::int32_t i, std::int32_t t, flujo& f) { return inicializar_registro(i, t, f); },
    };
    archivo_real a(4, 256);
    const std::string antes = a.bytes();
    for (const caso c : casos) {
        for (std::size_t op = 0; op < std::size(operaciones); ++op) {
            flujo f = a.abrir();
            CaptureStdout();
            EXPECT_EQ(operaciones[op](c.indice, c.tamano, f), 0)
                << "op " << op << " at " << c.indice << " x " << c.tamano;
            EXPECT_EQ(GetCapturedStdout(), "");
        }
    }
    EXPECT_EQ(a.bytes(), antes);
}

// The largest offset of a slot file is still reachable; a closed file has no
// slot at all.
TEST(Registros, LastOffsetInRangeIsPositioned) {
    archivo_real a(1, 8);
    flujo f = a.abrir();
    EXPECT_EQ(posiciono_registro(std::numeric_limits<std::int32_t>::max(), 1, f), 1);
    f.archivo.reset();
    EXPECT_EQ(posiciono_registro(0, 8, f), 0);
}

// A device that refuses writes: a reported write must really have been made.
TEST(Registros, FullDiskFailsWritesSilently) {
    soporte::directorio_temporal dir;
    const auto lleno = dir / "lleno.dat";
    std::filesystem::create_symlink("/dev/full", lleno);
    flujo f = abrir_flujo(lleno.c_str(), std::ios_base::in | std::ios_base::out);
    ASSERT_TRUE(f.archivo);
    const char registro[8] = {1, 'x'};
    CaptureStdout();
    EXPECT_EQ(grabar_registro(registro, 0, 8, f), 0);
    EXPECT_EQ(cambio_estado_registro(2, 1, 8, f), 0);
    EXPECT_EQ(borrar_registro(1, 8, f), 0);
    EXPECT_EQ(inicializar_registro(3, 8, f), 0);
    EXPECT_EQ(crear_archivo(lleno.c_str(), 5, 8), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(AbrirFlujo, ModesAsFilebufOpensThem) {
    using std::ios_base;
    struct caso {
        const char* nombre;
        ios_base::openmode modo;
        bool existe, abre;
        std::string despues; // the file's bytes after opening
    };
    const caso casos[] = {
        {"read", ios_base::in, true, true, "abc"},
        {"read, missing", ios_base::in | ios_base::binary, false, false, ""},
        {"update", ios_base::in | ios_base::out | ios_base::binary, true, true, "abc"},
        {"update, missing", ios_base::in | ios_base::out, false, false, ""},
        {"write truncates", ios_base::out, true, true, ""},
        {"write creates", ios_base::out | ios_base::trunc, false, true, ""},
        {"update, truncated", ios_base::in | ios_base::out | ios_base::trunc, true, true, ""},
        {"append refused", ios_base::out | ios_base::app, true, false, "abc"},
        {"at end refused", ios_base::in | ios_base::out | ios_base::ate, true, false, "abc"},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "f.dat";
        if (c.existe) {
            soporte::escribir_bytes(ruta, "abc");
        }
        flujo f = abrir_flujo(ruta.c_str(), c.modo);
        EXPECT_EQ(static_cast<bool>(f.archivo), c.abre) << c.nombre;
        f.archivo.reset();
        EXPECT_EQ(std::filesystem::exists(ruta), c.existe || c.abre) << c.nombre;
        if (std::filesystem::exists(ruta)) {
            EXPECT_EQ(soporte::leer_bytes(ruta), c.despues) << c.nombre;
        }
    }
}

// The empty slots of a new file go out in blocks of the zero block's size,
// a block ending inside a slot. After a failed or short block the slots not
// yet wholly written are tried one by one. The file appears under its name
// only once every slot is written, and only then are the trace lines
// printed; a creation that failed leaves no file and prints nothing.
TEST(CrearArchivo, WritesInBlocksAndShowsOnlyAWholeFile) {
    constexpr std::int32_t cantidad = 1000;
    constexpr std::int32_t tam = 208; // 315 slots and 16 bytes of the next in a block
    struct caso {
        const char* nombre;
        std::function<void(prueba::sistema_prueba&)> preparar;
        bool entero;
        int escrituras;
    };
    // Where the file system reserves the space, nothing is written; where it
    // cannot (EOPNOTSUPP), the zeros are written in blocks.
    const auto sin_reserva = [](prueba::sistema_prueba& s) { s.fallar_siempre(prueba::llamada::reservar, EOPNOTSUPP); };
    const caso casos[] = {
        {"reserved by the file system", [](prueba::sistema_prueba&) {}, true, 0},
        {"no room to reserve: the creation fails whole, nothing written",
         [](prueba::sistema_prueba& s) { s.fallar(prueba::llamada::reservar, 1, ENOSPC); }, false, 0},
        {"no reservation: written in blocks", sin_reserva, true, 4},
        {"short first block: its rest is written, then the other blocks",
         [](prueba::sistema_prueba& s) { s.acortar(prueba::llamada::escribir, 1, 1000); }, true, 2 + 3},
        {"short first block, then a full disk: slot 4 on is tried slot by slot",
         [](prueba::sistema_prueba& s) {
             s.acortar(prueba::llamada::escribir, 1, 1000);
             s.fallar(prueba::llamada::escribir, 2, ENOSPC);
         },
         true, 2 + 996},
        {"second block fails, then slot 316 fails on its own",
         [](prueba::sistema_prueba& s) {
             s.fallar(prueba::llamada::escribir, 2, ENOSPC);
             s.fallar(prueba::llamada::escribir, 4, EIO);
         },
         false, 2 + 685},
        {"every write fails", [](prueba::sistema_prueba& s) { s.fallar_siempre(prueba::llamada::escribir, EIO); },
         false, 1 + cantidad},
        {"the new file cannot be synced",
         [](prueba::sistema_prueba& s) { s.fallar(prueba::llamada::sincronizar, 1, EIO); }, false, 4},
        {"the new file cannot be renamed",
         [](prueba::sistema_prueba& s) { s.fallar(prueba::llamada::renombrar, 1, EIO); }, false, 4},
    };
    std::string lineas;
    for (std::int32_t i = 0; i < cantidad; ++i) {
        lineas += "grabar_registro(): registro " + std::to_string(i) + " grabado Ok!\n";
    }
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "nuevo.dat";
        prueba::sistema_prueba s;
        if (c.escrituras > 0) { // every case that writes zeros is one where nothing could be reserved
            sin_reserva(s);
        }
        c.preparar(s);
        CaptureStdout();
        EXPECT_EQ(crear_archivo(ruta.c_str(), cantidad, tam), c.entero ? 1 : 0) << c.nombre;
        EXPECT_EQ(GetCapturedStdout(), c.entero ? lineas : "") << c.nombre;
        EXPECT_EQ(s.llamadas(prueba::llamada::escribir), c.escrituras) << c.nombre;
        EXPECT_EQ(std::filesystem::exists(ruta), c.entero) << c.nombre;
        if (c.entero) {
            EXPECT_EQ(soporte::leer_bytes(ruta), ceros(208000)) << c.nombre;
        }
        // Nothing else is left in the folder: no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), c.entero ? 1 : 0) << c.nombre;
    }
    soporte::directorio_temporal dir;
    prueba::sistema_prueba s;
    sin_reserva(s);
    CaptureStdout();
    crear_archivo((dir / "bloques.dat").c_str(), cantidad, tam);
    GetCapturedStdout();
    EXPECT_EQ(s.pedidos(prueba::llamada::escribir), (std::vector<std::size_t>{65536, 65536, 65536, 11392}));
}

// The file a maintenance loop has open (it holds the lock byte shared) is
// left exactly as it is; so is a file whose replacement fails at its last
// step; without lock support crear_archivo does what it can.
TEST(CrearArchivo, RefusesAFileALoopHasOpen) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "abierto.dat";
    soporte::escribir_bytes(ruta, "datos previos");
    {
        const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC); // NOLINT(cppcoreguidelines-pro-type-vararg)
        ASSERT_GE(fd, 0);
        struct flock marca {};
        marca.l_type = F_RDLCK;
        marca.l_whence = SEEK_SET;
        marca.l_start = desplazamiento_marca;
        marca.l_len = 1;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &marca), 0);
        struct cerrar_al_salir {
            int fd;
            ~cerrar_al_salir() { close(fd); }
        } guardia{fd};
        CaptureStdout();
        errno = 0;
        EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 8), 0);
        EXPECT_EQ(errno, EBUSY);
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(soporte::leer_bytes(ruta), "datos previos");
    }
    {
        prueba::sistema_prueba s;
        s.fallar(prueba::llamada::renombrar, 1);
        CaptureStdout();
        EXPECT_EQ(crear_archivo(ruta.c_str(), 3, 8), 0);
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(soporte::leer_bytes(ruta), "datos previos");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), 1);
    }
    prueba::sistema_prueba s;
    s.fallar_siempre(prueba::llamada::bloquear, EINVAL);
    CaptureStdout();
    EXPECT_EQ(crear_archivo(ruta.c_str(), 1, 8), 1);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n");
    EXPECT_EQ(soporte::leer_bytes(ruta), ceros(8));
}

// Every failure reported by the system shows as a failed operation: 0, no
// trace line, and a file left as the system left it.
TEST(Fallos, FailedOrShortCallsReturnZeroAndPrintNothing) {
    struct caso {
        const char* nombre;
        std::function<void(prueba::sistema_prueba&)> preparar;
        std::function<int(flujo&)> operacion;
    };
    using prueba::llamada;
    char registro[208] = {1, 'r'};
    const caso casos[] = {
        {"failed write", [](prueba::sistema_prueba& s) { s.fallar(llamada::escribir, 1); },
         [&](flujo& f) { return grabar_registro(registro, 3, 208, f); }},
        {"full disk", [](prueba::sistema_prueba& s) { s.fallar(llamada::escribir, 1, ENOSPC); },
         [](flujo& f) { return inicializar_registro(1, 208, f); }},
        {"short write, the rest refused",
         [](prueba::sistema_prueba& s) {
             s.acortar(llamada::escribir, 1, 100);
             s.fallar(llamada::escribir, 2, ENOSPC);
         },
         [&](flujo& f) { return grabar_registro(registro, 0, 208, f); }},
        {"failed status byte", [](prueba::sistema_prueba& s) { s.fallar(llamada::escribir, 1); },
         [](flujo& f) { return borrar_registro(2, 208, f); }},
        {"status byte not taken", [](prueba::sistema_prueba& s) { s.acortar(llamada::escribir, 1, 0); },
         [](flujo& f) { return recuperar_registro(0, 208, f); }},
        {"failed read", [](prueba::sistema_prueba& s) { s.fallar(llamada::leer, 1); },
         [&](flujo& f) { return leer_registro(registro, 3, 208, f); }},
        {"short read", [](prueba::sistema_prueba& s) { s.acortar(llamada::leer, 1, 207); },
         [&](flujo& f) { return leer_registro(registro, 1, 208, f); }},
        {"failed read-ahead", [](prueba::sistema_prueba& s) { s.fallar(llamada::leer, 1); },
         [&](flujo& f) { return leer_registro(registro, 0, 208, f); }},
        {"short read-ahead", [](prueba::sistema_prueba& s) { s.acortar(llamada::leer, 1, 100); },
         [&](flujo& f) { return leer_registro(registro, 0, 208, f); }},
    };
    for (const caso& c : casos) {
        archivo_real a(4, 208);
        const std::string antes = a.bytes();
        prueba::sistema_prueba s;
        flujo f = a.abrir();
        c.preparar(s);
        CaptureStdout();
        const int resultado = c.operacion(f);
        EXPECT_EQ(GetCapturedStdout(), "") << c.nombre;
        EXPECT_EQ(resultado, 0) << c.nombre;
        if (c.nombre != std::string("short write, the rest refused")) {
            EXPECT_EQ(a.bytes(), antes) << c.nombre;
        }
    }
}

// A read-ahead that comes up short serves what it got and reads on; one that
// fails leaves nothing stale behind, and the next read works.
TEST(Fallos, NextReadAfterAFailureIsSound) {
    archivo_real a(4, 208);
    const std::string antes = a.bytes();
    prueba::sistema_prueba s;
    flujo f = a.abrir();
    char registro[208] = {};
    s.acortar(prueba::llamada::leer, 1, 300); // slot 0 and part of slot 1
    CaptureStdout();
    EXPECT_EQ(leer_registro(registro, 0, 208, f), 1);
    EXPECT_EQ(leer_registro(registro, 1, 208, f), 1);
    EXPECT_EQ(std::string(registro, 208), antes.substr(208, 208));
    flujo g = a.abrir();
    s.fallar(prueba::llamada::leer, 1);
    EXPECT_EQ(leer_registro(registro, 0, 208, g), 0);
    EXPECT_EQ(leer_registro(registro, 0, 208, g), 1);
    EXPECT_EQ(std::string(registro, 208), antes.substr(0, 208));
    EXPECT_EQ(GetCapturedStdout(), "lei_registro(): registro 0 leido Ok!\n"
                                   "lei_registro(): registro 1 leido Ok!\n"
                                   "lei_registro(): registro 0 leido Ok!\n");
    EXPECT_EQ(s.pedidos(prueba::llamada::leer), (std::vector<std::size_t>{65536, 65536, 65536, 65536}));
}

// Reads in slot order come from the read-ahead: one read call per buffer,
// with slots that straddle two buffers whole. A read elsewhere is one read of
// the slot's bytes.
TEST(LecturaAnticipada, ReadsInOrderAreServedFromTheBuffer) {
    archivo_real a(700, 208);
    const std::string bytes = a.bytes();
    prueba::sistema_prueba s;
    flujo f = a.abrir();
    char registro[208];
    testing::internal::CaptureStdout();
    for (std::int32_t i = 0; i < 700; ++i) {
        ASSERT_EQ(leer_registro(registro, i, 208, f), 1);
        ASSERT_EQ(std::string(registro, 208), bytes.substr(static_cast<std::size_t>(i) * 208, 208)) << i;
    }
    ASSERT_EQ(leer_registro(registro, 100, 208, f), 1);
    EXPECT_EQ(std::string(registro, 208), bytes.substr(100 * 208, 208));
    GetCapturedStdout();
    // 700 x 208 bytes in buffers starting at 0, 65520 and 131040 (each at the
    // slot that ran out), then slot 100 alone.
    EXPECT_EQ(s.pedidos(prueba::llamada::leer), (std::vector<std::size_t>{65536, 65536, 65536, 208}));
}

// Writes through the same file keep the buffer true; a lock drops it, so a
// read under the lock sees what another open file wrote.
TEST(LecturaAnticipada, WritesKeepItTrueAndLocksDropIt) {
    archivo_real a(6, 208);
    prueba::sistema_prueba s;
    flujo f = a.abrir();
    flujo otro = a.abrir();
    char registro[208] = {};
    const std::string nuevo = std::string(1, '\1') + std::string(207, 'N');
    const std::string ajeno = std::string(1, '\1') + std::string(207, 'A');
    CaptureStdout();
    ASSERT_EQ(leer_registro(registro, 0, 208, f), 1);
    ASSERT_EQ(grabar_registro(nuevo.data(), 1, 208, f), 1);
    ASSERT_EQ(borrar_registro(2, 208, f), 1);
    ASSERT_EQ(leer_registro(registro, 1, 208, f), 1);
    EXPECT_EQ(std::string(registro, 208), nuevo);
    ASSERT_EQ(leer_registro(registro, 2, 208, f), 1);
    EXPECT_EQ(registro[0], estado::borrado);
    EXPECT_EQ(s.llamadas(prueba::llamada::leer), 1);

    ASSERT_EQ(grabar_registro(ajeno.data(), 3, 208, otro), 1);
    ASSERT_EQ(bloquear_registro(3, 208, f), 1);
    ASSERT_EQ(leer_registro(registro, 3, 208, f), 1);
    EXPECT_EQ(std::string(registro, 208), ajeno);
    EXPECT_EQ(desbloquear_registro(3, 208, f), 1);
    GetCapturedStdout();
}

// Record locks belong to the open file: a second open of the file cannot
// take a held slot until it is released or its holder is closed; other
// slots stay free.
TEST(Bloqueos, ExclusivePerSlotAndReleasedWithTheFile) {
    archivo_real a(4, 208);
    flujo uno = a.abrir();
    flujo dos = a.abrir();
    EXPECT_EQ(bloquear_registro(1, 208, uno), 1);
    EXPECT_EQ(bloquear_registro(1, 208, uno), 1); // held already: taken again
    EXPECT_EQ(bloquear_registro(1, 208, dos), 0);
    EXPECT_EQ(bloquear_registro(0, 208, dos), 1);
    EXPECT_EQ(bloquear_registro(2, 208, dos), 1);
    EXPECT_EQ(desbloquear_registro(1, 208, uno), 1);
    EXPECT_EQ(bloquear_registro(1, 208, dos), 1);
    EXPECT_EQ(bloquear_registro(2, 208, uno), 0);
    dos.archivo.reset();
    EXPECT_EQ(bloquear_registro(2, 208, uno), 1);
    EXPECT_EQ(bloquear_registro(-1, 208, uno), 0);
    EXPECT_EQ(bloquear_registro(0, 0, uno), 0);
    uno.archivo.reset();
    EXPECT_EQ(bloquear_registro(0, 208, uno), 0);

    prueba::sistema_prueba s;
    s.fallar_siempre(prueba::llamada::bloquear, ENOLCK);
    flujo tres = a.abrir();
    EXPECT_EQ(bloquear_registro(0, 208, tres), 0);
    EXPECT_EQ(desbloquear_registro(0, 208, tres), 0);
}

// A run of slots goes out in one write; after a short write the rest is
// written again, and a failure then reports the slots wholly written, with
// their trace lines only.
TEST(Registros, RunOfSlotsInOneWrite) {
    archivo_real a(6, 8);
    std::string esperado = a.bytes();
    const std::string nuevos = std::string("\1AAAAAAA\1BBBBBBB\1CCCCCCC", 24);
    prueba::sistema_prueba s;
    flujo f = a.abrir();
    CaptureStdout();
    EXPECT_EQ(grabar_registros(nuevos.data(), 1, 3, 8, f), 3);
    s.acortar(prueba::llamada::escribir, 1, 12);
    s.fallar(prueba::llamada::escribir, 2, ENOSPC);
    EXPECT_EQ(grabar_registros(nuevos.data(), 3, 3, 8, f), 1);
    EXPECT_EQ(grabar_registros(nuevos.data(), 5, 2, 8, f), 2); // the last slot, and one past the end
    EXPECT_EQ(grabar_registros(nuevos.data(), -1, 2, 8, f), 0);
    EXPECT_EQ(grabar_registros(nuevos.data(), 0, 0, 8, f), 0);
    EXPECT_EQ(grabar_registros(nuevos.data(), 0, tamano_tanda / 8 + 1, 8, f), 0);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 1 grabado Ok!\n"
                                   "grabar_registro(): registro 2 grabado Ok!\n"
                                   "grabar_registro(): registro 3 grabado Ok!\n"
                                   "grabar_registro(): registro 3 grabado Ok!\n"
                                   "grabar_registro(): registro 5 grabado Ok!\n"
                                   "grabar_registro(): registro 6 grabado Ok!\n");
    EXPECT_EQ(s.pedidos(prueba::llamada::escribir), (std::vector<std::size_t>{24, 24, 12, 16}));
    esperado.replace(8, 24, nuevos);
    esperado.replace(24, 12, nuevos.substr(0, 12));
    esperado.replace(40, 8, nuevos.substr(0, 8));
    esperado += nuevos.substr(8, 8);
    EXPECT_EQ(a.bytes(), esperado);
}

TEST(Bloqueos, RangeOfSlotsIsAllOrNothing) {
    archivo_real a(8, 8);
    flujo uno = a.abrir();
    flujo dos = a.abrir();
    EXPECT_EQ(bloquear_registro(5, 8, dos), 1);
    EXPECT_EQ(bloquear_registros(2, 4, 8, uno), 0); // slots 2..5: 5 is held
    EXPECT_EQ(bloquear_registro(2, 8, dos), 1);     // so 2 was not taken
    EXPECT_EQ(bloquear_registros(3, 2, 8, uno), 1); // slots 3 and 4
    EXPECT_EQ(bloquear_registro(4, 8, dos), 0);
    EXPECT_EQ(desbloquear_registros(3, 2, 8, uno), 1);
    EXPECT_EQ(bloquear_registro(4, 8, dos), 1);
    EXPECT_EQ(bloquear_registros(0, 0, 8, uno), 0);
    EXPECT_EQ(bloquear_registros(std::numeric_limits<std::int32_t>::max(), 2, 1, uno), 0);
}

// Trace lines go to the chosen stream, or nowhere; the operations work the
// same either way.
TEST(Traza, GoesToTheChosenStreamOrNowhere) {
    archivo_real a(3, 8);
    flujo f = a.abrir();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> otro(std::tmpfile(), std::fclose);
    ASSERT_TRUE(otro);
    char registro[8] = {};
    CaptureStdout();
    destino_traza(otro.get());
    EXPECT_EQ(leer_registro(registro, 1, 8, f), 1);
    destino_traza(nullptr);
    EXPECT_EQ(borrar_registro(2, 8, f), 1);
    destino_traza(stdout);
    EXPECT_EQ(inicializar_registro(0, 8, f), 1);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n");
    std::rewind(otro.get());
    char linea[64] = {};
    ASSERT_NE(std::fgets(linea, sizeof linea, otro.get()), nullptr);
    EXPECT_STREQ(linea, "lei_registro(): registro 1 leido Ok!\n");
    EXPECT_EQ(std::fgetc(otro.get()), EOF);
    EXPECT_EQ(a.bytes()[16], estado::borrado);
}

} // namespace
