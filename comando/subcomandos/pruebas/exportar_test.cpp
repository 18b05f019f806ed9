// directo exportar, run as a program: a SQLite database read back with the
// SQLite library, a failed export that leaves no database of its own, names
// that stay names, and a database that would be the data file refused.
#include "con_directo.hpp"
#include "diez_clientes.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The tests put data files in the fixture's directory, run directo on them as a separate process,
// and judge it by its messages, its exit status and the files left on disk. Databases are opened
// through a helper that turns each row into one tagged string, so a wrong column type fails as
// plainly as a wrong value. Within a test the runs build on each other: a later export meets the
// database an earlier one left, so their order matters.
constexpr std::size_t tamano = soporte::tamano_cliente;

class Exportar : public soporte::diez_clientes {};

// Holds one connection until the end of its scope, so the scope decides when the database is
// closed again.
struct base_leida {
    sqlite3* db = nullptr;
    explicit base_leida(const std::filesystem::path& ruta) {
        // Read-only, so that a missing database is an error and is not created by the check
        // itself. EXPECT is used because ASSERT returns from the function, which does not compile
        // in a constructor.
        EXPECT_EQ(sqlite3_open_v2(ruta.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~base_leida() { sqlite3_close(db); }
    // A copy would close the same handle twice.
    base_leida(const base_leida&) = delete;
    base_leida& operator=(const base_leida&) = delete;

    // Every row of a query, each value as its bytes (NULL as "NULL"), typed.
    std::vector<std::string> filas(const std::string& sql) const {
        std::vector<std::string> resultado;
        sqlite3_stmt* s = nullptr;
        // On bad SQL the statement stays null: the loop is skipped, finalize accepts null, and the
        // caller gets no rows besides the reported failure.
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            std::string fila;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // The type is read before sqlite3_column_text, whose conversion may leave it
                // undefined, and the byte count after, so that it measures the text. An integer 5
                // and a text Ya give "i:5|t:Ya".
                const int tipo = sqlite3_column_type(s, i);
                const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                fila += (i > 0 ? "|" : "") +
                        std::string(tipo == SQLITE_INTEGER ? "i:"
                                    : tipo == SQLITE_TEXT  ? "t:"
                                                           : "?:") +
                        std::string(texto, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
            }
            resultado.push_back(fila);
        }
        sqlite3_finalize(s);
        return resultado;
    }
};

TEST_F(Exportar, WritesATableReadBackBySqlite) {
    std::string archivo = antes;
    // Slot 0 is a deleted record (status 2) with a negative number, a lone byte that is not valid
    // UTF-8, and both kinds of quote: all must come back unchanged.
    archivo.replace(0, tamano, soporte::slot_cliente(2, -7, "Mu\xf1oz", "a'b\"c"));
    // The surname fills its 100 bytes with no closing zero, so the export has to stop at the
    // field's width. The number is the largest a 32-bit integer holds.
    archivo.replace(7 * tamano, tamano, soporte::slot_cliente(1, 2147483647, std::string(100, 'L'), ""));
    soporte::escribir_bytes(dir / "datos.dat", archivo);
    auto r = directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db"});
    EXPECT_EQ(r.salida, "3 registros exportados\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(soporte::leer_bytes(dir / "datos.dat"), archivo);
    {
        // The inner scope closes this connection before directo opens the same database again.
        const base_leida b(dir / "base.db");
        EXPECT_EQ(b.filas("SELECT name, type, pk FROM pragma_table_info('cliente')"),
                  (std::vector<std::string>{"t:registro|t:INTEGER|i:1", "t:estado|t:TEXT|i:0", "t:codigo|t:INTEGER|i:0",
                                            "t:apellido|t:TEXT|i:0", "t:nombre|t:TEXT|i:0"}));
        // Slot numbers become the key: 0, 2 and 7 appear, and the empty slots between them give no
        // row.
        EXPECT_EQ(b.filas("SELECT * FROM cliente ORDER BY registro"),
                  (std::vector<std::string>{"i:0|t:borrado|i:-7|t:Mu\xf1oz|t:a'b\"c", "i:2|t:ocupado|i:5|t:Lleno|t:Ya",
                                            "i:7|t:ocupado|i:2147483647|t:" + std::string(100, 'L') + "|t:"}));
    }
    // An existing table only with --reemplazar, in the same transaction.
    r = directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db"});
    EXPECT_EQ(r.errores, "directo: base.db: la tabla cliente ya existe; no se modifica (--reemplazar la rehace)\n");
    EXPECT_EQ(r.estado, 1);
    // Back to the file with only slot 2 in use. If the old table were kept and added to, rows 0
    // and 7 would still show below.
    soporte::escribir_bytes(dir / "datos.dat", antes);
    r = directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db", "--reemplazar"});
    EXPECT_EQ(r.salida, "1 registro exportado\n");
    EXPECT_EQ(r.estado, 0);
    const base_leida b(dir / "base.db");
    EXPECT_EQ(b.filas("SELECT registro FROM cliente"), (std::vector<std::string>{"i:2"}));
}

// A failed export says SQLite's own reason, and leaves no database of its
// own behind: one it made is removed, with its journal (on a full disk, or
// under a size limit, too); one that was there stays as it was.
TEST_F(Exportar, AFailedExportLeavesNoDatabaseOfItsOwn) {
    auto r =
        directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db", "--tabla", "sqlite_x"});
    EXPECT_EQ(r.errores, "directo: base.db: la base de datos rechazó la operación: object name reserved for internal "
                         "use: sqlite_x\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "base.db"));
    EXPECT_FALSE(std::filesystem::exists(dir / "base.db-journal"));
    // The ignored signal stays ignored across exec, so a write past the one-block limit returns an
    // error instead of killing directo. exec also makes the status checked directo's own.
    r = soporte::ejecutar("/bin/sh",
                          {"-c", std::string("trap '' XFSZ; ulimit -f 1; exec ") + DIRECTO +
                                     " exportar datos.dat --esquema cliente.toml --sqlite base.db"},
                          "", dir.ruta());
    EXPECT_EQ(r.estado, 1) << r.errores;
    EXPECT_FALSE(std::filesystem::exists(dir / "base.db"));
    EXPECT_FALSE(std::filesystem::exists(dir / "base.db-journal"));

    ASSERT_EQ(directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db"}).estado, 0);
    // Taken after a good export, so the comparison below shows that the refused table name changed
    // no byte.
    const std::string base = soporte::leer_bytes(dir / "base.db");
    r = directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db", "--tabla", "sqlite_x"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(dir / "base.db"), base);
}

// A table name is a name, never SQL.
TEST_F(Exportar, QuotesNames) {
    // The double quote would end a quoted identifier early if it were not doubled, and the rest
    // would then run as SQL and drop cliente.
    const std::string nombre = "x\"; DROP TABLE cliente; --";
    ASSERT_EQ(directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db"}).estado, 0);
    const auto r =
        directo({"exportar", "datos.dat", "--esquema", "cliente.toml", "--sqlite", "base.db", "--tabla", nombre});
    EXPECT_EQ(r.estado, 0) << r.errores;
    const base_leida b(dir / "base.db");
    EXPECT_EQ(b.filas("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"t:cliente", "t:" + nombre}));
}

const std::string vacio(tamano, '\0');

// Starts without the ten-client files, so the test copies the schema and writes its own data.
class ExportarDirecto : public soporte::con_directo {};

// ---------------------------------------------------------------- exportar onto the data file

TEST_F(ExportarDirecto, RefusesTheDataFileAsItsDatabase) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string archivo = soporte::slot_cliente(1, 1, "Uno", "A") + vacio;
    escribir("z.dat", archivo);
    // Comparing path texts would miss both links, and a hard link has no target to follow: only
    // the file's identity gives it away.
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
    // Through this link the data file is still z.dat, so the protected journal name is
    // z.dat-diario in the parent directory, not one beside the link.
    std::filesystem::create_symlink("../z.dat", dir / "sub" / "y.dat");
    // None of these exists yet, so the names must be matched without a file to compare.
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

} // namespace
