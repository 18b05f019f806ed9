// The SQLite virtual table `directo`: a slot file as a table, read and
// written in place by its layout.
//
//     CREATE VIRTUAL TABLE c USING directo(archivo = 'cliente4.dat', esquema = 'cliente.toml');
//     SELECT apellido, count(*) FROM c WHERE estado = 'ocupado' GROUP BY apellido;
//     UPDATE c SET nombre = 'Ana' WHERE registro = 5;
//
// Columns: `registro` (the slot's number, and the rowid), `estado` (when the
// layout has a status byte: ocupado, borrado, desconocido; vacio only where
// the WHERE asks for estado = 'vacio'), then one per field, typed as
// `exportar --sqlite` types them. Rows are the slots that are not empty, in
// slot order; a constraint on registro (=, IN, ranges) reads only its slots.
//
// Writes: UPDATE changes the bytes of the fields it names and nothing else;
// INSERT fills an empty slot (the one registro names, or the first free one;
// INSERT OR REPLACE also an occupied one); DELETE marks the slot deleted.
// Each slot is locked from when it is first written until the transaction
// ends (a slot another program holds fails the statement), the new images
// are kept aside, and at the commit they are written through the file's
// rollback journal: killed at any moment, the file is as before or as after.
#ifndef COMANDO_SQL_TABLA_HPP
#define COMANDO_SQL_TABLA_HPP

#include "sqlite.hpp"

#include "definicion.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace comando::sql {

// What a program that registers the module shares with its tables: the
// tables it defined itself (reached by CREATE VIRTUAL TABLE t USING
// directo(definicion = N)), where a table's warning goes (on a file system
// without record locks), and the last error message a table gave, so that it
// can tell the table's own words from SQLite's. Without one, warnings go to
// standard error.
struct contexto_modulo {
    std::vector<definicion_tabla> propias;
    std::FILE* avisos = stderr;
    std::string ultimo_error;
};

// Registers the module `directo` on `db`. `contexto` (may be null) must
// outlive the connection. SQLite's result code.
int registrar_modulo(sqlite3* db, contexto_modulo* contexto);

} // namespace comando::sql

#endif
