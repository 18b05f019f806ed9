// The PostgreSQL module against a real server started for these tests:
// hostile names and values through CREATE TABLE and COPY and back, an
// existing table refused and replaced, failures that leave nothing behind
// (a server error, a transaction never confirmed, the server stopped during
// a copy), and connection failures whose messages never show the password.
#include "fallo.hpp"
#include "importar_postgres.hpp"
#include "postgres.hpp"
#include "servidor_postgres.hpp"
#include "soporte.hpp"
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

using valor = std::optional<std::string>;
using filas = std::vector<std::vector<valor>>;

// What `f` throws, or a failure of the test if it throws nothing.
comando::fallo fallo_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const comando::fallo& error) {
        return error;
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// A query's rows read with libpq alone, as text, NULL as no value.
filas consultar(const postgres& c, const std::string& sql) {
    PGresult* r = PQexec(c.pg(), sql.c_str());
    filas leidas;
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<valor>& fila = leidas.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j) {
            fila.push_back(
                PQgetisnull(r, i, j) != 0
                    ? valor()
                    : valor(std::string(PQgetvalue(r, i, j), static_cast<std::size_t>(PQgetlength(r, i, j)))));
        }
    }
    PQclear(r);
    return leidas;
}

bool existe(const postgres& c, const std::string& tabla) { return c.existe_tabla(tabla); }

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

const std::vector<std::string> nombres_hostiles = {
    "cliente",      "con espacio", "comilla\"doble", "comilla'simple", "\"; DROP TABLE x; --",
    "barra\\atras", "ñandú ✓",     "MAYUSCULA",      "punto.y,coma;",  "tab\tsalto\nfin",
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
        EXPECT_EQ(fallo_de([&] { t.confirmar(); }).mensaje, "postgres: la transaccion no se confirmo");
    }
    EXPECT_FALSE(existe(c, "t"));

    const std::string largo(64, 'n');
    EXPECT_EQ(fallo_de([&] {
                  crear(largo, {{"registro", "integer", true}});
              }).mensaje,
              "postgres: el nombre " + largo + " tiene mas de 63 bytes");
    EXPECT_EQ(fallo_de([&] {
                  crear("t", {{largo, "integer", true}});
              }).mensaje,
              "postgres: el nombre " + largo + " tiene mas de 63 bytes");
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
    const comando::tabla_csv leida = comando::leer_tabla_csv(servidor.conexion(), "t", comando::solo_tamano(1));
    EXPECT_EQ(leida.texto, "\"x\",\"registro\",\"b\",\"d\",\"r\",\"f\",\"h\",\"z\",\"n\",\"texto\"\n"
                           "\"false\",\"1\",\"\",\"0.1\",\"inf\",\"\",\"\",\"\",\"0.00\",\"\"\n"
                           "\"\",\"2\",\"\",\"1e+300\",\"1.5\",\"\",\"\",\"\",\"\",\"\"\n"
                           "\"true\",\"3\",\"00ff\",\"nan\",\"-inf\",\"2026-12-23\",\"2026-12-23T11:47:25\","
                           "\"2026-12-23T09:47:25Z\",\"-1234.50\",\"dos\nlineas \"\"y\"\" comillas\"\n");
    EXPECT_EQ(leida.inicios, (std::vector<std::int64_t>{2, 3, 4}));
    // Line 5 is the second line of the third row.
    EXPECT_EQ(comando::fila_de_linea(leida, 1), 0);
    EXPECT_EQ(comando::fila_de_linea(leida, 3), 2);
    EXPECT_EQ(comando::fila_de_linea(leida, 5), 3);

    c.ejecutar("CREATE TABLE vacia (registro integer, \"con,coma\" text)");
    EXPECT_EQ(comando::leer_tabla_csv(servidor.conexion(), "vacia", comando::solo_tamano(1)).texto, "\"registro\",\"con,coma\"\n");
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

// ---------------------------------------------------------------- through the directo command

namespace {

constexpr std::size_t tamano = 208;

class PostgresComando : public testing::Test {
protected:
    soporte::servidor_postgres& servidor = soporte::servidor_comun();
    postgres c{servidor.conexion()};
    soporte::directorio_temporal dir;
    std::string archivo; // ten slots: four occupied, one deleted, the rest empty

