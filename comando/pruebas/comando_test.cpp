// The directo command as a whole, run as a program: bad layouts and command
// lines refused with one Spanish line and the usage status, its help and
// version, names escaped in error lines, and output that does not reach
// standard output told as a failure.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The length of a slot made by soporte::slot_cliente. The tests also cut files with it: substr(0,
// tamano) is slot 0 alone.
constexpr std::size_t tamano = 208;

// One empty slot: what purgar leaves in place of a deleted one, and a whole data file of one
// record where a test needs nothing more.
const std::string vacio(tamano, '\0');

// Adds nothing to its base, whose folder, file helpers and way of running the program the tests
// use; it gives them their name in the test report.
class Directo : public soporte::con_directo {};

// ---------------------------------------------------------------- layout files

TEST_F(Directo, BadLayoutsAreRefusedNamingTheLineAndTheRule) {
    // error is written without the leading "directo: " and the final line feed, which the loop
    // adds.
    struct caso {
        const char* toml;
        const char* error;
    };
    const std::string campo_a = "[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n";
    const caso casos[] = {
        {"tamano = \n",
         "malo.toml:1:10: no es TOML válido: se esperaba un valor y viene '\\n' (en un par clave = valor)"},
        {"tamano = 8\nx = 1\nx = 2\n",
         "malo.toml:3:5: no es TOML válido: ya hay un valor de tipo entero 'x' (en un par clave = valor)"},
        {"tamaño = 8\n", "malo.toml:1:5: no es TOML válido: se esperaba '=' y viene 'ñ' (en un par clave = valor); una "
                         "clave con acentos va entre comillas: \"tamaño\" = 208"},
        {"tamano = 8\nx = [[[[\n",
         "malo.toml:2:10: no es TOML válido: el archivo termina antes de tiempo (en una lista)"},
        {"tamano = 8\n\"tamaño\" = 8\n", "malo.toml:1: tamaño y tamano son la misma clave; sobra una"},
        {"\"tamaño\" = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n"
         "codificacion = \"latin1\"\n\"codificación\" = \"latin1\"\n",
         "malo.toml:7: campo a: codificación y codificacion son la misma clave; sobra una"},
        {"# nada\n", "malo.toml:1: falta tamaño"},
        {"tamano = 0\n", "malo.toml:1: tamaño debe ser un entero entre 1 y 65536"},
        {"\ntamano = \"208\"\n", "malo.toml:2: tamaño debe ser un entero entre 1 y 65536"},
        {"tamano = 65537\n", "malo.toml:1: tamaño debe ser un entero entre 1 y 65536"},
        {"tamano = 8\nlargo = 3\n", "malo.toml:2: clave desconocida: largo"},
        {"tamano = 8\n[campo]\nnombre = \"a\"\n", "malo.toml:2: campo debe ser una lista de tablas [[campo]]"},
        {"tamano = 8\n[[campo]]\ntipo = \"entero\"\n", "malo.toml:2: falta nombre"},
        {"tamano = 8\n[[campo]]\nnombre = \"\"\n", "malo.toml:3: nombre debe ser un texto no vacío"},
        {"tamano = 8\n[[campo]]\nnombre = \"registro\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
         "malo.toml:3: campo registro: el nombre está reservado a una columna del listado"},
        {"tamano = 8\n[[campo]]\nnombre = \"estado\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
         "malo.toml:3: campo estado: el nombre está reservado a una columna del listado"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 4\nlargor = 2\n",
         "malo.toml:6: campo a: clave desconocida: largor"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ndesplazamiento = 4\n", "malo.toml:2: campo a: falta tipo"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"raro\"\ndesplazamiento = 4\n",
         "malo.toml:4: campo a: tipo debe ser entero, real, decimal, fecha, lógico, bytes o texto"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\nlargo = 4\ndesplazamiento = 4\n",
         "malo.toml:5: campo a: largo no corresponde a un campo entero (su ancho lo da bytes)"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\ndesplazamiento = 4\n",
         "malo.toml:2: campo a: falta largo"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 0\ndesplazamiento = 4\n",
         "malo.toml:5: campo a: largo debe ser un entero entre 1 y 65536"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\n", "malo.toml:2: campo a: falta desplazamiento"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 0\n",
         "malo.toml:5: campo a: el byte 0 es el estado del registro"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = -1\n",
         "malo.toml:5: campo a: desplazamiento debe ser un entero entre 0 y 65536"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 5\n",
         "malo.toml:5: campo a: queda fuera del registro (bytes 5 a 8 de un registro de 8)"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n"
         "[[campo]]\nnombre = \"b\"\ntipo = \"entero\"\ndesplazamiento = 3\n",
         "malo.toml:7: campo b: se superpone con el campo a"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n"
         "[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
         "malo.toml:7: campo a: nombre repetido"},
    };
    // Two empty slots of 8 bytes, a file valid for the layouts that say 8, so that the layout is
    // the one thing to refuse.
    escribir("datos.dat", std::string(16, '\0'));
    for (const caso& c : casos) {
        // The same name each round, since the expected messages start with it.
        escribir("malo.toml", c.toml);
        const auto r = directo({"info", "datos.dat", "--esquema", "malo.toml"});
        EXPECT_EQ(r.errores, std::string("directo: ") + c.error + "\n") << c.toml;
        // A refused layout stops info before it prints even its first count.
        EXPECT_EQ(r.salida, "") << c.toml;
        EXPECT_EQ(r.estado, 2) << c.toml;
    }
    EXPECT_EQ(bytes("datos.dat"), std::string(16, '\0'));
}

