// directo info, run as a program: the sizes and the count of each status.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Each case writes a small file, runs directo info on it with a slot size given on the command
// line, and compares the whole report. The file is read back afterwards, since info must not
// change it.
constexpr std::size_t tamano = 208;

const std::string vacio(tamano, '\0');

class Directo : public soporte::con_directo {};

TEST_F(Directo, InfoCountsEachStatusAndTrailingBytes) {
    struct caso {
        std::string archivo;
        std::string salida;
    };
    // One slot for each first byte 0, 1, 2 and 7; the last is no known status.
    const std::string cuatro =
        "tamaño: 4\nbytes: 16\nregistros: 4\nvacíos: 1\nocupados: 1\nborrados: 1\ndesconocidos: 1\n";
    // Lengths are explicit where a zero byte would end the literal. With 18 bytes, four slots take
    // 16 and the 2 left over are not counted as occupied, though they begin with 1.
    const caso casos[] = {
        {"", "tamaño: 4\nbytes: 0\nregistros: 0\nvacíos: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\n"},
        {std::string("\0abc\1abc\2abc\7abc", 16), cuatro},
        {std::string("\0abc\1abc\2abc\7abc\1x", 18),
         "tamaño: 4\nbytes: 18\nregistros: 4\nvacíos: 1\nocupados: 1\nborrados: 1\ndesconocidos: 1\n"
         "bytes sobrantes: 2\n"},
        {"\1ab", "tamaño: 4\nbytes: 3\nregistros: 0\nvacíos: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\nbytes "
                 "sobrantes: 3\n"},
    };
    for (const caso& c : casos) {
        escribir("datos.dat", c.archivo);
        const auto r = directo({"info", "datos.dat", "--tamaño", "4"});
        EXPECT_EQ(r.salida, c.salida);
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, 0);
        EXPECT_EQ(bytes("datos.dat"), c.archivo);
    }
}

} // namespace
