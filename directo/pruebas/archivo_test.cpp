// Slot operations: on real files, and on a memory stream that counts seeks
// and fails on demand where a real file cannot show the fault.
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string ceros(std::size_t n) { return std::string(n, '\0'); }

// Positioning calls the library makes: the test is linked with
// --wrap=fseek,--wrap=ftell, so its calls land here first.
int llamadas_fseek = 0;
int llamadas_ftell = 0;

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): names fixed by the linker's --wrap
extern "C" int __real_fseek(std::FILE* archivo, long desplazamiento, int desde);
extern "C" long __real_ftell(std::FILE* archivo);
extern "C" int __wrap_fseek(std::FILE* archivo, long desplazamiento, int desde) {
    ++llamadas_fseek;
    return __real_fseek(archivo, desplazamiento, desde);
}
extern "C" long __wrap_ftell(std::FILE* archivo) {
    ++llamadas_ftell;
    return __real_ftell(archivo);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// A stream over a string, built with fopencookie, that can refuse seeks or
// accept only part of a read or write.
struct memoria {
    std::string bytes;
    std::size_t pos = 0;
    bool fallar_busqueda = false;
    std::size_t escritura_maxima = std::numeric_limits<std::size_t>::max(); // bytes per write call
    std::size_t lectura_maxima = std::numeric_limits<std::size_t>::max();   // bytes in all
};

ssize_t leer_memoria(void* cookie, char* destino, std::size_t cantidad) {
    auto& m = *static_cast<memoria*>(cookie);
    const std::size_t limite = std::min(m.bytes.size(), m.lectura_maxima);
    const std::size_t n = m.pos < limite ? std::min(cantidad, limite - m.pos) : 0;
    std::memcpy(destino, m.bytes.data() + m.pos, n);
    m.pos += n;
    return static_cast<ssize_t>(n);
}

ssize_t escribir_memoria(void* cookie, const char* origen, std::size_t cantidad) {
    auto& m = *static_cast<memoria*>(cookie);
    const std::size_t n = std::min(cantidad, m.escritura_maxima);
    if (m.bytes.size() < m.pos + n) {
        m.bytes.resize(m.pos + n);
    }
    std::memcpy(m.bytes.data() + m.pos, origen, n);
    m.pos += n;
    return n == 0 ? -1 : static_cast<ssize_t>(n);
}

int buscar_memoria(void* cookie, off64_t* desplazamiento, int desde) {
    auto& m = *static_cast<memoria*>(cookie);
    const off64_t base = desde == SEEK_SET ? 0 : desde == SEEK_CUR ? static_cast<off64_t>(m.pos)
                                                                    : static_cast<off64_t>(m.bytes.size());
    if (m.fallar_busqueda || base + *desplazamiento < 0) {
        return -1;
    }
    m.pos = static_cast<std::size_t>(base + *desplazamiento);
    *desplazamiento = static_cast<off64_t>(m.pos);
    return 0;
}

flujo abrir_memoria(memoria& m) {
    flujo f;
    f.archivo.reset(fopencookie(&m, "r+", {leer_memoria, escribir_memoria, buscar_memoria, nullptr}));
    f.posicion = 0;
    return f;
}

// A real slot file of `cantidad` slots of `tamano` bytes, slot i filled with
// the byte 'a' + i after its status byte.
struct archivo_real {
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "slots.dat";
    archivo_real(int cantidad, int tamano) {
        std::string bytes;
        for (int i = 0; i < cantidad; ++i) {
            bytes += estado::ocupado;
            bytes += std::string(static_cast<std::size_t>(tamano - 1), static_cast<char>('a' + i));
        }
        soporte::escribir_bytes(ruta, bytes);
    }
    flujo abrir() const { return abrir_flujo(ruta.c_str(), "r+b"); }
    std::string bytes() const { return soporte::leer_bytes(ruta); }
};

TEST(CrearArchivo, WritesZeroSlotsWithOneTraceLineEach) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "nuevo.dat";
    CaptureStdout();
    crear_archivo(ruta.c_str(), 3, 208);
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
    for (const caso c : {caso{0, 208, true}, caso{-4, 208, true}, caso{3, 0, false},
                         caso{3, -208, false}, caso{3, tamano_maximo + 1, false}}) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "viejo.dat";
        soporte::escribir_bytes(ruta, "datos previos");
        CaptureStdout();
        crear_archivo(ruta.c_str(), c.cantidad, c.tamano);
        EXPECT_EQ(GetCapturedStdout(), "") << c.cantidad << " x " << c.tamano;
        EXPECT_EQ(soporte::leer_bytes(ruta), c.truncado ? "" : "datos previos") << c.cantidad << " x " << c.tamano;
    }
}

