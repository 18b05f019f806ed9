// archivo_registros: each result kind from its cause, the slot count, the
// scan, and creation.
#include "directo/archivo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace directo;
using prueba::llamada;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Four 8-byte slots, slot i holding 'a' + i after its status byte, and 3
// bytes more.
struct cuatro {
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "d.dat";
    cuatro() {
        std::string bytes;
        for (char i = 0; i < 4; ++i) {
            bytes += std::string(1, static_cast<char>(estado::ocupado)) + std::string(7, static_cast<char>('a' + i));
        }
        soporte::escribir_bytes(ruta, bytes + "xyz");
    }
    archivo_registros abrir(apertura modo = apertura::escritura) const {
        archivo_registros a;
        EXPECT_TRUE(archivo_registros::abrir(ruta, 8, modo, a));
        return a;
    }
};

struct sin_traza {
    sin_traza() { destino_traza(nullptr); }
    ~sin_traza() { destino_traza(stdout); }
    sin_traza(const sin_traza&) = delete;
    sin_traza& operator=(const sin_traza&) = delete;
};

TEST(ArchivoRegistros, OpensAndKnowsItsSlots) {
    const cuatro c;
    const archivo_registros a = c.abrir(apertura::lectura);
    EXPECT_TRUE(a.abierto());
    EXPECT_EQ(a.tamano(), 8);
    EXPECT_EQ(a.cantidad(), 4);
    EXPECT_EQ(a.sobrantes(), 3);
    EXPECT_TRUE(a.con_bloqueos());
}

