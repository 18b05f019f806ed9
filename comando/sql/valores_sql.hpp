// A field's value between a slot and SQLite: read as the table `exportar
// --sqlite` makes holds it, and written from any SQL value through the very
// checks `importar` makes.
#ifndef COMANDO_SQL_VALORES_SQL_HPP
#define COMANDO_SQL_VALORES_SQL_HPP

#include "sqlite.hpp"

#include "esquema.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace comando::sql {

// What SQLite's NUMERIC affinity makes of a decimal's exact digits, found by
// SQLite itself (its conversion of a text to a real is its own, and the
// exported table's column holds what it makes), on the connection `db`.
class afinidad_numerica {
public:
    explicit afinidad_numerica(sqlite3* db) : db_(db) {}

    // What the column holds for the digits: an integer, a real, or the
    // digits themselves as a text (pointing at `cifras`) when they are no
    // number. Nothing when SQLite could not be asked (its reason is on `db`).
    std::optional<valor_sql> convertir(std::string_view cifras);

private:
    struct finalizar {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, finalizar> consulta_; // SELECT ?1, prepared at first use
};

// The field's value in `registro` as its column holds it: as exportar binds
// it (valor_sqlite), a decimal through `numerico`; of the class `ninguno`
// (its datos the reason, "el campo ...") when the bytes hold no value of the
// field. Nothing when SQLite could not be asked.
std::optional<valor_sql> valor_de_columna(const campo& c, const unsigned char* registro, std::string& apoyo,
                                          afinidad_numerica& numerico);

// The field's value in `registro` as the result of `ctx` (valor_de_columna).
// The reason, "el campo ...", when the bytes hold no value of the field.
std::optional<std::string> dar_valor(sqlite3_context* ctx, const campo& c, const unsigned char* registro,
                                     std::string& apoyo, afinidad_numerica& numerico);

// Whether the SQL value `v` is `leido` itself: the same class and the same
// integer, the same real bit for bit, or the same bytes.
bool mismo_valor_sql(const valor_sql& leido, sqlite3_value* v);

// Writes the SQL value `v` into the field's bytes of `registro` through the
// field type's record (escribir_sql), as importar writes the same value read
// from a CSV. The problem, "campo NOMBRE: ...", or nothing.
std::optional<std::string> escribir_valor(const campo& c, sqlite3_value* v, unsigned char* registro);

// The bytes of the value's text (empty for NULL, or when there is no
// memory for it).
std::string_view texto_de(sqlite3_value* v);

} // namespace comando::sql

#endif
