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
        {{}, 2, "directo: falta el subcomando (crear, info, listar, verificar, purgar, importar, exportar, editar)"},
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
    const std::string cuatro = "registros: 4\nvacios: 1\nocupados: 1\nborrados: 1\ndesconocidos: 1\n";
    const caso casos[] = {
        {"", "registros: 0\nvacios: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\n"},
        {std::string("\0abc\1abc\2abc\7abc", 16), cuatro},
        {std::string("\0abc\1abc\2abc\7abc\1x", 18), cuatro + "bytes sobrantes: 2\n"},
        {"\1ab", "registros: 0\nvacios: 0\nocupados: 0\nborrados: 0\ndesconocidos: 0\nbytes sobrantes: 3\n"},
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
        {sano + "\1",
         {"--esquema", "cliente.toml"},
         "archivo: 1 byte sobrante tras el ultimo registro de 208 bytes\n1 problema\n",
         1},
        {enfermo,
         {"--esquema", "cliente.toml"},
         "archivo: 3 bytes sobrantes tras el ultimo registro de 208 bytes\n"
         "registro 3: vacio con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 5: el campo apellido no tiene terminador\n"
         "registro 6: el campo apellido no tiene terminador\n"
         "registro 6: el campo nombre no tiene terminador\n"
         "registro 7: vacio con bytes distintos de cero\n"
         "7 problemas\n",
         1},
        // Without a layout, texts are not looked at.
        {enfermo,
         {"--tamano", "208"},
         "archivo: 3 bytes sobrantes tras el ultimo registro de 208 bytes\n"
         "registro 3: vacio con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 7: vacio con bytes distintos de cero\n"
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
    // Widths: registro 8, estado 11, codigo 11, apellido 100 (columns, not
    // bytes: "\xc3\xb1" is one), then nombre; numbers to the right.
    EXPECT_EQ(r.salida, "registro  estado" + sp(5) + "  " + sp(5) + "codigo  apellido" + sp(92) + "  nombre\n" + sp(7) +
                            "3  ocupado" + sp(4) + "  " + sp(9) + "42  Perez" + sp(95) + "  Juan\n" + sp(7) +
                            "5  borrado" + sp(4) + "  " + sp(9) + "-7  Paz, \"Ana\"" + sp(90) + "  Maria Jose\n" +
                            sp(7) + "6  ocupado" + sp(4) + "  " + sp(10) +
                            "8  Nu\xc3\xb1"
                            "ez" +
                            sp(95) + "  Iv\xc3\xa1n\n" + sp(7) + "9  ocupado" + sp(4) + "  " + sp(1) + "2147483647  " +
                            std::string(100, 'L') + "  lleno\n" + sp(6) +
                            "10  desconocido  -2147483648  dos\\x0alineas" + sp(87) + "  a\\x0db\n" + sp(6) +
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

// ---------------------------------------------------------------- purgar

TEST_F(Directo, PurgarWipesDeletedSlotsOnly) {
    const std::string antes = soporte::slot_cliente(2, 1, "a", "b") + soporte::slot_cliente(1, 2, "c", "d") + vacio +
                              soporte::slot_cliente(2, 3, "e", "f") + soporte::slot_cliente(7, 4, "g", "h");
    escribir("datos.dat", antes + "\2\2");
    const auto r = directo({"purgar", "datos.dat", "--tamano", "208"});
    EXPECT_EQ(r.salida, "2 registros purgados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(bytes("datos.dat"), vacio + soporte::slot_cliente(1, 2, "c", "d") + vacio + vacio +
                                      soporte::slot_cliente(7, 4, "g", "h") + "\2\2");

    const auto otra = directo({"purgar", "datos.dat", "--tamano", "208"});
    EXPECT_EQ(otra.salida, "0 registros purgados\n");
}

} // namespace