// Layouts written before the keys took their accents: the same layout.
TEST_F(Directo, PlainSpellingsOfAccentedKeysAreTheSame) {
    // The text ends inside the table of s, so the tipo line that each layout appends still belongs
    // to that field. A table appended here instead would take the tipo line from it.
    const std::string campos = "[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n"
                               "[[campo]]\nnombre = \"s\"\ndesplazamiento = 4\nverdadero = \"S\"\nfalso = \"N\"\n";
    // The accented keys are quoted because a bare TOML key takes only ASCII letters, digits,
    // dashes and underscores.
    escribir("con.toml", "\"tamaño\" = 8\n\"codificación\" = \"latin1\"\n" + campos + "tipo = \"lógico\"\n");
    escribir("sin.toml", "tamano = 8\ncodificacion = \"latin1\"\n" + campos + "tipo = \"logico\"\n");
    // Status 1, then a in bytes 1 to 3 (0xf1 is ñ in Latin-1, then u and a zero as padding), then
    // s in byte 4, then three bytes in no field. The length is given because the literal holds
    // zeros, at the first of which the string would otherwise end.
    escribir("datos.dat", std::string("\1\xf1u\0S\0\0\0", 8));
    const auto con = directo({"listar", "datos.dat", "--esquema", "con.toml", "--formato", "csv"});
    // The text comes out as UTF-8, so the one byte 0xf1 becomes two, without its padding; S is the
    // layout's verdadero and is listed as true.
    EXPECT_EQ(con.salida, "registro,estado,a,s\n0,ocupado,\xc3\xb1u,true\n");
    EXPECT_EQ(con.estado, 0) << con.errores;
    const auto sin = directo({"listar", "datos.dat", "--esquema", "sin.toml", "--formato", "csv"});
    // Compared with the first run rather than with a text of its own: the two spellings must agree
    // to the byte.
    EXPECT_EQ(sin.salida, con.salida);
    EXPECT_EQ(sin.estado, 0) << sin.errores;
    // The layout may also come from standard input, and its plain keys are taken there as well.
    const auto entrada = directo({"listar", "datos.dat", "--esquema", "-", "--formato", "csv"}, bytes("sin.toml"));
    EXPECT_EQ(entrada.salida, con.salida);
    EXPECT_EQ(entrada.estado, 0) << entrada.errores;
    // The option has its plain spelling too. With a size and no layout there are no fields to
    // show, so only the number and the status are listed.
    const auto tamano_llano = directo({"listar", "datos.dat", "--tamano", "8", "--formato", "csv"});
    EXPECT_EQ(tamano_llano.salida, "registro,estado\n0,ocupado\n");
}

