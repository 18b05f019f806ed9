// Every field type through the real directo executable: slots written out
// here byte by byte, listed as CSV and JSON Lines, exported to SQLite and
// read back through SQLite, imported back byte for byte, bad values refused
// line by line, and what verificar finds; the suite's own file of records
// without a status byte, as graba_clientes writes it.
#include "soporte.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class TiposComando : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    void escribir(const std::string& nombre, const std::string& bytes) const {
        soporte::escribir_bytes(dir / nombre, bytes);
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }
};

// One field of a layout, its bytes in a slot, and what each output shows.
struct caso {
    const char* opciones; // the field's keys but nombre and desplazamiento
    std::string bytes;
    const char* csv;    // as CSV writes it
    const char* json;   // the JSON value
    const char* sqlite; // what SQLite gives back: its type and value
};

// Byte fixtures worked out by hand or with other tools (Python's struct,
// iconv(1)); SQLite's values as its column affinities make them.
const caso casos[] = {
    {"tipo = \"entero\"\n", std::string("\x2a\x00\x00\x00", 4), "42", "42", "integer 42"},
    {"tipo = \"entero\"\nbytes = 1\nsigno = false\n", "\xff", "255", "255", "integer 255"},
    {"tipo = \"entero\"\nbytes = 2\norden = \"big\"\n", "\x01\x02", "258", "258", "integer 258"},
    {"tipo = \"entero\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), "-9223372036854775808",
     "-9223372036854775808", "integer -9223372036854775808"},
    {"tipo = \"entero\"\nbytes = 8\nsigno = false\n", std::string("\x01\x00\x00\x00\x00\x00\x20\x00", 8),
     "9007199254740993", "9007199254740993", "integer 9007199254740993"},
    {"tipo = \"real\"\nbytes = 8\n", "\x9a\x99\x99\x99\x99\x99\xb9\x3f", "0.1", "0.1", "real 0.1"},
    {"tipo = \"real\"\nbytes = 4\n", "\xcd\xcc\xcc\x3d", "0.1", "0.1", "real 0.10000000149011612"},
    {"tipo = \"real\"\nbytes = 8\norden = \"big\"\n", std::string("\xc0\x09\x00\x00\x00\x00\x00\x00", 8), "-3.125",
     "-3.125", "real -3.125"},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf0\xff", 8), "-inf", "\"-inf\"",
     "real -inf"},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8), "nan", "\"nan\"", "null"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", "\xc6\x1d\xfe\xff", "-1234.50", "-1234.50",
     "real -1234.5"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"binario\"\nbytes = 1\n", "\xfb", "-5", "-5", "integer -5"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 8\n", "\x4e\xf3\x30\xa6\x4b\x9b\xb6\x01",
     "1234567890123456.78", "1234567890123456.78", "real 1234567890123456.8"}, // NUMERIC keeps 15 digits
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n", "\x12\x34\x5c", "123.45", "123.45",
     "real 123.45"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n", std::string("\x00\x12\x3d", 3), "-1.23",
     "-1.23", "real -1.23"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 6\n", "001250", "12.50", "12.50", "real 12.5"},
    {"tipo = \"decimal\"\nescala = 3\nformato = \"texto\"\nlargo = 4\n", "-007", "-0.007", "-0.007", "real -0.007"},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261223", "2026-12-23", "\"2026-12-23\"",
     "text 2026-12-23"},
    {"tipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\nlargo = 19\n", "23/12/2026 11:47:25", "2026-12-23T11:47:25",
     "\"2026-12-23T11:47:25\"", "text 2026-12-23T11:47:25"},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "        ", "", "null", "null"},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n", "\xcd\xb4\x2b\x6b", "2026-12-23T11:47:25Z",
     "\"2026-12-23T11:47:25Z\"", "text 2026-12-23T11:47:25Z"},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\norden = \"big\"\n", std::string(8, '\0'), "", "null", "null"},
    {"tipo = \"lógico\"\n", "\x01", "true", "true", "integer 1"},
    {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "N", "false", "false", "integer 0"},
    {"tipo = \"bytes\"\nlargo = 4\n", std::string("\xde\x00\xbe\xef", 4), "de00beef", "\"de00beef\"", "blob de00beef"},
    {"tipo = \"texto\"\nlargo = 6\n", std::string("Perez\0", 6), "Perez", "\"Perez\"", "text Perez"},
    {"tipo = \"texto\"\nlargo = 10\n", std::string("a\"b,c\n\0\0\0\0", 10), "\"a\"\"b,c\n\"", "\"a\\\"b,c\\n\"",
     "text a\"b,c\n"},
    {"tipo = \"texto\"\nlargo = 5\nrelleno = \"ceros\"\n", "Perez", "Perez", "\"Perez\"", "text Perez"},
    {"tipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n", "De La   ", "De La", "\"De La\"", "text De La"},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n", std::string("P\xe9rez\0", 6), "P\xc3\xa9rez",
     "\"P\xc3\xa9rez\"", "text P\xc3\xa9rez"},
    {"tipo = \"texto\"\nlargo = 2\ncodificacion = \"cp1252\"\n", std::string("\x80\0", 2), "\xe2\x82\xac",
     "\"\xe2\x82\xac\"", "text \xe2\x82\xac"},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"ibm037\"\nrelleno = \"espacios\"\n", "\xd7\x85\x99\x85\xa9\x40",
     "Perez", "\"Perez\"", "text Perez"},
    // A page with shift sequences: its ASCII bytes are not always ASCII.
    {"tipo = \"texto\"\nlargo = 9\nrelleno = \"ceros\"\ncodificacion = \"ISO-2022-JP\"\n", "\x1b$BF|\x1b(Ba",
     "\xe6\x97\xa5"
     "a",
     "\"\xe6\x97\xa5"
     "a\"",
     "text \xe6\x97\xa5"
     "a"},
    {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"binario\"\n", std::string("ab\x01\0", 4), "ab\x01", "\"ab\\u0001\"",
     "text ab\x01"},
    {"tipo = \"entero\"\nbytes = 2\nrepeticiones = 2\n", std::string("\x07\x00\xff\xff", 4), "7,-1", "7,-1",
     "integer 7,integer -1"},
};

