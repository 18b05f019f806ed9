// SQL over slot files: `directo sql` and the sqlite3 shell with the extension
// loaded, run as programs. Queries are checked against the same queries on
// the tables `exportar --sqlite` makes of the same files; writes by the
// file's bytes afterwards; refusals by the file left as it was.
#include "espera.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"
#include "tabla.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A layout of every kind of value, with bytes no field describes (1 to 3,
// 52 to 63).
const char* const tipos = R"(tamano = 64
[[campo]]
nombre = "codigo"
tipo = "entero"
desplazamiento = 4
[[campo]]
nombre = "saldo"
tipo = "decimal"
escala = 2
formato = "empaquetado"
largo = 5
desplazamiento = 8
[[campo]]
nombre = "alta"
tipo = "fecha"
formato = "%Y%m%d"
largo = 8
desplazamiento = 13
[[campo]]
nombre = "activo"
tipo = "lógico"
verdadero = "S"
falso = "N"
desplazamiento = 21
[[campo]]
nombre = "clave"
tipo = "bytes"
largo = 2
desplazamiento = 22
[[campo]]
nombre = "peso"
tipo = "real"
bytes = 8
desplazamiento = 24
[[campo]]
nombre = "nombre"
tipo = "texto"
largo = 20
desplazamiento = 32
)";

const char* const cabecera = "registro,estado,codigo,saldo,alta,activo,clave,peso,nombre\n";

// Where two files' bytes first differ, or nothing when they do not.
std::string distinto(const std::string& visto, const std::string& esperado) {
    if (visto == esperado) {
        return "";
    }
    std::size_t i = 0;
    while (i < visto.size() && i < esperado.size() && visto[i] == esperado[i]) {
        ++i;
    }
    return "sizes " + std::to_string(visto.size()) + " and " + std::to_string(esperado.size()) +
           ", first difference at byte " + std::to_string(i);
}

class Sql : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    void SetUp() override {
        soporte::escribir_bytes(dir / "tipos.toml", tipos);
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    }

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    // The sqlite3 shell on `base`, the extension loaded first. Under
    // AddressSanitizer, with its runtime loaded before all else (the shell's
    // own leaks are not the extension's).
    soporte::resultado shell(const std::string& base, std::vector<std::string> sentencias, bool con_extension = true,
                             const std::vector<std::string>& opciones = {"-csv", "-header"}) const {
        std::filesystem::path programa = SQLITE3;
        std::vector<std::string> argumentos;
        if (!std::string_view(SQLITE3_PRECARGA).empty()) {
            programa = "/usr/bin/env";
            argumentos = {std::string("LD_PRELOAD=") + SQLITE3_PRECARGA, "ASAN_OPTIONS=detect_leaks=0", SQLITE3};
        }
        argumentos.insert(argumentos.end(), opciones.begin(), opciones.end());
        argumentos.push_back(base);
        if (con_extension) {
            sentencias.insert(sentencias.begin(), std::string(".load ") + EXTENSION);
        }
        argumentos.insert(argumentos.end(), sentencias.begin(), sentencias.end());
        return soporte::ejecutar(programa, argumentos, "", dir.ruta());
    }
    // A file of `cantidad` empty slots of the layout, then the rows.
    void llenar(const std::string& archivo, const std::string& esquema, int cantidad, const std::string& filas) const {
        ASSERT_EQ(directo({"crear", archivo, "--cantidad", std::to_string(cantidad), "--esquema", esquema}).estado, 0);
        const auto r = directo({"importar", archivo, "--esquema", esquema}, filas);
        ASSERT_EQ(r.estado, 0) << r.errores;
    }
    std::string bytes(const std::string& archivo) const { return soporte::leer_bytes(dir / archivo); }
};

const std::string filas_uno = std::string(cabecera) + "0,ocupado,5,12.50,2026-01-31,true,00ff,1.5,Ana\n"
                                                      "1,ocupado,-3,-0.07,,false,abcd,0.1,Bruno\n"
                                                      "2,borrado,7,184.66,2025-12-01,true,0000,-2,Carla\n"
                                                      "4,ocupado,0,0.00,2024-02-29,false,1234,1e+300,Diego\n"
                                                      "5,ocupado,-11,99999.99,2026-06-15,true,ffff,-0.5,Ana\n"
                                                      "7,ocupado,5,1.00,2026-01-31,false,0102,3.25,\"Eva, la\"\n"
                                                      "9,ocupado,12,-5.5,2020-10-10,true,0a0b,100,\xc3\x91"
                                                      "and\xc3\xba\n"
                                                      "11,ocupado,3,7,,false,0000,2.5,Bruno\n";
const std::string filas_dos = std::string(cabecera) + "0,ocupado,5,1,2026-01-01,true,0001,1,Ana\n"
                                                      "1,ocupado,12,2,2026-01-02,false,0002,2,Zoe\n"
                                                      "3,ocupado,3,3,2026-01-03,true,0003,3,Bruno\n"
                                                      "6,borrado,-3,4,2026-01-04,false,0004,4,Carla\n";

