// directo purgar, run as a program: every deleted slot wiped, nothing else.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

const std::string vacio(tamano, '\0');

class Directo : public soporte::con_directo {};

// ---------------------------------------------------------------- purgar

TEST_F(Directo, PurgarWipesDeletedSlotsOnly) {
    // Slots 0 and 3 have status 2, deleted; slot 1 is in use, slot 2 is already empty and slot 4
    // has the unknown status 7. Only the two deleted ones may change.
    const std::string antes = soporte::slot_cliente(2, 1, "a", "b") + soporte::slot_cliente(1, 2, "c", "d") + vacio +
                              soporte::slot_cliente(2, 3, "e", "f") + soporte::slot_cliente(7, 4, "g", "h");
    escribir("datos.dat", antes);
    const auto r = directo({"purgar", "datos.dat", "--tamaño", "208"});
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    // Slots 0 and 3 become 208 zeros in place, so no other slot shifts, and status 7 is not
    // mistaken for deleted.
    EXPECT_EQ(bytes("datos.dat"),
              vacio + soporte::slot_cliente(1, 2, "c", "d") + vacio + vacio + soporte::slot_cliente(7, 4, "g", "h"));

    // A second run finds no status 2 left.
    const auto otra = directo({"purgar", "datos.dat", "--tamaño", "208"});
    EXPECT_EQ(otra.salida, "0 registros purgados\n");
}

} // namespace
