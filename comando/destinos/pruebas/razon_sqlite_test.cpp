// SQLite's result codes in Spanish, as the SQLite destination says them.
#include "razon_sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

TEST(Razones, SqliteCodes) {
    struct caso {
        int codigo;
        const char* razon;
    };
    // Extended codes must give their primary code's phrase: SQLITE_READONLY_DBMOVED is 1032, whose
    // low byte is 8, SQLITE_READONLY. The last two codes have no phrase, so the general refusal is
    // followed by SQLite's English text.
    const caso casos[] = {
        {SQLITE_NOTADB, "no es una base de datos de SQLite"},
        {SQLITE_READONLY, "la base de datos es de solo lectura"},
        {SQLITE_READONLY_DBMOVED, "la base de datos es de solo lectura"},
        {SQLITE_BUSY, "otro programa está usando la base de datos"},
        {SQLITE_FULL, "no queda espacio para la base de datos"},
        {SQLITE_CORRUPT, "la base de datos está dañada"},
        {SQLITE_IOERR_WRITE, "error de lectura o escritura en la base de datos"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "una restricción de la tabla rechaza la fila"},
        {SQLITE_INTERRUPT, "la base de datos rechazó la operación: interrupted"},
        {SQLITE_ERROR, "la base de datos rechazó la operación: SQL logic error"},
    };
    for (const caso& c : casos) {
        // The result is a std::string, so text is compared, not pointers. A mismatch prints its
        // code and the loop goes on.
        EXPECT_EQ(comando::razon_sqlite(c.codigo), c.razon) << c.codigo;
    }
}

} // namespace
