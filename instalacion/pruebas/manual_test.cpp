// The man page's text: roff's specials escaped, every character past ASCII
// named, and a page made from a command line whose help holds all of them,
// rendered by groff without a warning and reading as the help does.
#include "manual.hpp"

#include "castellano.hpp"
#include "subcomandos.hpp"

#include "soporte.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Roff, EscapesWhatRoffActsOnAndNamesEveryCharacterPastAscii) {
    struct caso {
        std::string texto;
        std::string escrito;
    };
    // The expected text is itself escaped for C++: "a\\efB" is a\efB on the page, where \e prints
    // a backslash, and \& is a character of no width that keeps a leading period from starting a
    // request. Code points are in uppercase hexadecimal with at least four digits: ñ is 00F1,
    // while the four bytes f0 9f 98 80 make 1F600. A tab is the control character that is let
    // through, as a blank.
    const caso casos[] = {
        {"", ""},
        {"texto llano, 42 [a|b]=c", "texto llano, 42 [a|b]=c"},
        {".punto", "\\&.punto"}, // a request at the start of a line
        {"'apostrofo", "\\&'apostrofo"},
        {"a.b 'c'", "a.b 'c'"}, // only at the start
        {"a\\fB", "a\\efB"},
        {"--esquema -1", "\\-\\-esquema \\-1"},
        {"\"citado\"", "\\(dqcitado\\(dq"},
        {"a\tb", "a b"},
        {"tamaño", "tama\\[u00F1]o"},
        {"ÁÉÍÓÚÜ", "\\[u00C1]\\[u00C9]\\[u00CD]\\[u00D3]\\[u00DA]\\[u00DC]"},
        {"\xc2\xa0", "\\[u00A0]"},
        {"日本", "\\[u65E5]\\[u672C]"},
        {"\xf0\x9f\x98\x80", "\\[u1F600]"},
    };
    for (const caso& c : casos) {
        EXPECT_EQ(documentos::roff(c.texto), c.escrito) << c.texto;
    }
}

TEST(Roff, RefusesWhatIsNoText) {
    // In order: a byte UTF-8 does not use, a two-byte character cut short, an encoded surrogate
    // (U+D800), a newline, a NUL, an escape, and U+009B, a control character past ASCII in
    // well-formed UTF-8. The length 3 keeps the NUL inside the string, which would otherwise end
    // at "a".
    const std::string textos[] = {"\xff",    "a\xc3",   "\xed\xa0\x80", "a\nb", std::string("a\0b", 3),
                                  "\x1b[1m", "\xc2\x9b"};
    for (const std::string& texto : textos) {
        EXPECT_THROW(documentos::roff(texto), std::runtime_error) << texto;
    }
}

enum class color { rojo, verde };

// A command line whose help has every kind of text the page must carry.
struct linea_de_comandos {
    // The options are bound by reference to the fields below, so these must live as long as `app`
    // does.
    CLI::App app{"Órdenes con tilde y eñe; .un punto y \\una barra tras un blanco", "prueba"};
    color elegido = color::rojo;
    int numero = 0;
    std::string archivo;
    bool bandera = false;

    linea_de_comandos() {
        // A CLI11 subcommand takes its formatter and other defaults from its parent when it is
        // created, so what is to be inherited must be set on `app` before "pintar" is added.
        comando::en_castellano(app);
        app.require_subcommand(1);
        // The second and third lines begin with the two characters that start a roff request;
        // unescaped, groff would act on those lines instead of printing them.
        CLI::App* sub = app.add_subcommand("pintar", "pinta según --color\n.empieza con punto\n'y con apóstrofo");
        sub->add_option("archivo", archivo, "el archivo")->required();
        comando::eleccion(sub->add_option("--color", elegido, "el \"color\", con comillas"),
                          std::vector<std::pair<std::string, color>>{{"rojo", color::rojo}, {"verde", color::verde}});
        auto* grupo = sub->add_option_group("cuanto", "cuánto: uno de dos");
        grupo->add_option("--número", numero, "un número")->transform(comando::entero_decimal(0, 9));
        grupo->add_flag("--bandera", bandera, "una bandera");
        // This is what makes the help say "[exactamente una de estas opciones]", looked for below.
        grupo->require_option(1);
        sub->footer("Ejemplos:\n  prueba pintar a.dat --color verde\n  prueba pintar 'b c' --número 3");
        // Unlike the heading in the subcommand's footer, this one must become a section, in
        // capitals. The last line has no leading blank, so it must come out as a paragraph after
        // the table.
        app.footer("Estado de salida:\n  0  bien\n  2  un error de uso\nY un párrafo al final.");
    }
};

TEST(Manual, GroffRendersTheHelpWithoutAWarning) {
    if (std::string(GROFF).empty()) {
        GTEST_SKIP() << "groff is not installed";
    }
    const linea_de_comandos linea;
    const std::string pagina = documentos::manual(linea.app, "1.2.3");
    soporte::directorio_temporal dir;
    // -ww turns on every groff warning. -P hands -cbou to the terminal driver, which then writes
    // no colour, bold or underline sequences: those would split the words searched for below.
    const soporte::resultado r = soporte::ejecutar(GROFF, {"-ww", "-man", "-Tutf8", "-P-cbou"}, pagina, dir.ruta());
    EXPECT_EQ(r.estado, 0);
    // groff can warn and still exit with 0, so its error output is checked too.
    EXPECT_EQ(r.errores, "") << pagina;
    // groff fills lines as it likes, so the long description is looked for in two pieces, which
    // match whether or not a line breaks between them.
    for (const char* visto : {"PRUEBA(1)",
                              "prueba 1.2.3",
                              "NOMBRE",
                              "prueba - Órdenes con tilde y eñe; .un punto y",
                              "\\una barra",
                              "SINOPSIS",
                              "prueba [OPCIONES] SUBCOMANDO",
                              "prueba pintar [OPCIONES] archivo",
                              "SUBCOMANDOS",
                              "pinta según --color",
                              ".empieza con punto",
                              "'y con apóstrofo",
                              "archivo TEXTO OBLIGATORIO",
                              "--color rojo|verde",
                              "el \"color\", con comillas",
                              "cuánto: uno de dos",
                              "[exactamente una de estas opciones]",
                              "--número ENTERO:[0 a 9]",
                              "un número",
                              "--bandera",
                              "Ejemplos:",
                              "  prueba pintar 'b c' --número 3",
                              "ESTADO DE SALIDA",
                              "       2      un error de uso",
                              "Y un párrafo al final."}) {
        EXPECT_NE(r.salida.find(visto), std::string::npos) << visto << "\n" << r.salida;
    }
}

} // namespace
