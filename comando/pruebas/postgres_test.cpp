// The PostgreSQL module against a real server started for these tests:
// hostile names and values through CREATE TABLE and COPY and back, an
// existing table refused and replaced, failures that leave nothing behind
// (a server error, a transaction never confirmed, the server stopped during
// a copy), a table read as the CSV listar writes, and connection failures
// whose messages never show the password. (The same program as
// postgres_comando_test.cpp: one server for both.)
#include "fallo.hpp"
#include "postgres.hpp"
#include "postgres_prueba.hpp"
#include "servidor_postgres.hpp"
#include "soporte.hpp"
#include "tabla_postgres.hpp"
#include "terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using comando::columna_postgres;
using comando::copia_postgres;
using comando::postgres;
using comando::transaccion_postgres;
using postgres_prueba::consultar;
using postgres_prueba::existe;
using postgres_prueba::fallo_de;
using postgres_prueba::filas;
using postgres_prueba::nombres_hostiles;
using postgres_prueba::valor;

class Postgres : public testing::Test {
protected:
    soporte::servidor_postgres& servidor = soporte::servidor_comun();
    postgres c{servidor.conexion()};

    // Every table the test made goes, so each test starts from an empty schema.
    void TearDown() override {
        for (const auto& fila : consultar(c, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'")) {
            c.ejecutar("DROP TABLE " + c.identificador(*fila[0]));
        }
    }

    void crear(const std::string& tabla, const std::vector<columna_postgres>& columnas, bool reemplazar = false) {
        transaccion_postgres t(c);
        comando::crear_tabla(c, tabla, columnas, reemplazar);
        t.confirmar();
    }
};

TEST_F(Postgres, HostileNamesAndValuesRoundTripThroughCopy) {
    crear("x", {{"a", "integer", false}});
    const std::string grande(3 * 1024 * 1024 + 7, 'g'); // larger than one block of the copy
    const std::vector<valor> valores = {
        "simple",        "",     std::nullopt, "tab\there",           "line\nfeed",   "carriage\rreturn\r\n",
        "back\\slash\\", "\\N",  "\\.",        "'single' \"double\"", "ñandú ✓ 日本", "\"; DROP TABLE x; --",
        "\\\t\\n\n\\",   grande,
    };
    // Each column a different value of the row; the large one in one column only.
    const auto valor_en = [&](std::size_t fila, std::size_t columna) {
        const valor& v = valores[(fila + columna) % valores.size()];
        return v == grande && columna != 0 ? valor("") : v;
    };
    for (const std::string& tabla : nombres_hostiles) {
        SCOPED_TRACE(tabla);
        // Every hostile name as a column too, beside the key.
        std::vector<columna_postgres> columnas{{"registro", "integer", true}};
        std::vector<std::string> nombres{"registro"};
        for (const std::string& n : nombres_hostiles) {
            columnas.push_back({n, "text", false});
            nombres.push_back(n);
        }
        {
            transaccion_postgres t(c);
            comando::crear_tabla(c, tabla, columnas, false);
            copia_postgres copia(c, tabla, nombres);
            for (std::size_t i = 0; i < valores.size(); ++i) {
                copia.valor(std::to_string(i));
                for (std::size_t j = 0; j < nombres_hostiles.size(); ++j) {
                    const valor v = valor_en(i, j);
                    v ? copia.valor(*v) : copia.nulo();
                }
                copia.fin_de_fila();
            }
            EXPECT_EQ(copia.terminar(), static_cast<std::int64_t>(valores.size()));
            t.confirmar();
        }
        // Read back with libpq alone, and through the module's reader.
        const filas leidas = consultar(c, "SELECT * FROM " + c.identificador(tabla) + " ORDER BY registro");
        ASSERT_EQ(leidas.size(), valores.size());
        std::size_t vistas = 0;
        const comando::columnas_leidas cols = comando::leer_tabla(
            c, tabla, "registro", [&](const comando::columnas_leidas&, const comando::fila_leida& fila) {
                ASSERT_LT(vistas, leidas.size());
                ASSERT_EQ(fila.size(), leidas[vistas].size());
                for (std::size_t j = 0; j < fila.size(); ++j) {
                    EXPECT_EQ(fila[j].has_value(), leidas[vistas][j].has_value());
                    if (fila[j]) {
                        EXPECT_EQ(std::string(*fila[j]), *leidas[vistas][j]);
                    }
                }
                ++vistas;
            });
        EXPECT_EQ(vistas, valores.size());
        EXPECT_EQ(cols.nombres, nombres);
        for (std::size_t i = 0; i < valores.size(); ++i) {
            EXPECT_EQ(leidas[i][0], std::to_string(i));
            for (std::size_t j = 0; j < nombres_hostiles.size(); ++j) {
                EXPECT_EQ(leidas[i][j + 1], valor_en(i, j)) << "row " << i << ", column " << j;
            }
        }
    }
    EXPECT_TRUE(existe(c, "x"));
    EXPECT_EQ(consultar(c, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")[0][0],
              std::to_string(nombres_hostiles.size() + 1));
}

TEST_F(Postgres, AnExistingTableIsRefusedUnlessReplacedInTheSameTransaction) {
    crear("t", {{"registro", "integer", true}, {"viejo", "text", false}});
    c.ejecutar("INSERT INTO t VALUES (1, 'queda')");

    EXPECT_EQ(fallo_de([&] {
                  crear("t", {{"registro", "integer", true}});
              }).mensaje,
              "postgres: la tabla t ya existe; no se modifica (--reemplazar la rehace)");
    // A replacement that is not confirmed leaves the old table as it was.
    {
        transaccion_postgres t(c);
        comando::crear_tabla(c, "t", {{"registro", "integer", true}, {"nuevo", "bigint", false}}, true);
    }
    EXPECT_EQ(consultar(c, "SELECT * FROM t"), (filas{{"1", "queda"}}));

    crear("t", {{"registro", "integer", true}, {"nuevo", "bigint", false}}, true);
    EXPECT_EQ(consultar(c, "SELECT * FROM t"), filas{});
    EXPECT_EQ(consultar(c, "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                           "'t'::regclass AND attnum > 0 ORDER BY attnum"),
              (filas{{"registro", "integer"}, {"nuevo", "bigint"}}));
    // Names differing only in case are different tables.
    crear("T", {{"registro", "integer", true}});
    EXPECT_TRUE(existe(c, "T"));
}

TEST_F(Postgres, FailuresLeaveNothingBehind) {
    struct caso {
        const char* que;
        std::vector<valor> fila; // registro, texto
        std::string mensaje;
    };
    const caso casos[] = {
        {"a value the column type refuses", {"uno", "a"}, "postgres: invalid input syntax for type integer: \"uno\""},
        {"text that is not UTF-8",
         {"1", "P\xe9rez"},
         "postgres: invalid byte sequence for encoding \"UTF8\": 0xe9 0x72 0x65"},
        {"a NULL key",
         {std::nullopt, "a"},
         "postgres: null value in column \"registro\" of relation \"t\" violates not-null constraint (Failing row "
         "contains (null, a).)"},
    };
    for (const caso& k : casos) {
        SCOPED_TRACE(k.que);
        EXPECT_EQ(fallo_de([&] {
                      transaccion_postgres t(c);
                      comando::crear_tabla(c, "t", {{"registro", "integer", true}, {"texto", "text", false}}, false);
                      copia_postgres copia(c, "t", {"registro", "texto"});
                      for (const valor& v : k.fila) {
                          v ? copia.valor(*v) : copia.nulo();
                      }
                      copia.fin_de_fila();
                      copia.terminar();
                      t.confirmar();
                  }).mensaje,
                  k.mensaje);
        EXPECT_FALSE(existe(c, "t"));
    }
    // A copy abandoned half-way (the program failed meanwhile) keeps nothing
    // even if the transaction is confirmed afterwards.
    {
        transaccion_postgres t(c);
        comando::crear_tabla(c, "t", {{"registro", "integer", true}}, false);
        {
            copia_postgres copia(c, "t", {"registro"});
            copia.valor("1");
            copia.fin_de_fila();
        }
        EXPECT_EQ(fallo_de([&] { t.confirmar(); }).mensaje, "postgres: la transacción no se confirmó");
    }
    EXPECT_FALSE(existe(c, "t"));

    const std::string largo(64, 'n');
    EXPECT_EQ(fallo_de([&] {
                  crear(largo, {{"registro", "integer", true}});
              }).mensaje,
              "postgres: el nombre " + largo + " tiene más de 63 bytes");
    EXPECT_EQ(fallo_de([&] {
                  crear("t", {{largo, "integer", true}});
              }).mensaje,
              "postgres: el nombre " + largo + " tiene más de 63 bytes");
    crear(largo.substr(1), {{largo.substr(1), "integer", true}}); // 63 bytes fit
    EXPECT_EQ(fallo_de([&] { comando::leer_tabla(c, "falta", "registro", {}); }).mensaje,
              "postgres: relation \"falta\" does not exist");
}

TEST_F(Postgres, RowsAreReadInKeyOrderWithNullsApart) {
    crear("t", {{"registro", "integer", true}, {"texto", "text", false}, {"n", "bigint", false}});
    c.ejecutar("INSERT INTO t VALUES (9, NULL, -9223372036854775808), (2, '', NULL), (5, 'NULL', 0)");
    filas leidas;
    const auto columnas =
        comando::leer_tabla(c, "t", "registro", [&](const comando::columnas_leidas&, const comando::fila_leida& fila) {
            std::vector<valor>& copia = leidas.emplace_back();
            for (const auto& v : fila) {
                copia.push_back(v ? valor(std::string(*v)) : valor());
            }
        });
    EXPECT_EQ(columnas.nombres, (std::vector<std::string>{"registro", "texto", "n"}));
    EXPECT_EQ(leidas,
              (filas{{"2", "", std::nullopt}, {"5", "NULL", "0"}, {"9", std::nullopt, "-9223372036854775808"}}));
}

TEST_F(Postgres, ATableIsReadAsTheCsvListarWrites) {
    c.ejecutar("CREATE TABLE t (x boolean, registro integer, b bytea, d double precision, r real, f date, "
               "h timestamp, z timestamptz, n numeric(8,2), texto text)");
    c.ejecutar("INSERT INTO t VALUES (true, 3, '\\x00ff', 'NaN', '-Infinity', '2026-12-23', '2026-12-23 11:47:25', "
               "'2026-12-23 11:47:25+02', -1234.5, 'dos\nlineas \"y\" comillas'), "
               "(false, 1, '', 0.1, 'Infinity', NULL, NULL, NULL, 0, ''), "
               "(NULL, 2, NULL, 1e300, 1.5, NULL, NULL, NULL, NULL, NULL)");
    std::string texto;
    const auto juntar = [&texto](std::string_view pieza) { texto += pieza; };
    const comando::tabla_csv leida = comando::leer_tabla_csv(servidor.conexion(), "t", comando::solo_tamano(1), juntar);
    EXPECT_EQ(texto, "\"x\",\"registro\",\"b\",\"d\",\"r\",\"f\",\"h\",\"z\",\"n\",\"texto\"\n"
                     "\"false\",\"1\",\"\",\"0.1\",\"inf\",\"\",\"\",\"\",\"0.00\",\"\"\n"
                     "\"\",\"2\",\"\",\"1e+300\",\"1.5\",\"\",\"\",\"\",\"\",\"\"\n"
                     "\"true\",\"3\",\"00ff\",\"nan\",\"-inf\",\"2026-12-23\",\"2026-12-23T11:47:25\","
                     "\"2026-12-23T09:47:25Z\",\"-1234.50\",\"dos\nlineas \"\"y\"\" comillas\"\n");
    EXPECT_EQ(leida.inicios, (std::vector<std::int64_t>{2, 3, 4}));
    // Line 5 is the second line of the third row.
    EXPECT_EQ(comando::fila_de_linea(leida, 1), 0);
    EXPECT_EQ(comando::fila_de_linea(leida, 3), 2);
    EXPECT_EQ(comando::fila_de_linea(leida, 5), 3);

    // Columns whose text needs no change come as the server writes them in CSV.
    c.ejecutar("CREATE TABLE u (texto text, registro integer, n numeric(8,2))");
    c.ejecutar("INSERT INTO u VALUES ('dos\nlineas \"y\", coma', 2, -1.5), (NULL, 1, NULL), ('', 3, 0)");
    texto.clear();
    const comando::tabla_csv copiada =
        comando::leer_tabla_csv(servidor.conexion(), "u", comando::solo_tamano(1), juntar);
    EXPECT_EQ(texto, "texto,registro,n\n,1,\n\"dos\nlineas \"\"y\"\", coma\",2,-1.50\n\"\",3,0.00\n");
    EXPECT_EQ(copiada.inicios, (std::vector<std::int64_t>{2, 3, 5}));

    c.ejecutar("CREATE TABLE vacía (registro integer, \"con,coma\" text)");
    texto.clear();
    comando::leer_tabla_csv(servidor.conexion(), "vacía", comando::solo_tamano(1), juntar);
    EXPECT_EQ(texto, "registro,\"con,coma\"\n");
}

// ---------------------------------------------------------------- connections and passwords

TEST(PostgresConexion, MessagesAreOneLineAndNeverShowThePassword) {
    soporte::servidor_postgres& servidor = soporte::servidor_comun();
    const std::string socket = servidor.carpeta().string();
    {
        const postgres c(servidor.conexion());
        c.ejecutar("DROP ROLE IF EXISTS clave");
        c.ejecutar("CREATE ROLE clave LOGIN PASSWORD 'la buena'");
    }
    const std::string en_socket = "connection to server on socket \"" + socket + "/.s.PGSQL.5432\" failed: ";
    struct caso {
        std::string conexion;
        std::string mensaje; // empty: only that it holds no password
    };
    const caso casos[] = {
        {"host=" + socket + " port=5432 dbname=postgres user=clave password=s3cr3t0",
         "postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\""},
        {"host=" + socket + " port=5432 dbname=postgres user=clave password = 's3cr3t0 \\' con espacio'",
         "postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\""},
        {"postgresql://clave:s3cr3t0@/postgres?host=" + socket + "&port=5432",
         "postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\""},
        {"postgresql:///postgres?user=clave&password=s3cr3t0&host=" + socket + "&port=5432",
         "postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\""},
        {"host=/no/hay/nada port=5432 password=s3cr3t0",
         "postgres: connection to server on socket \"/no/hay/nada/.s.PGSQL.5432\" failed: No such file or "
         "directory Is the server running locally and accepting connections on that socket?"},
        {"host=" + socket + " port=5432 user=nadie password=s3cr3t0",
         "postgres: " + en_socket + "FATAL: password authentication failed for user \"nadie\""},
        // Strings libpq cannot parse, whose messages quote pieces of them.
        {"host=" + socket + " password s3cr3t0", ""},
        {"host=" + socket + " password='s3cr3t0", ""},
        {"postgresql://clave:s3cr3t0 x@localhost/postgres", ""},
        {"postgresql://clave:s3cr3t0%zz@localhost/postgres", ""},
        {"postgresql://clave:s3%63r3t0%zz@localhost/postgres", ""},
        {"postgresql:///postgres?password=s3cr3t0%zz", ""},
        {"postgresql:///postgres?password=s3cr3t0&port=no", ""},
        {"host=" + socket + " port=no password=s3cr3t0", ""},
    };
    for (const caso& k : casos) {
        SCOPED_TRACE(k.conexion);
        const std::string mensaje = fallo_de([&] { const postgres c(k.conexion); }).mensaje;
        EXPECT_EQ(mensaje.find("s3cr3t0"), std::string::npos) << mensaje;
        EXPECT_EQ(mensaje.find("s3%63r3t0"), std::string::npos) << mensaje;
        EXPECT_EQ(mensaje.find('\n'), std::string::npos) << mensaje;
        EXPECT_TRUE(mensaje.starts_with("postgres: ")) << mensaje;
        EXPECT_GT(mensaje.size(), 20U) << mensaje;
        if (!k.mensaje.empty()) {
            EXPECT_EQ(mensaje, k.mensaje);
        }
    }
    // The right password connects.
    const postgres c("host=" + socket + " port=5432 dbname=postgres user=clave password='la buena'");
    EXPECT_EQ(consultar(c, "SELECT current_user"), (filas{{"clave"}}));
}

TEST(PostgresConexion, PasswordsAreTakenOutOfAnyText) {
    struct caso {
        const char* conexion;
        const char* mensaje;
        const char* queda;
    };
    const caso casos[] = {
        {"password=abc123", "bad \"abc123\"\n\tthere", "bad \"***\" there"},
        {"user=u password  =  'a b\\'c'", "x a b'c y 'a b\\'c'", "x *** y '***'"},
        {"password abc123 host=h", "missing \"=\" after \"abc123\"", "missing \"=\" after \"***\""},
        {"postgresql://u:p%41ss@h/db", "uri p%41ss and pAss", "uri *** and ***"},
        {"postgres://u:p%40ss@h/db", "at p@ss", "at ***"},
        {"postgresql://h/db?sslmode=disable&password=q%20w&port=1", "q w, q%20w", "***, ***"},
        {"host=h user=u", "nothing  to\r\nhide ", "nothing to hide"},
    };
    for (const caso& k : casos) {
        EXPECT_EQ(comando::sin_claves(k.mensaje, k.conexion), k.queda) << k.conexion;
    }
}

// ---------------------------------------------------------------- a server that goes away

TEST(PostgresCaida, TheServerStoppedDuringTheCopyLeavesNothing) {
    soporte::servidor_postgres servidor; // its own: this one is stopped
    const comando::fallo error = fallo_de([&] {
        const postgres c(servidor.conexion());
        transaccion_postgres t(c);
        comando::crear_tabla(c, "t", {{"registro", "integer", true}, {"texto", "text", false}}, false);
        copia_postgres copia(c, "t", {"registro", "texto"});
        const std::string texto(1000, 'x');
        for (int i = 0; i < 2'000'000; ++i) {
            if (i == 20'000) { // some blocks sent already
                servidor.detener();
            }
            copia.valor(std::to_string(i));
            copia.valor(texto);
            copia.fin_de_fila();
        }
        copia.terminar();
        t.confirmar();
    });
    EXPECT_TRUE(error.mensaje.starts_with("postgres: ")) << error.mensaje;
    EXPECT_EQ(error.mensaje.find('\n'), std::string::npos) << error.mensaje;
    EXPECT_EQ(error.estado, comando::rechazo);

    servidor.iniciar();
    const postgres c(servidor.conexion());
    EXPECT_FALSE(c.existe_tabla("t"));
}

} // namespace