// A file that carries its layout beside it, DATOS.toml, is worked on by it
// with no option; an option that contradicts it is refused naming both, and
// the subcommands that show the file say which layout they used.
TEST_F(Directo, TheLayoutBesideTheFile) {
    // entrada is given to the program as standard input. A salida that ends in "..." is only the
    // start of what is expected.
    struct caso {
        std::vector<std::string> argumentos;
        std::string entrada;
        int estado;
        std::string salida;
        std::string error;
    };
    // The two layouts differ in the name of their one field and in nothing else: the same size and
    // the same bytes are not enough to agree.
    const std::string formato = "tamano = 8\n[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\ndesplazamiento = 4\n";
    const std::string otro = "tamano = 8\n[[campo]]\nnombre = \"m\"\ntipo = \"entero\"\ndesplazamiento = 4\n";
    // Slot 0 is occupied and holds 0x2a, 42, at byte 4, lowest byte first; slot 1 is all zeros, so
    // empty. The length of the first literal is given because of the zeros in it.
    const std::string datos = std::string("\x01\0\0\0\x2a\0\0\0", 8) + std::string(8, '\0');
    // 16 bytes in slots of 8 are 2 records, one of each of the first two states. It is kept apart
    // because info puts a line about the layout before it in one case and not in the others.
    const std::string cuentas = "tamaño: 8\nbytes: 16\nregistros: 2\nvacíos: 1\nocupados: 1\nborrados: 0\n"
                                "desconocidos: 0\n";
    // The "esquema:" line comes only when the layout was found beside the file: the cases that
    // name igual.toml or a size expect the counts alone. The layout sent through standard input is
    // the very text of d.dat.toml and is refused all the same. The refused purgar and importar
    // would write if they went on, which the comparison of the file after each case would show.
    const caso casos[] = {
        {{"listar", "d.dat", "--formato", "csv"}, "", 0, "registro,estado,n\n0,ocupado,42\n", ""},
        {{"info", "d.dat"}, "", 0, "esquema: d.dat.toml\n" + cuentas, ""},
        {{"verificar", "d.dat"}, "", 0, "esquema: d.dat.toml\n0 problemas\n", ""},
        {{"editar", "d.dat", "--lineas"}, "0\n", 0, "esquema: d.dat.toml\n...", ""},
        // The same layout under another name agrees with it; bare slots of its size too.
        {{"info", "d.dat", "--esquema", "igual.toml"}, "", 0, cuentas, ""},
        {{"info", "d.dat", "--tamaño", "8"}, "", 0, cuentas, ""},
        {{"listar", "d.dat", "--esquema", "otro.toml"},
         "",
         2,
         "",
         "directo: --esquema otro.toml contradice el formato que el archivo lleva junto a él, d.dat.toml; dé ese o "
         "ninguno\n"},
        // Standard input cannot be shown to agree with it.
        {{"listar", "d.dat", "--esquema", "-"},
         formato,
         2,
         "",
         "directo: --esquema - contradice el formato que el archivo lleva junto a él, d.dat.toml; dé ese o "
         "ninguno\n"},
        {{"purgar", "d.dat", "--tamaño", "4"},
         "",
         2,
         "",
         "directo: --tamaño 4 contradice el formato que el archivo lleva junto a él, d.dat.toml, de registros de 8 "
         "bytes\n"},
        {{"importar", "d.dat", "--reemplazar", "--esquema", "otro.toml"},
         "registro,m\n0,7\n",
         2,
         "",
         "directo: --esquema otro.toml contradice el formato que el archivo lleva junto a él, d.dat.toml; dé ese o "
         "ninguno\n"},
    };
    escribir("d.dat.toml", formato);
    escribir("igual.toml", formato);
    escribir("otro.toml", otro);
    for (const caso& c : casos) {
        // Written anew each round, so that a case that changed the file could not alter what the
        // next one finds.
        escribir("d.dat", datos);
        const auto r = directo(c.argumentos, c.entrada);
        // A salida of "..." and nothing else is compared as it stands, because an empty start
        // would match any output. The one case that uses the mark is editar, of which only the
        // first line is fixed here.
        if (c.salida.size() > 3 && c.salida.ends_with("...")) {
            EXPECT_TRUE(r.salida.starts_with(c.salida.substr(0, c.salida.size() - 3))) << r.salida;
        } else {
            EXPECT_EQ(r.salida, c.salida) << c.argumentos[0];
        }
        EXPECT_EQ(r.errores, c.error) << c.argumentos[0];
        EXPECT_EQ(r.estado, c.estado) << c.argumentos[0];
        // This holds for the accepted cases too: listar, info and verificar only read, and editar
        // is given nothing but a record number.
        EXPECT_EQ(bytes("d.dat"), datos) << c.argumentos[0];
    }
    // importar and exportar take it too.
    EXPECT_EQ(directo({"importar", "d.dat", "--reemplazar"}, "registro,n\n1,7\n").estado, 0);
    // Slot 1 was empty and is now occupied with the 7 imported through the field n, which only the
    // layout beside the file defines; slot 0 keeps its 42.
    EXPECT_EQ(directo({"listar", "d.dat", "--formato", "csv", "--sin-encabezado"}).salida,
              "0,ocupado,42\n1,ocupado,7\n");
    // A link to the file finds the layout beside the file it leads to. A
    // pipe given as the layout cannot be shown to agree, and a FIFO beside
    // a file is refused: neither is waited on.
    std::filesystem::create_symlink("d.dat", dir / "enlace.dat");
    // There is no enlace.dat.toml, so the column n can only come from d.dat.toml, found by
    // following the link.
    EXPECT_EQ(directo({"listar", "enlace.dat", "--formato", "csv", "--sin-encabezado"}).salida,
              "0,ocupado,42\n1,ocupado,7\n");
    // Nothing ever writes to this FIFO. Opening one to read waits for a writer, so a program that
    // tried to read it as a layout would hang here instead of failing a comparison.
    ASSERT_EQ(::mkfifo((dir / "tubo.toml").c_str(), 0600), 0);
    const auto tubo = directo({"listar", "d.dat", "--esquema", "tubo.toml"});
    EXPECT_EQ(tubo.errores, "directo: --esquema tubo.toml contradice el formato que el archivo lleva junto a él, "
                            "d.dat.toml; dé ese o ninguno\n");
    // A data file of its own, because d.dat has a good layout beside it that must stay in place
    // for the case before.
    escribir("f.dat", datos);
    ASSERT_EQ(::mkfifo((dir / "f.dat.toml").c_str(), 0600), 0);
    const auto fifo = directo({"info", "f.dat"});
    EXPECT_EQ(fifo.errores, "directo: f.dat.toml: no es un archivo regular\n");
    // A layout that cannot be used gives status 2, as a wrong option does, even though the data
    // file itself is good.
    EXPECT_EQ(fifo.estado, 2);
}

