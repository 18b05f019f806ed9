// Where exportar puts the slots, behind one interface: a SQLite database or
// a PostgreSQL server's table. `elegir_destino` picks the destination by
// the options, as Miller's factory picks a writer by name: a new destination
// is a file of its own and a line there.
//
// Every destination makes its table in one transaction (registro the
// primary key, estado, then a column per field, of the type its field's
// record gives), and keeps nothing unless the export reaches its end.
#ifndef COMANDO_DESTINO_HPP
#define COMANDO_DESTINO_HPP

#include "esquema.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace comando {

// The destinations there are.
enum class clase_destino {
    sqlite,   // a SQLite database file, made when it does not exist
    postgres, // a PostgreSQL server, by a connection string as libpq takes it
    xlsx,     // one sheet of a spreadsheet file, made anew
};

struct opciones_destino {
    clase_destino clase = clase_destino::sqlite;
    std::string donde; // the database file, or the connection string
    std::string tabla; // the table to make
    bool reemplazar = false;
    bool tolerante = false; // a field that holds no value the destination takes is NULL
};

class destino_filas {
public:
    destino_filas() = default;
    destino_filas(const destino_filas&) = delete;
    destino_filas& operator=(const destino_filas&) = delete;
    destino_filas(destino_filas&&) = delete;
    destino_filas& operator=(destino_filas&&) = delete;
    virtual ~destino_filas() = default;

    // Refuses (throws fallo{rechazo, ...}) a destination that is the data
    // file `datos` itself, or would be taken for its journal.
    virtual void comprobar(const std::string& datos) const = 0;

    // Why the field's bytes hold no value the destination can take ("el
    // campo NOMBRE ..."), or nothing: exportar asks for every value it will
    // send before the destination is touched, so that a refusal leaves it
    // as it was.
    virtual std::optional<std::string> sin_valor(const campo& c, const unsigned char* registro) = 0;

    // Refuses (throws fallo{rechazo, ...}) `filas` rows past what the
    // destination holds, before it is touched.
    virtual void cabe(std::int64_t /*filas*/) const {}

    // Opens the destination, begins, and makes the table for the slots of
    // `e` (which must outlive this); an existing one only with
    // `reemplazar`. Throws fallo{rechazo, ...}.
    virtual void abrir(const esquema& e) = 0;

    // One slot, `indice` in the file, of status `estado`. When a field holds
    // no value the destination takes (a slot changed since it was checked),
    // the result is why: the caller must stop the export there. With
    // `tolerante` such a field is NULL and the row goes on.
    virtual std::optional<std::string> fila(std::int64_t indice, unsigned char estado,
                                            const unsigned char* registro) = 0;

    // Ends and commits; returns the rows exported. Left without it (an
    // exception, a refusal), nothing of the export stays.
    virtual std::int64_t terminar() = 0;
};

// The destination the options name (they must outlive it).
std::unique_ptr<destino_filas> elegir_destino(const opciones_destino& o);

} // namespace comando

#endif
