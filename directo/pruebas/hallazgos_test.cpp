// Faults the fuzz targets found in the library, each as the smallest case
// that shows it.
#include "directo/archivo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace directo;

class Hallazgos : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> avisos{std::tmpfile(), std::fclose};

    void SetUp() override {
        destino_traza(nullptr);
        destino_avisos(avisos.get());
    }
    void TearDown() override {
        destino_traza(stdout);
        destino_avisos(stderr);
    }

    std::string lineas() {
        std::fflush(avisos.get());
        std::rewind(avisos.get());
        std::string texto;
        for (int b = 0; (b = std::fgetc(avisos.get())) != EOF;) {
            texto += static_cast<char>(b);
        }
        return texto;
    }
};

// A journal whose header says the bulk write could leave the file past
// 4 GiB (one bit of its largest size spoiled) covers the lock byte every
// open of the file holds: putting it back waited for that byte, so every
// open was refused ("otro programa lo tiene en uso"), by every program, for
// as long as the journal stood. No bulk write reaches past the last slot
// an offset reaches: such a journal is no journal, set aside untouched.
TEST_F(Hallazgos, AJournalOfASizeNoSlotReachesIsSetAsideAndTheFileOpens) {
    const std::string ruta = (dir / "d.dat").string();
    const std::string datos = std::string(1, '\1') + "abcdefg" + std::string(1, '\1') + "hijklmn";
    soporte::escribir_bytes(ruta, datos);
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
    ASSERT_GT(diario.size(), 28U);
    diario[28] = static_cast<char>(diario[28] ^ 1); // the largest size, 4 GiB more
    soporte::escribir_bytes(ruta + "-diario", diario);

    archivo_registros a;
    const resultado r = archivo_registros::abrir(ruta, 8, apertura::lectura, a);
    EXPECT_TRUE(r) << razon_resultado(r);
    EXPECT_EQ(soporte::leer_bytes(ruta), datos);
    EXPECT_FALSE(std::filesystem::exists(ruta + "-diario"));
    EXPECT_EQ(soporte::leer_bytes(ruta + "-diario-ajeno"), diario);
    EXPECT_EQ(lineas(),
              ruta + "-diario: no es un diario; se aparta como " + ruta + "-diario-ajeno y " + ruta + " no se toca\n");
}

} // namespace
