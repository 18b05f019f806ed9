// Faults the fuzz targets found in the library, each as the smallest case
// that shows it.
#include "avisos_capturados.hpp"
#include "directo/archivo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace directo;

class Hallazgos : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    soporte::avisos_capturados avisos;

    std::string lineas() { return avisos.lineas(); }
};

// A journal whose header says the bulk write could leave the file past
// the last slot an offset reaches (its largest size spoiled) covers the
// lock bytes every open of the file holds: putting it back waited for them,
// so every open was refused ("otro programa lo tiene en uso"), by every
// program, for as long as the journal stood. No bulk write reaches past the
// last slot an offset reaches: such a journal is no journal, set aside
// untouched. A size spoiled within reach (4 GiB more, one bit) is caught by
// the checksum, and set aside too.
TEST_F(Hallazgos, AJournalOfASizeNoSlotReachesIsSetAsideAndTheFileOpens) {
    const std::string ruta = (dir / "d.dat").string();
    const std::string datos = std::string(1, '\1') + "abcdefg" + std::string(1, '\1') + "hijklmn";
    struct caso {
        const char* que;
        std::int64_t largo_maximo; // 0: one bit of it flipped
        const char* razon;
    };
    for (const caso& c : {caso{"past every slot", INT64_MAX, "no es un diario"}, caso{"4 GiB more", 0,
                                                                                      "est\xc3\xa1 da\xc3\xb1"
                                                                                      "ado"}}) {
        soporte::escribir_bytes(ruta, datos);
        std::filesystem::remove(ruta + "-diario-ajeno");
        std::string diario;
        {
            archivo_registros a;
            ASSERT_TRUE(archivo_registros::abrir(ruta, 8, apertura::escritura, a));
            directo::diario d;
            ASSERT_TRUE(diario::empezar(a, d));
            ASSERT_TRUE(d.anotar(1, 1));
            ASSERT_TRUE(d.sellar());
            diario = soporte::leer_bytes(ruta + "-diario");
            ASSERT_TRUE(d.deshacer());
        }
        ASSERT_GT(diario.size(), 32U);
        if (c.largo_maximo == 0) {
            diario[28] = static_cast<char>(diario[28] ^ 1);
        } else {
            std::memcpy(diario.data() + 24, &c.largo_maximo, sizeof c.largo_maximo);
        }
        soporte::escribir_bytes(ruta + "-diario", diario);

        archivo_registros a;
        const resultado r = archivo_registros::abrir(ruta, 8, apertura::lectura, a);
        EXPECT_TRUE(r) << c.que << ": " << razon_resultado(r);
        EXPECT_EQ(soporte::leer_bytes(ruta), datos) << c.que;
        EXPECT_FALSE(std::filesystem::exists(ruta + "-diario")) << c.que;
        EXPECT_EQ(soporte::leer_bytes(ruta + "-diario-ajeno"), diario) << c.que;
        EXPECT_EQ(lineas(), ruta + "-diario: " + c.razon + "; se aparta como " + ruta + "-diario-ajeno y " + ruta +
                                " no se toca\n")
            << c.que;
    }
}

} // namespace
