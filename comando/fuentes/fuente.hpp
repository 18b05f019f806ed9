// Where importar's rows come from, behind one interface: a CSV input (with a
// header row, or the columns given), JSON Lines (the two formats `listar`
// writes), the rows of a PostgreSQL table. `abrir_fuente` picks the source by
// the options, as Miller's factory picks a reader by name: a new source is a
// file of its own and a line there.
//
// A source turns each row into a slot image, the status byte and the fields
// (every other byte zero), checking every value by its field's type; it
// writes nothing. Nothing of a row is kept once it has been handed on: the
// input streams through a buffer of a fixed size, so that any number of rows
// reads in the same memory, and no value or line is kept past the most a row
// of the layout can take (a longer one is a problem, and a CSV input is read
// no further).
#ifndef COMANDO_FUENTE_HPP
#define COMANDO_FUENTE_HPP

#include "esquema.hpp"
#include "planilla.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace comando {

enum class formato_filas { csv, jsonl };

struct opciones_fuente {
    formato_filas formato = formato_filas::csv;
    char separador = ',';              // CSV
    std::vector<std::string> columnas; // CSV without a header row: its columns, in order
    bool libres = false;               // a row may come without a slot number
    std::string entrada = "-";         // the input file, or standard input
    std::string postgres;              // or a PostgreSQL server's connection string, with...
    std::string tabla;                 // ...the table to read
    planilla hoja;                     // CSV: how a spreadsheet saved it
    bool actualizar = false;           // CSV: any of the layout's columns may be missing
};

// The slot of a row that came without one (under opciones_fuente::libres).
inline constexpr std::int64_t sin_registro = -1;

// What a source finds, in input order.
class receptor_filas {
public:
    receptor_filas() = default;
    receptor_filas(const receptor_filas&) = delete;
    receptor_filas& operator=(const receptor_filas&) = delete;
    receptor_filas(receptor_filas&&) = delete;
    receptor_filas& operator=(receptor_filas&&) = delete;
    virtual ~receptor_filas() = default;

    // A row without problems starting at `linea` (from 1): its slot (or
    // sin_registro) and its slot image, valid during the call.
    virtual void fila(std::int64_t linea, std::int64_t registro, const unsigned char* imagen) = 0;
    // A problem of the row starting at `linea`.
    virtual void problema(std::int64_t linea, const std::string& texto) = 0;
};

class fuente_filas {
public:
    fuente_filas() = default;
    fuente_filas(const fuente_filas&) = delete;
    fuente_filas& operator=(const fuente_filas&) = delete;
    fuente_filas(fuente_filas&&) = delete;
    fuente_filas& operator=(fuente_filas&&) = delete;
    virtual ~fuente_filas() = default;

    // Every row, from the first, to `r`: the same rows each time it is
    // called. A read that fails throws fallo{rechazo, "nombre: reason"}.
    virtual void leer(receptor_filas& r) = 0;

    // Where the row that starts at `linea` is, as a problem names it:
    // "linea 3", or "fila 2" of a table.
    virtual std::string lugar(std::int64_t linea) const = 0;

    // The input's bytes, and how far the reading under way has gone, for a
    // progress line.
    virtual std::int64_t tamano() const = 0;
    virtual std::int64_t leido() const = 0;

    // Once the rows were read: whether the input gives the estado column,
    // and each field of the layout, in its order (a CSV under
    // opciones_fuente::actualizar may leave some out; every other input
    // gives them all).
    virtual std::vector<bool> columnas_dadas() const { return {}; }
};

// The source the options name, for a file of `registros` slots of layout
// `e` (both must outlive it): a PostgreSQL table when `postgres` is given,
// else the input in `formato`. Throws fallo when it cannot be opened (a
// server's failure is fallo{rechazo, "postgres: ..."}); columns given that
// are not the layout's throw fallo{uso, "--columnas: ..."} as the rows are read.
std::unique_ptr<fuente_filas> abrir_fuente(const esquema& e, std::int64_t registros, const opciones_fuente& o);

} // namespace comando

#endif