    void SetUp() override {
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        archivo = std::string(10 * tamano, '\0');
        archivo.replace(0, tamano, soporte::slot_cliente(1, INT32_MIN, "tab\there", "line\nfeed\r\n"));
        archivo.replace(3 * tamano, tamano, soporte::slot_cliente(2, 7, "back\\slash \\N \\.", "'a' \"b\", c"));
        archivo.replace(4 * tamano, tamano, soporte::slot_cliente(1, INT32_MAX, std::string(99, 'L'), ""));
        archivo.replace(8 * tamano, tamano,
                        soporte::slot_cliente(1, 0,
                                              "\xc3\xb1"
                                              "and\xc3\xba \xe2\x9c\x93",
                                              "\"; DROP TABLE x; --"));
        soporte::escribir_bytes(dir / "datos.dat", archivo);
    }
    void TearDown() override {
        for (const auto& fila : consultar(c, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'")) {
            c.ejecutar("DROP TABLE " + c.identificador(*fila[0]));
        }
    }

    soporte::resultado directo(const std::vector<std::string>& argumentos) const {
        return soporte::ejecutar(DIRECTO, argumentos, "", dir.ruta());
    }
    soporte::resultado exportar(const std::vector<std::string>& mas = {}) const {
        std::vector<std::string> argumentos{"exportar",     "datos.dat",  "--esquema",
                                            "cliente.toml", "--postgres", servidor.conexion()};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    }
    soporte::resultado importar(const std::string& destino, const std::vector<std::string>& mas) const {
        std::vector<std::string> argumentos{"importar",     destino,      "--esquema",
                                            "cliente.toml", "--postgres", servidor.conexion()};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    }
};

void espero(const soporte::resultado& r, int estado, const std::string& salida, const std::string& errores) {
    EXPECT_EQ(r.estado, estado);
    EXPECT_EQ(r.salida, salida);
    EXPECT_EQ(r.errores, errores);
}

TEST_F(PostgresComando, ExportThenImportGivesTheFileBackByteForByte) {
    espero(exportar(), 0, "4 registros exportados\n", "");
    EXPECT_EQ(consultar(c, "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                           "'cliente'::regclass AND attnum > 0 ORDER BY attnum"),
              (filas{{"registro", "integer"},
                     {"estado", "text"},
                     {"codigo", "integer"},
                     {"apellido", "text"},
                     {"nombre", "text"}}));
    EXPECT_EQ(consultar(c, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                           "a.attnum = ANY(i.indkey) WHERE i.indrelid = 'cliente'::regclass AND i.indisprimary"),
              (filas{{"registro"}}));
    EXPECT_EQ(consultar(c, "SELECT * FROM cliente ORDER BY registro"),
              (filas{{"0", "ocupado", "-2147483648", "tab\there", "line\nfeed\r\n"},
                     {"3", "borrado", "7", "back\\slash \\N \\.", "'a' \"b\", c"},
                     {"4", "ocupado", "2147483647", std::string(99, 'L'), ""},
                     {"8", "ocupado", "0",
                      "\xc3\xb1"
                      "and\xc3\xba \xe2\x9c\x93",
                      "\"; DROP TABLE x; --"}}));

    soporte::escribir_bytes(dir / "copia.dat", std::string(10 * tamano, '\0'));
    espero(importar("copia.dat", {"--tabla", "cliente"}), 0, "4 registros importados\n", "");
    EXPECT_EQ(soporte::leer_bytes(dir / "copia.dat"), archivo);

    // One row, and --estado.
    espero(exportar({"--tabla", "borrados", "--estado", "borrado"}), 0, "1 registro exportado\n", "");
    EXPECT_EQ(consultar(c, "SELECT registro FROM borrados"), (filas{{"3"}}));
}

TEST_F(PostgresComando, AnExistingTableIsRefusedAndReplacedWhateverItsName) {
    for (const std::string& tabla : nombres_hostiles) {
        SCOPED_TRACE(tabla);
        espero(exportar({"--tabla", tabla}), 0, "4 registros exportados\n", "");
        c.ejecutar("DELETE FROM " + c.identificador(tabla) + " WHERE registro = 0");
        espero(exportar({"--tabla", tabla}), 1, "",
               "directo: postgres: la tabla " + comando::para_terminal(tabla) +
                   " ya existe; no se modifica (--reemplazar la rehace)\n");
        EXPECT_EQ(consultar(c, "SELECT count(*) FROM " + c.identificador(tabla)), (filas{{"3"}}));
        espero(exportar({"--tabla", tabla, "--reemplazar"}), 0, "4 registros exportados\n", "");
        EXPECT_EQ(consultar(c, "SELECT count(*) FROM " + c.identificador(tabla)), (filas{{"4"}}));
    }
    // The default table is the layout's name.
    c.ejecutar("DROP TABLE cliente");
    espero(exportar(), 0, "4 registros exportados\n", "");
    EXPECT_TRUE(c.existe_tabla("cliente"));
}

TEST_F(PostgresComando, ErrorsAreOneLineWithoutThePassword) {
    c.ejecutar("DROP ROLE IF EXISTS clave");
    c.ejecutar("CREATE ROLE clave LOGIN PASSWORD 'la buena'");
    const std::string socket = servidor.carpeta().string();
    const std::string con_clave = "host=" + socket + " dbname=postgres user=clave password=s3cr3t0";
    const std::string en_socket = "connection to server on socket \"" + socket + "/.s.PGSQL.5432\" failed: ";
    const std::string sin_servidor = "host=" + socket + "/no port=5432";
    struct caso {
        std::vector<std::string> argumentos;
        int estado;
        std::string errores;
    };
    const std::vector<caso> casos = {
        {{"exportar", "datos.dat", "--esquema", "cliente.toml", "--postgres", con_clave},
         1,
         "directo: postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\"\n"},
        {{"importar", "datos.dat", "--esquema", "cliente.toml", "--postgres", con_clave, "--tabla", "cliente"},
         1,
         "directo: postgres: " + en_socket + "FATAL: password authentication failed for user \"clave\"\n"},
        {{"exportar", "datos.dat", "--esquema", "cliente.toml", "--postgres", sin_servidor},
         1,
         "directo: postgres: connection to server on socket \"" + socket +
             "/no/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally and accepting "
             "connections on that socket?\n"},
        {{"importar", "datos.dat", "--esquema", "cliente.toml", "--postgres", servidor.conexion(), "--tabla", "nada"},
         1,
         "directo: postgres: relation \"nada\" does not exist\n"},
    };
    for (const caso& k : casos) {
        SCOPED_TRACE(k.argumentos[0] + " " + k.argumentos.back());
        espero(directo(k.argumentos), k.estado, "", k.errores);
        EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), archivo);
    }
    EXPECT_FALSE(c.existe_tabla("cliente"));
    // Usage: exactly one destination; importar needs the table.
    for (const std::vector<std::string>& argumentos : std::vector<std::vector<std::string>>{
             {"exportar", "datos.dat", "--esquema", "cliente.toml"},
             {"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "b.db", "--postgres", sin_servidor},
             {"importar", "datos.dat", "--esquema", "cliente.toml", "--postgres", sin_servidor},
             {"importar", "datos.dat", "-", "--esquema", "cliente.toml", "--postgres", sin_servidor, "--tabla", "t"},
         }) {
        const soporte::resultado r = directo(argumentos);
        EXPECT_EQ(r.estado, 2) << r.errores;
        EXPECT_TRUE(r.errores.starts_with("directo: ")) << r.errores;
        EXPECT_EQ(std::count(r.errores.begin(), r.errores.end(), '\n'), 1) << r.errores;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "b.db"));
}

TEST_F(PostgresComando, AnImportRefusedByABadRowLeavesTheFileUnchanged) {
    c.ejecutar("CREATE TABLE t (registro bigint, codigo bigint, apellido text, nombre text, estado text)");
    c.ejecutar("INSERT INTO t VALUES (1, 1, 'a', 'b', 'ocupado'), (2, 2147483648, 'a', 'b', NULL), "
               "(3, 3, repeat('x', 100), 'dos\nlineas', 'ocupado'), (4, 4, 'a', 'b', 'vivo'), "
               "(10, 1, 'a', 'b', 'ocupado'), (5, NULL, 'a', 'b', 'ocupado'), (6, 6, 'a', 'b', 'ocupado')");
    soporte::escribir_bytes(dir / "vacio.dat", std::string(10 * tamano, '\0'));
    const std::string vacio = soporte::leer_bytes(dir / "vacio.dat");
    espero(importar("vacio.dat", {"--tabla", "t"}), 1, "",
           "directo: fila 2: campo codigo: no es un entero de 32 bits: 2147483648\n"
           "directo: fila 2: estado debe ser ocupado o borrado: \n"
           "directo: fila 3: campo apellido: texto de 100 bytes; caben 99\n"
           "directo: fila 4: estado debe ser ocupado o borrado: vivo\n"
           "directo: fila 5: campo codigo: no es un entero de 32 bits: \n"
           "directo: fila 7: registro 10 fuera del archivo, que tiene 10 registros\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "vacio.dat"), vacio);

    // Good rows onto occupied slots: refused unless --reemplazar.
    c.ejecutar("DELETE FROM t WHERE registro <> 1 AND registro <> 6");
    espero(importar("datos.dat", {"--tabla", "t"}), 0, "2 registros importados\n", "");
    const std::string importado = soporte::leer_bytes(dir / "datos.dat");
    EXPECT_EQ(importado.substr(6 * tamano, tamano), soporte::slot_cliente(1, 6, "a", "b"));
    c.ejecutar("UPDATE t SET registro = 0 WHERE registro = 1");
    espero(importar("datos.dat", {"--tabla", "t"}), 1, "",
           "directo: fila 1: el registro 0 no esta vacio (--reemplazar lo sobrescribe)\n"
           "directo: fila 2: el registro 6 no esta vacio (--reemplazar lo sobrescribe)\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), importado);

    // Columns by name: an unknown one, a missing one.
    c.ejecutar("ALTER TABLE t ADD COLUMN edad integer");
    espero(importar("datos.dat", {"--tabla", "t", "--reemplazar"}), 1, "",
           "directo: tabla t: columna desconocida: edad\n");
    c.ejecutar("ALTER TABLE t DROP COLUMN edad, DROP COLUMN registro");
    espero(importar("datos.dat", {"--tabla", "t", "--reemplazar"}), 1, "",
           "directo: tabla t: falta la columna registro\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), importado);
}

// Runs the directo command in the background, its output into files.
pid_t lanzar(const std::filesystem::path& carpeta, const std::vector<std::string>& argumentos) {
    const pid_t hijo = fork();
    if (hijo == 0) {
        std::vector<char*> argv{const_cast<char*>(DIRECTO)};
        for (const std::string& a : argumentos) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int salida = open((carpeta / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errores = open((carpeta / "errores").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (salida >= 0 && errores >= 0 && dup2(salida, STDOUT_FILENO) >= 0 && dup2(errores, STDERR_FILENO) >= 0 &&
            chdir(carpeta.c_str()) == 0) {
            execv(DIRECTO, argv.data());
        }
        _exit(127);
    }
    return hijo;
}

TEST(PostgresComandoCaida, TheServerStoppedDuringTheExportLeavesNothing) {
    soporte::servidor_postgres servidor; // its own: this one is stopped
    soporte::directorio_temporal dir;
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    constexpr std::size_t slots = 400'000;
    std::string archivo;
    archivo.reserve(slots * tamano);
    for (std::size_t i = 0; i < slots; ++i) {
        archivo += soporte::slot_cliente(1, static_cast<std::int32_t>(i), std::string(99, 'a'), std::string(99, 'n'));
    }
    soporte::escribir_bytes(dir / "datos.dat", archivo);

    const pid_t hijo =
        lanzar(dir.ruta(), {"exportar", "datos.dat", "--esquema", "cliente.toml", "--postgres", servidor.conexion()});
    {
        // Stopped once the copy is under way.
        const postgres mirar(servidor.conexion());
        bool copiando = false;
        for (int i = 0; i < 2000 && !copiando; ++i) {
            copiando = !consultar(mirar, "SELECT 1 FROM pg_stat_activity WHERE query LIKE 'COPY%' AND state = 'active'")
                            .empty();
            if (!copiando) {
                usleep(5000);
            }
        }
        EXPECT_TRUE(copiando);
    }
    servidor.detener();
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 1) << estado;
    const std::string errores = soporte::leer_bytes(dir / "errores");
    EXPECT_TRUE(errores.starts_with("directo: postgres: ")) << errores;
    EXPECT_EQ(std::count(errores.begin(), errores.end(), '\n'), 1) << errores;
    EXPECT_EQ(soporte::leer_bytes(dir / "salida"), "");

    servidor.iniciar();
    const postgres c(servidor.conexion());
    EXPECT_FALSE(c.existe_tabla("cliente"));
}

} // namespace
