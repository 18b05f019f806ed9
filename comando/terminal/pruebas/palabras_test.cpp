// The words of a count.
#include "palabras.hpp"

#include <gtest/gtest.h>

namespace {

// The singular goes with exactly 1: 0 and 2 take the plural, and so does -1, which shows that the
// sign counts in the comparison.
TEST(Razones, SingularForOne) {
    EXPECT_EQ(comando::con_numero(0, "registro importado", "registros importados"), "0 registros importados");
    EXPECT_EQ(comando::con_numero(1, "registro importado", "registros importados"), "1 registro importado");
    EXPECT_EQ(comando::con_numero(2, "problema", "problemas"), "2 problemas");
    EXPECT_EQ(comando::con_numero(1, "problema", "problemas"), "1 problema");
    EXPECT_EQ(comando::con_numero(-1, "problema", "problemas"), "-1 problemas");
}

} // namespace
