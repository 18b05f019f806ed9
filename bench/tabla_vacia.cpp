// A SQLite virtual table that does nothing, for bench/sql_bench: 1,000,000
// rows of the client file's columns (or as many as its argument says,
// USING vacia(10000000)), none of them stored, and writes that change
// nothing. A statement on it costs what SQLite itself does for the same
// statement on any virtual table: an UPDATE reads every row first, then
// hands each to the table; a GROUP BY asks for each column of each row. That
// is the floor under the same statement on a slot file.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct tabla {
    sqlite3_vtab base;
    sqlite3_int64 filas;
};

struct cursor {
    sqlite3_vtab_cursor base;
    sqlite3_int64 fila;
    sqlite3_int64 filas;
};

int conectar(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** destino, char**) {
    const int r = sqlite3_declare_vtab(
        db, "CREATE TABLE x(registro INTEGER, estado TEXT, codigo INTEGER, apellido TEXT, nombre TEXT)");
    if (r == SQLITE_OK) {
        auto t = std::make_unique<tabla>();
        t->filas = argc > 3 ? std::strtoll(argv[3], nullptr, 10) : 1000000;
        *destino = &t.release()->base;
    }
    return r;
}
int plan(sqlite3_vtab* t, sqlite3_index_info* info) {
    const auto filas = reinterpret_cast<tabla*>(t)->filas;
    info->estimatedCost = static_cast<double>(filas);
    info->estimatedRows = filas;
    return SQLITE_OK;
}
int soltar(sqlite3_vtab* t) {
    const std::unique_ptr<tabla> d(reinterpret_cast<tabla*>(t));
    return SQLITE_OK;
}
int abrir(sqlite3_vtab* t, sqlite3_vtab_cursor** c) {
    auto nuevo = std::make_unique<cursor>();
    nuevo->filas = reinterpret_cast<tabla*>(t)->filas;
    *c = &nuevo.release()->base;
    return SQLITE_OK;
}
int cerrar(sqlite3_vtab_cursor* c) {
    const std::unique_ptr<cursor> d(reinterpret_cast<cursor*>(c));
    return SQLITE_OK;
}
int filtrar(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
    reinterpret_cast<cursor*>(c)->fila = 0;
    return SQLITE_OK;
}
int siguiente(sqlite3_vtab_cursor* c) {
    ++reinterpret_cast<cursor*>(c)->fila;
    return SQLITE_OK;
}
int al_final(sqlite3_vtab_cursor* c) {
    const cursor* d = reinterpret_cast<cursor*>(c);
    return d->fila >= d->filas ? 1 : 0;
}
int columna(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int n) {
    if (sqlite3_vtab_nochange(ctx) != 0) {
        return SQLITE_OK;
    }
    // The texts copied, as a table whose rows come from a file must have
    // SQLite copy them.
    if (n == 0 || n == 2) {
        sqlite3_result_int64(ctx, reinterpret_cast<cursor*>(c)->fila);
    } else {
        sqlite3_result_text(ctx, n == 4 ? "Nombre1234567" : "Apellido1234567", -1, SQLITE_TRANSIENT);
    }
    return SQLITE_OK;
}
int numero(sqlite3_vtab_cursor* c, sqlite3_int64* fila) {
    *fila = reinterpret_cast<cursor*>(c)->fila;
    return SQLITE_OK;
}
int cambiar(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*) { return SQLITE_OK; }
int nada(sqlite3_vtab*) { return SQLITE_OK; }

sqlite3_module modulo() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = conectar;
    m.xConnect = conectar;
    m.xBestIndex = plan;
    m.xDisconnect = soltar;
    m.xDestroy = soltar;
    m.xOpen = abrir;
    m.xClose = cerrar;
    m.xFilter = filtrar;
    m.xNext = siguiente;
    m.xEof = al_final;
    m.xColumn = columna;
    m.xRowid = numero;
    m.xUpdate = cambiar;
    m.xBegin = nada;
    m.xSync = nada;
    m.xCommit = nada;
    m.xRollback = nada;
    return m;
}

const sqlite3_module el_modulo = modulo();

} // namespace

extern "C" int sqlite3_tablavacia_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_module(db, "vacia", &el_modulo, nullptr);
}
