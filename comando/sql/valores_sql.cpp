#include "valores_sql.hpp"

#include "valores.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace comando::sql {

bool afinidad_numerica::dar(sqlite3_context* ctx, std::string_view cifras) {
    if (!consulta_) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT ?1", -1, &s, nullptr) != SQLITE_OK) {
            return false;
        }
        consulta_.reset(s);
    }
    sqlite3_stmt* s = consulta_.get();
    sqlite3_bind_text(s, 1, cifras.data(), static_cast<int>(cifras.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_reset(s);
        return false;
    }
    sqlite3_value* v = sqlite3_column_value(s, 0);
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
        sqlite3_result_int64(ctx, sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT: {
        // A column's affinity then makes a real that holds a whole number
        // within the range of an integer that integer.
        const double r = sqlite3_value_double(v);
        constexpr double limite = 9223372036854775808.0; // 2^63
        if (r > -limite && r < limite && static_cast<double>(static_cast<std::int64_t>(r)) == r &&
            static_cast<std::int64_t>(r) != INT64_MIN) {
            sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
        } else {
            sqlite3_result_double(ctx, r);
        }
        break;
    }
    default:
        sqlite3_result_text(ctx, cifras.data(), static_cast<int>(cifras.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_null(s, 1); // it pointed at the caller's digits
    sqlite3_reset(s);
    return true;
}

std::optional<std::string> dar_valor(sqlite3_context* ctx, const campo& c, const unsigned char* registro,
                                     std::string& apoyo, afinidad_numerica& numerico) {
    const valor_sql v = valor_sqlite(c, registro, apoyo);
    const auto largo = static_cast<int>(v.datos.size());
    switch (v.tipo) {
    case valor_sql::clase::nulo:
        sqlite3_result_null(ctx);
        break;
    case valor_sql::clase::entero:
        sqlite3_result_int64(ctx, v.entero);
        break;
    case valor_sql::clase::real:
        sqlite3_result_double(ctx, v.real);
        break;
    case valor_sql::clase::texto:
        sqlite3_result_text(ctx, v.datos.data(), largo, SQLITE_TRANSIENT);
        break;
    case valor_sql::clase::blob:
        sqlite3_result_blob(ctx, v.datos.data(), largo, SQLITE_TRANSIENT);
        break;
    case valor_sql::clase::numerico:
        if (!numerico.dar(ctx, v.datos)) {
            sqlite3_result_error_code(ctx, SQLITE_ERROR);
        }
        break;
    case valor_sql::clase::ninguno:
        return std::string(v.datos);
    }
    return std::nullopt;
}

std::optional<std::string> escribir_valor(const campo& c, sqlite3_value* v, unsigned char* registro) {
    std::array<char, 32> cifras{};
    const auto escrito = [&](char* fin) {
        return escribir_texto(c, std::string_view(cifras.data(), static_cast<std::size_t>(fin - cifras.data())),
                              registro);
    };
    // A value longer than any of the field's, refused by its length as
    // importar refuses it.
    const auto texto = [&](std::string_view valor) {
        return valor.size() > largo_entrada(c) ? std::optional<std::string>(demasiado_largo(c))
                                               : escribir_texto(c, valor, registro);
    };
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        if (c.tipo == tipo_campo::fecha) {
            return escribir_texto(c, "", registro);
        }
        // SQLite holds no NaN: a real's NaN is its NULL, which set back keeps it.
        if (std::string nan; c.tipo == tipo_campo::real && agregar_texto(nan, c, registro) && nan == "nan") {
            return std::nullopt;
        }
        return "campo " + c.nombre + ": NULL no es un valor de este campo";
    case SQLITE_INTEGER:
        return escrito(std::to_chars(cifras.data(), cifras.data() + cifras.size(), sqlite3_value_int64(v)).ptr);
    case SQLITE_FLOAT: {
        const double r = sqlite3_value_double(v);
        if (std::isinf(r)) {
            return escribir_texto(c, r < 0 ? "-inf" : "inf", registro);
        }
        if (c.tipo == tipo_campo::decimal && std::isfinite(r)) {
            // A decimal takes digits, no exponent: the same shortest digits
            // without one (-6.5536e-07 as -0.00000065536), at most the 309
            // of the largest real or the 2 + 323 + 17 of the smallest.
            std::array<char, 352> fijas{};
            const char* fin = std::to_chars(fijas.data(), fijas.data() + fijas.size(), r, std::chars_format::fixed).ptr;
            return escribir_texto(c, std::string_view(fijas.data(), static_cast<std::size_t>(fin - fijas.data())),
                                  registro);
        }
        return escrito(std::to_chars(cifras.data(), cifras.data() + cifras.size(), r).ptr);
    }
    case SQLITE_BLOB:
        if (c.tipo == tipo_campo::bytes) {
            if (2 * static_cast<std::size_t>(sqlite3_value_bytes(v)) > largo_entrada(c)) {
                return demasiado_largo(c);
            }
            std::string hexadecimal;
            agregar_hexadecimal(hexadecimal, sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)));
            return texto(hexadecimal);
        }
        return texto(std::string_view(static_cast<const char*>(sqlite3_value_blob(v)),
                                      static_cast<std::size_t>(sqlite3_value_bytes(v))));
    default:
        return texto(texto_de(v));
    }
}

std::string_view texto_de(sqlite3_value* v) {
    const void* texto = sqlite3_value_text(v);
    if (texto == nullptr) {
        return {};
    }
    return {static_cast<const char*>(texto), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

void agregar_hexadecimal(std::string& salida, const void* bytes, std::size_t largo) {
    // The listing's own writing of a bytes field of that length.
    campo crudo;
    crudo.tipo = tipo_campo::bytes;
    crudo.largo = static_cast<std::int32_t>(largo);
    (void)agregar_texto(salida, crudo, static_cast<const unsigned char*>(bytes));
}

} // namespace comando::sql