std::string nombre(std::size_t i) { return "f" + std::to_string(i); }

// A value read back through SQLite, as the table above writes it.
std::string de_sqlite(sqlite3_stmt* s, int columna) {
    switch (sqlite3_column_type(s, columna)) {
    case SQLITE_INTEGER:
        return "integer " + std::to_string(sqlite3_column_int64(s, columna));
    case SQLITE_FLOAT: {
        std::string cifras(32, '\0');
        const auto fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), sqlite3_column_double(s, columna));
        cifras.resize(static_cast<std::size_t>(fin.ptr - cifras.data()));
        return "real " + cifras;
    }
    case SQLITE_TEXT:
        return "text " +
               std::string(static_cast<const char*>(static_cast<const void*>(sqlite3_column_text(s, columna))),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, columna)));
    case SQLITE_BLOB: {
        const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, columna));
        std::string hex = "blob ";
        for (int i = 0; i < sqlite3_column_bytes(s, columna); ++i) {
            hex += "0123456789abcdef"[b[i] >> 4U];
            hex += "0123456789abcdef"[b[i] & 0x0FU];
        }
        return hex;
    }
    default:
        return "null";
    }
}

// Every row of `sql` in `base`, its columns as de_sqlite() writes them,
// joined by commas.
std::vector<std::string> filas_sqlite(const std::filesystem::path& base, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> cerrar(db, sqlite3_close);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> terminar(s, sqlite3_finalize);
    std::vector<std::string> filas;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string fila;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            fila += (i > 0 ? "," : "") + de_sqlite(s, i);
        }
        filas.push_back(fila);
    }
    return filas;
}

