// CLI11 in Spanish, in-process: its own checks and the subcommands made
// before and after the adapter is put on.
#include "castellano.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// CLI11's own checks, which the command may use, come out in Spanish too; and
// the formatter reaches subcommands made before and after it is put on.
TEST(Uso, CliChecksAndSubcommandsInSpanish) {
    enum class color { rojo, verde };
    struct caso {
        std::vector<std::string> argumentos;
        const char* mensaje;
    };
    // The first word of each case picks the subcommand; the rest breaks exactly one rule set on
    // its options below.
    const caso casos[] = {
        {{"antes", "--n", "-1"}, "--n fuera de rango: -1"},
        {{"antes", "--r", "9"}, "--r debe ser un número entre 1 y 8: 9"},
        {{"antes", "--k", "x"}, "--k: valor no válido: x"},
        {{"después", "--color", "azul"}, "--color debe ser rojo o verde: azul"},
        {{"después", "--a"}, "--a necesita --b"},
        {{"después", "--c", "--d"}, "--c no se admite junto con --d"},
        {{"después", "--a", "--b", "--b"}, "--b admite un solo valor"},
    };
    for (const caso& c : casos) {
        // Built anew for each case, so no parsed value or option count carries over to the next.
        CLI::App app{"prueba", "prueba"};
        CLI::App* antes = app.add_subcommand("antes", "hecho antes");
        double n = 0;
        int r = 0;
        int k = 0;
        antes->add_option("--n", n)->check(CLI::NonNegativeNumber);
        antes->add_option("--r", r)->check(CLI::Range(1, 8));
        // No check here: "x" fails in the conversion to int, which gives the general message and
        // not a range.
        antes->add_option("--k", k);
        // Must stay between the two add_subcommand calls; moved, one of the two orders would go
        // untested.
        comando::en_castellano(app);
        CLI::App* despues = app.add_subcommand("después", "hecho después");
        color elegido = color::rojo;
        despues->add_option("--color", elegido)
            ->transform(
                CLI::CheckedTransformer(std::map<std::string, color>{{"rojo", color::rojo}, {"verde", color::verde}}));
        auto* a = despues->add_flag("--a");
        // The value is optional, so a bare --b satisfies --a, and "--a --b --b" fails only for the
        // repetition.
        auto* b = despues->add_option("--b")->expected(0, 1);
        a->needs(b);
        despues->add_flag("--c")->excludes(despues->add_flag("--d"));
        b->multi_option_policy(CLI::MultiOptionPolicy::Throw);

        // The run of spaces is part of the match: a different column width in the help fails here.
        EXPECT_NE(antes->help().find("-h,--help                   muestra esta ayuda y sale"), std::string::npos);
        EXPECT_NE(despues->help().find("Uso: después [OPCIONES]"), std::string::npos) << despues->help();
        EXPECT_NE(despues->help().find("Opciones:"), std::string::npos) << despues->help();
        std::vector<std::string> argv = c.argumentos;
        // {"antes", "--n", "-1"} becomes {"-1", "--n", "antes"}, the order this overload of parse
        // expects.
        std::reverse(argv.begin(), argv.end());
        try {
            app.parse(argv);
            ADD_FAILURE() << c.mensaje;
        } catch (const CLI::ParseError& e) {
            // The message comes from the top-level app although the subcommand's option failed;
            // CLI11's own text is printed only on a mismatch.
            EXPECT_EQ(comando::mensaje_de_uso(e, app), c.mensaje) << e.what();
        }
    }
}
