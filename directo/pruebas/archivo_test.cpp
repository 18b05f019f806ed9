// Slot operations: on real files, and on a memory stream that counts seeks
// and fails on demand where a real file cannot show the fault.
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string ceros(std::size_t n) { return std::string(n, '\0'); }

// A real file stream that counts the positioning calls made on it.
class filebuf_contado : public std::filebuf {
public:
    int busquedas = 0; // seeks
    int consultas = 0; // questions of where it stands

protected:
    pos_type seekpos(pos_type destino, std::ios_base::openmode modo) override {
        ++busquedas;
        return std::filebuf::seekpos(destino, modo);
    }
    pos_type seekoff(off_type desplazamiento, std::ios_base::seekdir desde, std::ios_base::openmode modo) override {
        ++(desplazamiento == 0 && desde == std::ios_base::cur ? consultas : busquedas);
        return std::filebuf::seekoff(desplazamiento, desde, modo);
    }
};

// A stream over a string that can refuse seeks or flushes, or take in only
// part of a read or write. It has no buffer: every transfer reaches it.
class memoria : public std::streambuf {
public:
    std::string bytes;
    std::size_t pos = 0;
    bool fallar_busqueda = false;
    bool fallar_vaciado = false;
    std::size_t escritura_maxima = std::numeric_limits<std::size_t>::max(); // bytes per write
    std::size_t lectura_maxima = std::numeric_limits<std::size_t>::max();   // end of readable bytes

protected:
    pos_type seekpos(pos_type destino, std::ios_base::openmode) override {
        if (fallar_busqueda) {
            return pos_type(off_type(-1));
        }
        pos = static_cast<std::size_t>(off_type(destino));
        return destino;
    }
    std::streamsize xsputn(const char* origen, std::streamsize cantidad) override {
        const std::size_t n = std::min(static_cast<std::size_t>(cantidad), escritura_maxima);
        if (bytes.size() < pos + n) {
            bytes.resize(pos + n);
        }
        std::memcpy(bytes.data() + pos, origen, n);
        pos += n;
        return static_cast<std::streamsize>(n);
    }
    std::streamsize xsgetn(char* destino, std::streamsize cantidad) override {
        const std::size_t limite = std::min(bytes.size(), lectura_maxima);
        const std::size_t n = pos < limite ? std::min(static_cast<std::size_t>(cantidad), limite - pos) : 0;
        std::memcpy(destino, bytes.data() + pos, n);
        pos += n;
        return static_cast<std::streamsize>(n);
    }
    int sync() override { return fallar_vaciado ? -1 : 0; }
};

flujo abrir_memoria(memoria*& m, std::string bytes) {
    auto nuevo = std::make_unique<memoria>();
    nuevo->bytes = std::move(bytes);
    m = nuevo.get();
    flujo f;
    f.archivo = std::move(nuevo);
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
    flujo abrir() const { return abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out); }
    // Opened on a stream that counts its positioning calls.
    flujo abrir_contado(filebuf_contado*& contador) const {
        auto nuevo = std::make_unique<filebuf_contado>();
        nuevo->open(ruta, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        contador = nuevo.get();
        flujo f;
        f.archivo = std::move(nuevo);
        f.posicion = 0;
        return f;
    }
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
    for (const caso c : {caso{0, 208, true}, caso{-4, 208, true}, caso{3, 0, false}, caso{3, -208, false},
                         caso{3, tamano_maximo + 1, false}}) {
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
    flujo f = abrir_flujo(lleno.c_str(), std::ios_base::in | std::ios_base::out);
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
    filebuf_contado* contador = nullptr;
    flujo f = a.abrir_contado(contador);
    f.posicion = posicion_desconocida; // as for a stream opened elsewhere: the first read must seek
    char registro[208];
    CaptureStdout();
    for (int i = 0; i < 10; ++i) {
        leer_registro(registro, i, 208, f);
    }
    const std::string salida = GetCapturedStdout();
    EXPECT_EQ(salida.size(), 10 * std::string("lei_registro(): registro 0 leido Ok!\n").size());
    EXPECT_EQ(contador->busquedas, 1);
    EXPECT_EQ(contador->consultas, 0);
}

TEST(Busquedas, RewritingASlotOrWritingAfterAReadSeeks) {
    archivo_real a(4, 208);
    filebuf_contado* contador = nullptr;
    flujo f = a.abrir_contado(contador);
    char registro[208] = {1};
    std::vector<int> busquedas; // seeks so far, after each step
    CaptureStdout();
    grabar_registro(registro, 0, 208, f);
    grabar_registro(registro, 1, 208, f); // stands there already
    busquedas.push_back(contador->busquedas);
    grabar_registro(registro, 1, 208, f); // the same slot again
    busquedas.push_back(contador->busquedas);
    leer_registro(registro, 2, 208, f); // right after a write
    busquedas.push_back(contador->busquedas);
    grabar_registro(registro, 2, 208, f); // the slot just read
    busquedas.push_back(contador->busquedas);
    leer_registro(registro, 0, 208, f);
    grabar_registro(registro, 1, 208, f); // after a read, at the offset where it stands
    busquedas.push_back(contador->busquedas);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 0 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n"
                                   "lei_registro(): registro 2 leido Ok!\n"
                                   "grabar_registro(): registro 2 grabado Ok!\n"
                                   "lei_registro(): registro 0 leido Ok!\n"
                                   "grabar_registro(): registro 1 grabado Ok!\n");
    EXPECT_EQ(busquedas, (std::vector<int>{0, 1, 1, 2, 4}));
    EXPECT_EQ(contador->consultas, 0);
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
        {"failed flush, write", [](memoria& m) { m.fallar_vaciado = true; },
         [&](flujo& f) { return grabar_registro(registro, 0, 208, f); }},
        {"failed flush, status", [](memoria& m) { m.fallar_vaciado = true; },
         [](flujo& f) { return cambio_estado_registro(7, 1, 208, f); }},
        {"short read", [](memoria& m) { m.lectura_maxima = 300; },
         [&](flujo& f) { return leer_registro(registro, 1, 208, f); }},
    };
    for (const caso& c : casos) {
        memoria* m = nullptr;
        flujo f = abrir_memoria(m, ceros(4 * 208));
        c.preparar(*m);
        CaptureStdout();
        const int resultado = c.operacion(f);
        EXPECT_EQ(GetCapturedStdout(), "") << c.nombre;
        EXPECT_EQ(resultado, 0) << c.nombre;
        EXPECT_EQ(f.posicion, posicion_desconocida) << c.nombre;
    }
}

// After a failure the position is unknown: the next operation seeks, and
// lands on its own slot.
TEST(Fallos, OperationAfterAFailureSeeksToItsSlot) {
    memoria* m = nullptr;
    flujo f = abrir_memoria(m, ceros(4 * 208));
    char registro[208] = {1, 'z'};
    m->escritura_maxima = 100;
    CaptureStdout();
    const int fallida = grabar_registro(registro, 0, 208, f);
    m->escritura_maxima = std::numeric_limits<std::size_t>::max();
    const int buena = grabar_registro(registro, 2, 208, f);
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 2 grabado Ok!\n");
    EXPECT_EQ(fallida, 0);
    EXPECT_EQ(buena, 1);
    EXPECT_EQ(m->bytes.substr(416, 208), std::string(registro, 208));
}

} // namespace