// Every case a field of one layout with a status byte, in that order; slot 0
// empty, slot 1 holds every fixture.
TEST_F(TiposComando, EveryTypeListsExportsAndImportsBackByteForByte) {
    std::string toml;
    std::string registro = "\x01";
    std::string cabecera = "registro,estado";
    std::string csv = "1,ocupado";
    std::string json = "{\"registro\":1,\"estado\":\"ocupado\"";
    std::string sqlite = "integer 1,text ocupado";
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const caso& c = casos[i];
        toml += "[[campo]]\nnombre = \"" + nombre(i) + "\"\ndesplazamiento = " + std::to_string(registro.size()) +
                "\n" + c.opciones;
        registro += c.bytes;
        const bool repetido = std::string_view(c.opciones).find("repeticiones") != std::string_view::npos;
        cabecera += repetido ? "," + nombre(i) + "_1," + nombre(i) + "_2" : "," + nombre(i);
        csv += std::string(",") + c.csv;
        if (repetido) {
            json += ",\"" + nombre(i) + "_1\":7,\"" + nombre(i) + "_2\":-1";
        } else {
            json += ",\"" + nombre(i) + "\":" + c.json;
        }
        sqlite += std::string(",") + c.sqlite;
    }
    escribir("tipos.toml", "tamano = " + std::to_string(registro.size()) + "\n" + toml);
    const std::string vacio(registro.size(), '\0');
    escribir("t.dat", vacio + registro);

    const auto listado = directo({"listar", "t.dat", "--esquema", "tipos.toml", "--formato", "csv"});
    EXPECT_EQ(listado.errores, "");
    EXPECT_EQ(listado.salida, cabecera + "\n" + csv + "\n");
    EXPECT_EQ(listado.estado, 0);
    const auto lineas = directo({"listar", "t.dat", "--esquema", "tipos.toml", "--formato", "jsonl"});
    EXPECT_EQ(lineas.errores, "");
    EXPECT_EQ(lineas.salida, json + "}\n");
    EXPECT_EQ(lineas.estado, 0);

    const auto exportado = directo({"exportar", "t.dat", "--esquema", "tipos.toml", "--sqlite", "t.db"});
    EXPECT_EQ(exportado.errores, "");
    EXPECT_EQ(exportado.salida, "1 registro exportado\n");
    EXPECT_EQ(filas_sqlite(dir / "t.db", "SELECT * FROM tipos"), std::vector<std::string>{sqlite});
    // The declared column types.
    std::string tipos;
    for (const std::string& columna : filas_sqlite(dir / "t.db", "SELECT type FROM pragma_table_info('tipos')")) {
        tipos += columna.substr(5) + " ";
    }
    EXPECT_EQ(tipos, "INTEGER TEXT INTEGER INTEGER INTEGER INTEGER INTEGER REAL REAL REAL REAL REAL NUMERIC NUMERIC "
                     "NUMERIC NUMERIC NUMERIC NUMERIC NUMERIC TEXT TEXT TEXT TEXT TEXT INTEGER INTEGER BLOB TEXT TEXT "
                     "TEXT TEXT TEXT TEXT TEXT TEXT TEXT INTEGER INTEGER ");

    // Back into a new file, from each format: the same bytes, but the date
    // of blanks: the zeros of an empty slot are no date already, and stay.
    std::string con_ceros = registro;
    con_ceros.replace(con_ceros.find("        \xcd\xb4"), 8, std::string(8, '\0'));
    for (const auto* r : {&listado, &lineas}) {
        ASSERT_EQ(directo({"crear", "n.dat", "--esquema", "tipos.toml", "--cantidad", "2", "--reemplazar"}).estado, 0);
        const char* formato = r == &listado ? "csv" : "jsonl";
        const auto importado =
            directo({"importar", "n.dat", "--esquema", "tipos.toml", "--formato", formato}, r->salida);
        EXPECT_EQ(importado.errores, "") << formato;
        EXPECT_EQ(importado.salida, "1 registro importado\n") << formato;
        EXPECT_EQ(bytes("n.dat"), vacio + con_ceros) << formato;
    }
}

// One field and its bytes in four slots, with the forms a field's value may
// take in other programs' files.
struct forma {
    const char* opciones;
    std::array<std::string, 4> bytes;
};

