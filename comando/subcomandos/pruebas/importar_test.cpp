// directo importar, run as a program: every bad input refused with the data
// file unchanged, the round trip through listar, values too long or too deep,
// and a write that fails part-way.
#include "con_directo.hpp"
#include "diez_clientes.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = soporte::tamano_cliente;

class Importar : public soporte::diez_clientes {
protected:
    soporte::resultado importar(const std::string& formato, const std::string& entrada,
                                const std::vector<std::string>& mas = {}) const {
        std::vector<std::string> argumentos{"importar", "datos.dat", "--esquema", "cliente.toml", "--formato", formato};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos, entrada);
    }
};

const std::string cabecera = "registro,estado,codigo,apellido,nombre\n";

TEST_F(Importar, BadRowsAreAllNamedAndNothingIsWritten) {
    struct caso {
        const char* formato;
        std::string entrada;
        std::string errores;
    };
    const std::string cien(100, 'x');
    std::string enies;
    for (int i = 0; i < 20; ++i) {
        enies += "\xc3\xb1";
    }
    const caso casos[] = {
        {"csv", "", "directo: línea 1: falta la fila de cabecera\n"},
        {"csv", "registro,codigo,apellido,nombre,edad\n", "directo: línea 1: columna desconocida: edad\n"},
        {"csv", "registro,codigo,apellido\n", "directo: línea 1: falta la columna nombre\n"},
        {"csv", "codigo,apellido,nombre,codigo\n",
         "directo: línea 1: columna repetida: codigo\ndirecto: línea 1: falta la columna registro\n"},
        {"csv", cabecera + "uno,ocupado,1,a,b\n", "directo: línea 2: registro no es un número: uno\n"},
        {"csv", cabecera + " 1,ocupado,1,a,b\n", "directo: línea 2: registro no es un número:  1\n"},
        // Quoted by its first 40 bytes, cut between two characters.
        {"csv", cabecera + "a" + enies + ",ocupado,1,a,b\n",
         "directo: línea 2: registro no es un número: a" + enies.substr(0, 38) + "...\n"},
        {"csv", cabecera + "10,ocupado,1,a,b\n-1,ocupado,1,a,b\n",
         "directo: línea 2: registro 10 fuera del archivo, que tiene 10 registros\n"
         "directo: línea 3: registro -1 fuera del archivo, que tiene 10 registros\n"},
        {"csv", cabecera + "1,ocupado,1,a,b\n\n1,borrado,2,c,d\n",
         "directo: línea 4: registro 1 repetido (ya viene en la línea 2)\n"},
        {"csv", cabecera + "1,ocupado,2147483648,a,b\n3,ocupado,1.5,a,b\n4,ocupado,,a,b\n",
         "directo: línea 2: campo codigo: no es un entero de 32 bits: 2147483648\n"
         "directo: línea 3: campo codigo: no es un entero de 32 bits: 1.5\n"
         "directo: línea 4: campo codigo: no es un entero de 32 bits: \n"},
        {"csv", cabecera + "1,ocupado,1," + cien + ",b\n",
         "directo: línea 2: campo apellido: texto de 100 bytes; caben 99\n"},
        {"csv", cabecera + std::string("1,ocupado,1,a\0b,c\n", 18),
         "directo: línea 2: campo apellido: el texto tiene un byte cero\n"},
        {"csv", cabecera + "1,vivo,1,a,b\n1\n",
         "directo: línea 2: estado debe ser ocupado o borrado: vivo\n"
         "directo: línea 3: la fila tiene 1 valores y la cabecera 5\n"},
        {"csv", cabecera + "1,ocupado,1,\"dos\nlineas,b\n",
         "directo: línea 2: CSV mal formado: falta la comilla que "
         "cierra un valor\n"},
        {"csv", cabecera + "1,ocupado,1,a\"b,c\n", "directo: línea 2: CSV mal formado: comilla fuera de lugar\n"},
        {"csv", cabecera + "2,ocupado,1,a,b\n",
         "directo: línea 2: el registro 2 no está vacío (--reemplazar lo "
         "sobrescribe)\n"},
        {"jsonl",
         "{\"registro\":1,\"codigo\":1,\"apellido\":\"a\"}\n[1]\n\n{\"registro\":\"3\",\"codigo\":1,"
         "\"apellido\":\"a\",\"nombre\":7,\"edad\":3}\n",
         "directo: línea 1: falta la columna nombre\n"
         "directo: línea 2: se esperaba un objeto JSON\n"
         "directo: línea 4: registro no es un número: \"3\"\n"
         "directo: línea 4: campo nombre: se esperaba un texto: 7\n"
         "directo: línea 4: columna desconocida: edad\n"},
        {"jsonl", "{\"registro\":1,\"codigo\":1,\"apellido\":\"a\\u0000b\",\"nombre\":\"\",\"estado\":\"vacio\"}\n",
         "directo: línea 1: estado debe ser ocupado o borrado: vacio\n"
         "directo: línea 1: campo apellido: el texto tiene un byte cero\n"},
        {"jsonl", "{\"registro\":1,\"codigo\":1e999,\"apellido\":\"a\",\"nombre\":\"b\"}\n",
         "directo: línea 1: JSON: número fuera de rango: 1e999\n"},
        {"jsonl", "{\"registro\":1,\n",
         "directo: línea 1: JSON mal formado en la columna 15: la línea termina antes de tiempo; se esperaba un "
         "texto entre comillas\n"},
    };
    for (const caso& c : casos) {
        const auto r = importar(c.formato, c.entrada);
        EXPECT_EQ(r.errores, c.errores) << c.entrada;
        EXPECT_EQ(r.salida, "") << c.entrada;
        EXPECT_EQ(r.estado, 1) << c.entrada;
        EXPECT_EQ(datos(), antes) << c.entrada;
    }
}

