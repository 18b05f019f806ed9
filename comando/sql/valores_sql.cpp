/*
 * Moves field values between a record's bytes and SQLite in both directions. Reading starts at
 * valor_sqlite, and a decimal, which comes out of it as digits, goes on through afinidad_numerica
 * to become an integer, a real or a text. Writing sorts an SQL value by its storage class and
 * hands it to escribir_sql. Texts and blobs travel as views, so the bytes behind them must outlive
 * each use, and the one state kept between calls is the prepared query.
 */
#include "valores_sql.hpp"

#include "valores.hpp"

#include <bit>
#include <cstdint>

namespace comando::sql {

std::optional<valor_sql> afinidad_numerica::convertir(std::string_view cifras) {
    // The query is kept for later calls. A failed prepare leaves consulta_ empty, so the next call
    // tries again.
    if (!consulta_) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT ?1", -1, &s, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
        consulta_.reset(s);
    }
    sqlite3_stmt* s = consulta_.get();
    // SQLITE_STATIC has SQLite read the caller's bytes in place, with no copy made, so cifras must
    // stay valid while the query runs.
    sqlite3_bind_text(s, 1, cifras.data(), static_cast<int>(cifras.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_reset(s);
        return std::nullopt;
    }
    sqlite3_value* v = sqlite3_column_value(s, 0);
    valor_sql hecho;
    // A bare parameter has no affinity, so the digits come back as text and this call applies the
    // numeric conversion: "12" becomes an integer, "12.50" a real, and a text that is no number
    // stays a text.
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
        hecho.tipo = valor_sql::clase::entero;
        hecho.entero = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT: {
        // A column's affinity then makes a real that holds a whole number
        // within the range of an integer that integer.
        const double r = sqlite3_value_double(v);
        constexpr double limite = 9223372036854775808.0; // 2^63
        // The range is tested first because casting a double outside the int64 range is undefined.
        // "12.00" arrives as 12.0, survives the round trip through int64 and becomes the integer
        // 12; 12.5 comes back as 12 and stays real.
        if (r > -limite && r < limite && static_cast<double>(static_cast<std::int64_t>(r)) == r &&
            static_cast<std::int64_t>(r) != INT64_MIN) {
            hecho.tipo = valor_sql::clase::entero;
            hecho.entero = static_cast<std::int64_t>(r);
        } else {
            hecho.tipo = valor_sql::clase::real;
            hecho.real = r;
        }
        break;
    }
    default:
        hecho.tipo = valor_sql::clase::texto;
        // Views the caller's bytes, not SQLite's, so the result outlives the reset of the query.
        hecho.datos = cifras;
    }
    sqlite3_bind_null(s, 1); // it pointed at the caller's digits
    sqlite3_reset(s);
    return hecho;
}

std::optional<valor_sql> valor_de_columna(const campo& c, const unsigned char* registro, std::string& apoyo,
                                          afinidad_numerica& numerico) {
    const valor_sql v = valor_sqlite(c, registro, apoyo);
    // Only a decimal needs the query; every other class passes through as valor_sqlite gave it.
    return v.tipo == valor_sql::clase::numerico ? numerico.convertir(v.datos) : v;
}

