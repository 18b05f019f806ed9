// The source of importar --postgres: a table's rows as the CSV that
// `listar` writes (a header of the table's column names, then one record
// per row), so that they go through exactly the checks of a CSV import.
#ifndef COMANDO_TABLA_POSTGRES_HPP
#define COMANDO_TABLA_POSTGRES_HPP

#include "esquema.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

struct tabla_csv {
    std::vector<std::int64_t> inicios; // the CSV line each row starts on, row 1 first
};

// Every row of `tabla`, in the order of its `registro` column when it has
// one. Values as `listar` shows them: booleans true and false, bytes as
// bare lowercase hexadecimal, nan, inf and -inf, dates and times as ISO
// 8601: in the form of the field of `e` that has the column's name (cut to
// its parts, a Z for seconds since 1970), otherwise whole, zoned ones in
// UTC with a final Z; NULL as an empty value. The CSV goes to `escribir`
// a piece at a time, as the rows come. Throws fallo{rechazo, "postgres: ..."}.
tabla_csv leer_tabla_csv(const std::string& conexion, const std::string& tabla, const esquema& e,
                         const std::function<void(std::string_view)>& escribir);

// The row (from 1) that CSV line `linea` belongs to; 0 for the header.
std::int64_t fila_de_linea(const tabla_csv& t, std::int64_t linea);

} // namespace comando

#endif
