// The directo command, run as a program on small files made in the test:
// exact standard output and error, the exit status, and the data file's
// bytes after every run.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

const std::string vacio(tamano, '\0');

class Directo : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    soporte::resultado directo(const std::vector<std::string>& argumentos) const {
        return soporte::ejecutar(DIRECTO, argumentos, "", dir.ruta());
    }
    void escribir(const std::string& nombre, const std::string& bytes) const {
        soporte::escribir_bytes(dir / nombre, bytes);
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }
};

// ---------------------------------------------------------------- layout files

TEST_F(Directo, BadLayoutsAreRefusedNamingTheLineAndTheRule) {
    struct caso {
        const char* toml;
        const char* error;
    };
    const std::string campo_a = "[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 3\ndesplazamiento = 1\n";
    const caso casos[] = {
        {"tamano = \n",
         "malo.toml:1: no es TOML valido: Error while parsing key-value pair: expected value, saw '\\n'"},
        {"tamano = 8\nx = 1\nx = 2\n",
         "malo.toml:3: no es TOML valido: Error while parsing key-value pair: cannot redefine existing integer 'x'"},
        {"# nada\n", "malo.toml:1: falta tamano"},
        {"tamano = 0\n", "malo.toml:1: tamano debe ser un entero entre 1 y 65536"},
        {"\ntamano = \"208\"\n", "malo.toml:2: tamano debe ser un entero entre 1 y 65536"},
        {"tamano = 65537\n", "malo.toml:1: tamano debe ser un entero entre 1 y 65536"},
        {"tamano = 8\nlargo = 3\n", "malo.toml:2: clave desconocida: largo"},
        {"tamano = 8\n[campo]\nnombre = \"a\"\n", "malo.toml:2: campo debe ser una lista de tablas [[campo]]"},
        {"tamano = 8\n[[campo]]\ntipo = \"entero\"\n", "malo.toml:2: falta nombre"},
        {"tamano = 8\n[[campo]]\nnombre = \"\"\n", "malo.toml:3: nombre debe ser un texto no vacio"},
        {"tamano = 8\n[[campo]]\nnombre = \"registro\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
         "malo.toml:3: campo registro: el nombre esta reservado a una columna del listado"},
        {"tamano = 8\n[[campo]]\nnombre = \"estado\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
         "malo.toml:3: campo estado: el nombre esta reservado a una columna del listado"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 4\nlargor = 2\n",
         "malo.toml:6: campo a: clave desconocida: largor"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ndesplazamiento = 4\n", "malo.toml:2: campo a: falta tipo"},
        {"tamano = 8\n[[campo]]\nnombre = \"a\"\ntipo = \"raro\"\ndesplazamiento = 4\n",
         "malo.toml:4: campo a: tipo debe ser entero, real, decimal, fecha, logico, bytes o texto"},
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
    escribir("datos.dat", std::string(16, '\0'));
    for (const caso& c : casos) {
        escribir("malo.toml", c.toml);
        const auto r = directo({"info", "datos.dat", "--esquema", "malo.toml"});
        EXPECT_EQ(r.errores, std::string("directo: ") + c.error + "\n") << c.toml;
        EXPECT_EQ(r.salida, "") << c.toml;
        EXPECT_EQ(r.estado, 2) << c.toml;
    }
    EXPECT_EQ(bytes("datos.dat"), std::string(16, '\0'));
}

// ---------------------------------------------------------------- command line

TEST_F(Directo, UsageErrorsAndMissingFiles) {
    struct caso {
        std::vector<std::string> argumentos;
        int estado;
        std::string error; // the whole line, or its start when it ends in "..."
    };
    escribir("datos.dat", vacio);
    std::filesystem::create_directory(dir / "carpeta");
    const caso casos[] = {
        {{},
         2,
         "directo: falta el subcomando (crear, info, listar, verificar, purgar, importar, exportar, editar, sql)"},
        {{"info", "datos.dat"}, 2, "directo: falta una de las opciones --esquema o --tamano"},
        {{"info", "datos.dat", "--tamano", "208", "--esquema", "cliente.toml"},
         2,
         "directo: solo se admite una de las opciones --esquema o --tamano"},
        {{"info", "datos.dat", "--tamano", "0"}, 2, "directo: --tamano debe ser un entero entre 1 y 65536: 0"},
        {{"info", "datos.dat", "--tamano", "doce"}, 2, "directo: ..."},
        {{"listar", "datos.dat", "--tamano", "8", "--estado", "raro"}, 2, "directo: ..."},
        {{"listar", "datos.dat", "--tamano", "8", "--formato", "xml"}, 2, "directo: ..."},
        {{"crear", "nuevo.dat", "--tamano", "8", "--cantidad", "-1"}, 2, "directo: ..."},
        {{"crear", "nuevo.dat", "--tamano", "8"}, 2, "directo: falta la opcion --cantidad"},
        {{"info", "--tamano", "8"}, 2, "directo: falta el argumento archivo"},
        {{"info", "datos.dat", "--tamano", "8", "--sobra"}, 2, "directo: ..."},
        {{"info", "datos.dat", "--esquema", "falta.toml"}, 2, "directo: falta.toml: no existe"},
        {{"info", "falta.dat", "--tamano", "8"}, 1, "directo: falta.dat: no existe"},
        {{"verificar", "carpeta", "--tamano", "8"}, 1, "directo: carpeta: es una carpeta"},
        {{"purgar", "falta.dat", "--tamano", "8"}, 1, "directo: falta.dat: no existe"},
        {{"crear", "nuevo.dat", "--tamano", "65536", "--cantidad", "32769"},
         2,
         "directo: --cantidad: 32769 registros de 65536 bytes no caben en un archivo de registros"},
        {{"crear", "no/nuevo.dat", "--tamano", "8", "--cantidad", "1"}, 1, "directo: no/nuevo.dat: no existe"},
    };
    for (const caso& c : casos) {
        std::string nombre;
        for (const auto& a : c.argumentos) {
            nombre += a + " ";
        }
        const auto r = directo(c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << nombre;
        EXPECT_EQ(r.salida, "") << nombre;
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(r.errores.starts_with(c.error.substr(0, c.error.size() - 3))) << nombre << r.errores;
            EXPECT_EQ(r.errores.find('\n'), r.errores.size() - 1) << nombre << r.errores;
        } else {
            EXPECT_EQ(r.errores, c.error + "\n") << nombre;
        }
    }
    EXPECT_EQ(bytes("datos.dat"), vacio);
    EXPECT_FALSE(std::filesystem::exists(dir / "nuevo.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "falta.dat"));
}

TEST_F(Directo, HelpAndVersion) {
    const auto version = directo({"--version"});
    EXPECT_EQ(version.salida, "directo 1.0.0\n");
    EXPECT_EQ(version.estado, 0);
    for (const char* sub : {"crear", "info", "listar", "verificar", "purgar"}) {
        const auto ayuda = directo({sub, "--help"});
        EXPECT_NE(ayuda.salida.find(std::string("Uso: directo ") + sub), std::string::npos) << ayuda.salida;
        EXPECT_EQ(ayuda.estado, 0) << sub;
    }
    EXPECT_NE(directo({"--help"}).salida.find("Subcomandos:"), std::string::npos);
}

// ---------------------------------------------------------------- crear

TEST_F(Directo, CrearMakesEmptySlotsAndRefusesAnExistingFile) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    auto r = directo({"crear", "nuevo.dat", "--cantidad", "3", "--esquema", "cliente.toml"});
    EXPECT_EQ(r.salida, "3 registros creados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("nuevo.dat"), std::string(3 * tamano, '\0'));

    r = directo({"crear", "uno.dat", "--cantidad", "1", "--tamano", "4"});
    EXPECT_EQ(r.salida + r.errores, "1 registro creado\n");
    EXPECT_EQ(bytes("uno.dat"), std::string(4, '\0'));

    escribir("viejo.dat", "datos previos");
    r = directo({"crear", "viejo.dat", "--cantidad", "2", "--tamano", "4"});
    EXPECT_EQ(r.errores, "directo: viejo.dat: ya existe; no se modifica (--reemplazar lo rehace)\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("viejo.dat"), "datos previos");

    r = directo({"crear", "viejo.dat", "--cantidad", "2", "--tamano", "4", "--reemplazar"});
    EXPECT_EQ(r.salida + r.errores, "2 registros creados\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("viejo.dat"), std::string(8, '\0'));

    r = directo({"crear", "cero.dat", "--cantidad", "0", "--tamano", "4"});
    EXPECT_EQ(r.salida, "0 registros creados\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("cero.dat"), "");

    // What is no regular file, or a link to nothing, is never replaced.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("nada", dir / "roto");
    struct caso {
        const char* archivo;
        const char* error;
    };
    for (const caso& c : {caso{"fifo", "directo: fifo: no es un archivo regular; no se modifica\n"},
                          caso{"roto", "directo: roto: ya existe\n"}}) {
        r = directo({"crear", c.archivo, "--cantidad", "2", "--tamano", "4", "--reemplazar"});
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.errores, c.error);
        EXPECT_EQ(r.estado, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nada"));
    EXPECT_EQ(std::filesystem::status(dir / "fifo").type(), std::filesystem::file_type::fifo);
}

// ---------------------------------------------------------------- info, verificar

TEST_F(Directo, InfoCountsEachStatusAndTrailingBytes) {
    struct caso {
        std::string archivo;
        std::string salida;
    };
    const std::string cuatro =
        "tamano: 4\nbytes: 16\nregistros: 4\nvacios: 1\nocupados: 1\nborrados: 1\ndesconocidos: 1\n";
    const caso casos[] = {
        {"", "tamano: 4\nbytes: 0\nregistros: 0\nvacios: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\n"},
        {std::string("\0abc\1abc\2abc\7abc", 16), cuatro},
        {std::string("\0abc\1abc\2abc\7abc\1x", 18),
         "tamano: 4\nbytes: 18\nregistros: 4\nvacios: 1\nocupados: 1\nborrados: 1\ndesconocidos: 1\n"
         "bytes sobrantes: 2\n"},
        {"\1ab", "tamano: 4\nbytes: 3\nregistros: 0\nvacios: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\nbytes "
                 "sobrantes: 3\n"},
    };
    for (const caso& c : casos) {
        escribir("datos.dat", c.archivo);
        const auto r = directo({"info", "datos.dat", "--tamano", "4"});
        EXPECT_EQ(r.salida, c.salida);
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, 0);
        EXPECT_EQ(bytes("datos.dat"), c.archivo);
    }
}

TEST_F(Directo, VerificarNamesEveryProblem) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string sano =
        soporte::slot_cliente(1, 42, "Perez", "Juan") + vacio + soporte::slot_cliente(2, 7, "Paz", "Ana");
    std::string sucio = vacio;
    sucio[50] = 'x';
    const std::string sin_fin(100, 'z');
    const std::string enfermo =
        sano + sucio + soporte::slot_cliente(9, 1, "a", "b") + soporte::slot_cliente(1, 2, sin_fin, "b") +
        soporte::slot_cliente(2, 3, sin_fin, sin_fin) + soporte::slot_cliente(0, 0, sin_fin, "") + "\1\2\3";
    struct caso {
        std::string archivo;
        std::vector<std::string> esquema;
        std::string salida;
        int estado;
    };
    const caso casos[] = {
        {sano, {"--esquema", "cliente.toml"}, "0 problemas\n", 0},
        {sano + "\1", {"--esquema", "cliente.toml"}, "registro 3 incompleto: 1 byte de 208\n1 problema\n", 1},
        {enfermo,
         {"--esquema", "cliente.toml"},
         "registro 3: vacio con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 5: el campo apellido no tiene terminador\n"
         "registro 6: el campo apellido no tiene terminador\n"
         "registro 6: el campo nombre no tiene terminador\n"
         "registro 7: vacio con bytes distintos de cero\n"
         "registro 8 incompleto: 3 bytes de 208\n"
         "7 problemas\n",
         1},
        // Without a layout, texts are not looked at.
        {enfermo,
         {"--tamano", "208"},
         "registro 3: vacio con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 7: vacio con bytes distintos de cero\n"
         "registro 8 incompleto: 3 bytes de 208\n"
         "4 problemas\n",
         1},
    };
    for (const caso& c : casos) {
        escribir("datos.dat", c.archivo);
        std::vector<std::string> argumentos{"verificar", "datos.dat"};
        argumentos.insert(argumentos.end(), c.esquema.begin(), c.esquema.end());
        const auto r = directo(argumentos);
        EXPECT_EQ(r.salida, c.salida);
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(bytes("datos.dat"), c.archivo);
    }
}

// ---------------------------------------------------------------- listar

// A client file written by abm_clientes itself, then texts at the edges
// written as bytes: one with no terminator in all 100 bytes, one with a line
// end, and one with a byte above 127 that is not UTF-8.
class Listar : public Directo {
protected:
    std::string archivo;

    void SetUp() override {
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        escribir("cliente4.dat", std::string(1000 * tamano, '\0'));
        const auto abm = soporte::ejecutar(ABM_CLIENTES,
                                           "3\n42\nPerez\nJuan\nS\n"
                                           "5\n-7\nPaz, \"Ana\"\nMaria Jose\nS\n"
                                           "6\n8\nNu\xc3\xb1"
                                           "ez\nIv\xc3\xa1n\nS\n"
                                           "5\nS\nN\n",
                                           dir.ruta());
        ASSERT_EQ(abm.estado, 0);
        archivo = bytes("cliente4.dat");
        archivo.replace(9 * tamano, tamano, soporte::slot_cliente(1, 2147483647, std::string(100, 'L'), "lleno"));
        archivo.replace(10 * tamano, tamano, soporte::slot_cliente(7, -2147483647 - 1, "dos\nlineas", "a\rb"));
        archivo.replace(12 * tamano, tamano, soporte::slot_cliente(1, 0, "Mu\xf1oz", ""));
        escribir("cliente4.dat", archivo);
    }

    soporte::resultado listar(const std::vector<std::string>& mas) const {
        std::vector<std::string> argumentos{"listar", "cliente4.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        auto r = directo(argumentos);
        EXPECT_EQ(bytes("cliente4.dat"), archivo);
        return r;
    }
};

TEST_F(Listar, Csv) {
    const auto r = listar({"--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n"
                        "3,ocupado,42,Perez,Juan\n"
                        "5,borrado,-7,\"Paz, \"\"Ana\"\"\",Maria Jose\n"
                        "6,ocupado,8,Nu\xc3\xb1"
                        "ez,Iv\xc3\xa1n\n"
                        "9,ocupado,2147483647," +
                            std::string(100, 'L') +
                            ",lleno\n"
                            "10,desconocido,-2147483648,\"dos\nlineas\",\"a\rb\"\n"
                            "12,ocupado,0,Mu\xf1oz,\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST_F(Listar, TableAlignsColumnsAndShowsControlBytesEscaped) {
    const auto r = listar({"--estado", "todos"});
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    // Widths from the layout: registro 8, estado 11, codigo 11, a text 40
    // display columns at most (columns, not bytes: "\xc3\xb1" is one; a
    // longer value is cut with "\xe2\x80\xa6"), numbers to the right; the
    // last column unpadded.
    EXPECT_EQ(r.salida, "registro  estado" + sp(5) + "  " + sp(5) + "codigo  apellido" + sp(32) + "  nombre\n" + sp(7) +
                            "3  ocupado" + sp(4) + "  " + sp(9) + "42  Perez" + sp(35) + "  Juan\n" + sp(7) +
                            "5  borrado" + sp(4) + "  " + sp(9) + "-7  Paz, \"Ana\"" + sp(30) + "  Maria Jose\n" +
                            sp(7) + "6  ocupado" + sp(4) + "  " + sp(10) +
                            "8  Nu\xc3\xb1"
                            "ez" +
                            sp(35) + "  Iv\xc3\xa1n\n" + sp(7) + "9  ocupado" + sp(4) + "  " + sp(1) + "2147483647  " +
                            std::string(39, 'L') + "\xe2\x80\xa6  lleno\n" + sp(6) +
                            "10  desconocido  -2147483648  dos\\x0alineas" + sp(27) + "  a\\x0db\n" + sp(6) +
                            "12  ocupado" + sp(4) + "  " + sp(10) + "0  Mu\xf1oz\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST_F(Listar, StatusFilter) {
    auto r = listar({"--estado", "borrado", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n5,borrado,-7,\"Paz, \"\"Ana\"\"\",Maria Jose\n");
    r = listar({"--estado", "ocupado", "--formato", "csv"});
    EXPECT_EQ(r.salida.find("borrado"), std::string::npos);
    EXPECT_EQ(r.salida.find("desconocido"), std::string::npos);
    EXPECT_NE(r.salida.find("\n12,ocupado"), std::string::npos);
    // Without a layout: only the listing's own columns.
    r = directo({"listar", "cliente4.dat", "--tamano", "208", "--formato", "csv", "--estado", "borrado"});
    EXPECT_EQ(r.salida, "registro,estado\n5,borrado\n");
}

// JSON Lines: UTF-8 passes as it is; a text that is not UTF-8 stops the
// listing, naming the slot and the field.
TEST_F(Listar, JsonLinesRefusesTextThatIsNotUtf8) {
    const auto r = listar({"--formato", "jsonl"});
    EXPECT_EQ(r.salida,
              "{\"registro\":3,\"estado\":\"ocupado\",\"codigo\":42,\"apellido\":\"Perez\",\"nombre\":\"Juan\"}\n"
              "{\"registro\":5,\"estado\":\"borrado\",\"codigo\":-7,\"apellido\":\"Paz, \\\"Ana\\\"\","
              "\"nombre\":\"Maria Jose\"}\n"
              "{\"registro\":6,\"estado\":\"ocupado\",\"codigo\":8,\"apellido\":\"Nu\xc3\xb1"
              "ez\","
              "\"nombre\":\"Iv\xc3\xa1n\"}\n"
              "{\"registro\":9,\"estado\":\"ocupado\",\"codigo\":2147483647,\"apellido\":\"" +
                  std::string(100, 'L') +
                  "\",\"nombre\":\"lleno\"}\n"
                  "{\"registro\":10,\"estado\":\"desconocido\",\"codigo\":-2147483648,"
                  "\"apellido\":\"dos\\nlineas\",\"nombre\":\"a\\rb\"}\n");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: registro 12, campo apellido: el texto no es UTF-8 valido y JSON no "
                         "lo admite (use --formato csv)\n");
    EXPECT_EQ(r.estado, 1);
}

// Texts a terminal would act on: the table shows them escaped, CSV and
// JSON Lines give their bytes exactly.
TEST_F(Directo, TableEscapesWhatATerminalActsOnAndDataStaysExact) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string apellido = "\x1b]0;titulo\x07\x1b[2J\x9b"
                                 "1m";
    const std::string nombre = "\xc2\x9b"
                               "1m\xe2\x80\xae"
                               "al\xe2\x81\xa6\xc3\xb1";
    escribir("t.dat", soporte::slot_cliente(1, 1, apellido, nombre));
    auto r = directo({"listar", "t.dat", "--esquema", "cliente.toml"});
    // Widths from the layout: the escaped apellido takes 30 of its 40 columns.
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    EXPECT_EQ(r.salida, "registro  estado" + sp(5) + "  " + sp(5) + "codigo  apellido" + sp(32) + "  nombre\n" + sp(7) +
                            "0  ocupado" + sp(4) + "  " + sp(10) + "1  \\x1b]0;titulo\\x07\\x1b[2J\\x9b1m" + sp(10) +
                            "  \\u{009b}1m\\u{202e}al\\u{2066}\xc3\xb1\n");
    EXPECT_EQ(r.estado, 0);
    r = directo({"listar", "t.dat", "--esquema", "cliente.toml", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n0,ocupado,1," + apellido + "," + nombre + "\n");
    r = directo({"listar", "t.dat", "--tamano", "208", "--formato", "jsonl"});
    EXPECT_EQ(r.salida, "{\"registro\":0,\"estado\":\"ocupado\"}\n");
}

// A name from the command line that a terminal would act on is shown
// escaped in the error line too.
TEST_F(Directo, ErrorLinesEscapeNames) {
    const auto r = directo({"info", "a\x1b]0;x\x07\xe2\x80\xae\xc3\xb1.dat", "--tamano", "8"});
    EXPECT_EQ(r.errores, "directo: a\\x1b]0;x\\x07\\u{202e}\xc3\xb1.dat: no existe\n");
    EXPECT_EQ(r.estado, 1);
}

// ---------------------------------------------------------------- purgar

TEST_F(Directo, PurgarWipesDeletedSlotsOnly) {
    const std::string antes = soporte::slot_cliente(2, 1, "a", "b") + soporte::slot_cliente(1, 2, "c", "d") + vacio +
                              soporte::slot_cliente(2, 3, "e", "f") + soporte::slot_cliente(7, 4, "g", "h");
    escribir("datos.dat", antes);
    const auto r = directo({"purgar", "datos.dat", "--tamano", "208"});
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("datos.dat"),
              vacio + soporte::slot_cliente(1, 2, "c", "d") + vacio + vacio + soporte::slot_cliente(7, 4, "g", "h"));

    const auto otra = directo({"purgar", "datos.dat", "--tamano", "208"});
    EXPECT_EQ(otra.salida, "0 registros purgados\n");
}

// ---------------------------------------------------------------- a layout of the wrong size

// Twenty client slots read by a layout of another size: the file is not a
// whole number of its slots. purgar writes nothing; listar and exportar give
// every whole slot, then name the partial one.
class OtroTamano : public Directo {
protected:
    std::string archivo;

    void SetUp() override {
        archivo = std::string(20 * tamano, '\0');
        archivo.replace(12 * tamano, tamano, soporte::slot_cliente(2, 12, "Doce", "D"));
        escribir("h.dat", archivo);
        escribir("cien.toml", "tamano = 100\n");
    }
};

TEST_F(OtroTamano, PurgarRefusesAndWritesNothing) {
    for (const std::vector<std::string>& esquema :
         {std::vector<std::string>{"--tamano", "100"}, std::vector<std::string>{"--esquema", "cien.toml"},
          std::vector<std::string>{"--tamano", "209"}}) {
        std::vector<std::string> argumentos{"purgar", "h.dat"};
        argumentos.insert(argumentos.end(), esquema.begin(), esquema.end());
        const auto r = directo(argumentos);
        const std::string s = esquema[0] == "--tamano" && esquema[1] == "209" ? "209" : "100";
        const std::string incompleto =
            s == "100" ? "registro 41 incompleto: 60 bytes de 100" : "registro 19 incompleto: 189 bytes de 209";
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.errores, "directo: h.dat: tiene 4160 bytes, que no son un numero entero de registros de " + s +
                                 " bytes (" + incompleto + "); no se modifica\n");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(bytes("h.dat"), archivo);
    }
    escribir("uno.dat", "\2");
    EXPECT_EQ(directo({"purgar", "uno.dat", "--tamano", "2"}).errores,
              "directo: uno.dat: tiene 1 byte, que no es un numero entero de registros de 2 bytes (registro 0 "
              "incompleto: 1 byte de 2); no se modifica\n");
    EXPECT_EQ(bytes("uno.dat"), "\2");
    // The right size purges.
    EXPECT_EQ(directo({"purgar", "h.dat", "--tamano", "208"}).salida, "1 registro purgado\n");
}

TEST_F(OtroTamano, ListarGivesEveryWholeSlotThenNamesThePartialOne) {
    std::string partes = archivo;
    partes += std::string("\2abc", 4);
    escribir("h.dat", partes);
    const std::string incompleto = "directo: h.dat: registro 20 incompleto: 4 bytes de 208\n";
    struct caso {
        std::string formato;
        std::string salida;
    };
    const caso casos[] = {
        {"csv", "registro,estado,codigo,apellido,nombre\n12,borrado,12,Doce,D\n"},
        {"jsonl", "{\"registro\":12,\"estado\":\"borrado\",\"codigo\":12,\"apellido\":\"Doce\",\"nombre\":\"D\"}\n"},
        {"tabla", "registro  estado" + std::string(12, ' ') + "codigo  apellido" + std::string(34, ' ') + "nombre\n" +
                      "      12  borrado" + std::string(15, ' ') + "12  Doce" + std::string(38, ' ') + "D\n"},
    };
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    for (const caso& c : casos) {
        const auto r = directo({"listar", "h.dat", "--esquema", "cliente.toml", "--formato", c.formato});
        EXPECT_EQ(r.salida, c.salida) << c.formato;
        EXPECT_EQ(r.errores, incompleto) << c.formato;
        EXPECT_EQ(r.estado, 1) << c.formato;
    }
    // Slots of 100 bytes: 41 whole ones (slot 12's codigo, at byte 2500,
    // read as slot 25's status), the 42nd cut at 64 bytes.
    const auto r = directo({"listar", "h.dat", "--tamano", "100", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado\n25,desconocido\n");
    EXPECT_EQ(r.errores, "directo: h.dat: registro 41 incompleto: 64 bytes de 100\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("h.dat"), partes);
}

TEST_F(OtroTamano, ExportarCopiesEveryWholeSlotThenNamesThePartialOne) {
    escribir("h.dat", archivo + "\1");
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const auto r = directo({"exportar", "h.dat", "--esquema", "cliente.toml", "--sqlite", "h.db"});
    EXPECT_EQ(r.salida, "1 registro exportado\n");
    EXPECT_EQ(r.errores, "directo: h.dat: registro 20 incompleto: 1 byte de 208\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("h.dat"), archivo + "\1");
    EXPECT_TRUE(std::filesystem::exists(dir / "h.db"));
}

// ---------------------------------------------------------------- exportar onto the data file

TEST_F(Directo, ExportarRefusesTheDataFileAsItsDatabase) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string archivo = soporte::slot_cliente(1, 1, "Uno", "A") + vacio;
    escribir("z.dat", archivo);
    std::filesystem::create_symlink("z.dat", dir / "enlace.db");
    std::filesystem::create_hard_link(dir / "z.dat", dir / "duro.db");
    for (const char* base : {"z.dat", "./z.dat", "enlace.db", "duro.db"}) {
        const auto r = directo({"exportar", "z.dat", "--esquema", "cliente.toml", "--sqlite", base});
        EXPECT_EQ(r.salida, "") << base;
        EXPECT_EQ(r.errores, std::string("directo: ") + base + ": es el mismo archivo de datos; no se modifica\n")
            << base;
        EXPECT_EQ(r.estado, 1) << base;
        EXPECT_EQ(bytes("z.dat"), archivo) << base;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "z.dat-journal"));
    // Nor the name of its journal, which the next open would remove.
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink("../z.dat", dir / "sub" / "y.dat");
    for (const char* base : {"z.dat-diario", "./z.dat-diario", "sub/../z.dat-diario"}) {
        for (const char* datos : {"z.dat", "sub/y.dat"}) {
            const auto r = directo({"exportar", datos, "--esquema", "cliente.toml", "--sqlite", base});
            EXPECT_EQ(r.errores, std::string("directo: ") + base +
                                     ": es el nombre del diario del archivo de datos; no se modifica\n")
                << base << " " << datos;
            EXPECT_EQ(r.estado, 1) << base;
            EXPECT_FALSE(std::filesystem::exists(dir / "z.dat-diario")) << base;
        }
    }
    EXPECT_EQ(bytes("z.dat"), archivo);
}

// ---------------------------------------------------------------- lost standard output

// Standard output on /dev/full: every write of it fails. Whether the output
// is one line or many buffers, the run says so and exits 1; an error of its
// own comes first.
TEST_F(Directo, LostStandardOutputFails) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    std::string muchos;
    for (int i = 0; i < 3000; ++i) {
        muchos += soporte::slot_cliente(1, i, "Apellido " + std::to_string(i), "Nombre");
    }
    escribir("muchos.dat", muchos);
    escribir("uno.dat", soporte::slot_cliente(1, 1, "Uno", "A"));
    escribir("sucio.dat", soporte::slot_cliente(9, 1, "Uno", "A"));
    struct caso {
        std::string argumentos;
        std::string errores; // before the line about standard output
        int estado;
    };
    const std::string esquema = " --esquema cliente.toml";
    const caso casos[] = {
        {"listar uno.dat" + esquema, "", 1},
        {"listar uno.dat --formato csv" + esquema, "", 1},
        {"listar uno.dat --formato jsonl" + esquema, "", 1},
        {"listar muchos.dat" + esquema, "", 1},
        {"listar muchos.dat --formato csv" + esquema, "", 1},
        {"listar muchos.dat --formato jsonl" + esquema, "", 1},
        {"info uno.dat --tamano 208", "", 1},
        {"info muchos.dat --tamano 208", "", 1},
        {"verificar uno.dat" + esquema, "", 1},
        {"verificar sucio.dat" + esquema, "", 1},
        {"crear nuevo.dat --cantidad 2 --tamano 8", "", 1},
        {"purgar uno.dat --tamano 208", "", 1},
        {"exportar uno.dat --sqlite uno.db" + esquema, "", 1},
        {"listar uno.dat --tamano 100", "directo: uno.dat: registro 2 incompleto: 8 bytes de 100\n", 1},
        {"--help", "", 1},
        {"--version", "", 1},
    };
    for (const caso& c : casos) {
        const auto r = soporte::ejecutar("/bin/sh", {"-c", std::string(DIRECTO) + " " + c.argumentos + " > /dev/full"},
                                         "", dir.ruta());
        EXPECT_EQ(r.errores, c.errores + "directo: salida estandar: no queda espacio en el disco\n") << c.argumentos;
        EXPECT_EQ(r.estado, c.estado) << c.argumentos;
    }
    EXPECT_EQ(bytes("muchos.dat"), muchos);
}

// A standard stream closed by the caller is never taken by the data file:
// nothing meant for it reaches the file, and lost standard output is told.
TEST_F(Directo, ClosedStandardStreamsNeverReachTheDataFile) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string antes = soporte::slot_cliente(1, 1, "Uno", "A") + soporte::slot_cliente(2, 2, "Dos", "B");
    struct caso {
        std::string linea;   // for /bin/sh, in the test's folder
        std::string errores; // what standard error shows, when open
        std::string despues; // the data file afterwards
        int estado;
    };
    const std::string d = DIRECTO;
    const caso casos[] = {
        {"printf 'registro,codigo,apellido,nombre\\nx,1,a,b\\n' | " + d + " importar p.dat --esquema cliente.toml 2>&-",
         "", antes, 1},
        {d + " purgar p.dat --tamano 208 >&-", "directo: salida estandar: esta cerrada\n",
         antes.substr(0, tamano) + vacio, 1},
        {d + " listar p.dat --tamano 208 >&-", "directo: salida estandar: esta cerrada\n", antes, 1},
        {d + " importar p.dat --esquema cliente.toml <&-", "directo: linea 1: falta la fila de cabecera\n", antes, 1},
        {d + " purgar p.dat --tamano 208 >&- 2>&-", "", antes.substr(0, tamano) + vacio, 1},
    };
    for (const caso& c : casos) {
        escribir("p.dat", antes);
        const auto r = soporte::ejecutar("/bin/sh", {"-c", c.linea}, "", dir.ruta());
        EXPECT_EQ(r.errores, c.errores) << c.linea;
        EXPECT_EQ(r.estado, c.estado) << c.linea;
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
    std::string texto = "registro,estado\n";
    for (int i = 1000; i < 10012; ++i) {
        if (i < 1616 || i >= 10000) {
            archivo[static_cast<std::size_t>(i)] = '\1';
            texto += std::to_string(i) + ",ocupado\n";
        }
    }
    ASSERT_EQ(texto.size(), 2U * 4096);
    escribir("d.dat", archivo);
    EXPECT_EQ(directo({"listar", "d.dat", "--tamano", "1", "--formato", "csv"}).salida, texto);
    const auto r = soporte::ejecutar(
        "/bin/sh", {"-c", std::string(DIRECTO) + " listar d.dat --tamano 1 --formato csv > /dev/full"}, "", dir.ruta());
    EXPECT_EQ(r.errores, "directo: salida estandar: no queda espacio en el disco\n");
    EXPECT_EQ(r.estado, 1);
}

// A listing whose output is lost stops there: it reads on to no slot that
// would tell of itself (20000 has no UTF-8 text), whatever the reader.
TEST_F(Directo, ListingStopsAtItsFirstLostOutput) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    std::string datos;
    for (int i = 0; i <= 20000; ++i) {
        datos += soporte::slot_cliente(1, i, i == 20000 ? "\xff" : "Apellido", "Nombre");
    }
    escribir("d.dat", datos);
    const std::string listar = std::string(DIRECTO) + " listar d.dat --esquema cliente.toml --formato jsonl";
    const std::string razones[][2] = {
        {listar + " > /dev/full; echo estado $? >&2", "no queda espacio en el disco"},
        {"trap '' PIPE; (" + listar + "; echo estado $? >&2) | true", "el lector se cerro"},
    };
    for (const auto& [linea, razon] : razones) {
        const auto r = soporte::ejecutar("/bin/sh", {"-c", linea}, "", dir.ruta());
        EXPECT_EQ(r.errores, "directo: salida estandar: " + razon + "\nestado 1\n") << linea;
    }
}

} // namespace