// Fixtures by hand: the same value in more than one set of bytes (-0, a NaN
// with a payload, a packed sign F, a leading plus, blanks before digits, a
// date of zeros or of blanks, bytes after a text's terminator, a blank-padded
// text that ends in a zero byte, a redundant shift sequence).
const forma formas[] = {
    {"tipo = \"entero\"\n",
     {std::string("\x2a\0\0\0", 4), "\xff\xff\xff\xff", std::string("\0\0\0\x80", 4), std::string("\x07\0\0\0", 4)}},
    {"tipo = \"entero\"\nbytes = 2\nsigno = false\norden = \"big\"\n",
     {"\x01\x02", "\xff\xff", std::string(2, '\0'), "\x12\x34"}},
    {"tipo = \"entero\"\nbytes = 8\n",
     {std::string("\x01\0\0\0\0\0\0\0", 8), std::string("\0\0\0\0\0\0\0\x80", 8), std::string(8, '\0'),
      std::string(8, '\xff')}},
    {"tipo = \"entero\"\nbytes = 1\n", {"\x05", "\x80", "\x7f", std::string(1, '\0')}},
    {"tipo = \"real\"\nbytes = 8\n",
     {"\x9a\x99\x99\x99\x99\x99\xb9\x3f", std::string("\0\0\0\0\0\0\0\x80", 8),
      std::string("\x01\0\0\0\0\0\xf8\x7f", 8), std::string("\0\0\0\0\0\0\xf0\xff", 8)}},
    {"tipo = \"real\"\nbytes = 4\norden = \"big\"\n",
     {std::string("\x3f\xc0\0\0", 4), std::string("\x80\0\0\0", 4), std::string("\x7f\xc0\0\x01", 4),
      std::string(4, '\0')}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 8\n",
     {"\xc6\x1d\xfe\xff\xff\xff\xff\xff", std::string(8, '\0'), std::string("\x01\0\0\0\0\0\0\0", 8),
      std::string("\x64\0\0\0\0\0\0\0", 8)}},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 5\n",
     {std::string("\0\0\x12\x34\x5c", 5), std::string("\0\0\x12\x34\x5f", 5), std::string("\0\0\0\0\x0d", 5),
      std::string("\0\0\0\0\x0f", 5)}},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 3\n",
     {std::string("\0\x01\x2c", 3), std::string("\0\0\x0d", 3), std::string("\0\0\x0f", 3), "\x99\x99\x9d"}},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 8\n",
     {"00000042", "+0123456", "   12345", "-0000000"}},
    {"tipo = \"decimal\"\nescala = 3\nformato = \"texto\"\nlargo = 10\n",
     {"0000012500", "-000000007", "     +1250", "-000000000"}},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", {"20261223", std::string(8, '\0'), "        ", "00010101"}},
    {"tipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\nlargo = 19\n",
     {"23/12/2026 11:47:25", std::string(19, '\0'), std::string(19, ' '), "31/12/9999 23:59:59"}},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n",
     {"\xcd\xb4\x2b\x6b", std::string(4, '\0'), "\xff\xff\xff\xff", std::string("\x01\0\0\0", 4)}},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\norden = \"big\"\n",
     {std::string(8, '\0'), std::string("\0\0\0\0\x6b\x2b\xb4\xcd", 8), std::string(8, '\0'), std::string(8, '\0')}},
    {"tipo = \"lógico\"\n", {"\x01", std::string(1, '\0'), "\x01", std::string(1, '\0')}},
    {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", {"S", "N", "N", "S"}},
    {"tipo = \"bytes\"\nlargo = 4\n",
     {std::string("\xde\0\xbe\xef", 4), std::string(4, '\0'), "\xff\xff\xff\xff", "abcd"}},
    {"tipo = \"texto\"\nlargo = 8\n",
     {std::string("Perez\0\0\0", 8), std::string("ab\0xyzw\0", 8), std::string(8, '\0'),
      std::string("a\"b,c;\n\0", 8)}},
    {"tipo = \"texto\"\nlargo = 5\nrelleno = \"ceros\"\n",
     {"Perez", std::string("ab\0zz", 5), std::string(5, '\0'), std::string("\xc3\xb1\0\0\0", 5)}},
    {"tipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n",
     {"De La   ", std::string("abc\0    ", 8), std::string("abc\0\0\0\0\0", 8), "        "}},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n",
     {std::string("P\xe9rez\0", 6), std::string(6, '\0'), std::string("\xf1\0abc\0", 6), std::string("abcde\0", 6)}},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"ibm037\"\nrelleno = \"espacios\"\n",
     {"\xd7\x85\x99\x85\xa9\x40", std::string(6, '\x40'), std::string("\x81\0\x40\x40\x40\x40", 6),
      std::string("\x81\x82\x83\0\0\0", 6)}},
    {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"binario\"\n",
     {std::string("ab\x01\0", 4), std::string(4, '\0'), std::string("\x7f\0\0\0", 4), std::string("xyz\0", 4)}},
    {"tipo = \"texto\"\nlargo = 9\nrelleno = \"ceros\"\ncodificacion = \"ISO-2022-JP\"\n",
     {"\x1b$BF|\x1b(Ba", std::string("\x1b(Ba\0\0\0\0\0", 9), std::string(9, '\0'), std::string("abc\0\0\0\0\0\0", 9)}},
    {"tipo = \"entero\"\nbytes = 2\nrepeticiones = 2\n",
     {std::string("\x07\0\xff\xff", 4), std::string(4, '\0'), std::string("\x01\0\x02\0", 4),
      std::string("\xff\x7f\0\x80", 4)}},
};

// A layout describes the slots, it does not own them: what another
// program's file holds comes back from listar through importar --reemplazar
// byte for byte, in every format (a filler byte between fields and a line
// end after the last, as a COBOL program's line-sequential file has them,
// are no field's). The same rows into a file of empty slots list the same
// and leave nothing for verificar.
TEST_F(TiposComando, ANoChangeRoundTripKeepsEveryByte) {
    std::string toml;
    std::array<std::string, 4> registros{"\x01|", "\x01|", "\x02|", "\x01|"};
    for (std::size_t i = 0; i < std::size(formas); ++i) {
        toml += "[[campo]]\nnombre = \"f" + std::to_string(i) +
                "\"\ndesplazamiento = " + std::to_string(registros[0].size()) + "\n" + formas[i].opciones;
        for (std::size_t k = 0; k < registros.size(); ++k) {
            registros[k] += formas[i].bytes[k] + (i + 1 < std::size(formas) ? "|" : "\n");
        }
    }
    const std::size_t largo = registros[0].size();
    escribir("todo.toml", "tamano = " + std::to_string(largo) + "\n" + toml);
    const std::string archivo = std::string(largo, '\0') + registros[0] + registros[1] + registros[2] + registros[3];
    escribir("todo.dat", archivo);
    ASSERT_EQ(directo({"verificar", "todo.dat", "--esquema", "todo.toml"}).salida, "0 problemas\n");

    struct manera {
        const char* formato;
        const char* separador;
    };
    for (const manera& m : {manera{"csv", ","}, manera{"jsonl", ","}, manera{"csv", ";"}}) {
        SCOPED_TRACE(std::string(m.formato) + " " + m.separador);
        // --separador belongs to csv: jsonl refuses it.
        std::vector<std::string> listar{"listar", "todo.dat", "--esquema", "todo.toml", "--formato", m.formato};
        std::vector<std::string> importar{"importar",     "todo.dat",  "--esquema", "todo.toml",
                                          "--reemplazar", "--formato", m.formato};
        if (std::string_view(m.formato) == "csv") {
            for (auto* l : {&listar, &importar}) {
                l->insert(l->end(), {"--separador", m.separador});
            }
        }
        const auto listado = directo(listar);
        ASSERT_EQ(listado.estado, 0) << listado.errores;
        const auto vuelta = directo(importar, listado.salida);
        EXPECT_EQ(vuelta.errores, "");
        EXPECT_EQ(vuelta.salida, "4 registros importados\n");
        EXPECT_EQ(bytes("todo.dat"), archivo);

        ASSERT_EQ(directo({"crear", "cero.dat", "--esquema", "todo.toml", "--cantidad", "5", "--reemplazar"}).estado,
                  0);
        std::vector<std::string> importar_cero = importar;
        std::vector<std::string> listar_cero = listar;
        importar_cero[1] = listar_cero[1] = "cero.dat";
        const auto nuevo = directo(importar_cero, listado.salida);
        EXPECT_EQ(nuevo.errores, "");
        EXPECT_EQ(directo(listar_cero).salida, listado.salida);
        EXPECT_EQ(directo({"verificar", "cero.dat", "--esquema", "todo.toml"}).salida, "0 problemas\n");
    }
}

