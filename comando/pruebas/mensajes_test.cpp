// What the directo command says, as the user sees it: every usage error,
// system reason, database and JSON complaint as one exact Spanish line, and
// help texts with none of the command-line parser's English left in them.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the directo command as a child process in a fresh directory and compares its standard
// output, standard error and exit status with exact texts. The fixture first lays down a schema
// and a data file of empty slots, and its helper runs the command there, so the tests can name
// files by relative paths. One test walks through rejected calls, one through spellings of a
// number, and one through help texts. The expected strings are the contract: rewording a message
// or shifting a help column in the command means changing them here too.
class Mensajes : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so files made in one test are not seen by
    // another; the cases inside one test do share them.
    soporte::directorio_temporal dir;

    void SetUp() override {
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        // Four empty slots of the client layout. The 832 bytes also divide evenly by 8 (104
        // slots), so the cases that pass --tamaño 8 have no partial slot at the end to complain
        // about.
        soporte::escribir_bytes(dir / "datos.dat", std::string(4 * 208, '\0'));
    }

    // Arguments go as a vector with no shell named, so an empty string, a leading space or an
    // escape byte needs no quoting.
    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
};

// Labels a failed check with its command line. Each argument is followed by a space, so an empty
// argument shows as a doubled space and a call with no arguments gives an empty label.
std::string unidos(const std::vector<std::string>& argumentos) {
    std::string texto;
    for (const std::string& a : argumentos) {
        texto += a + " ";
    }
    return texto;
}

