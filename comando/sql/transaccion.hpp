// A transaction on the table: the images its writes made go into the file
// at the commit (xSync), through the file's rollback journal; its locks and
// images go when it ends (xCommit, xRollback); savepoints take back what
// came after them.
#ifndef COMANDO_SQL_TRANSACCION_HPP
#define COMANDO_SQL_TRANSACCION_HPP

#include "tabla_abierta.hpp"

namespace comando::sql {

// The locks let go and the images forgotten: the transaction is over.
void terminar(tabla& t);

int empezar(sqlite3_vtab* vt);                   // xBegin
int sincronizar(sqlite3_vtab* vt);               // xSync: the commit
int terminar_transaccion(sqlite3_vtab* vt);      // xCommit, xRollback
int abrir_punto(sqlite3_vtab* vt, int punto);    // xSavepoint
int soltar_punto(sqlite3_vtab* vt, int punto);   // xRelease
int volver_a_punto(sqlite3_vtab* vt, int punto); // xRollbackTo

} // namespace comando::sql

#endif