// ---------------------------------------------------------------- command line

TEST_F(Directo, UsageErrorsAndMissingFiles) {
    // Each case also expects nothing on standard output, so there is no member for it.
    struct caso {
        std::vector<std::string> argumentos;
        int estado;
        std::string error; // the whole line, or its start when it ends in "..."
    };
    // One empty slot, compared at the end: purgar, importar and exportar are among the subcommands
    // refused below.
    escribir("datos.dat", vacio);
    // A layout with no fields is valid, so the cases that name it get past the layout to the error
    // they are about.
    escribir("cliente.toml", "tamano = 208\n");
    std::filesystem::create_directory(dir / "carpeta");
    // Status 2 is for the command line and the layout, 1 for trouble with a data file or an
    // output: a missing falta.toml gives 2, a missing falta.dat 1. The messages say --tamaño even
    // when --tamano was typed. A hint needs a name close enough: lista gets one, rehacer none. The
    // largest crear asks for 140737488355328 slots of 65536 bytes, 2^47 * 2^16 = 2^63 bytes, one
    // more than a signed 64-bit size can hold.
    const caso casos[] = {
        {{},
         2,
         "directo: falta el subcomando (crear, info, listar, verificar, purgar, importar, exportar, editar, sql, "
         "esquema)"},
        {{"info", "datos.dat"},
         2,
         "directo: falta una de las opciones --esquema o --tamaño (o un formato junto al archivo: datos.dat.toml)"},
        {{"info", "datos.dat", "--tamaño", "208", "--esquema", "cliente.toml"},
         2,
         "directo: solo se admite una de las opciones --esquema o --tamaño"},
        {{"info", "datos.dat", "--tamaño", "0"}, 2, "directo: --tamaño debe ser un entero entre 1 y 65536: 0"},
        {{"info", "datos.dat", "--tamaño", "doce"}, 2, "directo: ..."},
        {{"listar", "datos.dat", "--tamaño", "8", "--estado", "raro"}, 2, "directo: ..."},
        {{"listar", "datos.dat", "--tamaño", "8", "--formato", "xml"}, 2, "directo: ..."},
        {{"crear", "nuevo.dat", "--tamaño", "8", "--cantidad", "-1"}, 2, "directo: ..."},
        {{"crear", "nuevo.dat", "--tamaño", "8"}, 2, "directo: falta la opción --cantidad"},
        {{"info", "--tamaño", "8"}, 2, "directo: falta el argumento archivo"},
        {{"info", "datos.dat", "--tamaño", "8", "--sobra"}, 2, "directo: ..."},
        {{"info", "datos.dat", "--tamano=0"}, 2, "directo: --tamaño debe ser un entero entre 1 y 65536: 0"},
        {{"listar", "datos.dat", "--tamaño", "8", "--separador", "xx"},
         2,
         "directo: --separador es del formato csv, no de tabla"},
        {{"listar", "datos.dat", "--tamaño", "8", "--formato", "jsonl", "--sin-encabezado"},
         2,
         "directo: --sin-encabezado es de los formatos tabla y csv, no de jsonl"},
        {{"importar", "datos.dat", "--esquema", "cliente.toml", "--formato", "jsonl", "--separador", ";"},
         2,
         "directo: --separador es del formato csv"},
        {{"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "x.db", "--tabla", ""},
         2,
         "directo: --tabla: el nombre de la tabla no puede ser vacío"},
        {{"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "/proc/x.db"},
         1,
         "directo: /proc/x.db: no se puede crear ahí (la carpeta /proc no admite archivos nuevos)"},
        {{"importar", "datos.dat", "--esquema", "-"},
         2,
         "directo: --esquema - y las filas no pueden venir las dos de la entrada estándar"},
        {{"lista", "datos.dat"}, 2, "directo: subcomando desconocido: lista; ¿quiso decir listar?"},
        {{"purga", "datos.dat"}, 2, "directo: subcomando desconocido: purga; ¿quiso decir purgar?"},
        {{"rehacer", "datos.dat"}, 2, "directo: subcomando desconocido: rehacer"},
        {{"listar", "datos.dat", "--tamaño", "8", "--sin-encabesado"},
         2,
         "directo: opción desconocida: --sin-encabesado; ¿quiso decir --sin-encabezado?"},
        {{"listar", "datos.dat", "--esquema=x", "--form=csv"},
         2,
         "directo: opción desconocida: --form=csv; ¿quiso decir --formato?"},
        {{"info", "datos.dat", "--tamaño", "8", "--", "--tamano"},
         2,
         "directo: opción desconocida: --tamano; ¿quiso decir --tamaño?"},
        {{"info", "datos.dat", "--esquema", "falta.toml"}, 2, "directo: falta.toml: no existe"},
        {{"info", "falta.dat", "--tamano", "8"}, 1, "directo: falta.dat: no existe"},
        {{"verificar", "carpeta", "--tamano", "8"}, 1, "directo: carpeta: es una carpeta"},
        {{"purgar", "falta.dat", "--tamano", "8"}, 1, "directo: falta.dat: no existe"},
        {{"crear", "nuevo.dat", "--tamano", "65536", "--cantidad", "140737488355328"},
         2,
         "directo: --cantidad: 140737488355328 registros de 65536 bytes no caben en un archivo de registros"},
        {{"crear", "no/nuevo.dat", "--tamano", "8", "--cantidad", "1"}, 1, "directo: no/nuevo.dat: no existe"},
    };
    for (const caso& c : casos) {
        // The whole command line, to tell in a failure which case it was; many of them share their
        // first words.
        std::string nombre;
        for (const auto& a : c.argumentos) {
            nombre += a + " ";
        }
        const auto r = directo(c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << nombre;
        EXPECT_EQ(r.salida, "") << nombre;
        // The "..." cases fix only that the line is the program's own, and leave its wording free.
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(r.errores.starts_with(c.error.substr(0, c.error.size() - 3))) << nombre << r.errores;
            // The first line feed must be the last character: one line and no more. With empty
            // output both sides would be npos and agree, but the check of the start has failed by
            // then.
            EXPECT_EQ(r.errores.find('\n'), r.errores.size() - 1) << nombre << r.errores;
        } else {
            EXPECT_EQ(r.errores, c.error + "\n") << nombre;
        }
    }
    EXPECT_EQ(bytes("datos.dat"), vacio);
    // Several of the crear cases name this file: each must be refused before the file is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "nuevo.dat"));
    // Opening a file that is not there must not create it, for purgar either, which opens its file
    // to write.
    EXPECT_FALSE(std::filesystem::exists(dir / "falta.dat"));
}

// Help and version are answers, not errors: they go to standard output with status 0, and need
// neither a data file nor a layout.
TEST_F(Directo, HelpAndVersion) {
    const auto version = directo({"--version"});
    EXPECT_EQ(version.salida, "directo 1.0.0\n");
    EXPECT_EQ(version.estado, 0);
    for (const char* sub : {"crear", "info", "listar", "verificar", "purgar"}) {
        const auto ayuda = directo({sub, "--help"});
        // Only the usage line is looked for, with the subcommand in it, so that the general help
        // printed in its place would fail and a change to the rest of the text would not.
        EXPECT_NE(ayuda.salida.find(std::string("Uso: directo ") + sub), std::string::npos) << ayuda.salida;
        EXPECT_EQ(ayuda.estado, 0) << sub;
    }
    EXPECT_NE(directo({"--help"}).salida.find("Subcomandos:"), std::string::npos);
}

TEST_F(Directo, ErrorLinesEscapeNames) {
    const auto r = directo({"info", "a\x1b]0;x\x07\xe2\x80\xae\xc3\xb1.dat", "--tamaño", "8"});
    EXPECT_EQ(r.errores, "directo: a\\x1b]0;x\\x07\\u{202e}\xc3\xb1.dat: no existe\n");
    EXPECT_EQ(r.estado, 1);
}

// ---------------------------------------------------------------- lost standard output

// Standard output on /dev/full: every write of it fails. Whether the output
// is one line or many buffers, the run says so and exits 1; an error of its
// own comes first.
TEST_F(Directo, LostStandardOutputFails) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    // 3000 slots of 208 bytes list to far more than one stdio buffer, so writes fail while the
    // listing is still going on; uno.dat fits in a buffer and fails only when that is flushed.
    std::string muchos;
    for (int i = 0; i < 3000; ++i) {
        muchos += soporte::slot_cliente(1, i, "Apellido " + std::to_string(i), "Nombre");
    }
    escribir("muchos.dat", muchos);
    escribir("uno.dat", soporte::slot_cliente(1, 1, "Uno", "A"));
    // 9 is none of the states 0, 1 and 2, so verificar has a problem to report, and its report
    // goes to the lost standard output.
    escribir("sucio.dat", soporte::slot_cliente(9, 1, "Uno", "A"));
    // argumentos is one string and not a list, because the shell splits it into words.
    struct caso {
        std::string argumentos;
        std::string errores; // before the line about standard output
        int estado;
    };
    const std::string esquema = " --esquema cliente.toml";
    // The record of 208 bytes read in slots of 100 gives 2 whole ones and 8 bytes over, which is
    // the incomplete record 2; that error is told before the lost output. purgar finds nothing
    // deleted in uno.dat, yet its count is lost and it fails like the rest.
    const caso casos[] = {
        {"listar uno.dat" + esquema, "", 1},
        {"listar uno.dat --formato csv" + esquema, "", 1},
        {"listar uno.dat --formato jsonl" + esquema, "", 1},
        {"listar muchos.dat" + esquema, "", 1},
        {"listar muchos.dat --formato csv" + esquema, "", 1},
        {"listar muchos.dat --formato jsonl" + esquema, "", 1},
        {"info uno.dat --tamaño 208", "", 1},
        {"info muchos.dat --tamaño 208", "", 1},
        {"verificar uno.dat" + esquema, "", 1},
        {"verificar sucio.dat" + esquema, "", 1},
        {"crear nuevo.dat --cantidad 2 --tamaño 8", "", 1},
        {"purgar uno.dat --tamaño 208", "", 1},
        {"exportar uno.dat --sqlite uno.db" + esquema, "", 1},
        {"listar uno.dat --tamaño 100", "directo: uno.dat: registro 2 incompleto: 8 bytes de 100\n", 1},
        {"--help", "", 1},
        {"--version", "", 1},
    };
    for (const caso& c : casos) {
        // A shell is needed for the redirection. It runs in the test's folder, so the file names
        // are relative to it.
        const auto r = soporte::ejecutar("/bin/sh", {"-c", std::string(DIRECTO) + " " + c.argumentos + " > /dev/full"},
                                         "", dir.ruta());
        EXPECT_EQ(r.errores, c.errores + "directo: salida estándar: no queda espacio en el disco\n") << c.argumentos;
        EXPECT_EQ(r.estado, c.estado) << c.argumentos;
    }
    EXPECT_EQ(bytes("muchos.dat"), muchos);
}

// A standard stream closed by the caller is never taken by the data file:
// nothing meant for it reaches the file, and lost standard output is told.
TEST_F(Directo, ClosedStandardStreamsNeverReachTheDataFile) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    // Slot 0 is occupied and slot 1 deleted, so a purge that did its work shows in the file: the
    // first slot the same, the second zeros.
    const std::string antes = soporte::slot_cliente(1, 1, "Uno", "A") + soporte::slot_cliente(2, 2, "Dos", "B");
    struct caso {
        std::string linea;   // for /bin/sh, in the test's folder
        std::string errores; // what standard error shows, when open
        std::string despues; // the data file afterwards
        int estado;
    };
    const std::string d = DIRECTO;
    // A newly opened file takes the lowest free descriptor, so with 1 or 2 closed the data file
    // could become the standard stream and receive its messages. purgar does its work and then
    // tells that its count was lost, while importar refuses before writing. A closed standard
    // input reads as one with no header row. With standard error closed there is nowhere to tell
    // anything, so only the status 1 says it.
    const caso casos[] = {
        {"printf 'registro,codigo,apellido,nombre\\nx,1,a,b\\n' | " + d + " importar p.dat --esquema cliente.toml 2>&-",
         "", antes, 1},
        {d + " purgar p.dat --tamaño 208 >&-", "directo: salida estándar: está cerrada\n",
         antes.substr(0, tamano) + vacio, 1},
        {d + " listar p.dat --tamaño 208 >&-", "directo: salida estándar: está cerrada\n", antes, 1},
        {d + " importar p.dat --esquema cliente.toml <&-", "directo: línea 1: falta la fila de cabecera\n", antes, 1},
        {"printf 'registro,codigo,apellido,nombre\\n1,1,a,b\\n' | " + d +
             " importar p.dat --esquema cliente.toml --reemplazar >&-",
         "directo: salida estándar: está cerrada; no se escribe nada\n", antes, 1},
        {d + " purgar p.dat --tamaño 208 >&- 2>&-", "", antes.substr(0, tamano) + vacio, 1},
    };
    for (const caso& c : casos) {
        // Two of the cases do purge the file, so each starts from a fresh copy.
        escribir("p.dat", antes);
        const auto r = soporte::ejecutar("/bin/sh", {"-c", c.linea}, "", dir.ruta());
        EXPECT_EQ(r.errores, c.errores) << c.linea;
        EXPECT_EQ(r.estado, c.estado) << c.linea;
        // The whole file is compared: a message written into it would change its bytes or its
        // length.
        EXPECT_EQ(bytes("p.dat"), c.despues) << c.linea;
    }
}