// The same query on the two slot files as tables, and on the tables exportar
// makes of them, beside a table of the database: through directo sql (the
// file tables, temporary, come before the database's of the same name) and
// through the sqlite3 shell.
TEST_F(Sql, QueriesGiveWhatTheExportedTablesGive) {
    llenar("uno.dat", "tipos.toml", 12, filas_uno);
    llenar("dos.dat", "tipos.toml", 8, filas_dos);
    for (const auto& [archivo, tabla] : {std::pair{"uno.dat", "a"}, std::pair{"dos.dat", "b"}}) {
        const auto r =
            directo({"exportar", archivo, "--esquema", "tipos.toml", "--sqlite", "ref.db", "--tabla", tabla});
        ASSERT_EQ(r.estado, 0) << r.errores;
    }
    ASSERT_EQ(shell("ref.db",
                    {"CREATE TABLE ciudad (id INTEGER, ciudad TEXT)",
                     "INSERT INTO ciudad VALUES (0, 'Rosario'), (1, 'Salta'), (2, 'Lima')"},
                    false)
                  .estado,
              0);
    const std::vector<std::string> tablas{"--tabla", "a=uno.dat:tipos.toml", "--tabla", "b=dos.dat:tipos.toml"};
    const std::vector<std::string> crear{
        "CREATE VIRTUAL TABLE temp.a USING directo(archivo = 'uno.dat', esquema = 'tipos.toml')",
        "CREATE VIRTUAL TABLE temp.b USING directo(archivo = 'dos.dat', esquema = \"tipos.toml\")"};
    const char* const consultas[] = {
        "SELECT * FROM a ORDER BY registro",
        "SELECT * FROM b",
        "SELECT registro, nombre FROM a WHERE codigo < 0",
        "SELECT registro FROM a WHERE codigo >= 5 AND codigo <> 7 AND 12 > codigo",
        "SELECT registro FROM a WHERE codigo = '5' OR codigo IN (12, -3) OR codigo > 6.5",
        "SELECT registro, activo FROM a WHERE activo = 1 AND codigo <= 5",
        "SELECT registro, saldo, typeof(saldo) FROM a WHERE saldo > 10.5 ORDER BY saldo DESC",
        "SELECT registro FROM a WHERE registro BETWEEN 2 AND 5",
        "SELECT registro, nombre FROM a WHERE registro IN (1, 4, 9, 30) ORDER BY registro",
        "SELECT * FROM a WHERE registro = 4",
        "SELECT * FROM a WHERE registro = 3",
        "SELECT registro FROM a WHERE registro > 3.5 AND registro <= 9",
        "SELECT registro FROM a WHERE registro < -1 OR registro >= 11",
        "SELECT nombre, registro FROM a ORDER BY nombre DESC, registro",
        "SELECT activo, count(*), sum(saldo), min(alta), max(peso), total(codigo) FROM a GROUP BY activo ORDER BY 1",
        "SELECT count(DISTINCT nombre), count(alta), count(*), avg(saldo) FROM a",
        "SELECT estado, count(*) FROM a GROUP BY estado ORDER BY estado",
        "SELECT a.registro, a.nombre, b.nombre FROM a JOIN b ON a.codigo = b.codigo ORDER BY a.registro, b.registro",
        "SELECT codigo FROM a EXCEPT SELECT codigo FROM b ORDER BY 1",
        "SELECT b.registro FROM b LEFT JOIN a USING (registro) WHERE a.registro IS NULL ORDER BY 1",
        "SELECT a.nombre, c.ciudad FROM a JOIN ciudad c ON c.id = abs(a.codigo) % 3 ORDER BY a.registro",
        "SELECT registro, hex(clave), typeof(clave), typeof(alta), typeof(activo), typeof(peso) FROM a ORDER BY 1",
        "SELECT registro FROM a ORDER BY registro LIMIT 3",
        "SELECT nombre FROM a WHERE nombre LIKE 'b%' ORDER BY registro",
    };
    for (const std::string consulta : consultas) {
        std::vector<std::string> en_archivos{"sql", "--bd", "ref.db", "--formato", "csv"};
        en_archivos.insert(en_archivos.end(), tablas.begin(), tablas.end());
        en_archivos.push_back(consulta);
        const auto de_archivos = directo(en_archivos);
        const auto exportadas =
            directo({"sql", "--bd", "ref.db", "--formato", "csv", "--tabla", "otra=uno.dat:tipos.toml", consulta});
        EXPECT_EQ(de_archivos.errores, "") << consulta;
        EXPECT_EQ(de_archivos.estado, 0) << consulta;
        EXPECT_EQ(exportadas.estado, 0) << consulta << exportadas.errores;
        EXPECT_EQ(de_archivos.salida, exportadas.salida) << consulta;
        EXPECT_NE(de_archivos.salida.find('\n'), std::string::npos) << consulta;

        std::vector<std::string> sentencias = crear;
        sentencias.push_back(consulta);
        const auto en_shell = shell("ref.db", sentencias);
        const auto en_shell_exportadas = shell("ref.db", {consulta}, false);
        EXPECT_EQ(en_shell.errores, "") << consulta;
        EXPECT_EQ(en_shell.salida, en_shell_exportadas.salida) << consulta;
    }
}

// The client file the writes start from: bytes no field describes (1 to 3)
// and bytes after a text's end hold something, which every write keeps.
class Escrituras : public Sql {
protected:
    std::string antes;

