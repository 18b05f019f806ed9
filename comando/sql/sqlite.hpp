// SQLite's interface, for the code of the virtual table. That code is built
// twice: into the command, linked to SQLite, and into the loadable extension,
// which calls the SQLite of whatever program loads it through the routines
// that program hands over when it loads it (sqlite3ext.h).
#ifndef COMANDO_SQL_SQLITE_HPP
#define COMANDO_SQL_SQLITE_HPP

#ifdef DIRECTO_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#endif
