// The rollback journal of bulk writes: a writer stopped dead after any of
// its writing system calls leaves the file, once opened again, exactly as it
// was before or exactly as the writer meant it, never anything between.
#include "directo/archivo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace directo;

constexpr std::int32_t tamano = 8;

// Neither trace lines nor the library's notices.
struct sin_traza {
    sin_traza() {
        destino_traza(nullptr);
        destino_avisos(nullptr);
    }
    ~sin_traza() {
        destino_traza(stdout);
        destino_avisos(stderr);
    }
    sin_traza(const sin_traza&) = delete;
    sin_traza& operator=(const sin_traza&) = delete;
};

std::string slot(char estado, char relleno) { return estado + std::string(tamano - 1, relleno); }

// Five slots (slot 3 empty) and 3 bytes after the last; the bulk write puts
// new slots at 1-2, at 3, and at 4-6, past the end of the file.
const std::string antes = slot(1, 'a') + slot(1, 'b') + slot(2, 'c') + std::string(tamano, '\0') + slot(1, 'e') + "xyz";
const std::string nuevos = slot(1, 'N') + slot(1, 'O') + slot(1, 'P') + slot(1, 'Q') + slot(1, 'R') + slot(1, 'S');
const std::string despues = antes.substr(0, tamano) + nuevos;

struct tramo {
    std::int32_t indice, cantidad;
    std::size_t desde; // in `nuevos`
};
const tramo tramos[] = {{1, 2, 0}, {3, 1, 2}, {4, 3, 3}};

// The whole bulk write, as a command would make it. Returns the first failure.
resultado escribir_con_diario(const std::filesystem::path& ruta) {
    archivo_registros a;
    resultado r = archivo_registros::abrir(ruta, tamano, apertura::escritura, a);
    diario d;
    if (r) {
        r = diario::empezar(a, d);
    }
    for (const tramo& t : tramos) {
        if (r) {
            r = d.anotar(t.indice, t.cantidad);
        }
    }
    if (r) {
        r = d.sellar();
    }
    for (const tramo& t : tramos) {
        if (r) {
            r = a.grabar_tramo(t.indice, t.cantidad, nuevos.data() + t.desde * tamano);
        }
    }
    if (!r) {
        EXPECT_TRUE(d.deshacer()) << "the writes undone";
        return r;
    }
    return d.confirmar();
}

// A file framed as other programs write it: a 6-byte header whose bytes
// 2..3 count the slots (16 bits, little-endian), two slots, and a 1-byte
// trailer. The bulk write changes slot 1 and appends three slots: the count
// and the moved trailer go in the same write.
const marco enmarcado{6, 1, false};
const std::string cabecera_antes = std::string("H\0\2\0", 4) + "hh";
const std::string enmarcado_antes = cabecera_antes + slot(1, 'a') + slot(1, 'b') + "\x1a";
const std::string enmarcado_despues =
    std::string("H\0\5\0", 4) + "hh" + slot(1, 'a') + nuevos.substr(0, 4 * tamano) + "\x1a";

resultado crecer_con_diario(const std::filesystem::path& ruta) {
    archivo_registros a;
    resultado r = archivo_registros::abrir(ruta, tamano, apertura::escritura, a, enmarcado);
    diario d;
    if (r) {
        r = diario::empezar(a, d);
    }
    const std::int64_t cola_nueva = enmarcado.cabecera + 5 * tamano;
    const std::int64_t cola_vieja = enmarcado.cabecera + a.cantidad() * tamano;
    for (const auto& [desde, largo] : {std::pair<std::int64_t, std::int64_t>{2, 2}, {cola_vieja, 1}, {cola_nueva, 1}}) {
        if (r) {
            r = d.anotar_bytes(desde, largo);
        }
    }
    if (r) {
        r = d.anotar(1, 4);
    }
    if (r) {
        r = d.sellar();
    }
    if (r) {
        r = a.grabar_tramo(1, 4, nuevos.data());
    }
    if (r) {
        r = a.grabar_bytes(cola_nueva, 1, "\x1a");
    }
    if (r) {
        r = a.grabar_bytes(2, 2, "\5\0");
    }
    if (!r) {
        EXPECT_TRUE(d.deshacer()) << "the writes undone";
        return r;
    }
    return d.confirmar();
}

// A bulk write, the file it starts from and the file it means to leave.
struct escritura {
    const char* que;
    resultado (*hacer)(const std::filesystem::path&);
    marco m;
    std::string antes, despues;
};
const escritura escrituras[] = {
    {"slots over and past the end", escribir_con_diario, {}, antes, despues},
    {"slots appended to a framed file", crecer_con_diario, enmarcado, enmarcado_antes, enmarcado_despues},
};

// What a program that opens the file finds there.
std::string abierto(const std::filesystem::path& ruta, const marco& m = {}) {
    archivo_registros a;
    EXPECT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, a, m));
    return soporte::leer_bytes(ruta);
}