    void SetUp() override {
        Sql::SetUp();
        antes = std::string(10 * tamano, '\0');
        poner(antes, 0, soporte::slot_cliente(1, 1, "Uno", "Primero"));
        poner(antes, 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
        antes.replace(3 * tamano + 1, 3, "xyz");
        antes.replace(3 * tamano + 8 + 6, 6, "basura");
        poner(antes, 5, soporte::slot_cliente(2, 7, "Paz", "Ana"));
        antes.replace(5 * tamano + 1, 3, "uvw");
        antes[2 * tamano + 2] = 'e';
        soporte::escribir_bytes(dir / "cliente4.dat", antes);
    }

    static constexpr std::size_t tamano = 208;
    static void poner(std::string& archivo, std::size_t registro, const std::string& slot) {
        archivo.replace(registro * tamano, tamano, slot);
    }
    // The bytes of a field of slot `registro` in `archivo`: codigo at 4,
    // apellido at 8, nombre at 108.
    static void campo(std::string& archivo, std::size_t registro, std::size_t desde, std::string_view bytes,
                      std::size_t largo) {
        std::string valor(bytes);
        valor.resize(largo, '\0');
        archivo.replace(registro * tamano + desde, largo, valor);
    }
    static std::string codigo(std::int32_t n) {
        std::string b(4, '\0');
        std::memcpy(b.data(), &n, 4);
        return b;
    }
    soporte::resultado sql(const std::string& sentencias, const std::string& formato = "tabla") const {
        return directo({"sql", "cliente4.dat", "--esquema", "cliente.toml", "--formato", formato, sentencias});
    }
    soporte::resultado en_shell(const std::string& sentencias) const {
        return shell(":memory:",
                     {"CREATE VIRTUAL TABLE cliente4 USING directo(archivo = 'cliente4.dat', "
                      "esquema = 'cliente.toml')",
                      sentencias},
                     true, {});
    }
};

// Each write changes exactly the bytes it names, through directo sql and
// through the sqlite3 shell alike.
TEST_F(Escrituras, OnlyTheBytesNamedChange) {
    struct caso {
        std::string sql;
        std::string salida;
        std::string esperado;
    };
    std::vector<caso> casos;
    const auto nuevo = [&](std::string sql, std::string salida, auto cambiar) {
        std::string esperado = antes;
        cambiar(esperado);
        casos.push_back({std::move(sql), std::move(salida), std::move(esperado)});
    };
    nuevo("UPDATE cliente4 SET nombre = 'Ana Maria' WHERE registro = 3", "1 fila cambiada\n",
          [](std::string& b) { campo(b, 3, 108, "Ana Maria", 100); });
    // The same value keeps its bytes, those after the text's end included.
    nuevo("UPDATE cliente4 SET apellido = apellido, codigo = 42", "3 filas cambiadas\n", [](std::string& b) {
        campo(b, 0, 4, codigo(42), 4);
        campo(b, 5, 4, codigo(42), 4);
    });
    nuevo("DELETE FROM cliente4 WHERE codigo = 42", "1 fila cambiada\n", [](std::string& b) { b[3 * tamano] = 2; });
    nuevo("UPDATE cliente4 SET estado = 'ocupado' WHERE registro = 5", "1 fila cambiada\n",
          [](std::string& b) { b[5 * tamano] = 1; });
    nuevo("INSERT INTO cliente4 (codigo, apellido, nombre) VALUES (9, 'Nuevo', 'N')", "1 fila cambiada\n",
          [](std::string& b) { poner(b, 1, soporte::slot_cliente(1, 9, "Nuevo", "N")); });
    nuevo("INSERT INTO cliente4 (registro, codigo) VALUES (2, -1)", "1 fila cambiada\n", [](std::string& b) {
        b[2 * tamano] = 1;
        campo(b, 2, 4, codigo(-1), 4);
    });
    nuevo("INSERT OR REPLACE INTO cliente4 (registro, codigo) VALUES (3, 77)", "1 fila cambiada\n",
          [](std::string& b) { campo(b, 3, 4, codigo(77), 4); });
    nuevo("INSERT OR IGNORE INTO cliente4 (registro, codigo) VALUES (3, 1), (4, 2)", "1 fila cambiada\n",
          [](std::string& b) { poner(b, 4, soporte::slot_cliente(1, 2, "")); });
    nuevo("UPDATE cliente4 SET codigo = codigo * 2 WHERE registro BETWEEN 3 AND 9; DELETE FROM cliente4 WHERE "
          "registro = 0",
          "2 filas cambiadas\n1 fila cambiada\n", [](std::string& b) {
              campo(b, 3, 4, codigo(84), 4);
              campo(b, 5, 4, codigo(14), 4);
              b[0] = 2;
          });
    nuevo("BEGIN; UPDATE cliente4 SET nombre = upper(nombre); INSERT INTO cliente4 VALUES (9, 'borrado', 5, 'a', "
          "'b'); COMMIT",
          "3 filas cambiadas\n1 fila cambiada\n", [](std::string& b) {
              campo(b, 0, 108, "PRIMERO", 100);
              campo(b, 3, 108, "JUAN", 100);
              campo(b, 5, 108, "ANA", 100);
              poner(b, 9, soporte::slot_cliente(2, 5, "a", "b"));
          });
    // A savepoint rolled back takes back only what came after it.
    nuevo("BEGIN; UPDATE cliente4 SET codigo = 8 WHERE registro = 0; SAVEPOINT s; UPDATE cliente4 SET codigo = 9; "
          "DELETE FROM cliente4 WHERE registro = 3; ROLLBACK TO s; RELEASE s; COMMIT",
          "1 fila cambiada\n3 filas cambiadas\n1 fila cambiada\n",
          [](std::string& b) { campo(b, 0, 4, codigo(8), 4); });
    for (const caso& c : casos) {
        soporte::escribir_bytes(dir / "cliente4.dat", antes);
        const auto r = sql(c.sql, "csv");
        EXPECT_EQ(r.errores, "") << c.sql;
        EXPECT_EQ(r.salida, c.salida) << c.sql;
        EXPECT_EQ(r.estado, 0) << c.sql;
        EXPECT_EQ(distinto(bytes("cliente4.dat"), c.esperado), "") << c.sql;
        EXPECT_FALSE(std::filesystem::exists(dir / "cliente4.dat-diario")) << c.sql;

        soporte::escribir_bytes(dir / "cliente4.dat", antes);
        const auto s = en_shell(c.sql);
        EXPECT_EQ(s.errores, "") << c.sql;
        EXPECT_EQ(s.estado, 0) << c.sql;
        EXPECT_EQ(distinto(bytes("cliente4.dat"), c.esperado), "") << c.sql;
    }
}

// A write that cannot be done fails its statement naming the row and the
// field, and leaves the file as it was; so does any error of a statement
// in a transaction, and a transaction left without its COMMIT.
TEST_F(Escrituras, RefusalsLeaveTheFileAsItWas) {
    struct caso {
        std::string sql;
        std::string errores;
        std::string salida;
    };
    const std::string de = "directo: cliente4.dat: registro ";
    const caso casos[] = {
        {"UPDATE cliente4 SET codigo = 'x' WHERE registro = 3", de + "3: campo codigo: no es un entero de 32 bits: x\n",
         ""},
        {"UPDATE cliente4 SET codigo = 2147483648", de + "0: campo codigo: no es un entero de 32 bits: 2147483648\n",
         ""},
        {"UPDATE cliente4 SET codigo = 1.5 WHERE registro = 5",
         de + "5: campo codigo: no es un entero de 32 bits: 1.5\n", ""},
        {"UPDATE cliente4 SET apellido = '" + std::string(100, 'x') + "'",
         de + "0: campo apellido: texto de 100 bytes; caben 99\n", ""},
        {"UPDATE cliente4 SET nombre = NULL WHERE registro = 3",
         de + "3: campo nombre: NULL no es un valor de este campo\n", ""},
        {"UPDATE cliente4 SET nombre = 'a' || char(0) || 'b' WHERE registro = 3",
         de + "3: campo nombre: el texto tiene un byte cero\n", ""},
        {"UPDATE cliente4 SET nombre = CAST(x'ff' AS TEXT) WHERE registro = 3",
         de + "3: campo nombre: el texto no es UTF-8 válido\n", ""},
        {"UPDATE cliente4 SET estado = 'vacio' WHERE registro = 3",
         de + "3: estado debe ser ocupado o borrado: vacio\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (3, 1)",
         de + "3: no está vacío (INSERT OR REPLACE lo sobrescribe)\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (4, 1), (3, 2)",
         de + "3: no está vacío (INSERT OR REPLACE lo sobrescribe)\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (10, 1)",
         "directo: cliente4.dat: registro 10 fuera del archivo, que tiene 10 registros\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES ('tres', 1)",
         "directo: cliente4.dat: registro no es un número: tres\n", ""},
        {"UPDATE cliente4 SET registro = 4 WHERE registro = 3",
         de + "3: el número de un registro es su lugar en el archivo: no se cambia\n", ""},
        {"UPDATE cliente4 SET codigo = 1 WHERE estado = 'vacio'", de + "1: está vacío (INSERT lo llena)\n", ""},
        {"BEGIN; UPDATE cliente4 SET codigo = 1 WHERE registro = 3; UPDATE cliente4 SET codigo = 'x' WHERE registro = "
         "5; COMMIT",
         de + "5: campo codigo: no es un entero de 32 bits: x\n", "1 fila cambiada\n"},
        {"BEGIN; UPDATE cliente4 SET codigo = 1",
         "directo: la transacción quedó abierta, sin COMMIT: no se cambia nada\n", "3 filas cambiadas\n"},
        {"SELECT * FROM nada", "directo: error de SQL: no such table: nada\n", ""},
        {"UPDATE cliente4 SET", "directo: error de SQL: incomplete input\n", ""},
    };
    for (const caso& c : casos) {
        const auto r = sql(c.sql);
        EXPECT_EQ(r.errores, c.errores) << c.sql;
        EXPECT_EQ(r.salida, c.salida) << c.sql;
        EXPECT_EQ(r.estado, 1) << c.sql;
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "") << c.sql;

        // The shell gives the table's words; a transaction left open it
        // rolls back without a word.
        const auto s = en_shell(c.sql);
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "") << c.sql;
        const std::string propio = "directo: cliente4.dat: ";
        if (c.errores.starts_with(propio)) {
            EXPECT_NE(s.errores.find(c.errores.substr(9, c.errores.size() - 10)), std::string::npos)
                << c.sql << ": " << s.errores;
        }
    }
}