// A row that changes one field writes that field alone: in a COBOL program's
// line-sequential file (35 bytes of data and the line end), the line ends
// stay, and the file still has its three lines. Into an empty slot, a row
// keeps what the slot holds beyond its fields, as the file has it.
TEST_F(TiposComando, AChangedFieldIsAllARowWrites) {
    escribir("lineas.toml", "tamano = 36\nestado = \"ninguno\"\n"
                            "[[campo]]\nnombre = \"codigo\"\ntipo = \"decimal\"\nformato = \"texto\"\nescala = 0\n"
                            "largo = 5\ndesplazamiento = 0\n"
                            "[[campo]]\nnombre = \"nombre\"\ntipo = \"texto\"\nrelleno = \"espacios\"\nlargo = 30\n"
                            "desplazamiento = 5\n");
    const auto linea = [](const std::string& codigo, const std::string& nombre) {
        return codigo + nombre + std::string(30 - nombre.size(), ' ') + "\n";
    };
    escribir("lineas.dat", linea("00001", "Ana") + linea("00002", "Luis") + linea("00003", "Eva"));
    const auto r = directo({"importar", "lineas.dat", "--esquema", "lineas.toml", "--reemplazar"},
                           "registro,codigo,nombre\n1,2,Pedro\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, "1 registro importado\n");
    EXPECT_EQ(bytes("lineas.dat"), linea("00001", "Ana") + linea("00002", "Pedro") + linea("00003", "Eva"));

    escribir("marcas.toml",
             "tamano = 8\n[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\nbytes = 2\ndesplazamiento = 1\n");
    escribir("marcas.dat", std::string("\0\0\0\xaa\xaa\xaa\xaa\n\x01\x07\0\xaa\xaa\xaa\xaa\n", 16));
    const auto libre = directo({"importar", "marcas.dat", "--esquema", "marcas.toml"}, "registro,n\n0,5\n");
    EXPECT_EQ(libre.errores, "");
    EXPECT_EQ(bytes("marcas.dat"), std::string("\x01\x05\0\xaa\xaa\xaa\xaa\n\x01\x07\0\xaa\xaa\xaa\xaa\n", 16));
}

// Every value importar takes reads back as itself: one that its field's
// bytes would list otherwise, or not at all, is a problem of its line, and
// nothing is written.
TEST_F(TiposComando, ValuesThatWouldNotReadBackAreRefused) {
    struct valor_malo {
        const char* opciones;
        std::string valor;
        std::string problema;
    };
    const valor_malo malos[] = {
        // An escape byte starts a shift sequence, in the file as it is read.
        {"codificacion = \"iso-2022-jp\"\n", "a\x1b", "campo t: una vez escrito no se podría volver a leer: a\\x1b"},
        // The padding's blanks go, and the zero byte before them with them.
        {"relleno = \"espacios\"\n", std::string("ab\0", 3), "campo t: una vez escrito se leería \"ab\": ab\\x00"},
        // Two characters the page writes the same: it reads back as the other.
        {"codificacion = \"SJIS\"\n", "\\", "campo t: una vez escrito se leería \"\xc2\xa5\": \\\\"},
        {"codificacion = \"CP932\"\n", "\xe3\x80\x9c",
         "campo t: una vez escrito se leería \"\xef\xbd\x9e\": \xe3\x80\x9c"},
    };
    for (const valor_malo& c : malos) {
        SCOPED_TRACE(c.opciones);
        escribir("t.toml", std::string("tamano = 16\n[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 10\n"
                                       "desplazamiento = 1\n") +
                               c.opciones);
        escribir("t.dat", std::string(32, '\0'));
        std::string entrada = "registro,t\n1,\"";
        entrada += c.valor + "\"\n";
        const auto r = directo({"importar", "t.dat", "--esquema", "t.toml"}, entrada);
        EXPECT_EQ(r.errores, "directo: línea 2: " + c.problema + "\n");
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(bytes("t.dat"), std::string(32, '\0'));
    }
    // In JSON too: the yen sign is Shift_JIS's, the backslash is not.
    escribir("t.toml", "tamano = 16\n[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 10\ndesplazamiento = 1\n"
                       "codificacion = \"SJIS\"\n");
    const auto j = directo({"importar", "t.dat", "--esquema", "t.toml", "--formato", "jsonl"},
                           "{\"registro\":1,\"t\":\"\\u00a5\"}\n{\"registro\":0,\"t\":\"\\\\\"}\n");
    EXPECT_EQ(j.errores, "directo: línea 2: campo t: una vez escrito se leería \"\xc2\xa5\": \\\\\n");
    EXPECT_EQ(bytes("t.dat"), std::string(32, '\0'));
    // A NaN of the other sign, which lists as the one nan reads to.
    escribir("r.toml", "tamano = 9\n[[campo]]\nnombre = \"r\"\ntipo = \"real\"\nbytes = 8\ndesplazamiento = 1\n");
    escribir("r.dat", std::string(9, '\0'));
    const auto r = directo({"importar", "r.dat", "--esquema", "r.toml"}, "registro,r\n0,-nan\n");
    EXPECT_EQ(r.errores, "directo: línea 2: campo r: una vez escrito se leería \"nan\": -nan\n");
    EXPECT_EQ(bytes("r.dat"), std::string(9, '\0'));
}

// A layout of a few types; each bad value is a problem of its line naming
// the field and the reason, and nothing is written.
TEST_F(TiposComando, ValuesThatDoNotFitAreProblemsOfTheirLine) {
    escribir("m.toml", "tamano = 24\n"
                       "[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\nbytes = 2\ndesplazamiento = 1\n"
                       "[[campo]]\nnombre = \"d\"\ntipo = \"decimal\"\nformato = \"binario\"\nescala = 2\nbytes = "
                       "8\ndesplazamiento = 3\n"
                       "[[campo]]\nnombre = \"f\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                       "desplazamiento = 11\n"
                       "[[campo]]\nnombre = \"l\"\ntipo = \"lógico\"\ndesplazamiento = 19\n"
                       "[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 4\ncodificacion = \"latin1\"\n"
                       "desplazamiento = 20\n");
    ASSERT_EQ(directo({"crear", "m.dat", "--esquema", "m.toml", "--cantidad", "9"}).estado, 0);
    const std::string antes = bytes("m.dat");

    const auto csv = directo({"importar", "m.dat", "--esquema", "m.toml"}, "registro,n,d,f,l,t\n"
                                                                           "0,1,1.00,2026-12-23,true,abc\n"
                                                                           "1,70000,1.00,2026-12-23,true,abc\n"
                                                                           "2,1,1.234,2026-12-23,true,abc\n"
                                                                           "3,1,1.00,2026-02-30,true,abc\n"
                                                                           "4,1,1.00,2026/12/23,si,abc\n"
                                                                           "5,1,1.00,,1,\xe2\x82\xac\n"
                                                                           "6,1,1.00,,0,abcd\n"
                                                                           "7,-,1e2,,0,\xe9\n");
    EXPECT_EQ(csv.salida, "");
    EXPECT_EQ(csv.errores, "directo: línea 3: campo n: no es un entero de 16 bits: 70000\n"
                           "directo: línea 4: campo d: tiene más decimales que su escala: 1.234\n"
                           "directo: línea 5: campo f: no es una fecha que exista: 2026-02-30\n"
                           "directo: línea 6: campo f: no es una fecha AAAA-MM-DD: 2026/12/23\n"
                           "directo: línea 6: campo l: no es true, false, 1 ni 0: si\n"
                           "directo: línea 7: campo t: el carácter U+20AC no existe en la codificación latin1\n"
                           "directo: línea 8: campo t: texto de 4 bytes; caben 3\n"
                           "directo: línea 9: campo n: no es un entero de 16 bits: -\n"
                           "directo: línea 9: campo d: no es un número decimal: 1e2\n"
                           "directo: línea 9: campo t: el texto no es UTF-8 válido\n");
    EXPECT_EQ(csv.estado, 1);
    EXPECT_EQ(bytes("m.dat"), antes);

    // JSON: numbers as written reach decimals exactly, past what a double
    // holds; values of the wrong kind are refused.
    const auto jsonl = directo({"importar", "m.dat", "--esquema", "m.toml", "--formato", "jsonl"},
                               "{\"registro\":0,\"n\":1.5,\"d\":1,\"f\":null,\"l\":true,\"t\":\"a\"}\n"
                               "{\"registro\":1,\"n\":1,\"d\":0.125,\"f\":null,\"l\":true,\"t\":\"a\"}\n"
                               "{\"registro\":2,\"n\":1,\"d\":1,\"f\":20261223,\"l\":\"true\",\"t\":7}\n"
                               "{\"registro\":3,\"n\":1e2,\"d\":1E-2,\"f\":\"2026-12-23\",\"l\":false,\"t\":\"\"}\n"
                               // A key given twice, as a CSV header's column named twice.
                               "{\"registro\":4,\"n\":0,\"d\":7,\"D\":7,\"f\":null,\"l\":true,\"t\":\"\",\"d\":7}\n");
    EXPECT_EQ(jsonl.errores, "directo: línea 1: campo n: no es un entero de 16 bits: 1.5\n"
                             "directo: línea 2: campo d: tiene más decimales que su escala: 0.125\n"
                             "directo: línea 3: campo f: no es una fecha AAAA-MM-DD: 20261223\n"
                             "directo: línea 3: campo l: no es true, false, 1 ni 0: \"true\"\n"
                             "directo: línea 3: campo t: se esperaba un texto: 7\n"
                             "directo: línea 4: campo n: no es un entero de 16 bits: 1e2\n"
                             "directo: línea 4: campo d: no es un número decimal: 1E-2\n"
                             "directo: línea 5: columna repetida: d\n"
                             "directo: línea 5: columna desconocida: D\n");
    EXPECT_EQ(jsonl.estado, 1);
    EXPECT_EQ(bytes("m.dat"), antes);

    const auto bien = directo({"importar", "m.dat", "--esquema", "m.toml", "--formato", "jsonl"},
                              "{\"registro\":8,\"n\":-2,\"d\":1234567890123456.78,\"f\":\"2026-12-23\",\"l\":false,"
                              "\"t\":\"P\\u00e9\"}\n"
                              "{\"registro\":7,\"n\":0,\"d\":7,\"f\":null,\"l\":true,\"t\":\"\"}\n");
    EXPECT_EQ(bien.errores, "");
    EXPECT_EQ(bien.salida, "2 registros importados\n");
    // Slot 7 had no date in its zeros: null leaves them.
    EXPECT_EQ(bytes("m.dat").substr(7 * 24), std::string("\x01\x00\x00\xbc\x02\x00\x00\x00\x00\x00\x00"
                                                         "\0\0\0\0\0\0\0\0\x01\x00\x00\x00\x00"
                                                         "\x01\xfe\xff\x4e\xf3\x30\xa6\x4b\x9b\xb6\x01"
                                                         "20261223\x00P\xe9\x00\x00",
                                                         48));
}

// verificar names each field whose bytes are no value of its type, in every
// slot but the empty ones; listar stops at the first, after the rows before.
TEST_F(TiposComando, VerificarNamesEachFieldThatIsNoValue) {
    escribir("v.toml",
             "tamano = 18\n"
             "[[campo]]\nnombre = \"p\"\ntipo = \"decimal\"\nformato = \"empaquetado\"\nescala = 0\nlargo = 2\n"
             "desplazamiento = 1\n"
             "[[campo]]\nnombre = \"f\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
             "desplazamiento = 3\n"
             "[[campo]]\nnombre = \"l\"\ntipo = \"lógico\"\ndesplazamiento = 11\n"
             "[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 4\ndesplazamiento = 12\n"
             "[[campo]]\nnombre = \"c\"\ntipo = \"texto\"\nlargo = 2\ncodificacion = \"cp1252\"\n"
             "desplazamiento = 16\n");
    const std::string bien("\x01\x12\x3c"
                           "20261223\x01"
                           "ab\0\0"
                           "a\0",
                           18);
    std::string malo1 = bien;
    malo1.replace(1, 2, "\x1a\x2c");
    malo1.replace(3, 8, "20250229");
    std::string malo2 = bien;
    malo2[0] = '\x02';
    malo2[11] = '\x07';
    malo2.replace(12, 4, "abcd");
    std::string malo3 = bien;
    malo3[12] = '\xff';
    malo3[16] = '\x81';
    escribir("v.dat", bien + malo1 + std::string(18, '\0') + malo2 + malo3);
    const auto r = directo({"verificar", "v.dat", "--esquema", "v.toml"});
    EXPECT_EQ(r.salida,
              "registro 1: el campo p no es un decimal empaquetado válido (bytes 1a 2c)\n"
              "registro 1: el campo f no tiene una fecha válida (bytes 32 30 32 35 30 32 32 39, \"20250229\")\n"
              "registro 3: el campo l tiene el byte 7, que no es verdadero ni falso (byte 07)\n"
              "registro 3: el campo t no tiene terminador (bytes 61 62 63 64, \"abcd\")\n"
              "registro 4: el campo t no es texto válido en UTF-8 (bytes ff 62 00 00)\n"
              "registro 4: el campo c no es texto válido en cp1252 (bytes 81 00)\n"
              "6 problemas\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 1);

    const auto l = directo({"listar", "v.dat", "--esquema", "v.toml", "--formato", "csv"});
    EXPECT_EQ(l.salida, "registro,estado,p,f,l,t,c\n0,ocupado,123,2026-12-23,true,ab,a\n");
    EXPECT_EQ(l.errores, "directo: v.dat: registro 1: el campo p no es un decimal empaquetado válido\n");
    EXPECT_EQ(l.estado, 1);
}

// A value SQLite cannot hold is named before any database is made.
TEST_F(TiposComando, ExportRefusesAnUnsignedPastSqlitesIntegers) {
    escribir("u.toml", "tamano = 8\nestado = \"ninguno\"\n"
                       "[[campo]]\nnombre = \"v\"\ntipo = \"entero\"\nbytes = 8\nsigno = false\ndesplazamiento = 0\n");
    escribir("u.dat", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + std::string("\0\0\0\0\0\0\0\x80", 8));
    const auto r = directo({"exportar", "u.dat", "--esquema", "u.toml", "--sqlite", "u.db"});
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: u.dat: registro 1: el campo v vale 9223372036854775808, más de lo que cabe en un "
                         "INTEGER de SQLite; no se exporta nada\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "u.db"));
}

// The suite's records without a status byte, as the real graba_clientes
// writes them: every slot a record.
TEST_F(TiposComando, ClientesbAsGrabaClientesWritesIt) {
    ASSERT_EQ(soporte::ejecutar(GRABA_CLIENTES, "", dir.ruta()).estado, 0);
    const std::vector<std::string> con_formato = {"clientesb.dat", "--esquema", CLIENTESB_TOML};
    const auto con = [&](std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin() + 1, con_formato.begin(), con_formato.end());
        return argumentos;
    };
    const auto tabla = directo(con({"listar"}));
    // Widths from the layout: a 4-byte integer 11, a text at most 40.
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    EXPECT_EQ(tabla.salida, "registro  estado   " + sp(5) + "codigo  apellido" + sp(34) + "nombre\n" + sp(7) +
                                "0  ocupado  " + sp(10) + "1  Quesal" + sp(36) + "Olmo Ferdin\n" + sp(7) +
                                "1  ocupado  " + sp(10) + "2  Vastrello" + sp(33) + "Rodevanio\n");
    EXPECT_EQ(tabla.errores, "");
    EXPECT_EQ(tabla.estado, 0);
    EXPECT_EQ(directo(con({"listar", "--estado", "borrado"})).salida,
              "registro  estado   " + sp(5) + "codigo  apellido" + sp(34) + "nombre\n");
    EXPECT_EQ(directo(con({"info"})).salida,
              "tamaño: 204\nbytes: 408\nregistros: 2\nvacíos: 0\nocupados: 2\nborrados: 0\ndesconocidos: 0\n");
    EXPECT_EQ(directo(con({"verificar"})).salida, "0 problemas\n");

    const std::string original = bytes("clientesb.dat");
    const auto purgar = directo(con({"purgar"}));
    EXPECT_EQ(purgar.errores, "directo: clientesb.dat: su formato no tiene byte de estado (estado = \"ninguno\"): no "
                              "hay registros borrados que purgar\n");
    EXPECT_EQ(purgar.estado, 1);

    const std::string csv = directo(con({"listar", "--formato", "csv"})).salida;
    const auto sin_reemplazar = directo(con({"importar"}), csv);
    EXPECT_EQ(sin_reemplazar.errores,
              "directo: clientesb.dat: su formato no tiene byte de estado (estado = \"ninguno\"): todos sus registros "
              "están ocupados y solo se sobrescriben con --reemplazar (las filas sin número se agregan al final con "
              "--libres)\n");
    EXPECT_EQ(sin_reemplazar.estado, 1);
    const auto borrado = directo(con({"importar", "--reemplazar"}), "registro,estado,codigo,apellido,nombre\n"
                                                                    "0,borrado,1,a,b\n");
    EXPECT_EQ(borrado.errores, "directo: línea 2: estado debe ser ocupado: los registros no tienen byte de estado: "
                               "borrado\n");
    EXPECT_EQ(borrado.estado, 1);
    EXPECT_EQ(bytes("clientesb.dat"), original);

    // Whole records back: the listing, with or without its estado column.
    const auto vuelta = directo(con({"importar", "--reemplazar"}), csv);
    EXPECT_EQ(vuelta.salida, "2 registros importados\n");
    EXPECT_EQ(bytes("clientesb.dat"), original);
    const auto uno = directo(con({"importar", "--reemplazar"}), "registro,codigo,apellido,nombre\n1,7,Paz,Ana\n");
    EXPECT_EQ(uno.errores, "");
    std::string esperado = original.substr(0, 204) + std::string(204, '\0');
    esperado.replace(204, 8, std::string("\x07\0\0\0Paz\0", 8));
    esperado.replace(204 + 104, 3, "Ana");
    EXPECT_EQ(bytes("clientesb.dat"), esperado);
}

} // namespace