// Output whose size is a whole number of stdio buffers (/dev/full's is
// its st_blksize, 4096 bytes): the flush at the end has nothing left to
// write; the stream's error state still tells.
TEST_F(Directo, LostOutputOfWholeBuffersFails) {
    // Rows "N,ocupado\n" of 13 bytes (4 digits) and 14 (5 digits) after the
    // 16-byte header: 616 and 12 of them make 8192 bytes.
    std::string archivo(10012, '\0');
    // Built beside the data, row by row, as listar must print it.
    std::string texto = "registro,estado\n";
    // Starting at 1000 keeps shorter numbers out, so a row has one of just two lengths.
    for (int i = 1000; i < 10012; ++i) {
        // Slots 1000 to 1615 give 616 * 13 = 8008 bytes and 10000 to 10011 give 12 * 14 = 168;
        // with the header's 16 that is 8192. The slots between stay empty and are not listed.
        if (i < 1616 || i >= 10000) {
            // In slots of one byte the status is the whole record.
            archivo[static_cast<std::size_t>(i)] = '\1';
            texto += std::to_string(i) + ",ocupado\n";
        }
    }
    // Stops the test if the sum is off: with a part of a buffer left over, the last flush would
    // fail by itself and the case would prove nothing.
    ASSERT_EQ(texto.size(), 2U * 4096);
    escribir("d.dat", archivo);
    // First to a good output, to show that the program writes exactly these bytes; only then does
    // the run on /dev/full lose whole buffers.
    EXPECT_EQ(directo({"listar", "d.dat", "--tamaño", "1", "--formato", "csv"}).salida, texto);
    const auto r = soporte::ejecutar(
        "/bin/sh", {"-c", std::string(DIRECTO) + " listar d.dat --tamaño 1 --formato csv > /dev/full"}, "", dir.ruta());
    EXPECT_EQ(r.errores, "directo: salida estándar: no queda espacio en el disco\n");
    EXPECT_EQ(r.estado, 1);
}

// A listing whose output is lost stops there: it reads on to no slot that
// would tell of itself (20000 has no UTF-8 text), whatever the reader.

} // namespace