// A value importar refuses, directo sql refuses in the same words.
TEST_F(Sql, ValuesAreCheckedAsImportarChecksThem) {
    llenar("uno.dat", "tipos.toml", 2, filas_uno.substr(0, filas_uno.find("1,ocupado")));
    const std::string antes = bytes("uno.dat");
    struct caso {
        const char* campo;
        const char* sql; // the value as SQL
        const char* csv; // as a CSV cell
    };
    const caso casos[] = {
        {"alta", "'2026-02-30'", "2026-02-30"},
        {"alta", "'2026-1-3'", "2026-1-3"},
        {"saldo", "1.234", "1.234"},
        {"saldo", "12345678.9", "12345678.9"},
        {"activo", "'si'", "si"},
        {"clave", "'zz00'", "zz00"},
        {"clave", "x'010203'", "010203"},
        {"peso", "'abc'", "abc"},
        {"nombre",
         "'"
         "123456789012345678901"
         "'",
         "123456789012345678901"},
        {"codigo", "99999999999", "99999999999"},
    };
    for (const caso& c : casos) {
        std::string fila = "registro,estado,codigo,saldo,alta,activo,clave,peso,nombre\n";
        std::string valores[] = {"1", "1", "2026-01-01", "true", "0000", "1", "x"};
        const std::string campos[] = {"codigo", "saldo", "alta", "activo", "clave", "peso", "nombre"};
        fila += "1,ocupado";
        for (std::size_t i = 0; i < 7; ++i) {
            fila += "," + (campos[i] == c.campo ? std::string(c.csv) : valores[i]);
        }
        const auto importado = directo({"importar", "uno.dat", "--esquema", "tipos.toml", "--reemplazar"}, fila + "\n");
        const std::string prefijo = "directo: línea 2: ";
        ASSERT_EQ(importado.errores.substr(0, prefijo.size()), prefijo) << c.sql;
        const auto r = directo(
            {"sql", "uno.dat", "--esquema", "tipos.toml", std::string("UPDATE uno SET ") + c.campo + " = " + c.sql});
        EXPECT_EQ(r.errores, "directo: uno.dat: registro 0: " + importado.errores.substr(prefijo.size())) << c.sql;
        EXPECT_EQ(r.estado, 1) << c.sql;
        EXPECT_EQ(bytes("uno.dat"), antes) << c.sql;
    }
}

// A decimal's column holds a real where its digits have a fraction: one of
// a small or a large magnitude, whose shortest text has an exponent, is
// written into a decimal by its digits (-6.5536e-07 as -0.00000065536), so
// that a decimal set to itself keeps its bytes.
TEST_F(Sql, ARealIntoADecimalIsWrittenByItsDigits) {
    soporte::escribir_bytes(
        dir / "d.toml", "tamano = 5\n[[campo]]\nnombre = \"d\"\ntipo = \"decimal\"\nformato = \"binario\"\nescala = "
                        "11\nbytes = 4\ndesplazamiento = 1\n");
    llenar("d.dat", "d.toml", 3, "registro,estado,d\n0,ocupado,-0.00000065536\n1,ocupado,0.00000000001\n");
    const std::string antes = bytes("d.dat");
    const auto mismo = directo({"sql", "d.dat", "--esquema", "d.toml", "UPDATE d SET d = d"});
    EXPECT_EQ(mismo.errores, "");
    EXPECT_EQ(mismo.salida, "2 filas cambiadas\n");
    EXPECT_EQ(bytes("d.dat"), antes);
    const auto otro = directo(
        {"sql", "d.dat", "--esquema", "d.toml", "UPDATE d SET d = 2.5e-10 WHERE registro = 1; UPDATE d SET d = d * 2"});
    EXPECT_EQ(otro.errores, "");
    EXPECT_EQ(otro.estado, 0);
    EXPECT_EQ(directo({"listar", "d.dat", "--esquema", "d.toml", "--formato", "csv"}).salida,
              "registro,estado,d\n0,ocupado,-0.00000131072\n1,ocupado,0.00000000050\n");
}

