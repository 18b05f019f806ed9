/*
 * Writes the rows of a SQLite statement to standard output as CSV, JSON Lines or an aligned table.
 * The constructor prepares the columns and, for CSV, writes the header; fila then reads the
 * statement's current row, so the caller must step to a row before each call, and terminar comes
 * after the last one. CSV and JSON rows go out one by one, while table rows wait in guardadas_
 * until a limit or terminar has the widths measured; later rows use those fixed widths. A short
 * table is not printed at all unless terminar is called.
 */
#include "salida_sql.hpp"

#include "cadena_json.hpp"
#include "fallo.hpp"
#include "fila_csv.hpp"
#include "terminal.hpp"
#include "valores.hpp"
#include "valores_sql.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace comando::sql {
namespace {

// The table holds back at most this many rows, or bytes of their text, to
// measure its columns.
constexpr std::size_t filas_medidas = 1000;
// 1,048,576 bytes: the row limit alone would let a few hundred huge texts pile up in memory.
constexpr std::size_t bytes_medidos = std::size_t{1} << 20;

void a_la_salida(std::string_view texto) {
    if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size()) {
        throw fallo{rechazo, ""};
    }
}

// The view points into SQLite's own memory and lasts only until the statement is stepped or the
// column converted, so callers copy it at once.
std::string_view texto_de(sqlite3_stmt* s, int i) {
    const void* texto = sqlite3_column_text(s, i);
    if (texto == nullptr) {
        return {};
    }
    // The size is asked for after the text, so that it counts the bytes of the UTF-8 form just
    // returned; a zero byte inside the text does not cut it short.
    return {static_cast<const char*>(texto), static_cast<std::size_t>(sqlite3_column_bytes(s, i))};
}

std::string nombre_de(sqlite3_stmt* s, int i) {
    const char* nombre = sqlite3_column_name(s, i);
    return nombre == nullptr ? "" : nombre; // no memory for it
}

// A number as the listing writes it: integers by their digits, reals by the
// shortest text that reads back to them; inf and -inf.
void agregar_numero(std::string& salida, sqlite3_stmt* s, int i) {
    // Room enough for both kinds: a 64-bit integer takes at most 20 characters and the shortest
    // form of a double at most 24.
    std::array<char, 32> cifras{};
    char* fin = cifras.data();
    if (sqlite3_column_type(s, i) == SQLITE_INTEGER) {
        fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), sqlite3_column_int64(s, i)).ptr;
    } else if (const double r = sqlite3_column_double(s, i); std::isinf(r)) {
        salida += r < 0 ? "-inf" : "inf";
    } else {
        fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), r).ptr;
    }
    // For an infinity fin has not moved from the start, so nothing is added after the word.
    salida.append(cifras.data(), static_cast<std::size_t>(fin - cifras.data()));
}

// A value as CSV and the table show it: NULL empty, numbers as above, a
// text as it is, a blob in hexadecimal.
void agregar_valor(std::string& salida, sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        agregar_numero(salida, s, i);
        break;
    case SQLITE_BLOB:
        agregar_hexadecimal(salida, sqlite3_column_blob(s, i), static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        break;
    default:
        salida += texto_de(s, i);
    }
}

} // namespace

salida_sql::salida_sql(formato_salida formato, sqlite3_stmt* sentencia)
    : formato_(formato), sentencia_(sentencia), columnas_(sqlite3_column_count(sentencia)) {
    const auto n = static_cast<std::size_t>(columnas_);
    texto_.resize(n);
    for (int i = 0; i < columnas_; ++i) {
        const std::string titulo = nombre_de(sentencia, i);
        switch (formato_) {
        case formato_salida::csv:
            linea_ += i == 0 ? "" : ",";
            agregar_cadena_csv(linea_, titulo);
            break;
        case formato_salida::jsonl: {
            // Each key carries the punctuation before it, as {"id": for the first column and
            // ,"total": for the next, so fila_json only has to add values. A bad title is refused
            // here, before any row is written.
            std::string clave = i == 0 ? "{" : ",";
            if (!agregar_cadena_json(clave, titulo)) {
                throw fallo{rechazo, "el nombre de la columna " + std::to_string(i + 1) +
                                         " no es UTF-8 válido y JSON no lo admite (use --formato csv)"};
            }
            claves_.push_back(clave + ":");
            break;
        }
        case formato_salida::tabla:
            tabla_.push_back({para_terminal(titulo), 0, false});
            medidor_.emplace(); // the locale it measures characters in
            break;
        }
    }
    if (formato_ == formato_salida::csv && columnas_ > 0) {
        linea_ += '\n';
        a_la_salida(linea_);
    }
    // A column counts as numeric until a value says otherwise; con_valor_ tells one holding only
    // NULL from one of real numbers.
    numeros_.assign(n, true);
    con_valor_.assign(n, false);
}

void salida_sql::valores() {
    for (int i = 0; i < columnas_; ++i) {
        std::string& t = texto_[static_cast<std::size_t>(i)];
        t.clear();
        agregar_valor(t, sentencia_, i);
    }
}