// An empty return does not by itself mean success: it also covers a failed conversion, already
// reported on ctx. When a reason is returned, ctx has been given no result, and reporting it is
// left to the caller.
std::optional<std::string> dar_valor(sqlite3_context* ctx, const campo& c, const unsigned char* registro,
                                     std::string& apoyo, afinidad_numerica& numerico) {
    // valor_de_columna's, without its copy of the value: this is every
    // column of every row a scan gives.
    valor_sql valor = valor_sqlite(c, registro, apoyo);
    if (valor.tipo == valor_sql::clase::numerico) {
        const std::optional<valor_sql> numero = numerico.convertir(valor.datos);
        if (!numero) {
            sqlite3_result_error_code(ctx, SQLITE_ERROR);
            return std::nullopt;
        }
        // Overwriting valor is fine even for a text: the view in numero points at the digits' own
        // bytes, not at valor.
        valor = *numero;
    }
    const auto largo = static_cast<int>(valor.datos.size());
    switch (valor.tipo) {
    case valor_sql::clase::nulo:
        sqlite3_result_null(ctx);
        break;
    case valor_sql::clase::entero:
        sqlite3_result_int64(ctx, valor.entero);
        break;
    case valor_sql::clase::real:
        sqlite3_result_double(ctx, valor.real);
        break;
    case valor_sql::clase::texto:
    case valor_sql::clase::numerico: // none: made a number or a text above
        // SQLITE_TRANSIENT makes SQLite take its own copy before returning, so the buffers behind
        // datos can be reused for the next column.
        sqlite3_result_text(ctx, valor.datos.data(), largo, SQLITE_TRANSIENT);
        break;
    case valor_sql::clase::blob:
        sqlite3_result_blob(ctx, valor.datos.data(), largo, SQLITE_TRANSIENT);
        break;
    case valor_sql::clase::ninguno:
        return std::string(valor.datos);
    }
    return std::nullopt;
}

bool mismo_valor_sql(const valor_sql& leido, sqlite3_value* v) {
    const int tipo = sqlite3_value_type(v);
    switch (leido.tipo) {
    case valor_sql::clase::nulo:
        return tipo == SQLITE_NULL;
    case valor_sql::clase::entero:
        return tipo == SQLITE_INTEGER && sqlite3_value_int64(v) == leido.entero;
    case valor_sql::clase::real: // bit for bit: 0 and -0 are two values of a real field
        return tipo == SQLITE_FLOAT &&
               std::bit_cast<std::uint64_t>(sqlite3_value_double(v)) == std::bit_cast<std::uint64_t>(leido.real);
    case valor_sql::clase::texto:
        return tipo == SQLITE_TEXT && texto_de(v) == leido.datos;
    case valor_sql::clase::blob: {
        if (tipo != SQLITE_BLOB) {
            return false;
        }
        // Its bytes asked for first, then their count, as SQLite has it.
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
        // For an empty blob SQLite gives a null pointer and a count of 0, which makes an empty
        // view and so equals empty datos.
        return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(v))) == leido.datos;
    }
    // Neither is a stored value, so they match nothing; a decimal has to go through
    // valor_de_columna before it is compared.
    case valor_sql::clase::numerico:
    case valor_sql::clase::ninguno:
        break;
    }
    return false;
}

std::optional<std::string> escribir_valor(const campo& c, sqlite3_value* v, unsigned char* registro) {
    valor_sql valor;
    // The class is read before any accessor, since an accessor that converts the value can change
    // what sqlite3_value_type reports.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        valor.tipo = valor_sql::clase::nulo;
        break;
    case SQLITE_INTEGER:
        valor.tipo = valor_sql::clase::entero;
        valor.entero = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        valor.tipo = valor_sql::clase::real;
        valor.real = sqlite3_value_double(v);
        break;
    case SQLITE_BLOB: {
        // Its bytes asked for first, then their count, as SQLite has it.
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
        valor.tipo = valor_sql::clase::blob;
        valor.datos = std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
    }
    // SQLITE_TEXT is the one class left.
    default:
        valor.tipo = valor_sql::clase::texto;
        valor.datos = texto_de(v);
    }
    // For a text or a blob, valor still points into memory SQLite owns through v, so it has to be
    // used before v is converted or released.
    return escribir_sql(c, valor, registro);
}

std::string_view texto_de(sqlite3_value* v) {
    // The text is asked for before its size: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then counts that form. Taking the size from there also keeps any zero
    // bytes inside the text.
    const void* texto = sqlite3_value_text(v);
    if (texto == nullptr) {
        return {};
    }
    return {static_cast<const char*>(texto), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

} // namespace comando::sql
