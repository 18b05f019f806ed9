// Work with a PostgreSQL server through libpq, for exportar and importar:
// a connection, a transaction that rolls back unless confirmed, a table made
// from a list of columns, rows sent with COPY FROM STDIN and a table's rows
// read back. Names are always quoted identifiers and values travel only as
// COPY data or bound parameters: no text of the data ever becomes SQL.
//
// Every failure throws fallo{rechazo, "postgres: REASON"}: the server's or
// libpq's message on one line, with any password of the connection string
// taken out.
#ifndef COMANDO_POSTGRES_HPP
#define COMANDO_POSTGRES_HPP

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// `mensaje` on one line (runs of blanks and line ends as one space), with
// every password that `conexion` (a key=value string or a URI) holds
// replaced by "***", whether or not libpq can parse it.
std::string sin_claves(std::string_view mensaje, std::string_view conexion);

class postgres {
public:
    // CONEXION as libpq takes it: key=value pairs or a URI; the PG* variables
    // of the environment fill in the rest. Texts travel as UTF-8.
    explicit postgres(const std::string& conexion);
    ~postgres();
    postgres(const postgres&) = delete;
    postgres& operator=(const postgres&) = delete;
    postgres(postgres&&) = delete;
    postgres& operator=(postgres&&) = delete;

    PGconn* pg() const { return pg_; }

    // A statement that holds no values (BEGIN, CREATE TABLE ...).
    void ejecutar(const std::string& sql) const;
    // `nombre` quoted as an SQL identifier.
    std::string identificador(const std::string& nombre) const;
    // Whether the schema new tables go to already has a relation `tabla`.
    bool existe_tabla(const std::string& tabla) const;

    // Throws the failure of `resultado` (or of the connection when null).
    [[noreturn]] void fallar(const PGresult* resultado = nullptr) const;
    [[noreturn]] void fallar(const std::string& motivo) const;

private:
    PGconn* pg_ = nullptr;
    std::string conexion_; // kept to take its passwords out of messages
};

// BEGIN now; ROLLBACK when it goes unless confirmar() committed it.
class transaccion_postgres {
public:
    explicit transaccion_postgres(const postgres& c);
    ~transaccion_postgres();
    transaccion_postgres(const transaccion_postgres&) = delete;
    transaccion_postgres& operator=(const transaccion_postgres&) = delete;
    transaccion_postgres(transaccion_postgres&&) = delete;
    transaccion_postgres& operator=(transaccion_postgres&&) = delete;

    void confirmar();

private:
    const postgres& c_;
    bool confirmada_ = false;
};

struct columna_postgres {
    std::string nombre;
    std::string tipo; // a type of the command's own ("integer", "text", ...), never data
    bool clave = false;
};

// CREATE TABLE in the current transaction. An existing table is refused
// unless `reemplazar`, which drops it first. Names longer than the server's
// identifiers (63 bytes) are refused rather than cut short by it.
void crear_tabla(const postgres& c, const std::string& tabla, const std::vector<columna_postgres>& columnas,
                 bool reemplazar);

// COPY tabla (columnas) FROM STDIN in text format. Values are escaped for it
// and sent in blocks of about 1 MiB. Abandoned before terminar(), it ends
// the copy with an error, so the server keeps none of its rows.
class copia_postgres {
public:
    copia_postgres(const postgres& c, const std::string& tabla, const std::vector<std::string>& columnas);
    ~copia_postgres();
    copia_postgres(const copia_postgres&) = delete;
    copia_postgres& operator=(const copia_postgres&) = delete;
    copia_postgres(copia_postgres&&) = delete;
    copia_postgres& operator=(copia_postgres&&) = delete;

    // The next value of the row, as text in the column type's input form.
    void valor(std::string_view texto);
    void nulo();
    void fin_de_fila();
    // Sends the rest and ends the copy; returns the rows the server took.
    std::int64_t terminar();

private:
    void separar();
    void enviar();

    const postgres& c_;
    std::string tanda_;
    bool inicio_de_fila_ = true;
    bool terminada_ = false;
};

// A table's columns, in their order.
struct columnas_leidas {
    std::vector<std::string> nombres;
    std::vector<Oid> tipos;
};

// A row as the server shows it: each column's value as text, or no value
// for NULL.
using fila_leida = std::vector<std::optional<std::string_view>>;

// Reads every row of `tabla` (all its columns), sorted by the column
// `orden` when the table has it, and hands each to `fila` as it comes
// (one row at a time in memory). Returns the columns.
columnas_leidas leer_tabla(const postgres& c, const std::string& tabla, const std::string& orden,
                           const std::function<void(const columnas_leidas&, const fila_leida&)>& fila);

// The columns of `tabla`, from a query of no rows.
columnas_leidas columnas_de_tabla(const postgres& c, const std::string& tabla);

// Every row of `tabla` as the server writes it in CSV (COPY TO STDOUT, its
// header of the column names first), sorted by the column `orden` when
// `columnas` has it: each row's bytes, line end included, to `fila` as they
// come. The values are the text forms leer_tabla gives; NULL is an empty
// value, an empty text "".
void copiar_tabla_csv(const postgres& c, const std::string& tabla, const columnas_leidas& columnas,
                      const std::string& orden, const std::function<void(std::string_view)>& fila);

} // namespace comando

#endif
