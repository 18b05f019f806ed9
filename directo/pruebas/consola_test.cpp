// Console prompts, with standard input taken from a file.
#include "directo/directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Leading blanks are skipped, a sign is accepted, reading stops at the first character that is no
// digit, and an answer without digits gives 0.
TEST(IngresoEntero, ConvertsLikeStrtolOnTheFirstEightCharacters) {
    struct caso {
        const char* entrada;
        std::int32_t valor;
    };
    // The sign counts among the eight characters: "-99999999" has nine, so its last 9 is dropped
    // and -9999999 is left, while "99999999" fits whole.
    for (const caso c : {caso{"  42abc\n", 42}, caso{"abc\n", 0}, caso{"\n", 0}, caso{"-5\n", -5}, caso{"+7\n", 7},
                         caso{"12345678901\n", 12345678}, caso{"-99999999\n", -9999999}, caso{"99999999", 99999999},
                         caso{"\t3\n", 3}, caso{"", 0}}) {
        soporte::entrada_desde(c.entrada);
        CaptureStdout();
        EXPECT_EQ(ingreso_entero("Registro:"), c.valor) << c.entrada;
        EXPECT_EQ(GetCapturedStdout(), "Registro:\n");
    }
}

TEST(IngresoEntero, DroppedRestOfLineIsNotSeenByTheNextPrompt) {
    // If the dropped "901" stayed in the input, the second prompt would return 901 instead of 9.
    soporte::entrada_desde("12345678901\n9\n");
    CaptureStdout();
    EXPECT_EQ(ingreso_entero("Registro:"), 12345678);
    EXPECT_EQ(ingreso_entero("Registro:"), 9);
    EXPECT_EQ(GetCapturedStdout(), "Registro:\nRegistro:\n");
}

TEST(Preguntar, RaisesOnlyTheFirstLetter) {
    struct caso {
        const char* entrada;
        char respuesta;
    };
    // Blanks are not skipped here, so " S" answers with a space. An empty line and the end of
    // input both give '\0', so the returned character alone can't tell them apart.
    for (const caso c :
         {caso{"s\n", 'S'}, caso{"S\n", 'S'}, caso{"si\n", 'S'}, caso{"Si\n", 'S'}, caso{"n\n", 'N'}, caso{"\n", '\0'},
          caso{" S\n", ' '}, caso{"1\n", '1'}, caso{"\xe9\n", '\xe9'}, caso{"z", 'Z'}, caso{"", '\0'}}) {
        soporte::entrada_desde(c.entrada);
        CaptureStdout();
        EXPECT_EQ(preguntar("Desea continuar? (S,N):"), c.respuesta) << c.entrada;
        EXPECT_EQ(GetCapturedStdout(), "Desea continuar? (S,N):\n");
    }
}

// Each call keeps at most largo - 2 characters, zero-fills the rest of the
// buffer, and consumes exactly one line.
TEST(IngresoCadena, KeepsAtMostLargoMinusTwoAndConsumesOneLine) {
    struct caso {
        // A std::string, not a char pointer, so that a case can hold a zero byte in mid-line.
        std::string linea;
        std::int32_t largo;
        std::string texto;
    };
    const std::string l98(98, 'a');
    const std::string l120 = std::string(98, 'b') + std::string(22, 'c');
    // With largo 5, "abcdef" keeps 5 - 2 = 3 characters; with largo 2 nothing is kept, yet the
    // line is still consumed.
    const caso casos[] = {
        {"Xyz\n", 100, "Xyz"},
        {"\n", 100, ""},
        {l98 + "\n", 100, l98},
        {l120 + "\n", 100, std::string(98, 'b')},
        {"abc\n", 2, ""},
        {"abcdef\n", 5, "abc"},
        {std::string("ab\0cd\n", 6), 100, "ab"}, // a typed zero ends the text
    };
    for (const caso& c : casos) {
        // The second line shows how much the first call consumed: a leftover or an extra line
        // taken would change the "Nombre:" answer below.
        soporte::entrada_desde(c.linea + "siguiente\n");
        std::array<char, 130> buffer{};
        // The filler makes bytes left unwritten differ from the zero fill, and the array is longer
        // than the largest largo, so buffer[largo] can be checked.
        buffer.fill('#');
        CaptureStdout();
        ingreso_cadena(buffer.data(), "Apellido:", c.largo);
        EXPECT_EQ(GetCapturedStdout(), "Apellido:\n");
        const auto largo = static_cast<std::size_t>(c.largo);
        // Built with an explicit length, so the zeros after the text are compared too.
        EXPECT_EQ(std::string(buffer.data(), largo), c.texto + std::string(largo - c.texto.size(), '\0')) << c.linea;
        EXPECT_EQ(buffer[largo], '#') << "wrote past the buffer";
        EXPECT_FALSE(entrada_terminada());

        ingreso_cadena(buffer.data(), "Nombre:", 20);
        EXPECT_STREQ(buffer.data(), "siguiente") << c.linea;
    }
}

TEST(IngresoCadena, EndOfInputIsAMissingAnswerButALastLineIsNot) {
    soporte::entrada_desde("ultima");
    std::array<char, 20> buffer{};
    CaptureStdout();
    ingreso_cadena(buffer.data(), "Nombre:", 20);
    EXPECT_STREQ(buffer.data(), "ultima");
    EXPECT_FALSE(entrada_terminada());

    // Refilled so that the zeros expected next must come from the call at end of input.
    buffer.fill('#');
    ingreso_cadena(buffer.data(), "Nombre:", 20);
    EXPECT_EQ(std::string(buffer.data(), 20), std::string(20, '\0'));
    EXPECT_TRUE(entrada_terminada());
    EXPECT_EQ(preguntar("Desea continuar? (S,N):"), '\0');
    EXPECT_TRUE(entrada_terminada());
    EXPECT_EQ(ingreso_entero("Registro:"), 0);
    EXPECT_TRUE(entrada_terminada());
    EXPECT_EQ(GetCapturedStdout(), "Nombre:\nNombre:\nDesea continuar? (S,N):\nRegistro:\n");

    // Fresh input after the end was reached: the flag must read false again.
    soporte::entrada_desde("\n");
    ingreso_cadena(buffer.data(), "Nombre:", 20);
    EXPECT_FALSE(entrada_terminada()) << "an empty line is an answer";
}

} // namespace
