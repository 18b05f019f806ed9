// exportar and importar --postgres through the real directo command,
// against the tests' server: every field type as its own column type and
// back byte for byte, a table's columns read in the form of the fields,
// errors on one line without the password, and a server stopped during an
// export.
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

using comando::postgres;
using postgres_prueba::consultar;
using postgres_prueba::existe;
using postgres_prueba::fallo_de;
using postgres_prueba::filas;
using postgres_prueba::nombres_hostiles;
using postgres_prueba::valor;

// Drives the directo command as a separate process and checks its work from both ends: the tables
// through a connection of the test's own, the slot files as raw bytes. The fixture gives a test a
// fresh folder with a layout and a ten-slot file, while the server is shared, so the tables are
// dropped after each test. Field types are checked through one table of fixtures that is turned
// into a layout, a record and the expected columns. The last test needs a server of its own,
// because it stops it while a background export is copying.
constexpr std::size_t tamano = 208;

class PostgresComando : public testing::Test {
protected:
    // Declared before c, which connects through it: members are initialized in the order of their
    // declaration.
    soporte::servidor_postgres& servidor = soporte::servidor_comun();
    postgres c{servidor.conexion()};
    soporte::directorio_temporal dir;
    std::string archivo; // ten slots: four occupied, one deleted, the rest empty

