// The rows of a SQL statement in the listing's formats: an aligned table
// (the listing's, escaped for a terminal), CSV with a header row, or JSON
// Lines, on standard output.
#ifndef COMANDO_SALIDA_SQL_HPP
#define COMANDO_SALIDA_SQL_HPP

#include "tabla_alineada.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace comando::sql {

enum class formato_salida { tabla, csv, jsonl };

// The rows of one statement, written as they come; the table holds back its
// first rows (at most 1,000, or 1 MiB of text), which give its columns'
// widths. A write standard output does not take throws fallo{rechazo, ""}
// (main tells why); a text JSON cannot hold (not UTF-8) fails naming the row
// and the column.
class salida_sql {
public:
    salida_sql(formato_salida formato, sqlite3_stmt* sentencia);

    // The statement's row at hand.
    void fila();
    // After the last row: the table's header and held rows if it had no more
    // than those.
    void terminar();

private:
    void valores();
    void fila_json();
    void escribir_tabla();

    formato_salida formato_;
    sqlite3_stmt* sentencia_;
    int columnas_;
    std::int64_t filas_ = 0;
    std::string linea_;
    std::vector<std::string> claves_; // JSON Lines: each column's key, with its comma and colon
    std::vector<std::string> texto_;  // the row at hand's values, as CSV and the table show them
    // The table, before its widths are fixed: the header's titles, the
    // rows held back, and whether each column's values are all numbers.
    std::vector<columna_alineada> tabla_;
    std::vector<std::vector<std::string>> guardadas_;
    std::size_t bytes_guardados_ = 0;
    std::vector<bool> numeros_;
    std::vector<bool> con_valor_;
    bool anchos_hechos_ = false;
    std::optional<medidor> medidor_;
};

} // namespace comando::sql

#endif