// A decimal set to the value its column reads keeps its bytes, though that
// value is SQLite's (a -0 reads as 0, digits past a real's as the nearest
// real), in every form of decimal; digits given as a text are written as
// they are, however many.
TEST_F(Sql, ADecimalSetToWhatItReadsKeepsItsBytes) {
    soporte::escribir_bytes(dir / "d.toml", R"(tamano = 51
[[campo]]
nombre = "p"
tipo = "decimal"
formato = "empaquetado"
escala = 2
largo = 12
desplazamiento = 1
[[campo]]
nombre = "z"
tipo = "decimal"
formato = "zonado"
escala = 2
largo = 19
desplazamiento = 13
[[campo]]
nombre = "t"
tipo = "decimal"
formato = "texto"
escala = 2
largo = 19
desplazamiento = 32
)");
    const std::string filas = "registro,estado,p,z,t\n0,ocupado,1234567890123456.78,-1234567890123456.78,"
                              "9999999999999999.91\n1,ocupado,-0.00,-0.00,-0.00\n2,ocupado,12.50,-7.05,0.01\n";
    llenar("d.dat", "d.toml", 3, filas);
    const std::string antes = bytes("d.dat");
    ASSERT_EQ(antes.substr(51 + 12, 1), "\x0d"); // slot 1's packed -0, its sign negative
    struct caso {
        std::string sql;
        std::string salida;
        std::string cambiadas; // the rows importar writes for the same change, over `filas`
    };
    const caso casos[] = {
        {"UPDATE d SET p = p, z = z, t = t", "3 filas cambiadas\n", ""},
        {"UPDATE d SET p = 0, z = 0.0, t = 0 WHERE registro = 1", "1 fila cambiada\n", ""},
        {"UPDATE d SET p = p + 0 WHERE registro = 0; UPDATE d SET z = z, t = t * 1",
         "1 fila cambiada\n3 filas cambiadas\n", ""},
        {"UPDATE d SET p = '1234567890123456.71', z = '-9999999999999999.99' WHERE registro = 0", "1 fila cambiada\n",
         "0,ocupado,1234567890123456.71,-9999999999999999.99,9999999999999999.91\n"},
        {"UPDATE d SET t = 12.5 WHERE registro = 2", "1 fila cambiada\n", "2,ocupado,12.50,-7.05,12.50\n"},
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(dir / "d.dat", antes);
        std::string esperado = antes;
        if (!c.cambiadas.empty()) {
            const auto r = directo({"importar", "d.dat", "--esquema", "d.toml", "--reemplazar"},
                                   "registro,estado,p,z,t\n" + c.cambiadas);
            ASSERT_EQ(r.estado, 0) << r.errores;
            esperado = bytes("d.dat");
            ASSERT_NE(esperado, antes) << c.sql;
            soporte::escribir_bytes(dir / "d.dat", antes);
        }
        const auto r = directo({"sql", "d.dat", "--esquema", "d.toml", c.sql});
        EXPECT_EQ(r.errores, "") << c.sql;
        EXPECT_EQ(r.salida, c.salida) << c.sql;
        EXPECT_EQ(distinto(bytes("d.dat"), esperado), "") << c.sql;
    }
}

// SQLite holds no NaN: a real's NaN is NULL, and NULL set back into the
// NaN keeps it; into any other real it is no value, refused.
TEST_F(Sql, ARealsNanIsNullAndNullSetBackKeepsIt) {
    soporte::escribir_bytes(dir / "r.toml",
                            "tamano = 9\n[[campo]]\nnombre = \"r\"\ntipo = \"real\"\nbytes = 8\ndesplazamiento = 1\n");
    llenar("r.dat", "r.toml", 2, "registro,estado,r\n0,ocupado,nan\n1,ocupado,1.5\n");
    const std::string antes = bytes("r.dat");
    EXPECT_EQ(directo({"sql", "r.dat", "--esquema", "r.toml", "--formato", "csv", "SELECT r IS NULL FROM r"}).salida,
              "r IS NULL\n1\n0\n");
    const auto mismo = directo({"sql", "r.dat", "--esquema", "r.toml", "UPDATE r SET r = r"});
    EXPECT_EQ(mismo.errores, "");
    EXPECT_EQ(mismo.salida, "2 filas cambiadas\n");
    EXPECT_EQ(bytes("r.dat"), antes);
    const auto nulo = directo({"sql", "r.dat", "--esquema", "r.toml", "UPDATE r SET r = NULL"});
    EXPECT_EQ(nulo.errores, "directo: r.dat: registro 1: campo r: NULL no es un valor de este campo\n");
    EXPECT_EQ(nulo.estado, 1);
    EXPECT_EQ(bytes("r.dat"), antes);
}

// The slot another program holds fails the statement that would write it,
// naming it, and nothing is written; other slots are written as ever, and
// the search for a free slot passes it by.
TEST_F(Escrituras, ASlotAnotherProgramHoldsFailsTheStatement) {
    directo::archivo_registros otro;
    ASSERT_TRUE(
        directo::archivo_registros::abrir((dir / "cliente4.dat").string(), tamano, directo::apertura::escritura, otro));
    ASSERT_TRUE(otro.bloquear(5));
    ASSERT_TRUE(otro.bloquear(1));
    const std::string en_uso = "cliente4.dat: otro programa tiene en uso el registro 5; no se cambia nada";
    for (const std::string sentencia :
         {"UPDATE cliente4 SET codigo = codigo + 1", "DELETE FROM cliente4 WHERE registro = 5",
          "BEGIN; UPDATE cliente4 SET codigo = 0 WHERE registro = 3; UPDATE cliente4 SET "
          "nombre = 'x' WHERE registro >= 5; COMMIT"}) {
        const auto r = sql(sentencia);
        EXPECT_EQ(r.errores, "directo: " + en_uso + "\n") << sentencia;
        EXPECT_EQ(r.estado, 1) << sentencia;
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "") << sentencia;
        const auto s = en_shell(sentencia);
        EXPECT_NE(s.errores.find(en_uso), std::string::npos) << s.errores;
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "") << sentencia;
    }
    const auto r = sql("UPDATE cliente4 SET codigo = 9 WHERE registro = 3; INSERT INTO cliente4 (codigo) VALUES (4)");
    EXPECT_EQ(r.salida, "1 fila cambiada\n1 fila cambiada\n");
    EXPECT_EQ(r.estado, 0);
    std::string esperado = antes;
    campo(esperado, 3, 4, codigo(9), 4);
    esperado[2 * tamano] = 1; // slot 1, empty, is held: the next free one
    campo(esperado, 2, 4, codigo(4), 4);
    EXPECT_EQ(distinto(bytes("cliente4.dat"), esperado), "");
}

// A table whose file was renamed away, or another renamed over its name,
// since it was opened writes nothing: the statement, or the COMMIT of a
// transaction that wrote before, fails naming the file, and neither file
// changes.
TEST_F(Escrituras, NothingIsWrittenIntoAFileRenamedOverOrRemoved) {
    const std::string otro = std::string(4 * tamano, '\x01');
    struct caso {
        const char* mover; // a shell command, in the middle of the statements
        std::vector<std::string> antes;
        std::vector<std::string> despues;
    };
    const char* const encima = ".shell mv cliente4.dat aparte.dat && mv otro.dat cliente4.dat";
    const char* const fuera = ".shell mv cliente4.dat aparte.dat";
    const caso casos[] = {
        {encima, {}, {"UPDATE cliente4 SET codigo = 1 WHERE registro = 3"}},
        {fuera, {}, {"DELETE FROM cliente4 WHERE registro = 3"}},
        {encima, {}, {"UPDATE cliente4 SET nombre = upper(nombre)"}},
        {encima, {"BEGIN", "UPDATE cliente4 SET codigo = 1"}, {"COMMIT"}},
        {fuera, {"BEGIN", "INSERT INTO cliente4 (codigo) VALUES (5)"}, {"COMMIT"}},
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(dir / "cliente4.dat", antes);
        soporte::escribir_bytes(dir / "otro.dat", otro);
        std::filesystem::remove(dir / "aparte.dat");
        std::vector<std::string> sentencias = {"CREATE VIRTUAL TABLE cliente4 USING directo(archivo = 'cliente4.dat', "
                                               "esquema = 'cliente.toml')",
                                               "SELECT count(*) FROM cliente4"};
        sentencias.insert(sentencias.end(), c.antes.begin(), c.antes.end());
        sentencias.emplace_back(c.mover);
        sentencias.insert(sentencias.end(), c.despues.begin(), c.despues.end());
        const auto s = shell(":memory:", sentencias, true, {});
        const std::string contado = sentencias.back();
        EXPECT_NE(s.errores.find("cliente4.dat: su nombre lleva ahora a otro archivo (se lo reemplazó o borró "
                                 "mientras estaba abierto); no se cambia nada"),
                  std::string::npos)
            << contado << ": " << s.errores;
        EXPECT_EQ(distinto(bytes("aparte.dat"), antes), "") << c.mover << ": " << contado;
        if (std::string_view(c.mover) == encima) {
            EXPECT_EQ(distinto(bytes("cliente4.dat"), otro), "") << contado;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "cliente4.dat-diario")) << contado;
        EXPECT_FALSE(std::filesystem::exists(dir / "aparte.dat-diario")) << contado;
    }
}