    // Slots 0, 4 and 8 are occupied and slot 3 is deleted, so a full export gives four rows. Their
    // values are chosen to break a careless transfer: both ends of the 32-bit range, a text that
    // fills its 99 bytes, an empty one, tabs, line ends, quotes and text outside ASCII. The
    // backslash sequences in slot 3 matter because \N and \. have meanings of their own in the
    // text format of COPY.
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
    // The server outlives the test, and a table left in it would make a later export to the same
    // name fail as already existing. identificador quotes the name, which some tests choose to be
    // hostile.
    void TearDown() override {
        for (const auto& fila : consultar(c, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'")) {
            c.ejecutar("DROP TABLE " + c.identificador(*fila[0]));
        }
    }

    // Runs in the temporary folder, which is why the tests can name their files without a path and
    // expect the same bare names in the messages.
    soporte::resultado directo(const std::vector<std::string>& argumentos) const {
        return soporte::ejecutar(DIRECTO, argumentos, "", dir.ruta());
    }
    // Extra arguments go at the end. Without --tabla among them, the table takes the layout's
    // name, cliente.
    soporte::resultado exportar(const std::vector<std::string>& mas = {}) const {
        std::vector<std::string> argumentos{"exportar",     "datos.dat",  "--esquema",
                                            "cliente.toml", "--postgres", servidor.conexion()};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    }
    // Adds no --tabla of its own, and importar does not run without one, so callers pass it in
    // mas.
    soporte::resultado importar(const std::string& destino, const std::vector<std::string>& mas) const {
        std::vector<std::string> argumentos{"importar",     destino,      "--esquema",
                                            "cliente.toml", "--postgres", servidor.conexion()};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    }
};

// Uses EXPECT and not ASSERT, so that a failure shows status, output and messages together; the
// message usually explains a wrong status.
void espero(const soporte::resultado& r, int estado, const std::string& salida, const std::string& errores) {
    EXPECT_EQ(r.estado, estado);
    EXPECT_EQ(r.salida, salida);
    EXPECT_EQ(r.errores, errores);
}

// Goes the whole way round: export, a look at the table through SQL, import into a file of empty
// slots, and a comparison of all 2080 bytes. The look in the middle is needed because two errors
// that cancel out, one in each direction, would pass the comparison of the files.
TEST_F(PostgresComando, ExportThenImportGivesTheFileBackByteForByte) {
    espero(exportar(), 0, "4 registros exportados\n", "");
    // attnum > 0 leaves out PostgreSQL's system columns, and ordering by it gives the columns in
    // the order in which they were created.
    EXPECT_EQ(consultar(c, "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                           "'cliente'::regclass AND attnum > 0 ORDER BY attnum"),
              (filas{{"registro", "integer"},
                     {"estado", "text"},
                     {"codigo", "integer"},
                     {"apellido", "text"},
                     {"nombre", "text"}}));
    // A primary key is an index with indisprimary set, and indkey holds the numbers of its
    // columns. One row means that registro alone is the key.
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

    // The copy starts with ten empty slots, so the import needs no --reemplazar, and the six slots
    // that have no row must stay zeros for the files to match.
    soporte::escribir_bytes(dir / "copia.dat", std::string(10 * tamano, '\0'));
    espero(importar("copia.dat", {"--tabla", "cliente"}), 0, "4 registros importados\n", "");
    EXPECT_EQ(soporte::leer_bytes(dir / "copia.dat"), archivo);

    // One row, and --estado.
    espero(exportar({"--tabla", "borrados", "--estado", "borrado"}), 0, "1 registro exportado\n", "");
    EXPECT_EQ(consultar(c, "SELECT registro FROM borrados"), (filas{{"3"}}));
}

// The one row deleted between the exports tells the outcomes apart: a count of 3 shows that the
// refused export left the table alone, and 4 that --reemplazar filled it anew instead of adding to
// it, which would give 7.
TEST_F(PostgresComando, AnExistingTableIsRefusedAndReplacedWhateverItsName) {
    for (const std::string& tabla : nombres_hostiles) {
        SCOPED_TRACE(tabla);
        espero(exportar({"--tabla", tabla}), 0, "4 registros exportados\n", "");
        c.ejecutar("DELETE FROM " + c.identificador(tabla) + " WHERE registro = 0");
        // The message shows the name as para_terminal renders it, so the expected text goes
        // through the same function.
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
    // Roles belong to the whole server and TearDown drops just tables, so one left by an earlier
    // run has to go before CREATE ROLE can succeed.
    c.ejecutar("DROP ROLE IF EXISTS clave");
    c.ejecutar("CREATE ROLE clave LOGIN PASSWORD 'la buena'");
    const std::string socket = servidor.carpeta().string();
    // The password differs from the role's on purpose. The server then refuses the login, and
    // comparing the complete message proves that the connection string is not repeated in it.
    const std::string con_clave = "host=" + socket + " dbname=postgres user=clave password=s3cr3t0";
    const std::string en_socket = "connection to server on socket \"" + socket + "/.s.PGSQL.5432\" failed: ";
    // For libpq, a host that begins with a slash is the folder of the Unix socket, and the port is
    // part of the socket's file name. This folder has no socket, so connecting fails at once
    // without any network.
    const std::string sin_servidor = "host=" + socket + "/no port=5432";
    struct caso {
        std::vector<std::string> argumentos;
        int estado;
        std::string errores;
    };
    // These commands are well formed and fail while running, hence status 1. libpq spreads the
    // message about a missing socket over two lines; the expected text has them joined by a single
    // space.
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
    // The failed exports were meant for this table, so it must not exist, not even empty.
    EXPECT_FALSE(c.existe_tabla("cliente"));
    // Usage: exactly one destination; importar needs the table.
    for (const std::vector<std::string>& argumentos : std::vector<std::vector<std::string>>{
             {"exportar", "datos.dat", "--esquema", "cliente.toml"},
             {"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "b.db", "--postgres", sin_servidor},
             {"importar", "datos.dat", "--esquema", "cliente.toml", "--postgres", sin_servidor},
             {"importar", "datos.dat", "-", "--esquema", "cliente.toml", "--postgres", sin_servidor, "--tabla", "t"},
         }) {
        // These command lines fail before any work is done, hence status 2. Those with a
        // PostgreSQL destination point to the folder without a socket, so reaching the connection
        // would give status 1 instead.
        const soporte::resultado r = directo(argumentos);
        EXPECT_EQ(r.estado, 2) << r.errores;
        EXPECT_TRUE(r.errores.starts_with("directo: ")) << r.errores;
        EXPECT_EQ(std::count(r.errores.begin(), r.errores.end(), '\n'), 1) << r.errores;
    }
    // The command line that named both destinations must not have created the SQLite file before
    // it was refused.
    EXPECT_FALSE(std::filesystem::exists(dir / "b.db"));
}

// Each stage changes the table a little and tries again. The file is compared after the refusals,
// because good rows stand next to the bad ones and none of them may get through.
TEST_F(PostgresComando, AnImportRefusedByABadRowLeavesTheFileUnchanged) {
    // The columns are bigint and plain text, wider than the fields, so that the server accepts
    // values which the import then has to refuse itself.
    c.ejecutar("CREATE TABLE t (registro bigint, codigo bigint, apellido text, nombre text, estado text)");
    c.ejecutar("INSERT INTO t VALUES (1, 1, 'a', 'b', 'ocupado'), (2, 2147483648, 'a', 'b', NULL), "
               "(3, 3, repeat('x', 100), 'dos\nlineas', 'ocupado'), (4, 4, 'a', 'b', 'vivo'), "
               "(10, 1, 'a', 'b', 'ocupado'), (5, NULL, 'a', 'b', 'ocupado'), (6, 6, 'a', 'b', 'ocupado')");
    soporte::escribir_bytes(dir / "vacio.dat", std::string(10 * tamano, '\0'));
    const std::string vacio = soporte::leer_bytes(dir / "vacio.dat");
    // Rows are numbered in order of registro, not of insertion: registro 10 was inserted fifth but
    // is reported as row 7, and registro 5 as row 5. A row can give more than one message, as row
    // 2 does for 2147483648, one above the 32-bit maximum, and for its NULL estado. A NULL shows
    // as nothing after the colon. Registro 10 is outside because ten slots are numbered 0 to 9.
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
    // Slots 1 and 6 are empty in datos.dat, so the two remaining rows go in without --reemplazar.
    espero(importar("datos.dat", {"--tabla", "t"}), 0, "2 registros importados\n", "");
    const std::string importado = soporte::leer_bytes(dir / "datos.dat");
    EXPECT_EQ(importado.substr(6 * tamano, tamano), soporte::slot_cliente(1, 6, "a", "b"));
    // Slot 0 was occupied from the start and slot 6 has been since the import just above, so both
    // rows now meet a slot in use.
    c.ejecutar("UPDATE t SET registro = 0 WHERE registro = 1");
    espero(importar("datos.dat", {"--tabla", "t"}), 1, "",
           "directo: fila 1: el registro 0 no está vacío (--reemplazar lo sobrescribe)\n"
           "directo: fila 2: el registro 6 no está vacío (--reemplazar lo sobrescribe)\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), importado);

    // Columns by name: an unknown one, a missing one.
    c.ejecutar("ALTER TABLE t ADD COLUMN edad integer");
    // --reemplazar is given so that the occupied slots can't be the reason for the refusal; what
    // remains is the column.
    espero(importar("datos.dat", {"--tabla", "t", "--reemplazar"}), 1, "",
           "directo: tabla t: columna desconocida: edad\n");
    // edad has to go together with registro, or the unknown column would still be there to
    // complain about.
    c.ejecutar("ALTER TABLE t DROP COLUMN edad, DROP COLUMN registro");
    espero(importar("datos.dat", {"--tabla", "t", "--reemplazar"}), 1, "",
           "directo: tabla t: falta la columna registro\n");
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), importado);
}

// ---------------------------------------------------------------- every field type

// One field of a layout, its bytes in a slot, and what the server holds.
struct caso_tipo {
    const char* opciones; // the field's keys but nombre and desplazamiento
    // A fixture with a zero byte inside is built with an explicit length, since a string made from
    // a bare literal ends at its first zero. As an example, c6 1d fe ff is -123450 in
    // little-endian order, which escala 2 turns into -1234.50; packed 12 34 5c is the digits 12345
    // and a plus sign, so 123.45.
    std::string bytes;
    // The type has to hold the field's whole range. An unsigned field of 2 bytes reaches 65535,
    // above smallint's 32767, so it becomes integer; one of 8 bytes is beyond bigint and becomes
    // numeric(20,0). Three packed bytes hold five digits and a sign, hence numeric(5,2). A
    // one-byte decimal needs three digits, but with escala 5 the precision rises to 5.
    const char* columna;       // its column's type, as information_schema names it
    std::vector<valor> textos; // the server's text of each column (two for a repeated field), NULL as none
};

// Byte fixtures worked out by hand or with Python's struct; the texts as
// PostgreSQL writes its values (DateStyle ISO, bytea in hexadecimal).
const caso_tipo casos_tipo[] = {
    {"tipo = \"entero\"\nbytes = 1\n", "\xff", "smallint", {"-1"}},
    {"tipo = \"entero\"\nbytes = 1\nsigno = false\n", "\xff", "smallint", {"255"}},
    {"tipo = \"entero\"\nbytes = 2\norden = \"big\"\n", std::string("\x80\x00", 2), "smallint", {"-32768"}},
    {"tipo = \"entero\"\nbytes = 2\nsigno = false\n", "\xff\xff", "integer", {"65535"}},
    {"tipo = \"entero\"\n", std::string("\x00\x00\x00\x80", 4), "integer", {"-2147483648"}},
    {"tipo = \"entero\"\nsigno = false\n", "\xff\xff\xff\xff", "bigint", {"4294967295"}},
    {"tipo = \"entero\"\nbytes = 8\n",
     std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8),
     "bigint",
     {"-9223372036854775808"}},
    {"tipo = \"entero\"\nbytes = 8\nsigno = false\n",
     std::string(8, '\xff'),
     "numeric(20,0)",
     {"18446744073709551615"}},
    {"tipo = \"real\"\nbytes = 4\n", "\xcd\xcc\xcc\x3d", "real", {"0.1"}},
    {"tipo = \"real\"\nbytes = 4\n", std::string("\x01\x00\x00\x00", 4), "real", {"1e-45"}},
    {"tipo = \"real\"\nbytes = 4\norden = \"big\"\n", std::string("\x7f\x80\x00\x00", 4), "real", {"Infinity"}},
    {"tipo = \"real\"\nbytes = 8\n", "\x9a\x99\x99\x99\x99\x99\xb9\x3f", "double precision", {"0.1"}},
    {"tipo = \"real\"\nbytes = 8\n",
     std::string("\x9c\x75\x00\x88\x3c\xe4\x37\x7e", 8),
     "double precision",
     {"1e+300"}},
    {"tipo = \"real\"\nbytes = 8\n",
     std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8),
     "double precision",
     {"5e-324"}},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), "double precision", {"-0"}},
    {"tipo = \"real\"\nbytes = 8\n",
     std::string("\x00\x00\x00\x00\x00\x00\xf0\xff", 8),
     "double precision",
     {"-Infinity"}},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8), "double precision", {"NaN"}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", "\xc6\x1d\xfe\xff", "numeric(10,2)", {"-1234.50"}},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"binario\"\nbytes = 1\n", "\xfb", "numeric(3,0)", {"-5"}},
    {"tipo = \"decimal\"\nescala = 5\nformato = \"binario\"\nbytes = 1\n", "\x80", "numeric(5,5)", {"-0.00128"}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 8\nsigno = false\n",
     std::string(8, '\xff'),
     "numeric(20,2)",
     {"184467440737095516.15"}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n",
     "\x12\x34\x5c",
     "numeric(5,2)",
     {"123.45"}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n",
     std::string("\x00\x12\x3d", 3),
     "numeric(5,2)",
     {"-1.23"}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 6\n", "001250", "numeric(6,2)", {"12.50"}},
    {"tipo = \"decimal\"\nescala = 3\nformato = \"texto\"\nlargo = 4\n", "-007", "numeric(4,3)", {"-0.007"}},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261223", "date", {"2026-12-23"}},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "        ", "date", {std::nullopt}},
    {"tipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\nlargo = 19\n",
     "23/12/2026 11:47:25",
     "timestamp without time zone",
     {"2026-12-23 11:47:25"}},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d%H\"\nlargo = 10\n",
     "2026122311",
     "timestamp without time zone",
     {"2026-12-23 11:00:00"}},
    {"tipo = \"fecha\"\nformato = \"%Y-%m-%d %H:%M\"\nlargo = 16\n",
     "0099-01-31 23:59",
     "timestamp without time zone",
     {"0099-01-31 23:59:00"}},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d%H%M%S\"\nlargo = 14\n",
     std::string(14, ' '),
     "timestamp without time zone",
     {std::nullopt}},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n",
     "\xcd\xb4\x2b\x6b",
     "timestamp without time zone",
     {"2026-12-23 11:47:25"}},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n",
     "\xff\xff\xff\xff",
     "timestamp without time zone",
     {"1969-12-31 23:59:59"}},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\norden = \"big\"\n",
     std::string(8, '\0'),
     "timestamp without time zone",
     {std::nullopt}},
    {"tipo = \"lógico\"\n", "\x01", "boolean", {"t"}},
    {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "N", "boolean", {"f"}},
    {"tipo = \"bytes\"\nlargo = 4\n", std::string("\x5c\x00\xbe\xef", 4), "bytea", {"\\x5c00beef"}},
    {"tipo = \"texto\"\nlargo = 6\n", std::string("Perez\0", 6), "text", {"Perez"}},
    {"tipo = \"texto\"\nlargo = 3\n", std::string(3, '\0'), "text", {""}},
    {"tipo = \"texto\"\nlargo = 9\n", std::string("a\tb\\c\r\nd\0", 9), "text", {"a\tb\\c\r\nd"}},
    {"tipo = \"texto\"\nlargo = 7\nrelleno = \"ceros\"\n",
     "\xc3\xb1"
     "and\xc3\xba",
     "text",
     {"\xc3\xb1"
      "and\xc3\xba"}},
    {"tipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n", "De La   ", "text", {"De La"}},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n",
     std::string("P\xe9rez\0", 6),
     "text",
     {"P\xc3\xa9rez"}},
    {"tipo = \"texto\"\nlargo = 2\ncodificacion = \"cp1252\"\n", std::string("\x80\0", 2), "text", {"\xe2\x82\xac"}},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"ibm037\"\nrelleno = \"espacios\"\n",
     "\xd7\x85\x99\x85\xa9\x40",
     "text",
     {"Perez"}},
    {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"binario\"\n", std::string("ab\x01\0", 4), "text", {"ab\x01"}},
    {"tipo = \"entero\"\nbytes = 2\nrepeticiones = 2\n", std::string("\x07\x00\xff\xff", 4), "smallint", {"7", "-1"}},
};

