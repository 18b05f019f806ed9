// SQLite's result codes in one Spanish phrase each, for the SQLite
// destination.
#ifndef COMANDO_RAZON_SQLITE_HPP
#define COMANDO_RAZON_SQLITE_HPP

#include <string>

struct sqlite3;

namespace comando {

// A result code (primary or extended); for a code that has none, that the
// operation was refused and SQLite's reason.
std::string razon_sqlite(int codigo);
// The same for the last error on `db` (null: the handle could not be made),
// with SQLite's own message when it says more than the code ("duplicate
// column name: a"); when the system refused a file, the system's reason.
std::string razon_sqlite(sqlite3* db);

} // namespace comando

#endif
