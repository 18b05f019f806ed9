// exportar --postgres: the slots exportar hands over, as rows of a new
// PostgreSQL table, in one transaction: CREATE TABLE with the columns and
// names of the SQLite export (`registro` the primary key, `estado` unless
// the layout has no status byte, then the fields, each in a column of its
// own type), the rows by COPY FROM STDIN, and COMMIT only at the end.
#ifndef COMANDO_EXPORTAR_POSTGRES_HPP
#define COMANDO_EXPORTAR_POSTGRES_HPP

#include "esquema.hpp"
#include "postgres.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace comando {

class exportacion_postgres {
public:
    // Connects, begins, makes the table (an existing one only with
    // `reemplazar`) and starts the copy. Throws fallo{rechazo, "postgres: ..."}.
    exportacion_postgres(const esquema& e, const std::string& conexion, const std::string& tabla, bool reemplazar);

    // One non-empty slot, `indice` in the file. When a field holds no value
    // of its column (sin_valor_postgres()), the result is why: the caller
    // must stop the export there, and the copy is abandoned.
    std::optional<std::string> registro(std::int32_t indice, const unsigned char* slot);
    // Ends the copy and commits; returns the rows exported. Left without
    // it, nothing of the export stays on the server.
    std::int64_t terminar();

private:
    const esquema& e_;
    postgres c_;
    transaccion_postgres t_;
    std::unique_ptr<copia_postgres> copia_;
    std::string apoyo_; // a value's text, reused
};

} // namespace comando

#endif