// Every case a field of one layout, "f0" to "fN", after the status byte or
// from byte 0: the layout and the one record that holds every fixture.
std::pair<std::string, std::string> todos_los_tipos(bool con_estado) {
    std::string toml;
    // Byte 1 marks the record as occupied. Without a status byte the record starts empty and f0
    // lies at byte 0.
    std::string registro = con_estado ? "\x01" : "";
    for (std::size_t i = 0; i < std::size(casos_tipo); ++i) {
        // The offset is the record's length so far, so it must be taken before the field's bytes
        // are appended. With a status byte the first fields start at 1, 2, 3 and 5, as f0 and f1
        // take one byte each and f2 takes two.
        toml += "[[campo]]\nnombre = \"f" + std::to_string(i) +
                "\"\ndesplazamiento = " + std::to_string(registro.size()) + "\n" + casos_tipo[i].opciones;
        registro += casos_tipo[i].bytes;
    }
    // tamano and estado go before the fields: in TOML, a key after a [[campo]] header would belong
    // to that field and not to the layout.
    return {"tamano = " + std::to_string(registro.size()) + "\n" + (con_estado ? "" : "estado = \"ninguno\"\n") + toml,
            registro};
}

// A table's columns: name and type as information_schema gives them.
filas columnas_de(const postgres& c, const std::string& tabla) {
    filas columnas;
    for (const auto& fila : consultar(c, "SELECT column_name, data_type, numeric_precision, numeric_scale FROM "
                                         "information_schema.columns WHERE table_name = '" +
                                             tabla + "' ORDER BY ordinal_position")) {
        // data_type says just numeric, so the precision and scale are put back from their own
        // columns to tell numeric(5,2) from numeric(10,2). Other types are passed on as they are.
        columnas.push_back({fila[0], *fila[1] == "numeric" ? "numeric(" + *fila[2] + "," + *fila[3] + ")" : fila[1]});
    }
    return columnas;
}