TEST_F(Importar, AtMostTwentyProblemLinesThenTheCount) {
    std::string entrada = cabecera;
    for (int i = 0; i < 25; ++i) {
        entrada += "x,ocupado,1,a,b\n";
    }
    const auto r = importar("csv", entrada);
    std::string esperado;
    for (int linea = 2; linea <= 21; ++linea) {
        esperado += "directo: línea " + std::to_string(linea) + ": registro no es un número: x\n";
    }
    EXPECT_EQ(r.errores, esperado + "directo: y 5 problemas más\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(datos(), antes);
}

// JSON Lines of megabytes, parsed in batches on many threads: every row and
// every problem comes out in line order, whatever batch or block of the input
// it falls in; a blank line still counts as a line.
TEST_F(Importar, LongJsonLinesInputKeepsTheOrderOfItsLines) {
    constexpr int filas = 30000;
    std::filesystem::remove(dir / "datos.dat");
    ASSERT_EQ(directo({"crear", "datos.dat", "--cantidad", std::to_string(filas), "--esquema", "cliente.toml"}).estado,
              0);
    const std::string vacio = datos();
    std::vector<std::string> lineas;
    std::string esperado = vacio;
    for (int i = 0; i < filas; ++i) {
        const int registro = filas - 1 - i; // from the end, so that no slot comes in line order
        if (i % 1000 == 999) {
            lineas.emplace_back("  ");
        }
        lineas.push_back("{\"nombre\":\"N" + std::to_string(i) + "\",\"registro\":" + std::to_string(registro) +
                         ",\"codigo\":" + std::to_string(7 * i - 3) + ",\"apellido\":\"A" + std::to_string(i) + "\"}");
        esperado.replace(static_cast<std::size_t>(registro) * tamano, tamano,
                         soporte::slot_cliente(1, 7 * i - 3, "A" + std::to_string(i), "N" + std::to_string(i)));
    }
    const auto juntas = [](const std::vector<std::string>& v) {
        std::string texto;
        for (const std::string& l : v) {
            texto += l + "\n";
        }
        return texto;
    };
    auto r = importar("jsonl", juntas(lineas));
    EXPECT_EQ(r.salida, "30000 registros importados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(datos(), esperado);

    // Problems planted far apart, a line longer than a batch among them.
    std::filesystem::remove(dir / "datos.dat");
    soporte::escribir_bytes(dir / "datos.dat", vacio);
    lineas[1] = "{\"registro\":\"x\",\"codigo\":1,\"apellido\":\"a\",\"nombre\":\"b\"}";
    lineas[9000] = "{\"registro\":";
    lineas[15000] = "{\"registro\":" + std::string(300000, ' ') + "1}";
    lineas[20000] = "{\"registro\":29995,\"codigo\":1,\"apellido\":\"a\",\"nombre\":\"b\"}";
    lineas.back() = lineas.back().substr(0, lineas.back().size() - 1) + ",\"edad\":3}";
    r = importar("jsonl", juntas(lineas));
    EXPECT_EQ(
        r.errores,
        "directo: línea 2: registro no es un número: \"x\"\n"
        "directo: línea 9001: JSON mal formado en la columna 13: la línea termina antes de tiempo; se esperaba un "
        "valor\n"
        "directo: línea 15001: la línea tiene más de 5012 bytes, más de lo que ocupa una fila de "
        "este formato\n"
        "directo: línea 20001: registro 29995 repetido (ya viene en la línea 5)\n"
        "directo: línea " +
            std::to_string(lineas.size()) + ": columna desconocida: edad\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(datos(), vacio);
}

// Columns in any order, CRLF line ends and a leading byte order mark, as a
// spreadsheet writes them.
TEST_F(Importar, WritesWholeSlotsInAnyColumnOrder) {
    auto r = importar(
        "csv", "\xef\xbb\xbfnombre,registro,apellido,codigo\r\nJuan,0,Perez,42\r\n\"x,\"\"y\"\"\",9,\"\",-1\r\n");
    EXPECT_EQ(r.salida, "2 registros importados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    std::string esperado = antes;
    esperado.replace(0, tamano, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    esperado.replace(9 * tamano, tamano, soporte::slot_cliente(1, -1, "", "x,\"y\""));
    EXPECT_EQ(datos(), esperado);

    // --reemplazar overwrites whole slots, from standard input.
    r = directo({"importar", "datos.dat", "--esquema", "cliente.toml", "--formato", "jsonl", "--reemplazar", "-"},
                "{\"estado\":\"borrado\",\"registro\":2,\"codigo\":7,\"apellido\":\"Paz\",\"nombre\":\"Ana\"}\n");
    EXPECT_EQ(r.salida, "1 registro importado\n");
    EXPECT_EQ(r.estado, 0);
    esperado.replace(2 * tamano, tamano, soporte::slot_cliente(2, 7, "Paz", "Ana"));
    EXPECT_EQ(datos(), esperado);
}

// listar's output, imported into a fresh file of the same layout, gives the
// same bytes, for a file written by abm_clientes.
TEST_F(Importar, RoundTripThroughListar) {
    soporte::escribir_bytes(dir / "cliente4.dat", std::string(1000 * tamano, '\0'));
    const auto abm = soporte::ejecutar(ABM_CLIENTES,
                                       "3\n42\nPerez\nJuan\nS\n5\n-7\nPaz, \"Ana\"\n Maria Jose \nS\n"
                                       "999\n8\nNu\xc3\xb1"
                                       "ez\nIv\xc3\xa1n\nS\n0\n1\n\n\nS\n5\nS\nN\n",
                                       dir.ruta());
    ASSERT_EQ(abm.estado, 0);
    const std::string original = soporte::leer_bytes(dir / "cliente4.dat");
    for (const std::string formato : {"csv", "jsonl"}) {
        const auto listado = directo({"listar", "cliente4.dat", "--esquema", "cliente.toml", "--formato", formato});
        ASSERT_EQ(listado.estado, 0);
        std::filesystem::remove(dir / "copia.dat");
        ASSERT_EQ(directo({"crear", "copia.dat", "--cantidad", "1000", "--esquema", "cliente.toml"}).estado, 0);
        const auto r =
            directo({"importar", "copia.dat", "--esquema", "cliente.toml", "--formato", formato}, listado.salida);
        EXPECT_EQ(r.salida, "4 registros importados\n") << formato;
        EXPECT_EQ(soporte::leer_bytes(dir / "copia.dat"), original) << formato;
    }
}

// Values of any depth or length, in a layout whose rows are long enough to
// carry them: each message quotes at most a short prefix of the value's own
// bytes, one line per problem, and nothing is written.
TEST_F(Importar, DeepAndLongValuesAreQuotedByAShortPrefix) {
    soporte::escribir_bytes(dir / "ancho.toml",
                            "tamano = 65536\n"
                            "[[campo]]\nnombre = \"codigo\"\ntipo = \"entero\"\ndesplazamiento = 4\n"
                            "[[campo]]\nnombre = \"apellido\"\ntipo = \"texto\"\nlargo = 65000\n"
                            "desplazamiento = 8\n"
                            "[[campo]]\nnombre = \"nombre\"\ntipo = \"texto\"\nlargo = 100\n"
                            "desplazamiento = 65008\n");
    const std::string vacio(std::size_t{4} * 65536, '\0');
    soporte::escribir_bytes(dir / "ancho.dat", vacio);
    // 90,000 arrays deep: enough to overflow any stack a serializer would
    // recurse on.
    const auto anidados = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const std::string arreglos = anidados(90000);
    const std::string largo(150000, 'x');
    const std::string cuarenta = std::string(40, '[') + "...";
    struct caso {
        std::string linea;
        std::string errores;
    };
    const caso casos[] = {
        {R"({"registro":1,"codigo":1,"apellido":)" + arreglos + R"(,"nombre":"x"})",
         "directo: línea 1: campo apellido: se esperaba un texto: " + cuarenta + "\n"},
        {R"({"registro":)" + arreglos + R"(,"codigo":1,"apellido":"a","nombre":"x"})",
         "directo: línea 1: registro no es un número: " + cuarenta + "\n"},
        {R"({"registro":1,"codigo":)" + arreglos + R"(,"apellido":"a","nombre":"x","estado":)" + arreglos + "}",
         "directo: línea 1: estado debe ser ocupado o borrado: " + cuarenta +
             "\ndirecto: línea 1: campo codigo: no es un entero de 32 bits: " + cuarenta + "\n"},
        {R"({"registro":1,"codigo":{"a":[1, 2]} ,"apellido":")" + largo + R"(","nombre":"x",")" + largo + R"(":1})",
         "directo: línea 1: campo codigo: no es un entero de 32 bits: {\"a\":[1, 2]}\n"
         "directo: línea 1: campo apellido: texto de 150000 bytes; caben 64999\n"
         "directo: línea 1: columna desconocida: " +
             std::string(40, 'x') + "...\n"},
        {R"({"registro":1,"codigo":1,"apellido":"a","nombre":[")" + largo + R"("]})",
         "directo: línea 1: campo nombre: se esperaba un texto: [\"" + std::string(38, 'x') + "...\n"},
        {R"({"registro":1,"codigo":")" + largo + R"(","apellido":"a","nombre":"b"})",
         "directo: línea 1: campo codigo: no es un entero de 32 bits: \"" + std::string(39, 'x') + "...\n"},
        {R"({"registro":1, "codigo" :  true  ,"apellido":"a","nombre":"b"})",
         "directo: línea 1: campo codigo: no es un entero de 32 bits: true\n"},
        // No row of the layout is that long: the line is not even read.
        {R"({"registro":1,"codigo":1,"apellido":)" + anidados(2000000) + R"(,"nombre":"x"})",
         "directo: línea 1: la línea tiene más de 394412 bytes, más de lo que ocupa una fila de este formato\n"},
    };
    for (const caso& c : casos) {
        const auto r =
            directo({"importar", "ancho.dat", "--esquema", "ancho.toml", "--formato", "jsonl"}, c.linea + "\n");
        EXPECT_EQ(r.errores, c.errores) << c.errores;
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(soporte::leer_bytes(dir / "ancho.dat"), vacio);
    }
}

// A value, a row or a line longer than the layout can hold is refused as
// soon as it is: a CSV input is read no further (libcsv would gather a value
// whole first), a JSON line is skipped to its end, and what is named is the
// layout's bound.
TEST_F(Importar, WhatNoRowCanHoldIsRefusedAtOnce) {
    const std::string megas(3000000, 'x');
    struct caso {
        const char* formato;
        std::string entrada;
        std::string errores;
    };
    const caso casos[] = {
        {"csv", cabecera + "1,ocupado,1," + megas + ",b\n3,vivo,1,a,b\n",
         "directo: línea 2: campo apellido: texto de más de 100 bytes; caben 99\n"},
        {"csv", cabecera + "1,ocupado,\"" + megas + "\",a,b\n",
         "directo: línea 2: campo codigo: valor de más de 148 bytes, más de lo que escribe un valor del campo\n"},
        {"csv", cabecera + "1,ocupado,1,a,b\n3,borrado,1,a,b,\"\n\n" + megas + "\"\n",
         "directo: línea 3: la fila tiene más valores que la cabecera, que tiene 5\n"},
        {"csv", cabecera + megas + ",ocupado,1,a,b\n",
         "directo: línea 2: la columna registro tiene un valor de más de 128 bytes\n"},
        {"csv", "registro,codigo,apellido,nombre," + megas + "\n1,2,a,b,c\n",
         "directo: línea 1: columna desconocida: " + std::string(40, 'x') + "...\n"},
        // A row of a million columns is counted, not kept.
        {"csv", cabecera + "1,ocupado,1,a,b" + std::string(2000000, ',') + "\n",
         "directo: línea 2: la fila tiene 2000005 valores y la cabecera 5\n"},
        {"jsonl", "{\"registro\":1,\"codigo\":1,\"apellido\":\"" + megas + "\",\"nombre\":\"b\"}\n{\"registro\":2}\n",
         "directo: línea 1: la línea tiene más de 5012 bytes, más de lo que ocupa una fila de este formato\n"
         "directo: línea 2: falta la columna codigo\ndirecto: línea 2: falta la columna apellido\n"
         "directo: línea 2: falta la columna nombre\n"},
    };
    for (const caso& c : casos) {
        const auto r = importar(c.formato, c.entrada);
        EXPECT_EQ(r.errores, c.errores) << c.errores;
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(datos(), antes);
    }
}

// A file size limit makes the write fail part-way (SIGXFSZ, which would
// kill the command, is ignored): the slot is named, with the reason and the
// count of slots written, and they are put back from the journal at once,
// within the limit, since only the bytes that changed are written back. The
// file is as it was, and no journal is left.
TEST_F(Importar, WriteFailingPartWayIsUndone) {
    const std::string vacios(1000 * tamano, '\0');
    soporte::escribir_bytes(dir / "grande.dat", vacios);
    std::string entrada = cabecera;
    for (int i = 400; i < 600; ++i) {
        entrada += std::to_string(i) + ",ocupado," + std::to_string(i) + ",a,b\n";
    }
    soporte::escribir_bytes(dir / "filas.csv", entrada);
    // 200 blocks of 512 bytes: writes past byte 102,400 fail (slot 492 is
    // cut). The checked rows kept aside for the writes take less.
    const auto r = soporte::ejecutar(
        "/bin/sh",
        {"-c", std::string("ulimit -f 200; exec ") + DIRECTO + " importar grande.dat filas.csv --esquema cliente.toml"},
        "", dir.ruta());
    EXPECT_EQ(r.errores, "directo: grande.dat: no se pudo escribir el registro 492 (archivo demasiado grande); no se "
                         "importa nada: 92 registros escritos y repuestos como estaban\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "grande.dat"), vacios);
    EXPECT_FALSE(std::filesystem::exists(dir / "grande.dat-diario"));
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.estado, 1);
    const auto info = directo({"info", "grande.dat", "--tamaño", "208"});
    EXPECT_EQ(info.estado, 0) << info.errores;
    EXPECT_EQ(datos().size(), antes.size());
    EXPECT_EQ(soporte::leer_bytes(dir / "grande.dat"), vacios);
    EXPECT_FALSE(std::filesystem::exists(dir / "grande.dat-diario"));
}

// ---------------------------------------------------------------- options

class ImportarOpciones : public soporte::con_directo {
protected:
    void SetUp() override { std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml"); }
};

TEST_F(ImportarOpciones, AsATable) {
    const std::string uno = soporte::slot_cliente(1, 5, "Lleno", "Ya");
    const std::string vacio(tamano, '\0');
    // Slots: 0 empty, 1 occupied, 2 to 4 empty.
    const std::string base = vacio + uno + vacio + vacio + vacio;
    struct caso {
        std::vector<std::string> mas;
        std::string entrada;
        std::string salida;
        std::string errores;
        int estado;
        std::string archivo; // the file after, when it changes
    };
    const std::string ana = soporte::slot_cliente(1, 7, "Paz", "Ana");
    const std::string eva = soporte::slot_cliente(1, 8, "Gil", "Eva");
    const caso casos[] = {
        // Rows without a slot number into the empty slots, in slot order.
        {{"--libres"},
         "codigo,apellido,nombre\n7,Paz,Ana\n8,Gil,Eva\n",
         "2 registros importados en los registros 0 a 2\n",
         "",
         0,
         ana + uno + eva + vacio + vacio},
        {{"--libres"},
         "registro,codigo,apellido,nombre\n,7,Paz,Ana\n0,8,Gil,Eva\n",
         "2 registros importados en los registros 0 a 2\n",
         "",
         0,
         eva + uno + ana + vacio + vacio},
        {{"--libres"},
         "codigo,apellido,nombre\n1,a,b\n2,a,b\n3,a,b\n4,a,b\n5,a,b\n",
         "",
         "directo: datos.dat: 5 filas vienen sin número de registro y hay 4 registros vacíos libres; faltan 1; no se "
         "importa nada\n",
         1,
         base},
        {{"--libres", "--reemplazar"}, "codigo,apellido,nombre\n", "", "directo: ...", 2, base},
        // Spreadsheet CSV: a separator of their own, blank rows, names in any case.
        {{"--separador", ";"},
         "Registro;CODIGO;Apellido;nombre\r\n;;;\r\n\r\n0;7;Paz;Ana\r\n;;;\r\n",
         "1 registro importado\n",
         "",
         0,
         ana + uno + vacio + vacio + vacio},
        {{"--separador", "tab"},
         "registro\tcodigo\tapellido\tnombre\n3\t8\tGil\tEva\n",
         "1 registro importado\n",
         "",
         0,
         vacio + uno + vacio + eva + vacio},
        {{"--separador", "::"}, "", "", "directo: --separador: debe ser un byte, o tab: ::\n", 2, base},
        // No header: the columns given.
        {{"--columnas", "registro,codigo,apellido,nombre"},
         "4,8,Gil,Eva\n",
         "1 registro importado\n",
         "",
         0,
         vacio + uno + vacio + vacio + eva},
        {{"--columnas", "registro,edad"}, "4,8\n", "", "directo: --columnas: columna desconocida: edad\n", 2, base},
        // A file that is not a whole number of slots is refused.
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(dir / "datos.dat", base);
        std::vector<std::string> argumentos{"importar", "datos.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), c.mas.begin(), c.mas.end());
        const auto r = directo(argumentos, c.entrada);
        EXPECT_EQ(r.salida, c.salida) << c.entrada;
        if (c.errores == "directo: ...") {
            EXPECT_TRUE(r.errores.starts_with("directo: ")) << r.errores;
        } else {
            EXPECT_EQ(r.errores, c.errores) << c.entrada;
        }
        EXPECT_EQ(r.estado, c.estado) << c.entrada;
        EXPECT_EQ(bytes("datos.dat"), c.archivo) << c.entrada;
    }
    // A layout of the wrong size: the file is refused, unchanged.
    soporte::escribir_bytes(dir / "datos.dat", base + "x");
    const auto r = directo({"importar", "datos.dat", "--esquema", "cliente.toml"}, "registro,codigo,apellido,nombre\n");
    EXPECT_EQ(r.errores, "directo: datos.dat: tiene 1041 bytes, que no son un número entero de registros de 208 bytes "
                         "(registro 5 incompleto: 1 byte de 208); no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("datos.dat"), base + "x");
}

} // namespace