TEST(CrearArchivo, UnopenableNameIsSilent) {
    soporte::directorio_temporal dir;
    CaptureStdout();
    crear_archivo((dir / "no" / "existe.dat").c_str(), 3, 208);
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
    EXPECT_EQ(leer_registro(leido + 0, 0, 8, f), 1);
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
    const caso casos[] = {{-1, 8},        {0, 0},       {0, -8},       {0, tamano_maximo + 1},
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
            EXPECT_EQ(operaciones[op](c.indice, c.tamano, f), 0) << "op " << op << " at " << c.indice << " x " << c.tamano;
            EXPECT_EQ(GetCapturedStdout(), "");
        }
    }
    EXPECT_EQ(a.bytes(), antes);
}

// The largest offset of a slot file is still reachable.
TEST(Registros, LastOffsetInRangeIsPositioned) {
    archivo_real a(1, 8);
    flujo f = a.abrir();
    EXPECT_EQ(posiciono_registro(std::numeric_limits<std::int32_t>::max(), 1, f), 1);
    EXPECT_EQ(f.posicion, desplazamiento_maximo);
}

// A device that refuses writes: a reported write must really have been made.
TEST(Registros, FullDiskFailsWritesSilently) {
    soporte::directorio_temporal dir;
    const auto lleno = dir / "lleno.dat";
    std::filesystem::create_symlink("/dev/full", lleno);
    flujo f = abrir_flujo(lleno.c_str(), "r+b");
    ASSERT_TRUE(f.archivo);
    const char registro[8] = {1, 'x'};
    CaptureStdout();
    EXPECT_EQ(grabar_registro(registro, 0, 8, f), 0);
    EXPECT_EQ(cambio_estado_registro(2, 1, 8, f), 0);
    EXPECT_EQ(borrar_registro(1, 8, f), 0);
    EXPECT_EQ(inicializar_registro(3, 8, f), 0);
    crear_archivo(lleno.c_str(), 5, 8);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// A read straight after a write at the position where the stream stands, and
// a write straight after a read, on a real file.
TEST(Registros, SwitchingBetweenWriteAndReadKeepsTheBytesInPlace) {
    archivo_real a(4, 8);
    std::string esperado = a.bytes();
    flujo f = a.abrir();
    const char x[8] = {1, 'X', 'X', 'X', 'X', 'X', 'X', 'X'};
    const char y[8] = {1, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'};
    char leido[8] = {};
    CaptureStdout();
    ASSERT_EQ(grabar_registro(x, 1, 8, f), 1);
    ASSERT_EQ(f.posicion, 16); // already at slot 2: the read makes no positioning call
    ASSERT_EQ(leer_registro(leido, 2, 8, f), 1);
    EXPECT_EQ(std::string(leido, 8), esperado.substr(16, 8));
    ASSERT_EQ(grabar_registro(y, 3, 8, f), 1);
    ASSERT_EQ(leer_registro(leido, 1, 8, f), 1);
    EXPECT_EQ(std::string(leido, 8), std::string(x, 8));
    GetCapturedStdout();
    f.archivo.reset();
    esperado.replace(8, 8, x, 8);
    esperado.replace(24, 8, y, 8);
    EXPECT_EQ(a.bytes(), esperado);
}

TEST(Busquedas, SequentialReadsSeekAtMostOnce) {
    archivo_real a(10, 208);
    flujo f = a.abrir();
    f.posicion = posicion_desconocida; // as for a stream opened elsewhere: the first read must seek
    char registro[208];
    CaptureStdout(); // gtest's capture seeks too: count from here on
    llamadas_fseek = llamadas_ftell = 0;
    for (int i = 0; i < 10; ++i) {
        leer_registro(registro, i, 208, f);
    }
    const int busquedas = llamadas_fseek;
    const int consultas = llamadas_ftell;
    const std::string salida = GetCapturedStdout();
    EXPECT_EQ(salida.size(), 10 * std::string("lei_registro(): registro 0 leido Ok!\n").size());
    EXPECT_EQ(busquedas, 1);
    EXPECT_EQ(consultas, 0);
}

TEST(Busquedas, RewritingASlotOrWritingAfterAReadSeeks) {
    archivo_real a(4, 208);
    flujo f = a.abrir();
    char registro[208] = {1};
    std::vector<int> busquedas; // seeks so far, after each step
    CaptureStdout(); // gtest's capture seeks too: count from here on
    llamadas_fseek = llamadas_ftell = 0;
    grabar_registro(registro, 0, 208, f);
    grabar_registro(registro, 1, 208, f); // stands there already
    busquedas.push_back(llamadas_fseek);
    grabar_registro(registro, 1, 208, f); // the same slot again
    busquedas.push_back(llamadas_fseek);
    leer_registro(registro, 2, 208, f); // right after a write
    busquedas.push_back(llamadas_fseek);
    grabar_registro(registro, 2, 208, f); // the slot just read
    busquedas.push_back(llamadas_fseek);
    leer_registro(registro, 0, 208, f);
    grabar_registro(registro, 1, 208, f); // after a read, at the offset where it stands
    busquedas.push_back(llamadas_fseek);
    const int consultas = llamadas_ftell;
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n"
                                   "lei_registro(): registro 2 leido Ok!\n"
                                   "grabar_registro(): registro 2 grabado Ok!\n"
                                   "lei_registro(): registro 0 leido Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n");
    EXPECT_EQ(busquedas, (std::vector<int>{0, 1, 1, 2, 4}));
    EXPECT_EQ(consultas, 0);
}

TEST(Fallos, InjectedFaultsReturnZeroAndPrintNothing) {
    struct caso {
        const char* nombre;
        std::function<void(memoria&)> preparar;
        std::function<int(flujo&)> operacion;
    };
    char registro[208] = {1};
    const caso casos[] = {
        {"seek, write", [](memoria& m) { m.fallar_busqueda = true; },
         [&](flujo& f) { return grabar_registro(registro, 3, 208, f); }},
        {"seek, read", [](memoria& m) { m.fallar_busqueda = true; },
         [&](flujo& f) { return leer_registro(registro, 3, 208, f); }},
        {"seek, status", [](memoria& m) { m.fallar_busqueda = true; },
         [](flujo& f) { return borrar_registro(3, 208, f); }},
        {"short write", [](memoria& m) { m.escritura_maxima = 100; },
         [&](flujo& f) { return grabar_registro(registro, 0, 208, f); }},
        {"refused status byte", [](memoria& m) { m.escritura_maxima = 0; },
         [](flujo& f) { return recuperar_registro(0, 208, f); }},
        {"short read", [](memoria& m) { m.lectura_maxima = 300; },
         [&](flujo& f) { return leer_registro(registro, 1, 208, f); }},
    };
    for (const caso& c : casos) {
        memoria m;
        m.bytes = ceros(4 * 208);
        flujo f = abrir_memoria(m);
        c.preparar(m);
        CaptureStdout();
        EXPECT_EQ(c.operacion(f), 0) << c.nombre;
        EXPECT_EQ(GetCapturedStdout(), "") << c.nombre;
        EXPECT_EQ(f.posicion, posicion_desconocida) << c.nombre;
    }
}

// After a failure the position is unknown: the next operation seeks, and
// lands on its own slot.
TEST(Fallos, OperationAfterAFailureSeeksToItsSlot) {
    memoria m;
    m.bytes = ceros(4 * 208);
    flujo f = abrir_memoria(m);
    char registro[208] = {1, 'z'};
    m.escritura_maxima = 100;
    CaptureStdout();
    EXPECT_EQ(grabar_registro(registro, 0, 208, f), 0);
    m.escritura_maxima = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(grabar_registro(registro, 2, 208, f), 1);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 2 grabado Ok!\n");
    f.archivo.reset();
    EXPECT_EQ(m.bytes.substr(416, 208), std::string(registro, 208));
}

} // namespace
