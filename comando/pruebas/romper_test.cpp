// What a hostile user or an unlucky operator does to the command, each case
// reduced to the smallest run that showed a fault.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Romper : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    void escribir(const std::string& nombre, const std::string& bytes) const {
        soporte::escribir_bytes(dir / nombre, bytes);
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }
};

// A pattern's date of zero digits between the pattern's own bytes is no
// date, as blanks and zero bytes are: a listing gives it empty, and that
// empty value given back leaves the zeros as they were.
TEST_F(Romper, APatternDateOfZeroDigitsSurvivesANoChangeRoundTrip) {
    escribir("f.toml", "tamano = 30\n"
                       "[[campo]]\nnombre = \"dia\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                       "desplazamiento = 1\n"
                       "[[campo]]\nnombre = \"momento\"\ntipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\n"
                       "largo = 19\ndesplazamiento = 10\n");
    const std::string slot = "\x01"
                             "00000000|00/00/0000 00:00:00\n";
    ASSERT_EQ(slot.size(), 30U);
    for (const char* formato : {"csv", "jsonl"}) {
        escribir("f.dat", slot);
        const soporte::resultado listado = directo({"listar", "f.dat", "--esquema", "f.toml", "--formato", formato});
        ASSERT_EQ(listado.estado, 0) << listado.errores;
        const soporte::resultado r = directo(
            {"importar", "f.dat", "-", "--esquema", "f.toml", "--formato", formato, "--reemplazar"}, listado.salida);
        EXPECT_EQ(r.salida, "1 registro importado\n") << formato;
        EXPECT_EQ(r.estado, 0) << r.errores;
        EXPECT_EQ(bytes("f.dat"), slot) << formato;
    }
}

// A slot number past the end of a file of one slot is named in the singular.
TEST_F(Romper, ASlotPastTheEndOfAOneSlotFileIsToldInTheSingular) {
    escribir("f.toml", "tamano = 2\n[[campo]]\nnombre = \"x\"\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 1\n");
    escribir("f.dat", std::string("\x01\x07", 2));
    const soporte::resultado r = directo({"editar", "f.dat", "--esquema", "f.toml", "--lineas"}, "1\n");
    EXPECT_EQ(r.salida, "Registro:\n");
    EXPECT_EQ(r.errores, "directo: no hay registro 1: el archivo tiene 1 registro\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("f.dat"), std::string("\x01\x07", 2));
}

} // namespace
