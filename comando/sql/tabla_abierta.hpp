// A table of the module `directo` as its methods share it: the data file
// open by its layout, the transaction under way, SQLite's handle of it, and
// a method's failure turned into SQLite's code and the table's words. The
// methods are in lectura.hpp (scans and plans), escritura.hpp (xUpdate) and
// transaccion.hpp (the commit, savepoints); tabla.cpp puts them together.
#ifndef COMANDO_SQL_TABLA_ABIERTA_HPP
#define COMANDO_SQL_TABLA_ABIERTA_HPP

#include "sqlite.hpp"

#include "bloqueos.hpp"
#include "cambios.hpp"
#include "definicion.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "resultados.hpp"
#include "tabla.hpp"
#include "valores_sql.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace comando::sql {

// A failed method's result: SQLite's code and the table's words.
struct error_sql {
    int codigo;
    std::string mensaje;
};

// Slots are read in blocks of this many bytes.
inline constexpr std::size_t bytes_de_bloque = std::size_t{256} << 10;

// Consecutive slots read for writing: `n` of them from slot `desde` on.
struct bloque_leido {
    std::vector<unsigned char> bytes;
    std::int64_t desde = 0;
    std::int64_t n = 0;

    bool tiene(std::int64_t indice) const { return indice >= desde && indice < desde + n; }
    // Slot `indice` (which tiene()) of `tamano` bytes.
    const unsigned char* registro(std::int64_t indice, std::size_t tamano) const {
        return bytes.data() + static_cast<std::size_t>(indice - desde) * tamano;
    }
};

struct tabla {
    tabla(sqlite3* conexion, definicion_tabla d, contexto_modulo* c)
        : db(conexion), def(std::move(d)), e(*def.formato), contexto(c), primer_campo(comando::con_estado(e) ? 2 : 1),
          numerico(conexion) {
        const directo::resultado r = directo::archivo_registros::abrir(
            def.archivo, e.tamano, directo::apertura::escritura, archivo, marco_de(e));
        if (r.que == directo::desenlace::error_sistema &&
            (r.error == EACCES || r.error == EROFS || r.error == EPERM || r.error == ETXTBSY)) {
            // Read-only: it can still be queried.
            solo_lectura = def.archivo + ": no se puede escribir (" + razon_resultado(r) + ")";
            archivo = abrir_datos(def.archivo, e.tamano, directo::apertura::lectura, marco_de(e));
        } else if (!r) {
            archivo =
                abrir_datos(def.archivo, e.tamano, directo::apertura::escritura, marco_de(e)); // throws, naming why
        } else {
            exigir_marco(archivo, def.archivo, marco_de(e));
        }
    }

    std::int64_t cantidad() const { return archivo.cantidad(); }
    std::size_t tamano() const { return static_cast<std::size_t>(e.tamano); }
    bool con_estado() const { return comando::con_estado(e); }
    std::int64_t por_bloque() const {
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(bytes_de_bloque / tamano()));
    }

    sqlite3* db;
    definicion_tabla def;
    const esquema& e;
    contexto_modulo* contexto;
    int primer_campo; // the column of the first field
    directo::archivo_registros archivo;
    std::string solo_lectura; // why the file takes no writes; empty when it does
    afinidad_numerica numerico;

    // The transaction under way: the images written, the locks held, the
    // slots last read under their locks, where the next lock's span ends
    // and how long it was, and where the search for a free slot goes on.
    std::optional<cambios> pendientes;
    bloqueos tomados;
    bloque_leido leidos;
    std::int64_t fin_tomado = -1;
    std::int64_t ventana = 1;
    std::int64_t libre_desde = 0;
    bloque_leido busqueda;
    std::vector<unsigned char> imagen;   // the slot a write makes
    std::vector<unsigned char> anterior; // the slot as the write found it
    std::vector<unsigned char> borrador; // a field written aside, to compare
    std::string apoyo;                   // a field's value as its column reads it, to compare
};

// SQLite's handles: plain structs whose first member is SQLite's own.
struct enlace_tabla {
    sqlite3_vtab base;
    tabla* t;
};

// SQLite's handle is the first member of its enlace: the same address.
inline enlace_tabla* enlace_de(sqlite3_vtab* vt) { return static_cast<enlace_tabla*>(static_cast<void*>(vt)); }
inline tabla& de(sqlite3_vtab* vt) { return *enlace_de(vt)->t; }

// Keeps `mensaje` where the program that registered the module finds it.
void guardar_error(contexto_modulo* contexto, const std::string& mensaje);

// A method's failure: `mensaje` on SQLite's handle (and guardar_error),
// and `codigo` to return.
int informar(sqlite3_vtab* vt, contexto_modulo* contexto, int codigo, const std::string& mensaje);

// What a failure without words of its own means: the library's line (on
// standard error) said which journal it could not deal with, and why.
std::string sin_palabras(const std::string& archivo);

// Runs a method, turning what it throws into SQLite's code and message.
template <typename funcion> int proteger(sqlite3_vtab* vt, const tabla& t, funcion&& hacer) {
    contexto_modulo* const contexto = t.contexto;
    try {
        return hacer();
    } catch (const error_sql& e) {
        return informar(vt, contexto, e.codigo, e.mensaje);
    } catch (const fallo& f) {
        return informar(vt, contexto, SQLITE_ERROR, f.mensaje.empty() ? sin_palabras(t.def.archivo) : f.mensaje);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return informar(vt, contexto, SQLITE_ERROR, e.what());
    } catch (...) {
        return informar(vt, contexto, SQLITE_ERROR, "error interno");
    }
}

// Throws error_sql{codigo, "ARCHIVO: registro N: razon"}.
[[noreturn]] void rechazar(const tabla& t, std::int64_t indice, const std::string& razon, int codigo = SQLITE_ERROR);

} // namespace comando::sql

#endif