// Expected columns and values are built from the same fixtures as the layout, so a new entry in
// casos_tipo is covered without a change here. Both layouts export to the table tipos, which is
// why the second round needs --reemplazar.
TEST_F(PostgresComando, EveryFieldTypeHasItsColumnTypeAndComesBackByteForByte) {
    for (const bool con_estado : {true, false}) {
        SCOPED_TRACE(con_estado ? "estado = \"byte\"" : "estado = \"ninguno\"");
        const auto [toml, registro] = todos_los_tipos(con_estado);
        soporte::escribir_bytes(dir / "tipos.toml", toml);
        // With a status byte, slot 0 is empty and slot 1 the record; without
        // one, the record is the only slot.
        const std::string vacio(registro.size(), '\0');
        const std::string datos = con_estado ? vacio + registro : registro;
        soporte::escribir_bytes(dir / "t.dat", datos);
        espero(directo(
                   {"exportar", "t.dat", "--esquema", "tipos.toml", "--postgres", servidor.conexion(), "--reemplazar"}),
               0, "1 registro exportado\n", "");

        filas columnas{{"registro", "integer"}};
        // registro is the slot's number: 1 behind the empty slot, 0 when the record is alone. A
        // layout without a status byte also gives no estado column.
        std::vector<valor> fila{con_estado ? "1" : "0"};
        if (con_estado) {
            columnas.push_back({"estado", "text"});
            fila.emplace_back("ocupado");
        }
        for (std::size_t i = 0; i < std::size(casos_tipo); ++i) {
            const caso_tipo& k = casos_tipo[i];
            for (std::size_t j = 0; j < k.textos.size(); ++j) {
                // A repeated field gives one column for each repetition, numbered from 1, so its
                // columns end in _1 and _2. A field that occurs once keeps its plain name.
                const std::string sufijo = k.textos.size() > 1 ? "_" + std::to_string(j + 1) : "";
                columnas.push_back({"f" + std::to_string(i) + sufijo, k.columna});
                fila.push_back(k.textos[j]);
            }
        }
        EXPECT_EQ(columnas_de(c, "tipos"), columnas);
        const filas leidas = consultar(c, "SELECT * FROM tipos");
        // Fatal checks, because the loop below indexes the row and would read past its end if a
        // column were missing.
        ASSERT_EQ(leidas.size(), 1U);
        ASSERT_EQ(leidas[0].size(), fila.size());
        for (std::size_t i = 0; i < fila.size(); ++i) {
            EXPECT_EQ(leidas[0][i], fila[i]) << "column " << *columnas[i][0];
        }

        // And back: over the file it came from, byte for byte; into a file
        // of empty slots, the same rows (there the zeros of a date that has
        // none stay).
        for (const std::string& antes : {datos, std::string(datos.size(), '\0')}) {
            soporte::escribir_bytes(dir / "copia.dat", antes);
            espero(directo({"importar", "copia.dat", "--esquema", "tipos.toml", "--postgres", servidor.conexion(),
                            "--tabla", "tipos", "--reemplazar"}),
                   0, "1 registro importado\n", "");
            // Bytes are compared just for the file that already held the record. Blank dates are
            // spaces there, but a NULL leaves an empty slot's zeros, so the second file differs in
            // bytes and is compared by its listing.
            if (antes == datos) {
                EXPECT_EQ(soporte::leer_bytes(dir / "copia.dat"), datos);
            }
            const auto listado = [&](const char* nombre) {
                return directo({"listar", nombre, "--esquema", "tipos.toml", "--formato", "csv"}).salida;
            };
            EXPECT_EQ(listado("copia.dat"), listado("t.dat"));
            espero(directo({"verificar", "copia.dat", "--esquema", "tipos.toml"}), 0, "0 problemas\n", "");
        }
    }
}