// Status 2 marks a call that is wrong in itself, a missing schema included; status 1 marks data,
// databases or input that cannot be used. All cases run against the same directory, so each must
// fail without leaving a trace for the next.
TEST_F(Mensajes, EachErrorIsOneSpanishLine) {
    struct caso {
        std::vector<std::string> argumentos;
        std::string entrada;
        int estado;
        // Without the "directo: " prefix and the final newline, which the check adds.
        std::string error;
    };
    std::filesystem::create_directory(dir / "carpeta");
    // Plain text under a database name: it lacks the header SQLite looks for, so the export must
    // refuse it.
    soporte::escribir_bytes(dir / "texto.db", "esto no es una base de datos\n");
    const std::vector<std::string> cliente = {"--esquema", "cliente.toml"};
    // Takes its first list by value, so the schema options are appended to a copy and the shared
    // list serves many cases.
    const auto con = [](std::vector<std::string> a, const std::vector<std::string>& mas) {
        a.insert(a.end(), mas.begin(), mas.end());
        return a;
    };
    const caso casos[] = {
        {{},
         "",
         2,
         "falta el subcomando (crear, info, listar, verificar, purgar, importar, exportar, editar, sql, esquema)"},
        {{"foo"}, "", 2, "subcomando desconocido: foo"},
        {{"--foo"}, "", 2, "opción desconocida: --foo"},
        {{"info", "--tamaño", "8"}, "", 2, "falta el argumento archivo"},
        {{"info", "datos.dat", "b", "--tamaño", "8"}, "", 2, "argumento de más: b"},
        {{"info", "datos.dat", "b", "c", "--tamaño", "8"}, "", 2, "argumentos de más: b c"},
        {{"info", "datos.dat", "--tamaño", "8", "--sobra"}, "", 2, "opción desconocida: --sobra"},
        {{"info", "datos.dat"},
         "",
         2,
         "falta una de las opciones --esquema o --tamaño (o un formato junto al archivo: datos.dat.toml)"},
        {{"info", "datos.dat", "-t", "8"}, "", 2, "opción desconocida: -t"},
        {{"listar", "datos.dat", "--tamaño", "8", "--formato", ""},
         "",
         2,
         "--formato debe ser tabla, csv o jsonl: \"\""},
        {{"info", "datos.dat", "--tamaño", "8", "--esquema", "cliente.toml"},
         "",
         2,
         "solo se admite una de las opciones --esquema o --tamaño"},
        {{"info", "datos.dat", "--tamaño"}, "", 2, "falta el valor de --tamaño"},
        {{"info", "datos.dat", "--tamaño", "8", "--tamaño", "9"}, "", 2, "--tamaño admite un solo valor"},
        {{"info", "datos.dat", "--tamaño", "doce"}, "", 2, "--tamaño debe ser un entero entre 1 y 65536: doce"},
        {{"info", "datos.dat", "--tamaño", "65537"}, "", 2, "--tamaño debe ser un entero entre 1 y 65536: 65537"},
        {{"crear", "n.dat", "--tamaño", "8"}, "", 2, "falta la opción --cantidad"},
        {{"crear", "n.dat", "--tamaño", "8", "--cantidad", "-1"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: -1"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "0x10"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 0x10"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "0b1"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 0b1"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", " 5"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807:  5"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "5k"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 5k"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "1e3"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 1e3"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "9223372036854775808"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 9223372036854775808"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "99999999999999999999999"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 99999999999999999999999"},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", std::string(50, '7')},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: " + std::string(40, '7') + "..."},
        {{"crear", "n.dat", "--tamano", "8", "--cantidad", "1\x1b[2J"},
         "",
         2,
         "--cantidad debe ser un entero entre 0 y 9223372036854775807: 1\\x1b[2J"},
        {{"listar", "datos.dat", "--tamano", "8", "--estado", "raro"},
         "",
         2,
         "--estado debe ser ocupado, borrado, todos o vacio: raro"},
        {{"importar", "datos.dat"}, "", 2, "falta la opción --esquema (o un formato junto al archivo: datos.dat.toml)"},
        {con({"exportar", "datos.dat"}, cliente), "", 2, "falta una de las opciones --sqlite, --postgres o --xlsx"},
        {{"info", "datos.dat", "--esquema", "falta.toml"}, "", 2, "falta.toml: no existe"},
        {{"info", "falta.dat", "--tamaño", "8"}, "", 1, "falta.dat: no existe"},
        {{"verificar", "carpeta", "--tamaño", "8"}, "", 1, "carpeta: es una carpeta"},
        {{"info", "/dev/null", "--tamaño", "8"}, "", 1, "/dev/null: no es un archivo regular"},
        {{"crear", "no/n.dat", "--tamaño", "8", "--cantidad", "1"}, "", 1, "no/n.dat: no existe"},
        {con({"exportar", "datos.dat", "--sqlite", "texto.db"}, cliente), "", 1,
         "texto.db: no es una base de datos de SQLite"},
        {con({"exportar", "datos.dat", "--sqlite", "no/x.db"}, cliente), "", 1,
         "no/x.db: no se puede crear ahí (la carpeta no: no existe)"},
        {con({"importar", "datos.dat", "--formato", "jsonl"}, cliente),
         "{\"registro\":1,\"codigo\":1,\"apellido\":\"a\",\"nombre\":\"b\"}\n{\"registro\":2,\"codigo\":}\n", 1,
         "línea 2: JSON mal formado en la columna 24: se esperaba un valor"},
        {con({"importar", "datos.dat", "--formato", "jsonl"}, cliente),
         "{\"registro\":1,\"codigo\":1,\"apellido\":\"a\",\"nombre\":\"b\"} 1\n", 1,
         "línea 1: JSON mal formado en la columna 55: sobra texto después del valor"},
        {con({"importar", "datos.dat"}, cliente), "registro,estado,codigo,apellido,nombre\n1,ocupado,1,a\"b,c\n", 1,
         "línea 2: CSV mal formado: comilla fuera de lugar"},
        {con({"importar", "datos.dat", "entrada.csv"}, cliente), "", 1, "entrada.csv: no existe"},
    };
    for (const caso& c : casos) {
        const auto r = directo(c.argumentos, c.entrada);
        // Equality, not a search: a second line or a stray library message on standard error fails
        // the case as well.
        EXPECT_EQ(r.errores, "directo: " + c.error + "\n") << unidos(c.argumentos);
        EXPECT_EQ(r.salida, "") << unidos(c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << unidos(c.argumentos);
    }
    // Checked once after all cases, since any write would still show. Two JSON imports hold a
    // valid row for slot 1 before their error, so this also proves that a rejected import keeps
    // none of its rows.
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), std::string(4 * 208, '\0'));
    // The crear cases for this name must be refused before the file is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "n.dat"));
}