void salida_sql::fila() {
    // Counted before the row is written, so an error names rows from 1.
    ++filas_;
    linea_.clear();
    switch (formato_) {
    case formato_salida::csv:
        valores();
        for (int i = 0; i < columnas_; ++i) {
            linea_ += i == 0 ? "" : ",";
            agregar_cadena_csv(linea_, texto_[static_cast<std::size_t>(i)]);
        }
        linea_ += '\n';
        a_la_salida(linea_);
        return;
    case formato_salida::jsonl:
        fila_json();
        return;
    case formato_salida::tabla:
        break;
    }
    valores();
    for (int i = 0; i < columnas_; ++i) {
        std::string& t = texto_[static_cast<std::size_t>(i)];
        // Escaped before being measured or stored, so widths and the byte count are those of the
        // text shown.
        t = para_terminal(t);
    }
    if (anchos_hechos_) {
        escribir_fila(linea_, tabla_, texto_);
        a_la_salida(linea_);
        return;
    }
    for (int i = 0; i < columnas_; ++i) {
        const auto j = static_cast<std::size_t>(i);
        // SQLite leaves a column's type undefined after a conversion. valores read each value with
        // the call for its own type, so the type asked for again here still holds.
        const int tipo = sqlite3_column_type(sentencia_, i);
        if (tipo != SQLITE_NULL) {
            con_valor_[j] = true;
            // One text or blob settles it for the column: 5, 'x', 7 stays false at the 7. NULL
            // changes nothing.
            numeros_[j] = numeros_[j] && (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT);
        }
        bytes_guardados_ += texto_[j].size();
    }
    guardadas_.push_back(texto_);
    // Tested after the row is stored, so the 1000th row triggers the writing and the last text may
    // exceed the byte limit.
    if (guardadas_.size() >= filas_medidas || bytes_guardados_ >= bytes_medidos) {
        escribir_tabla();
    }
}

// One JSON object, its values typed: null, numbers (inf and -inf as the
// listing writes a real's, as strings), strings, a blob in hexadecimal.
void salida_sql::fila_json() {
    for (int i = 0; i < columnas_; ++i) {
        linea_ += claves_[static_cast<std::size_t>(i)];
        switch (sqlite3_column_type(sentencia_, i)) {
        case SQLITE_NULL:
            linea_ += "null";
            break;
        case SQLITE_INTEGER:
            agregar_numero(linea_, sentencia_, i);
            break;
        case SQLITE_FLOAT:
            // As the listing writes a real: inf and -inf as strings.
            if (std::isinf(sqlite3_column_double(sentencia_, i))) {
                // JSON has no infinity; a bare inf would make the line invalid.
                linea_ += '"';
                agregar_numero(linea_, sentencia_, i);
                linea_ += '"';
            } else {
                agregar_numero(linea_, sentencia_, i);
            }
            break;
        case SQLITE_BLOB:
            linea_ += '"';
            agregar_valor(linea_, sentencia_, i);
            linea_ += '"';
            break;
        default:
            // On failure the unfinished linea_ is never written, so the output ends with the last
            // whole row.
            if (!agregar_cadena_json(linea_, texto_de(sentencia_, i))) {
                throw fallo{rechazo, "fila " + std::to_string(filas_) + ", columna " +
                                         para_terminal(nombre_de(sentencia_, i)) +
                                         ": el texto no es UTF-8 válido y JSON no lo admite (use --formato csv)"};
            }
        }
    }
    // The opening brace comes with the first key, so a row without columns needs both braces here.
    linea_ += columnas_ == 0 ? "{}\n" : "}\n";
    a_la_salida(linea_);
}

// The widths, from the titles and the rows held back (a text at most
// ancho_maximo columns, as the listing's), then the header and those rows.
void salida_sql::escribir_tabla() {
    std::vector<std::string> titulos;
    for (std::size_t j = 0; j < tabla_.size(); ++j) {
        columna_alineada& c = tabla_[j];
        c.ancho = medidor::ancho(c.titulo);
        for (const std::vector<std::string>& f : guardadas_) {
            // Only values are capped, never the title: a title 2 wide over values 1 and 5 wide
            // gives 5.
            c.ancho = std::max(c.ancho, std::min(ancho_maximo, medidor::ancho(f[j])));
        }
        c.a_la_derecha = con_valor_[j] && numeros_[j];
        titulos.push_back(c.titulo);
    }
    linea_.clear();
    escribir_fila(linea_, tabla_, titulos);
    for (const std::vector<std::string>& f : guardadas_) {
        escribir_fila(linea_, tabla_, f);
    }
    a_la_salida(linea_);
    // Swapping with an empty vector frees the held rows' memory, which clear() would keep
    // reserved.
    std::vector<std::vector<std::string>>().swap(guardadas_);
    anchos_hechos_ = true;
}

void salida_sql::terminar() {
    // Covers a query that ended below both limits, one without rows included, which prints its
    // header alone; a table already written is not repeated.
    if (formato_ == formato_salida::tabla && !anchos_hechos_ && columnas_ > 0) {
        escribir_tabla();
    }
}

} // namespace comando::sql