TEST_F(PostgresComando, AValueNoColumnHoldsIsNamedBeforeConnecting) {
    struct caso {
        const char* opciones;
        std::string bytes;
        std::string razon;
    };
    // Each value breaks one rule: byte ff never occurs in UTF-8, e9 there needs continuation bytes
    // and r is not one, 20261332 has month 13, and 01010000 is 1 January of the year 0, which the
    // calendar of PostgreSQL leaves out.
    const caso casos[] = {
        {"tipo = \"texto\"\nlargo = 3\ncodificacion = \"binario\"\n", std::string("a\xff\0", 3),
         "el campo v no es texto UTF-8 válido, que un text de PostgreSQL pide"},
        {"tipo = \"texto\"\nlargo = 6\n", std::string("P\xe9rez\0", 6),
         "el campo v no es texto UTF-8 válido, que un text de PostgreSQL pide"},
        {"tipo = \"texto\"\nlargo = 4\nrelleno = \"espacios\"\n", std::string("a\0b ", 4),
         "el campo v tiene un byte cero, que un text de PostgreSQL no admite"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 2\n", "\x12\x3a",
         "el campo v no es un decimal empaquetado válido"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261332", "el campo v no tiene una fecha válida"},
        {"tipo = \"lógico\"\n", "\x07", "el campo v tiene el byte 7, que no es verdadero ni falso"},
        {"tipo = \"fecha\"\nformato = \"%d%m%Y\"\nlargo = 8\n", "01010000",
         "el campo v tiene el año 0, que en PostgreSQL no existe"},
    };
    for (const caso& k : casos) {
        SCOPED_TRACE(k.razon);
        // The extra byte is the status at byte 0, which is why v starts at 1. The layout's file
        // name makes v the default table as well.
        soporte::escribir_bytes(dir / "v.toml", "tamano = " + std::to_string(k.bytes.size() + 1) +
                                                    "\n[[campo]]\nnombre = \"v\"\ndesplazamiento = 1\n" + k.opciones);
        // Status 2 is a deleted record. It is exported like an occupied one, so its values are
        // checked too.
        soporte::escribir_bytes(dir / "v.dat", std::string("\x02") + k.bytes);
        espero(directo({"exportar", "v.dat", "--esquema", "v.toml", "--postgres", servidor.conexion()}), 1, "",
               "directo: v.dat: registro 0: " + k.razon + "; no se exporta nada\n");
        // Looked up on the real server, where the export could have created the table. The run
        // that follows names a folder without a server: if connecting came first, its message
        // would be the connection's and not the field's.
        EXPECT_FALSE(c.existe_tabla("v"));
        // Not even a server is needed to find it.
        espero(directo({"exportar", "v.dat", "--esquema", "v.toml", "--postgres", "host=/no/hay/nada"}), 1, "",
               "directo: v.dat: registro 0: " + k.razon + "; no se exporta nada\n");
    }
}

TEST_F(PostgresComando, ATablesColumnsAreReadInTheFormOfTheirFields) {
    struct caso {
        const char* columna;  // the column's type
        const char* literal;  // its one value, as SQL
        const char* opciones; // the field it goes to
        // Either this or problema is filled in. A case that is accepted with bytes of zeros gives
        // them with their length, so it is not taken for a refusal.
        std::string bytes;    // the field's bytes then; empty: refused with
        std::string problema; // this problem of the row
    };
    // Several cases keep a pointer into this string, so it has to live as long as the array.
    const std::string unix = "tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n";
    // A unix time is in UTC: 13:47:25+02 is stored as 11:47:25, the same bytes as the text that
    // ends in Z. A bare date becomes midnight, which is 42445 seconds less than 11:47:25. A value
    // is refused rather than cut when something would be lost, such as the half hour, the half
    // second or the third decimal of 12.345. NULL is accepted for a date but not for a logical
    // field.
    const caso casos[] = {
        // Times cut to the parts of the field, when the rest are zeros.
        {"timestamp", "'2026-12-23 11:00:00'", "tipo = \"fecha\"\nformato = \"%Y%m%d%H\"\nlargo = 10\n", "2026122311",
         ""},
        {"timestamp", "'2026-12-23 11:30:00'", "tipo = \"fecha\"\nformato = \"%Y%m%d%H\"\nlargo = 10\n", "",
         "campo v: no es una fecha AAAA-MM-DDTHH: 2026-12-23T11:30:00"},
        {"timestamp", "'2026-12-23 00:00:00'", "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261223", ""},
        {"date", "'2026-12-23'", "tipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\nlargo = 19\n",
         "23/12/2026 00:00:00", ""},
        {"date", "'2026-12-23'", unix.c_str(), std::string("\x00\x0f\x2b\x6b", 4), ""},
        {"timestamptz", "'2026-12-23 13:47:25+02'", unix.c_str(), "\xcd\xb4\x2b\x6b", ""},
        {"text", "'2026-12-23T11:47:25Z'", unix.c_str(), "\xcd\xb4\x2b\x6b", ""},
        {"timestamp", "'2026-12-23 11:47:25.5'", unix.c_str(), "",
         "campo v: no es una fecha AAAA-MM-DDTHH:MM:SSZ: 2026-12-23T11:47:25.5"},
        {"timestamp", "'10000-01-01 00:00:00'", unix.c_str(), "",
         "campo v: no es una fecha AAAA-MM-DDTHH:MM:SSZ: 10000-01-01T00:00:00"},
        // No date: the zeros of the empty slot are none already.
        {"timestamp", "NULL", "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", std::string(8, '\0'), ""},
        {"boolean", "true", "tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "S", ""},
        {"boolean", "NULL", "tipo = \"lógico\"\n", "", "campo v: no es true, false, 1 ni 0: "},
        {"bytea", "'\\x0102'", "tipo = \"bytes\"\nlargo = 2\n", "\x01\x02", ""},
        {"bytea", "'\\x0102'", "tipo = \"bytes\"\nlargo = 3\n", "",
         "campo v: se esperaban 6 cifras hexadecimales: 0102"},
        {"numeric", "12.345", "tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 5\n", "",
         "campo v: tiene más decimales que su escala: 12.345"},
        {"numeric", "12.3", "tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 5\n", "01230", ""},
        {"double precision", "'NaN'", "tipo = \"real\"\nbytes = 4\n", std::string("\x00\x00\xc0\x7f", 4), ""},
        {"real", "'-Infinity'", "tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf0\xff", 8), ""},
        {"integer", "70000", "tipo = \"entero\"\nbytes = 2\n", "", "campo v: no es un entero de 16 bits: 70000"},
        {"text", "'P\xc3\xa9rez'", "tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n",
         std::string("P\xe9rez\0", 6), ""},
    };
    for (const caso& k : casos) {
        SCOPED_TRACE(std::string(k.columna) + " " + k.literal + " into " + k.opciones);
        c.ejecutar("DROP TABLE IF EXISTS t");
        c.ejecutar(std::string("CREATE TABLE t (registro integer, v ") + k.columna + ")");
        c.ejecutar(std::string("INSERT INTO t VALUES (1, ") + k.literal + ")");
        // Room for the longest field here, 19 bytes from byte 1, with unused bytes after it.
        constexpr std::size_t tamano_v = 32;
        soporte::escribir_bytes(dir / "v.toml", "tamano = " + std::to_string(tamano_v) +
                                                    "\n[[campo]]\nnombre = \"v\"\ndesplazamiento = 1\n" + k.opciones);
        const std::string vacio(2 * tamano_v, '\0');
        soporte::escribir_bytes(dir / "v.dat", vacio);
        const soporte::resultado r =
            directo({"importar", "v.dat", "--esquema", "v.toml", "--postgres", servidor.conexion(), "--tabla", "t"});
        if (k.problema.empty()) {
            espero(r, 0, "1 registro importado\n", "");
            // The table has no estado column, so the imported slot is marked as occupied.
            const std::string slot = "\x01" + k.bytes;
            // Slot 0 must stay empty and slot 1 must be zeros after the field. For 2026122311 the
            // slot's content is 11 bytes, so the expected file is 32 zeros, those 11 bytes and 21
            // zeros more.
            EXPECT_EQ(soporte::leer_bytes(dir / "v.dat"),
                      vacio.substr(0, tamano_v) + slot + vacio.substr(slot.size() + tamano_v));
        } else {
            espero(r, 1, "", "directo: fila 1: " + k.problema + "\n");
            EXPECT_EQ(soporte::leer_bytes(dir / "v.dat"), vacio);
        }
    }
}

// Runs the directo command in the background, its output into files.
pid_t lanzar(const std::filesystem::path& carpeta, const std::vector<std::string>& argumentos) {
    // The parent gets the child's id at once and has to collect it with waitpid; the test needs
    // the export still running while it stops the server.
    const pid_t hijo = fork();
    if (hijo == 0) {
        std::vector<char*> argv{const_cast<char*>(DIRECTO)};
        for (const std::string& a : argumentos) {
            // execv takes pointers to non-const characters but does not change them. They point
            // into argumentos, which the child has as its own copy after the fork.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Both files are opened before chdir, so a relative carpeta would still lead to the right
        // place.
        const int salida = open((carpeta / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errores = open((carpeta / "errores").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (salida >= 0 && errores >= 0 && dup2(salida, STDOUT_FILENO) >= 0 && dup2(errores, STDERR_FILENO) >= 0 &&
            chdir(carpeta.c_str()) == 0) {
            execv(DIRECTO, argv.data());
        }
        // Reached when a redirection, chdir or execv fails. _exit skips the exit handlers and
        // buffered output that the child inherited from the test program, and 127 can't be
        // mistaken for the status 1 that the test expects.
        _exit(127);
    }
    return hijo;
}

TEST(PostgresComandoCaida, TheServerStoppedDuringTheExportLeavesNothing) {
    soporte::servidor_postgres servidor; // its own: this one is stopped
    soporte::directorio_temporal dir;
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    // 400,000 slots of 208 bytes are 83.2 million bytes, enough for the copy to last until the
    // server is stopped.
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
        // Looks up to 2000 times with 5 ms between, about ten seconds, then gives up. The query
        // can't find itself, as its own text begins with SELECT and not with COPY.
        for (int i = 0; i < 2000 && !copiando; ++i) {
            copiando = !consultar(mirar, "SELECT 1 FROM pg_stat_activity WHERE query LIKE 'COPY%' AND state = 'active'")
                            .empty();
            if (!copiando) {
                usleep(5000);
            }
        }
        // Not fatal on purpose of order: the server still has to be stopped and the child
        // collected below, whatever was seen.
        EXPECT_TRUE(copiando);
    }
    servidor.detener();
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    // WIFEXITED rules out a death by signal: losing the connection has to end in an ordinary error
    // exit.
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 1) << estado;
    const std::string errores = soporte::leer_bytes(dir / "errores");
    // The rest of the message depends on the moment at which the connection broke, so just its
    // beginning and its single line are checked.
    EXPECT_TRUE(errores.starts_with("directo: postgres: ")) << errores;
    EXPECT_EQ(std::count(errores.begin(), errores.end(), '\n'), 1) << errores;
    EXPECT_EQ(soporte::leer_bytes(dir / "salida"), "");

    // The server has to run again to be asked about the table. A table created in a transaction
    // that never committed is gone after the restart, which is how PostgreSQL treats unfinished
    // work.
    servidor.iniciar();
    const postgres c(servidor.conexion());
    EXPECT_FALSE(c.existe_tabla("cliente"));
}

} // namespace