// A connection of the test's own with the module, for what a run cannot
// show: the calls the table makes, and a death at any one of them.
struct conexion_prueba {
    sqlite3* db = nullptr;
    conexion_prueba() {
        sqlite3_open(":memory:", &db);
        comando::sql::registrar_modulo(db, nullptr);
    }
    ~conexion_prueba() { sqlite3_close(db); }
    conexion_prueba(const conexion_prueba&) = delete;
    conexion_prueba& operator=(const conexion_prueba&) = delete;
    int ejecutar(const std::string& sentencias) const {
        return sqlite3_exec(db, sentencias.c_str(), nullptr, nullptr, nullptr);
    }
};

std::string crear_tabla(const std::filesystem::path& dir) {
    return "CREATE VIRTUAL TABLE cliente4 USING directo(archivo = '" + (dir / "cliente4.dat").string() +
           "', esquema = '" + (dir / "cliente.toml").string() + "')";
}

// Runs `sentencias` in a child that dies right after its k-th writing call
// (k of 0: never): true when they were done by then.
bool morir_en(const std::filesystem::path& dir, const std::string& sentencias, int k) {
    const pid_t hijo = fork();
    if (hijo == 0) {
        directo::destino_traza(nullptr);
        directo::destino_avisos(nullptr);
        prueba::sistema_prueba s;
        if (k > 0) {
            s.morir_tras(k);
        }
        const conexion_prueba c;
        _exit(c.ejecutar(crear_tabla(dir)) == SQLITE_OK && c.ejecutar(sentencias) == SQLITE_OK ? 1 : 2);
    }
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) != 2) << "k " << k;
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 1;
}

// A transaction killed after any writing call leaves the file as before or
// as after for the next program that opens it.
TEST_F(Escrituras, KilledAtAnyWritingCallTheFileIsBeforeOrAfter) {
    const std::string sentencias =
        "BEGIN; UPDATE cliente4 SET codigo = codigo + 1; DELETE FROM cliente4 WHERE registro = 0; INSERT INTO "
        "cliente4 (registro, codigo, apellido, nombre) VALUES (8, 3, 'a', 'b'); COMMIT";
    ASSERT_TRUE(morir_en(dir.ruta(), sentencias, 0));
    const std::string despues = bytes("cliente4.dat");
    ASSERT_NE(despues, antes);
    int antes_vistos = 0;
    int despues_vistos = 0;
    bool terminado = false;
    for (int k = 1; !terminado && k < 1000; ++k) {
        soporte::escribir_bytes(dir / "cliente4.dat", antes);
        terminado = morir_en(dir.ruta(), sentencias, k);
        {
            // Which puts back what a killed writer left, with a line of its
            // own about it, not this test's.
            directo::destino_avisos(nullptr);
            directo::archivo_registros a;
            ASSERT_TRUE(directo::archivo_registros::abrir((dir / "cliente4.dat").string(), tamano,
                                                          directo::apertura::lectura, a));
            directo::destino_avisos(stderr);
        }
        const std::string visto = bytes("cliente4.dat");
        if (visto == antes) {
            EXPECT_EQ(despues_vistos, 0) << "k " << k << ": before again after having been after";
            ++antes_vistos;
        } else {
            EXPECT_EQ(distinto(visto, despues), "") << "k " << k;
            ++despues_vistos;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "cliente4.dat-diario")) << "k " << k;
    }
    EXPECT_TRUE(terminado);
    EXPECT_GT(antes_vistos, 3);
    EXPECT_GT(despues_vistos, 0);
}

// A constraint on registro reads its slots and no others: a slot is one
// read of its bytes, a range one read of the range, and a scan reads a block
// at a time, as far as it goes.
TEST_F(Escrituras, AConstraintOnRegistroReadsOnlyItsSlots) {
    std::string archivo = antes;
    archivo.resize(10000 * tamano, '\0');
    soporte::escribir_bytes(dir / "cliente4.dat", archivo);
    directo::destino_traza(nullptr);
    prueba::sistema_prueba s;
    const conexion_prueba c;
    ASSERT_EQ(c.ejecutar(crear_tabla(dir.ruta())), SQLITE_OK) << sqlite3_errmsg(c.db);
    const auto lecturas = [&](const std::string& consulta) {
        const std::size_t desde = s.pedidos(prueba::llamada::leer).size();
        EXPECT_EQ(c.ejecutar(consulta), SQLITE_OK) << sqlite3_errmsg(c.db);
        const std::vector<std::size_t>& todas = s.pedidos(prueba::llamada::leer);
        return std::vector<std::size_t>(todas.begin() + static_cast<std::ptrdiff_t>(desde), todas.end());
    };
    using pedidos = std::vector<std::size_t>;
    EXPECT_EQ(lecturas("SELECT * FROM cliente4 WHERE registro = 5000"), pedidos{tamano});
    EXPECT_EQ(lecturas("SELECT * FROM cliente4 WHERE rowid = 3"), pedidos{tamano});
    EXPECT_EQ(lecturas("SELECT count(*) FROM cliente4 WHERE registro BETWEEN 10 AND 19"), pedidos{10 * tamano});
    EXPECT_EQ(lecturas("SELECT * FROM cliente4 WHERE registro IN (3, 7000, 3)"), (pedidos{tamano, tamano}));
    EXPECT_EQ(lecturas("SELECT * FROM cliente4 WHERE registro > 9998"), pedidos{tamano});
    const std::size_t bloque = (std::size_t{256} << 10) / tamano;
    EXPECT_EQ(lecturas("SELECT registro FROM cliente4 LIMIT 1"), pedidos{bloque * tamano});
    EXPECT_EQ(lecturas("SELECT count(*) FROM cliente4").size(), (10000 + bloque - 1) / bloque);
}

