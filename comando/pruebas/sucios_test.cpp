// Files with fields that hold no value of their type, as foreign programs
// leave them: listed and exported past them with --tolerante (empty in CSV,
// null in JSON and SQLite, each named on standard error, exit 1), and
// their bytes shown by verificar.
#include "con_directo.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace {

// Runs the directo command on small files written byte by byte and compares its output, messages,
// exit status and the files it leaves. SetUp gives each test the same layout and three records, of
// which only record 1 has bad fields, so the good ones on either side show whether a command
// stopped there or went on. Listing, exporting and verifying read that shared file, while the
// packed decimal and purge tests write their own p.dat. The helpers that write files and run the
// command come from the base class.
class Sucios : public soporte::con_directo {
protected:
    void SetUp() override {
        escribir("s.toml", "tamano = 16\n"
                           "[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\nbytes = 2\ndesplazamiento = 1\n"
                           "[[campo]]\nnombre = \"alta\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                           "desplazamiento = 3\n"
                           "[[campo]]\nnombre = \"ok\"\ntipo = \"logico\"\ndesplazamiento = 11\n");
        // Each slot is 16 bytes: status at 0, n at 1 (low byte first), alta at 3, ok at 11, then
        // four bytes of no field. Record 1 holds month 13 in alta and Q in ok. The length 48 is
        // given because the data has zero bytes, which would otherwise end the string early.
        escribir("s.dat", std::string("\x01\x05\x00"
                                      "20240228\x01\0\0\0\0"
                                      "\x01\x06\x00"
                                      "20231345Q\0\0\0\0"
                                      "\x01\x07\x00"
                                      "20240101\x00\0\0\0\0",
                                      48));
    }
    // Both warnings concern record 1, in the order of the layout's fields. Q is byte 0x51, which
    // the message writes in decimal as 81.
    const std::string avisos = "directo: s.dat: registro 1: el campo alta no tiene una fecha válida\n"
                               "directo: s.dat: registro 1: el campo ok tiene el byte 81, que no es verdadero ni "
                               "falso\n";
};

TEST_F(Sucios, ListarStopsAtTheFirstWithoutTolerante) {
    const auto r = directo({"listar", "s.dat", "--esquema", "s.toml", "--formato", "csv"});
    // Record 0 is already written when record 1 fails, and nothing of record 1's row comes out.
    // Only alta is named, since the stop comes before ok is reported.
    EXPECT_EQ(r.salida, "registro,estado,n,alta,ok\n0,ocupado,5,2024-02-28,true\n");
    EXPECT_EQ(r.errores, "directo: s.dat: registro 1: el campo alta no tiene una fecha válida\n");
    EXPECT_EQ(r.estado, 1);
}

TEST_F(Sucios, ListarGoesPastEachOneAndNamesIt) {
    struct caso {
        const char* formato;
        std::string salida;
    };
    const caso casos[] = {
        {"csv",
         "registro,estado,n,alta,ok\n0,ocupado,5,2024-02-28,true\n1,ocupado,6,,\n2,ocupado,7,2024-01-01,false\n"},
        {"jsonl", "{\"registro\":0,\"estado\":\"ocupado\",\"n\":5,\"alta\":\"2024-02-28\",\"ok\":true}\n"
                  "{\"registro\":1,\"estado\":\"ocupado\",\"n\":6,\"alta\":null,\"ok\":null}\n"
                  "{\"registro\":2,\"estado\":\"ocupado\",\"n\":7,\"alta\":\"2024-01-01\",\"ok\":false}\n"},
        {"tabla", "registro  estado            n  alta        ok\n"
                  "       0  ocupado           5  2024-02-28  true\n"
                  "       1  ocupado           6\n"
                  "       2  ocupado           7  2024-01-01  false\n"},
    };
    for (const caso& c : casos) {
        const auto r = directo({"listar", "s.dat", "--esquema", "s.toml", "--formato", c.formato, "--tolerante"});
        EXPECT_EQ(r.salida, c.salida) << c.formato;
        EXPECT_EQ(r.errores, avisos) << c.formato;
        // The status stays 1 although every row was listed, so a caller can tell that values were
        // left out.
        EXPECT_EQ(r.estado, 1) << c.formato;
    }
}

