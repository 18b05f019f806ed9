// Writing rows into slots (xUpdate): UPDATE, INSERT and DELETE make each
// slot's new image under its record lock and keep it with the transaction's
// changes until the commit (transaccion.hpp) writes them.
#ifndef COMANDO_SQL_ESCRITURA_HPP
#define COMANDO_SQL_ESCRITURA_HPP

#include "tabla_abierta.hpp"

namespace comando::sql {

// xUpdate.
int cambiar(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* fila);

// Throws error_sql, naming the file, when its name no longer leads to the
// file the table opened: it was renamed over or removed.
void exigir_nombre(const tabla& t);

} // namespace comando::sql

#endif
