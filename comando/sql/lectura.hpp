// Reading a slot file as a table: xBestIndex's plans (a constraint on
// registro reads only its slots, a comparison of an integer field is made
// by the scan), and the cursor that reads the slots a block at a time, as
// the transaction under way sees them.
#ifndef COMANDO_SQL_LECTURA_HPP
#define COMANDO_SQL_LECTURA_HPP

#include "tabla_abierta.hpp"

namespace comando::sql {

int elegir_plan(sqlite3_vtab* vt, sqlite3_index_info* info);                                               // xBestIndex
int abrir_cursor(sqlite3_vtab* vt, sqlite3_vtab_cursor** destino);                                         // xOpen
int cerrar_cursor(sqlite3_vtab_cursor* vc);                                                                // xClose
int filtrar(sqlite3_vtab_cursor* vc, int numero, const char* condiciones, int argc, sqlite3_value** argv); // xFilter
int siguiente(sqlite3_vtab_cursor* vc);                                                                    // xNext
int al_final(sqlite3_vtab_cursor* vc);                                                                     // xEof
int columna(sqlite3_vtab_cursor* vc, sqlite3_context* ctx, int n);                                         // xColumn
int numero_de_fila(sqlite3_vtab_cursor* vc, sqlite3_int64* destino);                                       // xRowid

} // namespace comando::sql

#endif