TEST(ArchivoRegistros, OpeningRefusesWithTheKindOfItsCause) {
    const cuatro c;
    ASSERT_EQ(mkfifo((c.dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(c.dir / "carpeta");
    struct caso {
        std::filesystem::path ruta;
        std::int32_t tamano;
        desenlace que;
        int error;
    };
    const caso casos[] = {
        {c.dir / "no.dat", 8, desenlace::error_sistema, ENOENT},
        {c.dir / "carpeta", 8, desenlace::error_sistema, EISDIR},
        {c.dir / "fifo", 8, desenlace::no_es_regular, 0}, // refused, never waited on
        {c.ruta, 0, desenlace::error_sistema, EINVAL},
        {c.ruta, tamano_maximo + 1, desenlace::error_sistema, EINVAL},
    };
    for (const caso& k : casos) {
        archivo_registros a;
        const resultado r = archivo_registros::abrir(k.ruta, k.tamano, apertura::lectura, a);
        EXPECT_EQ(r.que, k.que) << k.ruta;
        EXPECT_EQ(r.error, k.error) << k.ruta;
        EXPECT_FALSE(a.abierto());
    }
}

// Whoever creates a file holds its lock byte exclusive: an open meanwhile is
// told the file is in use. Without lock support the file opens unlocked.
TEST(ArchivoRegistros, LockByteDecidesWhetherItOpens) {
    const cuatro c;
    {
        archivo_registros uno = c.abrir();
        EXPECT_EQ(archivo_registros::crear(c.ruta, 2, 8, creacion::reemplazar).que, desenlace::en_uso);
    }
    prueba::sistema_prueba s;
    s.fallar_siempre(llamada::bloquear, ENOLCK);
    archivo_registros a;
    EXPECT_TRUE(archivo_registros::abrir(c.ruta, 8, apertura::escritura, a));
    EXPECT_FALSE(a.con_bloqueos());
    EXPECT_EQ(a.bloquear(1).que, desenlace::sin_bloqueos);
}

TEST(ArchivoRegistros, EachOperationNamesWhatHappened) {
    const sin_traza callada;
    struct caso {
        const char* nombre;
        std::function<void(prueba::sistema_prueba&)> preparar;
        std::function<resultado(archivo_registros&, archivo_registros&)> operacion;
        desenlace que;
        int error;
    };
    std::vector<unsigned char> registro(8);
    const caso casos[] = {
        {"read", [](prueba::sistema_prueba&) {},
         [&](archivo_registros& a, archivo_registros&) { return a.leer(3, registro.data()); }, desenlace::hecho, 0},
        {"read past the end", [](prueba::sistema_prueba&) {},
         [&](archivo_registros& a, archivo_registros&) { return a.leer(4, registro.data()); },
         desenlace::fuera_del_archivo, 0},
        {"negative slot", [](prueba::sistema_prueba&) {},
         [&](archivo_registros& a, archivo_registros&) { return a.grabar(-1, registro.data()); },
         desenlace::fuera_del_archivo, 0},
        {"failed read", [](prueba::sistema_prueba& s) { s.fallar(llamada::leer, 1, EIO); },
         [&](archivo_registros& a, archivo_registros&) { return a.leer(2, registro.data()); }, desenlace::error_sistema,
         EIO},
        {"full disk", [](prueba::sistema_prueba& s) { s.fallar(llamada::escribir, 1, ENOSPC); },
         [&](archivo_registros& a, archivo_registros&) { return a.grabar(1, registro.data()); },
         desenlace::error_sistema, ENOSPC},
        {"slot held by another open file", [](prueba::sistema_prueba&) {},
         [](archivo_registros& a, archivo_registros& otro) {
             EXPECT_TRUE(otro.bloquear(2));
             return a.bloquear(1, 3);
         },
         desenlace::en_uso, 0},
        {"no record locks here", [](prueba::sistema_prueba& s) { s.fallar(llamada::bloquear, 1, ENOLCK); },
         [](archivo_registros& a, archivo_registros&) { return a.bloquear(1); }, desenlace::sin_bloqueos, ENOLCK},
        {"lock call failing otherwise", [](prueba::sistema_prueba& s) { s.fallar(llamada::bloquear, 1, EBADF); },
         [](archivo_registros& a, archivo_registros&) { return a.bloquear(1); }, desenlace::error_sistema, EBADF},
        {"failed sync", [](prueba::sistema_prueba& s) { s.fallar(llamada::sincronizar, 1, EIO); },
         [](archivo_registros& a, archivo_registros&) { return a.sincronizar(); }, desenlace::error_sistema, EIO},
    };
    for (const caso& k : casos) {
        const cuatro c;
        prueba::sistema_prueba s; // beneath the files opened from here on
        archivo_registros a = c.abrir();
        archivo_registros otro = c.abrir();
        k.preparar(s);
        const resultado r = k.operacion(a, otro);
        EXPECT_EQ(r.que, k.que) << k.nombre;
        EXPECT_EQ(r.error, k.error) << k.nombre;
    }
}

// A write that stops part-way tells how many bytes reached the file.
TEST(ArchivoRegistros, FailedWriteCountsTheBytesThatArrived) {
    const sin_traza callada;
    const cuatro c;
    prueba::sistema_prueba s;
    archivo_registros a = c.abrir();
    s.acortar(llamada::escribir, 1, 5);
    s.fallar(llamada::escribir, 2, ENOSPC);
    const std::string nuevo = "\1NNNNNNN";
    std::int64_t escritos = -1;
    EXPECT_EQ(a.grabar(2, nuevo.data(), &escritos).error, ENOSPC);
    EXPECT_EQ(escritos, 5);
    std::int64_t enteros = -1;
    s.acortar(llamada::escribir, 1, 12);
    s.fallar(llamada::escribir, 2, ENOSPC);
    const std::string dos = nuevo + nuevo;
    EXPECT_EQ(a.grabar_tramo(0, 2, dos.data(), &enteros).error, ENOSPC);
    EXPECT_EQ(enteros, 1);
}

TEST(ArchivoRegistros, ProbesLocksWithoutTakingThem) {
    const cuatro c;
    archivo_registros a = c.abrir();
    archivo_registros otro = c.abrir();
    bool tomado = true;
    ASSERT_TRUE(a.probar_bloqueo(1, tomado));
    EXPECT_FALSE(tomado);
    ASSERT_TRUE(otro.bloquear(1));
    ASSERT_TRUE(a.probar_bloqueo(1, tomado));
    EXPECT_TRUE(tomado);
    ASSERT_TRUE(a.probar_bloqueo(2, tomado));
    EXPECT_FALSE(tomado);
    EXPECT_TRUE(a.bloquear(2)); // probing took nothing
}

// The scan visits every slot in order through the read-ahead, and stops
// when asked.
TEST(ArchivoRegistros, ScanReadsInSlotOrder) {
    const sin_traza callada;
    const cuatro c;
    prueba::sistema_prueba s;
    archivo_registros a = c.abrir();
    std::string visto;
    ASSERT_TRUE(a.recorrer([&](std::int64_t i, const unsigned char* registro) {
        visto += std::to_string(i) + std::string(reinterpret_cast<const char*>(registro), 8);
        return true;
    }));
    EXPECT_EQ(visto, "0\1aaaaaaa1\1bbbbbbb2\1ccccccc3\1ddddddd");
    EXPECT_EQ(s.llamadas(llamada::leer), 1);
    std::vector<std::int64_t> hasta_dos;
    ASSERT_TRUE(a.recorrer(
        [&](std::int64_t i, const unsigned char*) {
            hasta_dos.push_back(i);
            return i < 2;
        },
        1));
    EXPECT_EQ(hasta_dos, (std::vector<std::int64_t>{1, 2}));
    ASSERT_TRUE(a.bloquear(0)); // drops the read-ahead: the next scan reads the file
    s.fallar(llamada::leer, 1, EIO);
    EXPECT_EQ(a.recorrer([](std::int64_t, const unsigned char*) { return true; }).error, EIO);
}

TEST(ArchivoRegistros, ReadsARunOfSlotsIntoTheCallersMemory) {
    const cuatro c;
    prueba::sistema_prueba s;
    archivo_registros a = c.abrir(apertura::lectura);
    std::string tres(24, '-');
    std::int64_t leidos = -1;
    CaptureStdout();
    ASSERT_TRUE(a.leer_tramo(1, 3, tres.data(), &leidos));
    EXPECT_EQ(GetCapturedStdout(), "lei_registro(): registro 1 leido Ok!\n"
                                   "lei_registro(): registro 2 leido Ok!\n"
                                   "lei_registro(): registro 3 leido Ok!\n");
    EXPECT_EQ(tres, "\1bbbbbbb\1ccccccc\1ddddddd");
    EXPECT_EQ(leidos, 3);
    EXPECT_EQ(s.pedidos(llamada::leer), (std::vector<std::size_t>{24}));

    // A short read is read on; the end of the file is out of the file, with
    // the whole slots before it counted; a failed read gives its errno.
    const sin_traza callada;
    s.acortar(llamada::leer, 1, 5);
    std::string todo(40, '-');
    const resultado r = a.leer_tramo(0, 5, todo.data(), &leidos);
    EXPECT_EQ(r.que, desenlace::fuera_del_archivo);
    EXPECT_EQ(leidos, 4);
    EXPECT_EQ(todo, "\1aaaaaaa\1bbbbbbb\1ccccccc\1dddddddxyz-----");
    s.fallar(llamada::leer, 1, EIO);
    EXPECT_EQ(a.leer_tramo(0, 1, todo.data(), &leidos).error, EIO);
    EXPECT_EQ(leidos, 0);
    EXPECT_EQ(a.leer_tramo(-1, 1, todo.data()).que, desenlace::fuera_del_archivo);
    EXPECT_EQ(a.leer_tramo(0, 0, todo.data()).que, desenlace::fuera_del_archivo);
}

TEST(ArchivoRegistros, CreatesNewFilesOnlyWhereNoneIs) {
    const sin_traza callada;
    const cuatro c;
    const std::string antes = soporte::leer_bytes(c.ruta);
    EXPECT_EQ(archivo_registros::crear(c.ruta, 2, 8, creacion::nuevo).error, EEXIST);
    EXPECT_EQ(soporte::leer_bytes(c.ruta), antes);

    const auto nuevo = c.dir / "n.dat";
    ASSERT_TRUE(archivo_registros::crear(nuevo, 3, 8, creacion::nuevo));
    EXPECT_EQ(soporte::leer_bytes(nuevo), std::string(24, '\0'));

    // A creation that fails leaves no partial file of its own behind.
    const auto fallido = c.dir / "f.dat";
    prueba::sistema_prueba s;
    s.fallar_siempre(llamada::reservar, ENOSPC);
    EXPECT_EQ(archivo_registros::crear(fallido, 3, 8, creacion::nuevo).error, ENOSPC);
    EXPECT_EQ(archivo_registros::crear(fallido, 3, 8, creacion::nuevo, espacio::disperso).error, 0);
    std::filesystem::remove(fallido);
    s.fallar_siempre(llamada::truncar, EFBIG);
    EXPECT_EQ(archivo_registros::crear(fallido, 3, 8, creacion::nuevo, espacio::disperso).error, EFBIG);
    EXPECT_FALSE(std::filesystem::exists(fallido));
    EXPECT_EQ(archivo_registros::crear(c.dir / "g.dat", registros_alcanzables(8) + 1, 8, creacion::nuevo).que,
              desenlace::fuera_del_archivo);
    EXPECT_FALSE(std::filesystem::exists(c.dir / "g.dat"));
}

} // namespace

namespace {

// A sparse file of 300,000,000 slots of 8 bytes (2.4 GB of size, a few
// blocks of disk): offsets past the largest 32-bit value.
TEST(ArchivoRegistros, ReachesSlotsPastTwoGibibytesWhereTheClassicCallsStop) {
    const soporte::directorio_temporal dir;
    const auto ruta = dir / "grande.dat";
    constexpr std::int64_t cantidad = 300'000'000;
    const std::int64_t lejos = cantidad - 1; // at offset 2,399,999,992
    soporte::escribir_bytes(ruta, "");
    std::filesystem::resize_file(ruta, static_cast<std::uintmax_t>(cantidad * 8));

    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(ruta, 8, apertura::escritura, a));
    EXPECT_EQ(a.cantidad(), cantidad);
    const std::string slot = std::string(1, static_cast<char>(estado::ocupado)) + "lejano!";
    CaptureStdout();
    ASSERT_TRUE(a.grabar(lejos, slot.data()));
    ASSERT_TRUE(a.bloquear(lejos));
    std::string leido(8, '-');
    ASSERT_TRUE(a.leer(lejos, leido.data()));
    ASSERT_TRUE(a.desbloquear(lejos));
    EXPECT_EQ(GetCapturedStdout(), "grabar_registro(): registro 299999999 grabado Ok!\n"
                                   "lei_registro(): registro 299999999 leido Ok!\n");
    EXPECT_EQ(leido, slot);
    EXPECT_EQ(a.leer(cantidad, leido.data()).que, desenlace::fuera_del_archivo);
    // The lock byte and the bulk byte lie past every slot the format allows.
    bool tomado = true;
    ASSERT_TRUE(a.probar_bloqueo(registros_alcanzables(8) - 1, tomado));
    EXPECT_FALSE(tomado);
    EXPECT_EQ(a.probar_bloqueo(registros_alcanzables(8), tomado).que, desenlace::fuera_del_archivo);

    // The classic calls keep their 32-bit offsets: the last slot they reach
    // is at offset 2^31 - 8, and the one after it is outside their file.
    flujo f = abrir_flujo(ruta.c_str(), std::ios::in | std::ios::out);
    ASSERT_TRUE(f.archivo);
    constexpr std::int32_t ultimo_clasico = INT32_MAX / 8;
    CaptureStdout();
    EXPECT_EQ(leer_registro(leido.data(), ultimo_clasico, 8, f), 1);
    EXPECT_EQ(leer_registro(leido.data(), ultimo_clasico + 1, 8, f), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(grabar_registro(slot.data(), ultimo_clasico + 1, 8, f), 0);
    EXPECT_EQ(bloquear_registros(ultimo_clasico, 2, 8, f), 0);
    EXPECT_EQ(posiciono_registro(ultimo_clasico + 1, 8, f), 0);
    EXPECT_EQ(GetCapturedStdout(), "lei_registro(): registro 268435455 leido Ok!\n");
}

} // namespace

namespace {

// A sparse file: data in slot 0 and in the slots around 2 MiB, a hole
// between them and after them. The holes are found without reading.
TEST(ArchivoRegistros, FindsTheDataOfASparseFileWithoutReadingItsHoles) {
    const soporte::directorio_temporal dir;
    const auto ruta = dir / "disperso.dat";
    constexpr std::int64_t megas = 8;
    constexpr std::int64_t cantidad = megas * 1024 * 1024 / 8;
    soporte::escribir_bytes(ruta, "");
    std::filesystem::resize_file(ruta, static_cast<std::uintmax_t>(cantidad * 8));
    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(ruta, 8, apertura::escritura, a));
    const std::string slot = std::string(1, static_cast<char>(estado::ocupado)) + "1234567";
    const sin_traza callada;
    constexpr std::int64_t medio = 2 * 1024 * 1024 / 8 + 3; // a slot past 2 MiB
    ASSERT_TRUE(a.grabar(0, slot.data()));
    ASSERT_TRUE(a.grabar(medio, slot.data()));

    const prueba::sistema_prueba s;
    archivo_registros b;
    ASSERT_TRUE(archivo_registros::abrir(ruta, 8, apertura::lectura, b));
    std::int64_t desde = -1;
    std::int64_t hasta = -1;
    ASSERT_TRUE(b.tramo_de_datos(0, desde, hasta));
    EXPECT_EQ(desde, 0);
    EXPECT_GT(hasta, 0); // the data is kept in blocks: the slots of slot 0's block
    EXPECT_LE(hasta, medio);
    const std::int64_t fin_primero = hasta;
    ASSERT_TRUE(b.tramo_de_datos(fin_primero, desde, hasta));
    EXPECT_GT(desde, fin_primero); // a hole lies between
    EXPECT_LE(desde, medio);
    EXPECT_GT(hasta, medio);
    EXPECT_LT(hasta, cantidad);
    ASSERT_TRUE(b.tramo_de_datos(hasta, desde, hasta));
    EXPECT_EQ(desde, cantidad); // a hole up to the end
    EXPECT_EQ(hasta, cantidad);
    ASSERT_TRUE(b.tramo_de_datos(cantidad + 5, desde, hasta));
    EXPECT_EQ(desde, cantidad);
    EXPECT_EQ(s.llamadas(llamada::leer), 0);

    // A file cut short since it was opened: its slots are data to read, and
    // the reads tell where the file ends.
    std::filesystem::resize_file(ruta, 8);
    ASSERT_TRUE(b.tramo_de_datos(fin_primero, desde, hasta));
    EXPECT_EQ(desde, fin_primero);
    EXPECT_EQ(hasta, cantidad);
}

} // namespace
