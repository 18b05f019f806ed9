// The loadable extension: the virtual table `directo` for any program that
// loads SQLite extensions, the sqlite3 shell among them (`.load directo`).
#include "sqlite.hpp"
#include "tabla.hpp"

#include <directo/archivo.hpp>

SQLITE_EXTENSION_INIT1

// The entry point SQLite finds by the file's name, directo.so. Exported by
// the extension's symbol list (extension.map), and nothing else is.
extern "C" __attribute__((visibility("default"))) int sqlite3_directo_init(sqlite3* db, char** error,
                                                                           const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    // The slot operations' trace lines are for the library's own programs:
    // the program that loads this has output of its own.
    directo::destino_traza(nullptr);
    const int r = comando::sql::registrar_modulo(db, nullptr);
    if (r != SQLITE_OK) {
        *error = sqlite3_mprintf("directo: no se pudo registrar el módulo (%s)", sqlite3_errstr(r));
    }
    return r;
}