// The digits are read as decimal whatever CLI11 would make of them: a
// leading zero is not octal, a sign is allowed.
TEST_F(Mensajes, NumbersAreDecimal) {
    struct caso {
        const char* cantidad;
        std::size_t registros;
    };
    // Read as octal, "010" would make 8 slots, 64 bytes instead of 80. "-0" passes because its
    // value is in range, whereas -1 is refused in the test above.
    for (const caso& c : {caso{"010", 10}, caso{"+3", 3}, caso{"-0", 0}, caso{"0", 0}}) {
        // Each count starts with no file, so an earlier result cannot stand in for this one. On
        // the first turn there is nothing to remove, which is not an error.
        std::filesystem::remove(dir / "n.dat");
        // "08" is not even valid octal, so the slot size proves decimal reading too.
        const auto r = directo({"crear", "n.dat", "--tamaño", "08", "--cantidad", c.cantidad});
        EXPECT_EQ(r.errores, "") << c.cantidad;
        EXPECT_EQ(r.estado, 0) << c.cantidad;
        EXPECT_EQ(soporte::leer_bytes(dir / "n.dat"), std::string(c.registros * 8, '\0')) << c.cantidad;
    }
}

TEST_F(Mensajes, HelpHasNoEnglishLeft) {
    const char* const ingles[] = {
        "Usage",     "Options",      "OPTIONS",  "Positionals", "Subcommands", "SUBCOMMAND",   "REQUIRED",
        "required",  "Required",     "Excludes", "Needs",       "expected",    "Option Group", "Print",
        "Display",   "help message", " TEXT ",   " TEXT:",      " INT ",       " INT:",        "NONNEGATIVE",
        "following", "Exactly",      " in [",    " to ",        " and "};
    // Both spellings of the help option are used, with the main command and with subcommands,
    // since each has its own text.
    const std::vector<std::vector<std::string>> ayudas = {
        {"--help"},          {"-h"},           {"crear", "--help"},    {"info", "--help"},    {"listar", "--help"},
        {"verificar", "-h"}, {"purgar", "-h"}, {"importar", "--help"}, {"exportar", "--help"}};
    for (const auto& argumentos : ayudas) {
        const auto r = directo(argumentos);
        EXPECT_EQ(r.estado, 0) << unidos(argumentos);
        EXPECT_EQ(r.errores, "") << unidos(argumentos);
        EXPECT_NE(r.salida.find("Uso: directo"), std::string::npos) << r.salida;
        for (const char* palabra : ingles) {
            EXPECT_EQ(r.salida.find(palabra), std::string::npos) << palabra << " en:\n" << r.salida;
        }
    }
    const auto principal = directo({"--help"});
    EXPECT_NE(principal.salida.find("Subcomandos:\n"), std::string::npos) << principal.salida;
    // The run of spaces fixes the column where descriptions begin, and the newline shows that
    // nothing follows the description.
    EXPECT_NE(principal.salida.find("-h,--help                   muestra esta ayuda y sale\n"), std::string::npos);
    // The same meanings of 1 and 2 that the error cases above check against real runs.
    EXPECT_NE(principal.salida.find("Estado de salida:\n"
                                    "  0  todo bien\n"
                                    "  1  un rechazo, un archivo de datos que no se puede usar o un problema en los "
                                    "datos\n"
                                    "  2  un error de uso o un archivo de formato que falta o está mal\n"),
              std::string::npos)
        << principal.salida;
    const auto crear = directo({"crear", "--help"});
    EXPECT_NE(crear.salida.find("Argumentos:\n  archivo TEXTO OBLIGATORIO"), std::string::npos) << crear.salida;
    // The range shown here has the same bounds as the error for a bad --cantidad.
    EXPECT_NE(crear.salida.find("--cantidad ENTERO:[0 a 9223372036854775807] OBLIGATORIO"), std::string::npos)
        << crear.salida;
    EXPECT_NE(crear.salida.find("[Grupo de opciones: esquema]\n"), std::string::npos) << crear.salida;
    // At most one, not exactly one: as the error of info with neither option says, a format beside
    // the data file can take their place.
    EXPECT_NE(crear.salida.find("[a lo sumo una de estas opciones]\n"), std::string::npos) << crear.salida;
}

} // namespace