// A scan keeps bulk writes apart as a listing does: it waits while one runs
// (on a clock of the test's, the writer ending during the third pause) and
// sees it whole. A commit is a bulk write: refused while another program
// reads the whole file, nothing written.
TEST_F(Escrituras, ScansAndCommitsKeepApartFromBulkWritesAndReaders) {
    const std::string ruta = (dir / "cliente4.dat").string();
    {
        directo::archivo_registros lector;
        ASSERT_TRUE(directo::archivo_registros::abrir(ruta, tamano, directo::apertura::lectura, lector));
        ASSERT_TRUE(lector.bloquear_lectura());
        const auto r = sql("UPDATE cliente4 SET codigo = 1 WHERE registro = 3");
        EXPECT_EQ(r.errores, "directo: cliente4.dat: otro programa lo está leyendo entero (listar, exportar, "
                             "verificar o info); no se cambia nada\n");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "");
        // Rows written as they were are no write: no commit to refuse.
        const auto mismo = sql("UPDATE cliente4 SET codigo = codigo, nombre = nombre; DELETE FROM cliente4 WHERE "
                               "estado = 'borrado'");
        EXPECT_EQ(mismo.errores, "");
        EXPECT_EQ(mismo.salida, "3 filas cambiadas\n1 fila cambiada\n");
        EXPECT_EQ(distinto(bytes("cliente4.dat"), antes), "");
    }

    directo::destino_traza(nullptr);
    directo::archivo_registros escritor;
    ASSERT_TRUE(directo::archivo_registros::abrir(ruta, tamano, directo::apertura::escritura, escritor));
    directo::diario d;
    ASSERT_TRUE(escritor.bloquear(6, 2));
    ASSERT_TRUE(directo::diario::empezar(escritor, d));
    ASSERT_TRUE(d.anotar(6, 2));
    ASSERT_TRUE(d.sellar());
    const std::string dos = soporte::slot_cliente(1, 6, "seis") + soporte::slot_cliente(1, 7, "siete");
    ASSERT_TRUE(escritor.grabar_tramo(6, 1, dos.data()));
    std::chrono::steady_clock::time_point ahora{};
    int pausas = 0;
    const comando::espera falsa{
        [&] { return ahora; },
        [&](std::chrono::milliseconds pausa) {
            ahora += pausa;
            if (++pausas == 3) {
                EXPECT_TRUE(escritor.grabar_tramo(7, 1, dos.data() + tamano));
                EXPECT_TRUE(d.confirmar());
            }
        },
        [] { return false; },
    };
    comando::usar_espera(&falsa);
    const conexion_prueba c;
    ASSERT_EQ(c.ejecutar(crear_tabla(dir.ruta())), SQLITE_OK) << sqlite3_errmsg(c.db);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db, "SELECT count(*) FROM cliente4 WHERE registro BETWEEN 6 AND 7", -1, &s, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    sqlite3_finalize(s);
    comando::usar_espera(nullptr);
    EXPECT_EQ(pausas, 3);
}

// The arguments of CREATE VIRTUAL TABLE, read strictly: anything but what
// they may be is refused, naming it.
TEST_F(Escrituras, TheTablesArgumentsAreReadStrictly) {
    struct caso {
        const char* argumentos;
        const char* error;
    };
    const caso casos[] = {
        {"archivo = 'cliente4.dat'",
         "hace falta esquema (el archivo del formato) o tamano (el tamaño del registro), uno de los dos"},
        {"archivo = 'cliente4.dat', esquema = 'cliente.toml', tamano = 208",
         "hace falta esquema (el archivo del formato) o tamano (el tamaño del registro), uno de los dos"},
        {"esquema = 'cliente.toml'", "falta el argumento archivo (el archivo de registros)"},
        {"archivo = 'cliente4.dat', esquema = 'cliente.toml', color = 1",
         "argumento desconocido: color (se admiten archivo, esquema, tamano y tolerante)"},
        {"definicion = 0", "argumento desconocido: definicion (se admiten archivo, esquema, tamano y tolerante)"},
        {"archivo = cliente4.dat, tamano = 208",
         "el valor de archivo debe ser un texto entre comillas o un número: archivo = cliente4.dat"},
        {"archivo = 'cliente4.dat' x, tamano = 208",
         "el valor de archivo debe ser un texto entre comillas o un número: archivo = 'cliente4.dat' x"},
        {"archivo 'cliente4.dat', tamano = 208",
         "argumento no válido (se espera nombre = valor): archivo 'cliente4.dat'"},
        {"archivo = 'cliente4.dat', archivo = 'otro.dat', tamano = 208", "argumento repetido: archivo"},
        {"archivo = 'cliente4.dat', tamano = 0", "tamano debe ser un entero entre 1 y 65536: 0"},
        {"archivo = 'cliente4.dat', tamano = 208, tolerante = 2", "tolerante debe ser un entero entre 0 y 1: 2"},
        {"archivo = 208, tamano = 208", "archivo debe ser un texto entre comillas, no vacío"},
        {"archivo = '', tamano = 208", "archivo debe ser un texto entre comillas, no vacío"},
        {"archivo = 'no.dat', tamano = 208", "no.dat: "},
        {"archivo = 'cliente4.dat', esquema = 'no.toml'", "no.toml: "},
    };
    for (const caso& c : casos) {
        const auto s =
            shell(":memory:", {std::string("CREATE VIRTUAL TABLE t USING directo(") + c.argumentos + ")"}, true, {});
        EXPECT_NE(s.errores.find(c.error), std::string::npos) << c.argumentos << ": " << s.errores;
        EXPECT_NE(s.estado, 0) << c.argumentos;
    }
    // 'It''s' is a quote doubled; "name" in double quotes is as good.
    soporte::escribir_bytes(dir / "it's.dat", antes);
    const auto s = shell(":memory:",
                         {"CREATE VIRTUAL TABLE t USING directo( archivo='it''s.dat' ,esquema = \"cliente.toml\" , "
                          "tolerante = '1')",
                          "SELECT count(*) FROM t"},
                         true, {});
    EXPECT_EQ(s.errores, "");
    EXPECT_EQ(s.salida, "3\n");
}

