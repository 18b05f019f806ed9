// Text shown on a terminal: every byte or character a terminal acts on is
// escaped, everything else is shown as it is.
#include "terminal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParaTerminal, EscapesControlsAndNothingElse) {
    struct caso {
        std::string texto;
        std::string visible;
    };
    const caso casos[] = {
        {"", ""},
        {"Perez, Juan 42 ~!", "Perez, Juan 42 ~!"},
        // C0 controls and DEL, as bytes.
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x07\x08\t\n\r\x1b\x1f", "\\x01\\x07\\x08\\x09\\x0a\\x0d\\x1b\\x1f"},
        {"\x7f", "\\x7f"},
        {"\x1b]0;titulo\x07", "\\x1b]0;titulo\\x07"},
        {"\x1b[2J", "\\x1b[2J"},
        // C1 controls as raw bytes, alone or where no character holds them.
        {"\x80", "\\x80"},
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"\x9f\x90", "\\x9f\\x90"},
        {"\xc2", "\xc2"},                  // a lead byte with nothing after it
        {"\xe2\x80", "\xe2\\x80"},         // a character cut short
        {"\xc0\x9b", "\xc0\\x9b"},         // an overlong form is no character
        {"\xed\xa0\x80", "\xed\xa0\\x80"}, // nor is a surrogate
        // C1 controls as UTF-8 characters, U+0080 to U+009F.
        {"\xc2\x80", "\\u{0080}"},
        {"\xc2\x9b"
         "31m",
         "\\u{009b}31m"},
        {"\xc2\x9f", "\\u{009f}"},
        {"\xc2\xa0", "\xc2\xa0"}, // U+00A0, no control
        // Bidirectional controls.
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        {"abc\xe2\x80\xae"
         "fdp.exe",
         "abc\\u{202e}fdp.exe"},
        {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        // UTF-8 text, continuation bytes in 0x80-0x9F included, as it is.
        {"Nu\xc3\xb1"
         "ez",
         "Nu\xc3\xb1"
         "ez"},
        {"\xc4\x81\xc5\x9b\xe2\x82\xac\xf0\x9f\x98\x80", "\xc4\x81\xc5\x9b\xe2\x82\xac\xf0\x9f\x98\x80"},
        // Bytes above 0x9F that start no character (Latin-1 text): as they are.
        {"Mu\xf1oz", "Mu\xf1oz"},
        {"\xff\xfe", "\xff\xfe"},
        // A backslash, so that a text never reads as an escape.
        {"a\\x41b", "a\\\\x41b"},
        {"\\\x1b", "\\\\\\x1b"},
    };
    for (const caso& c : casos) {
        EXPECT_EQ(comando::para_terminal(c.texto), c.visible) << testing::PrintToString(c.texto);
    }
    // A message quoting an escaped value is escaped again without doubling
    // the value's backslashes.
    const std::string mensaje = "campo n: no es un entero: " + comando::para_terminal("1\n\\") + "\x07";
    EXPECT_EQ(comando::mensaje_para_terminal(mensaje), "campo n: no es un entero: 1\\x0a\\\\\\x07");
}

// A value quoted in a message: at most 40 bytes as a terminal shows it, cut
// between two characters, never inside one or inside an escape.
TEST(Mostrado, CutsBetweenCharacters) {
    std::string enies;
    for (int i = 0; i < 20; ++i) {
        enies += "\xc3\xb1";
    }
    struct caso {
        std::string valor;
        std::string citado;
    };
    const caso casos[] = {
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(41, 'x'), std::string(40, 'x') + "..."},
        {enies, enies},                                                // 40 bytes
        {"a" + enies, "a" + enies.substr(0, 38) + "..."},              // the twentieth ñ would end at 41
        {std::string(38, 'x') + "\x1b", std::string(38, 'x') + "..."}, // its escape takes 4
        {std::string(36, 'x') + "\x1b", std::string(36, 'x') + "\\x1b"},
        {std::string(39, 'x') + "\xe2\x82\xac", std::string(39, 'x') + "..."},
        {std::string(39, 'x') + "\xff", std::string(39, 'x') + "\xff"}, // no character: a byte of its own
    };
    for (const caso& c : casos) {
        EXPECT_EQ(comando::mostrado(c.valor), c.citado) << testing::PrintToString(c.valor);
    }
}

} // namespace
