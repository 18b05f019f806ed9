#include "razon_sqlite.hpp"

#include <directo/resultado.hpp>

#include <sqlite3.h>

#include <string_view>

namespace comando {
namespace {

// The Spanish phrase for a SQLite result code (its primary one in the low
// byte of an extended one), or none for a code that says no more than that
// the operation was refused.
const char* frase_sqlite(int codigo) {
    switch (codigo & 0xff) {
    case SQLITE_NOTADB:
        return "no es una base de datos de SQLite";
    case SQLITE_CANTOPEN:
        return "no se puede abrir la base de datos";
    case SQLITE_READONLY:
        return "la base de datos es de solo lectura";
    case SQLITE_BUSY:
        return "otro programa está usando la base de datos";
    case SQLITE_LOCKED:
        return "la base de datos está bloqueada";
    case SQLITE_FULL:
        return "no queda espacio para la base de datos";
    case SQLITE_CORRUPT:
        return "la base de datos está dañada";
    case SQLITE_IOERR:
        return "error de lectura o escritura en la base de datos";
    case SQLITE_PERM:
        return "permiso denegado";
    case SQLITE_AUTH:
        return "acceso no autorizado a la base de datos";
    case SQLITE_CONSTRAINT:
        return "una restricción de la tabla rechaza la fila";
    case SQLITE_NOMEM:
        return "sin memoria";
    case SQLITE_TOOBIG:
        return "un valor es demasiado grande para la base de datos";
    case SQLITE_MISMATCH:
        return "un valor no es del tipo de su columna";
    case SQLITE_SCHEMA:
        return "la estructura de la base de datos cambió durante la operación";
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
        return "el sistema de archivos no admite la base de datos";
    default:
        return nullptr;
    }
}

constexpr const char* rechazada = "la base de datos rechazó la operación";

} // namespace

std::string razon_sqlite(sqlite3* db) {
    if (db == nullptr) {
        return razon_sqlite(SQLITE_NOMEM); // sqlite3_open_v2 could not allocate its handle
    }
    const int codigo = sqlite3_extended_errcode(db);
    const int primario = codigo & 0xff;
    // When the system refused a file, its reason says more than SQLite's.
    const int sistema = sqlite3_system_errno(db);
    if ((primario == SQLITE_CANTOPEN || primario == SQLITE_IOERR) && sistema != 0) {
        return directo::razon_sistema(sistema);
    }
    // SQLite's own words, where they say more than its code: "duplicate
    // column name: a", "UNIQUE constraint failed: t.registro".
    const char* frase = frase_sqlite(codigo);
    const std::string_view propias = sqlite3_errmsg(db);
    if (frase == nullptr) {
        return std::string(rechazada) + ": " + std::string(propias);
    }
    return propias == sqlite3_errstr(codigo) ? frase : std::string(frase) + ": " + std::string(propias);
}

std::string razon_sqlite(int codigo) {
    const char* frase = frase_sqlite(codigo);
    return frase != nullptr ? frase : std::string(rechazada) + ": " + sqlite3_errstr(codigo);
}

} // namespace comando
