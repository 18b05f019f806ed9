/*
 * Reads a PostgreSQL table and rebuilds it in memory as CSV text in the form `listar` writes,
 * noting the line on which each row starts. Session settings fix the server's text output, each
 * value is converted and quoted as rows arrive, and the header is put in front at the end. A CSV
 * line number can then be mapped back to its row.
 */
#include "importar_postgres.hpp"

#include "postgres.hpp"

#include <csv.h>

#include <algorithm>
#include <string_view>

namespace comando {
namespace {

// Type OIDs fixed in every PostgreSQL catalog.
constexpr Oid tipo_boolean = 16;
constexpr Oid tipo_bytea = 17;
constexpr Oid tipo_real = 700;
constexpr Oid tipo_double = 701;
constexpr Oid tipo_timestamp = 1114;
constexpr Oid tipo_timestamptz = 1184;

// A value in the form `listar` writes it, from the server's text form.
std::string_view como_listar(Oid tipo, std::string_view v, std::string& tampon) {
    switch (tipo) {
    case tipo_boolean:
        return v == "t" ? "true" : "false";
    case tipo_bytea:
        return v.starts_with("\\x") ? v.substr(2) : v;
    case tipo_real:
    case tipo_double:
        return v == "NaN" ? "nan" : v == "Infinity" ? "inf" : v == "-Infinity" ? "-inf" : v;
    case tipo_timestamp:
    case tipo_timestamptz: {
        // "2026-12-23 11:47:25", "+00" in UTC for a zoned one.
        tampon.assign(v);
        // A value without a blank, such as "infinity", passes through unchanged.
        if (const std::size_t blanco = tampon.find(' '); blanco != std::string::npos) {
            tampon[blanco] = 'T';
        }
        if (tipo == tipo_timestamptz && tampon.ends_with("+00")) {
            tampon.replace(tampon.size() - 3, 3, "Z");
        }
        return tampon;
    }
    default:
        return v;
    }
}

// `valor` quoted for CSV (libcsv's writer), then a comma or a line end.
void agregar(std::string& csv, std::string_view valor, bool ultimo) {
    const std::size_t inicio = csv.size();
    // Worst case: every byte is a quote and gets doubled, plus the two enclosing quotes. For a"b
    // that reserves 8 bytes, csv_write uses 6, and the rest is cut off.
    csv.resize(inicio + 2 * valor.size() + 2);
    const std::size_t escritos = csv_write(csv.data() + inicio, csv.size() - inicio, valor.data(), valor.size());
    csv.resize(inicio + escritos);
    csv += ultimo ? '\n' : ',';
}

} // namespace

tabla_csv leer_tabla_csv(const std::string& conexion, const std::string& tabla) {
    const postgres c(conexion);
    // The server's output forms the conversions above expect.
    c.ejecutar("SET DateStyle = ISO; SET TimeZone = UTC; SET bytea_output = hex; SET extra_float_digits = 1");
    tabla_csv t;
    std::string filas;
    std::int64_t linea = 2;
    std::string tampon;
    const columnas_leidas columnas =
        leer_tabla(c, tabla, "registro", [&](const columnas_leidas& de, const fila_leida& fila) {
            t.inicios.push_back(linea);
            for (std::size_t i = 0; i < fila.size(); ++i) {
                // NULL becomes an empty field, just like an empty string. `v` may point into
                // `tampon`, so it must be appended before the next conversion overwrites it.
                const std::string_view v = fila[i] ? como_listar(de.tipos[i], *fila[i], tampon) : "";
                linea += std::count(v.begin(), v.end(), '\n');
                agregar(filas, v, i + 1 == fila.size());
            }
            ++linea;
        });
    for (std::size_t i = 0; i < columnas.nombres.size(); ++i) {
        agregar(t.texto, columnas.nombres[i], i + 1 == columnas.nombres.size());
    }
    t.texto += filas;
    return t;
}

std::int64_t fila_de_linea(const tabla_csv& t, std::int64_t linea) {
    return std::upper_bound(t.inicios.begin(), t.inicios.end(), linea) - t.inicios.begin();
}

} // namespace comando