// A file with nothing to tolerate lists as without the option, even where
// a slot of zero bytes would hold no value (a packed decimal of a file
// whose every slot is a record).
TEST_F(Sucios, NothingToTolerateIsNoProblem) {
    escribir("p.toml",
             "tamano = 4\nestado = \"ninguno\"\n"
             "[[campo]]\nnombre = \"d\"\ntipo = \"decimal\"\nformato = \"empaquetado\"\nescala = 0\nlargo = 2\n"
             "desplazamiento = 0\n");
    // Bytes 12 3c are the digits 1, 2, 3 and the sign C, hence 123. The two zero bytes after them
    // belong to no field.
    escribir("p.dat", std::string("\x12\x3c\0\0", 4));
    const auto r = directo({"listar", "p.dat", "--esquema", "p.toml", "--formato", "csv", "--tolerante"});
    EXPECT_EQ(r.salida, "registro,estado,d\n0,ocupado,123\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST_F(Sucios, ExportarGoesPastEachOneWithNull) {
    // The strict run has to come first: it must leave no s.db, which could not be checked once the
    // tolerant run has made one.
    const auto sin = directo({"exportar", "s.dat", "--esquema", "s.toml", "--sqlite", "s.db"});
    EXPECT_EQ(sin.estado, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "s.db"));
    const auto r = directo({"exportar", "s.dat", "--esquema", "s.toml", "--sqlite", "s.db", "--tolerante"});
    EXPECT_EQ(r.salida, "3 registros exportados\n");
    EXPECT_EQ(r.errores, avisos);
    EXPECT_EQ(r.estado, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "s.db").c_str(), &db), SQLITE_OK);
    std::string filas;
    // quote() turns a NULL into the word NULL, so the callback never builds a string from a null
    // pointer. It also puts text in apostrophes and leaves integers bare, which shows how each
    // value was stored.
    sqlite3_exec(
        db, "SELECT registro, quote(alta), quote(ok) FROM s ORDER BY registro",
        [](void* a, int n, char** v, char**) {
            for (int i = 0; i < n; ++i) {
                *static_cast<std::string*>(a) += std::string(v[i]) + (i + 1 < n ? "|" : "\n");
            }
            // Any other return value would make sqlite3_exec stop after this row.
            return 0;
        },
        &filas, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(filas, "0|'2024-02-28'|1\n1|NULL|NULL\n2|'2024-01-01'|0\n");
}

TEST_F(Sucios, VerificarShowsTheBytes) {
    const auto r = directo({"verificar", "s.dat", "--esquema", "s.toml"});
    // The message gives the byte in decimal, 81, and the part in parentheses gives it in
    // hexadecimal, 51.
    EXPECT_EQ(r.salida, "registro 1: el campo alta no tiene una fecha válida (bytes 32 30 32 33 31 33 34 35, "
                        "\"20231345\")\n"
                        "registro 1: el campo ok tiene el byte 81, que no es verdadero ni falso (byte 51, \"Q\")\n"
                        "2 problemas\n");
    EXPECT_EQ(r.estado, 1);
}

// purgar --ensayo names what it would wipe and leaves every byte.
TEST_F(Sucios, PurgarEnsayoChangesNothing) {
    // Four slots of 4 bytes with status 1, 2, 2 and 0; the two with status 2 are the ones named.
    // The literals are split because a, b and c are hexadecimal digits and would be read as part
    // of the escape before them.
    escribir("p.dat", std::string("\x01"
                                  "aaa\x02"
                                  "bbb\x02"
                                  "ccc\x00\0\0\0",
                                  16));
    const auto r = directo({"purgar", "p.dat", "--tamano", "4", "--ensayo"});
    EXPECT_EQ(r.salida, "registro 1\nregistro 2\n2 registros se purgarían\n");
    EXPECT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(bytes("p.dat"), std::string("\x01"
                                          "aaa\x02"
                                          "bbb\x02"
                                          "ccc\x00\0\0\0",
                                          16));
}

} // namespace