// Runs the bulk write in a child that dies right after its k-th writing call
// (with every write cut to at most `maximo` bytes when given): true when the
// write completed before its k-th call.
bool morir_en(const escritura& e, const std::filesystem::path& ruta, int k, std::size_t maximo) {
    const pid_t hijo = fork();
    if (hijo == 0) {
        const sin_traza callada;
        prueba::sistema_prueba s;
        if (maximo > 0) {
            s.acortar(prueba::llamada::escribir, 0, maximo);
        }
        s.morir_tras(k);
        _exit(e.hacer(ruta) ? 1 : 2);
    }
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) != 2) << "k " << k;
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 1;
}

TEST(Diario, KilledAfterAnyWritingCallTheFileIsBeforeOrAfter) {
    for (const escritura& e : escrituras) {
        for (const std::size_t maximo : {std::size_t{0}, std::size_t{5}}) {
            int antes_vistos = 0;
            int despues_vistos = 0;
            bool terminado = false;
            for (int k = 1; !terminado && k < 10000; ++k) {
                soporte::directorio_temporal dir;
                const auto ruta = dir / "d.dat";
                soporte::escribir_bytes(ruta, e.antes);
                terminado = morir_en(e, ruta, k, maximo);
                const std::string visto = abierto(ruta, e.m);
                if (visto == e.antes) {
                    EXPECT_EQ(despues_vistos, 0) << e.que << ", k " << k << ": before again after having been after";
                    ++antes_vistos;
                } else {
                    EXPECT_EQ(visto, e.despues) << e.que << ", k " << k << ", writes of at most " << maximo;
                    ++despues_vistos;
                }
                EXPECT_FALSE(std::filesystem::exists(dir / "d.dat-diario")) << e.que << ", k " << k;
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), 1) << "k " << k;
            }
            EXPECT_TRUE(terminado) << e.que;
            EXPECT_GT(antes_vistos, 4) << e.que << ", " << maximo;
            EXPECT_GT(despues_vistos, 0) << e.que << ", " << maximo;
        }
    }
}

// A file system that refuses any one write (full, or past `ulimit -f`)
// leaves the file as it was: the slots appended are taken away again, the
// count and the trailer put back.
TEST(Diario, AGrowthRefusedAtAnyWriteLeavesTheFileAsBefore) {
    const sin_traza callada;
    const escritura& e = escrituras[1];
    for (const int error : {ENOSPC, EFBIG}) {
        bool terminado = false;
        for (int k = 1; !terminado && k < 1000; ++k) {
            soporte::directorio_temporal dir;
            const auto ruta = dir / "d.dat";
            soporte::escribir_bytes(ruta, e.antes);
            {
                prueba::sistema_prueba s;
                s.fallar(prueba::llamada::escribir, k, error);
                terminado = static_cast<bool>(e.hacer(ruta));
            }
            EXPECT_EQ(soporte::leer_bytes(ruta), terminado ? e.despues : e.antes) << "k " << k << ", " << error;
            EXPECT_FALSE(std::filesystem::exists(dir / "d.dat-diario")) << "k " << k;
        }
        EXPECT_TRUE(terminado);
    }
}

// A write that fails part-way is undone at once; so is a journal that goes
// unconfirmed. A confirmed one leaves the new slots and no journal.
TEST(Diario, FailedOrAbandonedWritesAreUndone) {
    const sin_traza callada;
    soporte::directorio_temporal dir;
    const auto ruta = dir / "d.dat";
    soporte::escribir_bytes(ruta, antes);
    {
        prueba::sistema_prueba s;
        // Three entries and the header go to the journal; the data's first
        // write is cut, and the rest of it refused.
        s.acortar(prueba::llamada::escribir, 5, 3);
        s.fallar(prueba::llamada::escribir, 6, ENOSPC);
        EXPECT_EQ(escribir_con_diario(ruta).error, ENOSPC);
    }
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.dat-diario"));
    {
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
        diario d;
        ASSERT_TRUE(diario::empezar(a, d));
        ASSERT_TRUE(d.anotar(0, 7));
        ASSERT_TRUE(d.sellar());
        ASSERT_TRUE(a.grabar_tramo(0, 6, nuevos.data()));
    }
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    ASSERT_TRUE(escribir_con_diario(ruta));
    EXPECT_EQ(soporte::leer_bytes(ruta), despues);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.dat-diario"));
}

