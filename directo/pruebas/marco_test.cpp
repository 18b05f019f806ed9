// Files framed by a header and a trailer: where their slots lie, what a
// count of slots and the bytes left over are, which bytes a slot's lock
// covers, and what a creation writes.
#include "directo/archivo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace directo;

// Small enough that the layouts below can be worked out by hand, and larger than 1, so an offset
// counted in slots cannot pass for one counted in bytes.
constexpr std::int32_t tamano = 4;

TEST(Marco, TheSlotsLieBetweenTheHeaderAndTheTrailer) {
    struct caso {
        const char* que;
        marco m;
        std::size_t largo;
        // Except in the case shorter than its header, cabecera + cantidad * tamano + sobrantes +
        // cola gives largo: 3 + 1 * 4 + 3 + 1 = 11 for the 1-byte trailer.
        std::int64_t cantidad, sobrantes, cola;
    };
    // With the flag true, the bytes after the last whole slot count as trailer, not as left over:
    // 12 - 3 = 9 bytes make two slots and a cola of 1. A file of 8 bytes under a 9-byte header
    // still opens, with no slots and its fixed trailer reported as 1.
    const caso casos[] = {
        {"no frame", {}, 11, 2, 3, 0},
        {"a header", {3, 0, false}, 11, 2, 0, 0},
        {"a header and a 1-byte trailer", {3, 1, false}, 11, 1, 3, 1},
        {"a trailer of what follows the last whole slot", {3, 0, true}, 12, 2, 0, 1},
        {"nothing after the last whole slot", {3, 0, true}, 11, 2, 0, 0},
        {"shorter than its header", {9, 1, false}, 8, 0, 0, 1},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "m.dat";
        std::string bytes;
        // Each byte is a different letter, so a read from a shifted offset cannot match by chance.
        for (std::size_t i = 0; i < c.largo; ++i) {
            bytes += static_cast<char>('a' + i);
        }
        soporte::escribir_bytes(ruta, bytes);
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a, c.m)) << c.que;
        EXPECT_EQ(a.cantidad(), c.cantidad) << c.que;
        EXPECT_EQ(a.sobrantes(), c.sobrantes) << c.que;
        EXPECT_EQ(a.cola(), c.cola) << c.que;
        EXPECT_EQ(a.cabecera(), c.m.cabecera) << c.que;
        EXPECT_EQ(a.largo(), static_cast<std::int64_t>(c.largo)) << c.que;
        // Slot 1 is used because its offset depends on both the header and the slot size: after a
        // 3-byte header it is bytes 7 to 10, "hijk".
        if (c.cantidad > 1) {
            std::string registro(tamano, '\0');
            ASSERT_TRUE(a.leer(1, registro.data()));
            EXPECT_EQ(registro, bytes.substr(static_cast<std::size_t>(c.m.cabecera) + tamano, tamano)) << c.que;
            ASSERT_TRUE(a.grabar(1, "WXYZ"));
            bytes.replace(static_cast<std::size_t>(c.m.cabecera) + tamano, tamano, "WXYZ");
            // The whole file is compared, so a write that touched the header, a neighbouring slot
            // or the trailer would show.
            EXPECT_EQ(soporte::leer_bytes(ruta), bytes) << c.que;
        }
    }
}

// A slot's record lock is on its own bytes, after the header: seen from an
// open of the same file as slots of one byte.
TEST(Marco, ASlotsLockCoversItsOwnBytes) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "m.dat";
    soporte::escribir_bytes(ruta, std::string(3 + 3 * tamano + 1, 'x'));
    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a, {3, 1, false}));
    ASSERT_TRUE(a.bloquear(1));
    archivo_registros b;
    // Slots of one byte and no frame make the slot number equal to the file offset, 0 to 15 here.
    ASSERT_TRUE(archivo_registros::abrir(ruta, 1, apertura::escritura, b));
    for (std::int64_t byte = 0; byte < b.cantidad(); ++byte) {
        bool tomado = false;
        ASSERT_TRUE(b.probar_bloqueo(byte, tomado));
        // Only bytes 7 to 10 may be held; a lock that forgot the header would cover 4 to 7.
        EXPECT_EQ(tomado, byte >= 3 + tamano && byte < 3 + 2 * tamano) << byte;
    }
}

TEST(Marco, ACreationMakesTheHeaderAndTheTrailerZeros) {
    for (const espacio como : {espacio::reservado, espacio::disperso}) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "m.dat";
        ASSERT_TRUE(archivo_registros::crear(ruta, 2, tamano, creacion::nuevo, como, {5, 2, false}));
        EXPECT_EQ(soporte::leer_bytes(ruta), std::string(5 + 2 * tamano + 2, '\0'));
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a, {5, 2, false}));
        EXPECT_EQ(a.cantidad(), 2);
        // These calls take file offsets, not slot numbers, so they reach the header.
        ASSERT_TRUE(a.grabar_bytes(0, 2, "AB"));
        char leido[2] = {};
        ASSERT_TRUE(a.leer_bytes(0, 2, leido));
        EXPECT_EQ(std::string(leido, 2), "AB");
        // The range starts on the trailer's first byte, 13, but its end, 16, is past the 15 bytes
        // of the file: it is refused whole.
        EXPECT_EQ(a.leer_bytes(5 + 2 * tamano, 3, leido).que, desenlace::fuera_del_archivo);
        // Never as far as the lock bytes, nor past the largest offset.
        EXPECT_EQ(a.grabar_bytes(desplazamiento_maximo + tamano_maximo - 1, 2, "AB").que, desenlace::fuera_del_archivo);
        // Offset plus length would overflow a signed 64-bit integer here.
        EXPECT_EQ(a.grabar_bytes(INT64_MAX - 1, 2, "AB").que, desenlace::fuera_del_archivo);
    }
}

} // namespace
