// A SQLite virtual table that does nothing, for bench/sql_bench: 1,000,000
// rows of the client file's columns, none of them stored, and writes that
// change nothing. An UPDATE of it costs what SQLite itself does for an
// UPDATE of any virtual table (it reads every row first, then hands each to
// the table), the floor under the same UPDATE of a slot file.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <cstring>
#include <memory>

namespace {

constexpr sqlite3_int64 filas = 1000000;

struct cursor {
    sqlite3_vtab_cursor base;
    sqlite3_int64 fila;
};

int conectar(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** tabla, char**) {
    const int r = sqlite3_declare_vtab(
        db, "CREATE TABLE x(registro INTEGER, estado TEXT, codigo INTEGER, apellido TEXT, nombre TEXT)");
    if (r == SQLITE_OK) {
        *tabla = std::make_unique<sqlite3_vtab>().release();
    }
    return r;
}
int plan(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = filas;
    return SQLITE_OK;
}
int soltar(sqlite3_vtab* tabla) {
    const std::unique_ptr<sqlite3_vtab> t(tabla);
    return SQLITE_OK;
}
int abrir(sqlite3_vtab*, sqlite3_vtab_cursor** c) {
    *c = &std::make_unique<cursor>().release()->base;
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
int al_final(sqlite3_vtab_cursor* c) { return reinterpret_cast<cursor*>(c)->fila >= filas ? 1 : 0; }
int columna(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int n) {
    if (sqlite3_vtab_nochange(ctx) != 0) {
        return SQLITE_OK;
    }
    if (n == 0 || n == 2) {
        sqlite3_result_int64(ctx, reinterpret_cast<cursor*>(c)->fila);
    } else {
        sqlite3_result_text(ctx, "Apellido", -1, SQLITE_STATIC);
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