// The journal of a writer at work is its own: another program opens the
// file and leaves it alone. A dead writer's journal is put back by the next
// opening although another program holds the file: only the slots the
// journal covers are needed, and nobody holds those.
TEST(Diario, OnlyADeadWritersJournalIsPutBack) {
    const sin_traza callada;
    soporte::directorio_temporal dir;
    const auto ruta = dir / "d.dat";
    soporte::escribir_bytes(ruta, antes);
    {
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
        diario d;
        ASSERT_TRUE(diario::empezar(a, d));
        diario otro;
        EXPECT_EQ(diario::empezar(a, otro).que, desenlace::en_uso);
        ASSERT_TRUE(d.anotar(1, 2));
        ASSERT_TRUE(d.sellar());
        ASSERT_TRUE(a.grabar_tramo(1, 2, nuevos.data()));
        archivo_registros b;
        EXPECT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, b));
        flujo f = abrir_flujo(ruta.c_str(), std::ios_base::in);
        EXPECT_TRUE(f.archivo);
        EXPECT_EQ(soporte::leer_bytes(ruta).substr(tamano, 2 * tamano), nuevos.substr(0, 2 * tamano));
        ASSERT_TRUE(d.confirmar());
    }
    const std::string confirmado = soporte::leer_bytes(ruta);

    archivo_registros sostiene;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, sostiene));
    int k = 1;
    // Dies after its last write to the data file, before the journal goes:
    // the first k whose run is not yet done, less one step back from done.
    while (!morir_en(escrituras[0], ruta, k, 0)) {
        soporte::escribir_bytes(ruta, confirmado); // no journal was left behind: the holder kept it
        std::filesystem::remove(dir / "d.dat-diario");
        ++k;
    }
    soporte::escribir_bytes(ruta, confirmado);
    ASSERT_FALSE(morir_en(escrituras[0], ruta, k - 3, 0)); // after the data's sync, before the journal is removed
    ASSERT_TRUE(std::filesystem::exists(dir / "d.dat-diario"));
    ASSERT_NE(soporte::leer_bytes(ruta), confirmado);
    archivo_registros tercero;
    EXPECT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, tercero));
    EXPECT_EQ(soporte::leer_bytes(ruta), confirmado);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.dat-diario"));
    EXPECT_TRUE(abrir_flujo(ruta.c_str(), std::ios_base::in).archivo);
}

// Many blocks of earlier bytes, some all zero and some not: put back whole.
TEST(Diario, ManyBlocksArePutBackWhole) {
    const sin_traza callada;
    soporte::directorio_temporal dir;
    const auto ruta = dir / "grande.dat";
    constexpr std::int32_t cantidad = 600000; // 4.8 MB of 8-byte slots
    std::string bytes(static_cast<std::size_t>(cantidad) * tamano, '\0');
    for (std::size_t i = 0; i < bytes.size() / 2; i += 7) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    soporte::escribir_bytes(ruta, bytes);
    {
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
        diario d;
        ASSERT_TRUE(diario::empezar(a, d));
        ASSERT_TRUE(d.anotar(0, cantidad));
        ASSERT_TRUE(d.sellar());
        // Only the blocks with data are kept byte for byte.
        EXPECT_LT(std::filesystem::file_size(dir / "grande.dat-diario"),
                  bytes.size() / 2 + static_cast<std::size_t>(tamano_tanda) + 4096);
        const std::string otros(bytes.size(), '\x5a');
        std::int64_t escritos = 0;
        ASSERT_TRUE(a.grabar_tramo(0, cantidad, otros.data(), &escritos));
        ASSERT_TRUE(d.deshacer());
    }
    EXPECT_EQ(soporte::leer_bytes(ruta), bytes);
}

} // namespace

namespace {

// The checksum is the same whatever pieces the bytes come in (the writer
// sums an entry whole, the reader its header and its bytes apart), and a
// byte changed anywhere, or one more zero at the end, changes it; a DIRDIAR2
// journal's is FNV-1a a byte at a time.
TEST(SumaDiario, DependsOnTheBytesAloneNotOnThePieces) {
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    const auto en_piezas = [&](const std::vector<unsigned char>& b, std::size_t pieza, bool por_palabras = true) {
        interno::suma_diario s(por_palabras);
        for (std::size_t i = 0; i < b.size(); i += pieza) {
            s.sumar(b.data() + i, std::min(pieza, b.size() - i));
        }
        return s.valor();
    };
    const std::uint64_t entera = en_piezas(bytes, bytes.size());
    for (const std::size_t pieza : {1UL, 3UL, 7UL, 8UL, 24UL, 209UL}) {
        EXPECT_EQ(en_piezas(bytes, pieza), entera) << pieza;
    }
    for (const std::size_t i : {0UL, 7UL, 8UL, 500UL, 999UL}) {
        std::vector<unsigned char> otra = bytes;
        otra[i] ^= 1U;
        EXPECT_NE(en_piezas(otra, 24), entera) << i;
    }
    std::vector<unsigned char> mas = bytes;
    mas.push_back(0);
    EXPECT_NE(en_piezas(mas, 24), entera);

    std::uint64_t fnv = 0xcbf29ce484222325ULL;
    for (const unsigned char b : bytes) {
        fnv = (fnv ^ b) * 0x100000001b3ULL;
    }
    EXPECT_EQ(en_piezas(bytes, 5, false), fnv);
    EXPECT_NE(entera, fnv);
}

} // namespace