// A field whose bytes hold no value of its type stops the statement that
// reads it, in listar's words, unless the table is tolerant: then it is NULL.
// Other columns read as ever.
TEST_F(Sql, AFieldWithoutAValueFailsUnlessTolerant) {
    llenar("uno.dat", "tipos.toml", 12, filas_uno);
    std::string b = bytes("uno.dat");
    b[2 * 64 + 21] = 7; // activo of slot 2: neither S nor N
    soporte::escribir_bytes(dir / "uno.dat", b);
    const std::string razon = "uno.dat: registro 2: el campo activo tiene el byte 7, que no es verdadero ni falso";
    EXPECT_EQ(directo({"listar", "uno.dat", "--esquema", "tipos.toml"}).errores, "directo: " + razon + "\n");
    const std::vector<std::string> uno{"sql", "uno.dat", "--esquema", "tipos.toml", "--formato", "csv"};
    const auto con = [&](std::vector<std::string> mas) {
        std::vector<std::string> argumentos = uno;
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    };
    auto r = con({"SELECT registro, activo FROM uno"});
    EXPECT_EQ(r.salida, "registro,activo\n0,1\n1,0\n");
    EXPECT_EQ(r.errores, "directo: " + razon + "\n");
    EXPECT_EQ(r.estado, 1);
    r = con({"SELECT registro, codigo FROM uno WHERE registro < 3"});
    EXPECT_EQ(r.salida, "registro,codigo\n0,5\n1,-3\n2,7\n");
    EXPECT_EQ(r.estado, 0);
    r = con({"--tolerante", "SELECT registro, activo FROM uno WHERE registro BETWEEN 1 AND 2"});
    EXPECT_EQ(r.salida, "registro,activo\n1,0\n2,\n");
    EXPECT_EQ(r.estado, 0);
    // An UPDATE of another field does not read it.
    r = con({"UPDATE uno SET codigo = 70 WHERE registro = 2"});
    EXPECT_EQ(r.salida, "1 fila cambiada\n");
    // A tolerant table's NULL set back into the field it read from keeps
    // the bytes that hold no value.
    const std::string cambiado = bytes("uno.dat");
    r = con({"--tolerante", "UPDATE uno SET activo = activo WHERE registro <= 2"});
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, "3 filas cambiadas\n");
    EXPECT_EQ(bytes("uno.dat"), cambiado);
    const auto s = shell(":memory:",
                         {"CREATE VIRTUAL TABLE t USING directo(archivo = 'uno.dat', esquema = 'tipos.toml', "
                          "tolerante = 1)",
                          "SELECT registro, activo IS NULL, codigo FROM t WHERE registro = 2",
                          "CREATE VIRTUAL TABLE estricta USING directo(archivo = 'uno.dat', esquema = 'tipos.toml')",
                          "SELECT activo FROM estricta"},
                         true, {"-csv"});
    EXPECT_EQ(s.salida, "2,1,70\n1\n0\n");
    EXPECT_NE(s.errores.find(razon), std::string::npos) << s.errores;
}

// Empty slots are rows only of a scan that asks for them by estado.
TEST_F(Sql, EmptySlotsAreRowsOnlyWhereEstadoAsksForThem) {
    llenar("uno.dat", "tipos.toml", 12, filas_uno);
    const std::pair<const char*, const char*> casos[] = {
        {"SELECT count(*) FROM uno", "8"},
        {"SELECT count(*) FROM uno WHERE estado = 'vacio'", "4"},
        {"SELECT registro FROM uno WHERE estado = 'vacio' LIMIT 1", "3"},
        {"SELECT count(*) FROM uno WHERE estado IN ('vacio', 'borrado')", "5"},
        {"SELECT count(*) FROM uno WHERE estado <> 'ocupado'", "1"},
        {"SELECT count(*) FROM uno WHERE estado = 'desconocido' OR estado = 'nada'", "0"},
        {"SELECT group_concat(registro) FROM uno WHERE estado = 'vacio' AND registro > 5", "\"6,8,10\""},
    };
    for (const auto& [consulta, esperado] : casos) {
        const auto r = directo({"sql", "uno.dat", "--esquema", "tipos.toml", "--formato", "csv", consulta});
        EXPECT_EQ(r.salida.substr(r.salida.find('\n') + 1), std::string(esperado) + "\n") << consulta;
        EXPECT_EQ(r.estado, 0) << consulta;
    }
}

// The listing's formats: the table aligned and escaped, CSV quoted where it
// must be, JSON Lines typed; NULL, a blob, a real, a text with a line end.
TEST_F(Sql, ResultsInTheListingsFormats) {
    llenar("uno.dat", "tipos.toml", 12, filas_uno);
    const std::string consulta =
        "SELECT registro, nombre, alta, clave, peso, 'a' || char(10) || 'b' AS raro FROM uno WHERE registro IN (1, 9)";
    const std::pair<const char*, std::string> casos[] = {
        {"tabla", "registro  nombre  alta        clave  peso  raro\n"
                  "       1  Bruno               abcd    0.1  a\\x0ab\n"
                  "       9  \xc3\x91"
                  "and\xc3\xba   2020-10-10  0a0b    100  a\\x0ab\n"},
        {"csv", "registro,nombre,alta,clave,peso,raro\n1,Bruno,,abcd,0.1,\"a\nb\"\n"
                "9,\xc3\x91"
                "and\xc3\xba,2020-10-10,0a0b,100,\"a\nb\"\n"},
        {"jsonl", "{\"registro\":1,\"nombre\":\"Bruno\",\"alta\":null,\"clave\":\"abcd\",\"peso\":0.1,\"raro\":"
                  "\"a\\nb\"}\n"
                  "{\"registro\":9,\"nombre\":\"\xc3\x91"
                  "and\xc3\xba\",\"alta\":\"2020-10-10\",\"clave\":\"0a0b\","
                  "\"peso\":100,\"raro\":\"a\\nb\"}\n"},
    };
    for (const auto& [formato, esperado] : casos) {
        const auto r = directo({"sql", "uno.dat", "--esquema", "tipos.toml", "--formato", formato, consulta});
        EXPECT_EQ(r.salida, esperado) << formato;
        EXPECT_EQ(r.errores, "") << formato;
    }
    // From a file, and from standard input.
    soporte::escribir_bytes(dir / "consulta.sql", "SELECT count(*) AS n FROM uno;\n-- done\n");
    EXPECT_EQ(directo({"sql", "uno.dat", "--esquema", "tipos.toml", "--guion", "consulta.sql"}).salida, "n\n8\n");
    EXPECT_EQ(directo({"sql", "uno.dat", "--esquema", "tipos.toml"}, "SELECT count(*) AS n FROM uno").salida, "n\n8\n");
    EXPECT_EQ(directo({"sql", "--tabla", "u=uno.dat:tipos.toml", "SELECT max(registro) AS m FROM u"}).salida,
              " m\n11\n");
}

} // namespace
