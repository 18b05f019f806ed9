// SQL over slot files: `directo sql` and the sqlite3 shell with the extension
// loaded, run as programs. Queries are checked against the same queries on
// the tables `exportar --sqlite` makes of the same files; writes by the
// file's bytes afterwards; refusals by the file left as it was.
#include "soporte.hpp"

#include <gtest/gtest.h>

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
tipo = "logico"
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
    // The sqlite3 shell on `base`, the extension loaded first.
    soporte::resultado shell(const std::string& base, std::vector<std::string> sentencias, bool con_extension = true,
                             const std::vector<std::string>& opciones = {"-csv", "-header"}) const {
        std::vector<std::string> argumentos = opciones;
        argumentos.push_back(base);
        if (con_extension) {
            sentencias.insert(sentencias.begin(), std::string(".load ") + EXTENSION);
        }
        argumentos.insert(argumentos.end(), sentencias.begin(), sentencias.end());
        return soporte::ejecutar(SQLITE3, argumentos, "", dir.ruta());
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
         de + "3: campo nombre: el texto no es UTF-8 valido\n", ""},
        {"UPDATE cliente4 SET estado = 'vacio' WHERE registro = 3",
         de + "3: estado debe ser ocupado o borrado: vacio\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (3, 1)",
         de + "3: no esta vacio (INSERT OR REPLACE lo sobrescribe)\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (4, 1), (3, 2)",
         de + "3: no esta vacio (INSERT OR REPLACE lo sobrescribe)\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES (10, 1)",
         "directo: cliente4.dat: registro 10 fuera del archivo, que tiene 10 registros\n", ""},
        {"INSERT INTO cliente4 (registro, codigo) VALUES ('tres', 1)",
         "directo: cliente4.dat: registro no es un numero: tres\n", ""},
        {"UPDATE cliente4 SET registro = 4 WHERE registro = 3",
         de + "3: el numero de un registro es su lugar en el archivo: no se cambia\n", ""},
        {"UPDATE cliente4 SET codigo = 1 WHERE estado = 'vacio'", de + "1: esta vacio (INSERT lo llena)\n", ""},
        {"BEGIN; UPDATE cliente4 SET codigo = 1 WHERE registro = 3; UPDATE cliente4 SET codigo = 'x' WHERE registro = "
         "5; COMMIT",
         de + "5: campo codigo: no es un entero de 32 bits: x\n", "1 fila cambiada\n"},
        {"BEGIN; UPDATE cliente4 SET codigo = 1",
         "directo: la transaccion quedo abierta, sin COMMIT: no se cambia nada\n", "3 filas cambiadas\n"},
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
        const std::string prefijo = "directo: linea 2: ";
        ASSERT_EQ(importado.errores.substr(0, prefijo.size()), prefijo) << c.sql;
        const auto r = directo(
            {"sql", "uno.dat", "--esquema", "tipos.toml", std::string("UPDATE uno SET ") + c.campo + " = " + c.sql});
        EXPECT_EQ(r.errores, "directo: uno.dat: registro 0: " + importado.errores.substr(prefijo.size())) << c.sql;
        EXPECT_EQ(r.estado, 1) << c.sql;
        EXPECT_EQ(bytes("uno.dat"), antes) << c.sql;
    }
}

} // namespace
