// The command speaks Spanish: the command-line parser's help frame and its
// errors, strict decimal numbers on the command line, and the reasons the
// system, SQLite and the JSON parser give, each as one Spanish phrase.
#ifndef COMANDO_CASTELLANO_HPP
#define COMANDO_CASTELLANO_HPP

#include <directo/archivo.hpp>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct sqlite3;

namespace comando {

// Puts a formatter with Spanish labels and a Spanish help flag on `app`, on
// every subcommand and option group it has, and (as CLI11 copies both into a
// subcommand when it is made) on every one added later. A version flag that
// exists already gets a Spanish description too.
void en_castellano(CLI::App& app);

// One Spanish line for a failed parse of `app` (the top-level application):
// what is unknown, missing, left over or wrong, by name. Never CLI11's text.
std::string mensaje_de_uso(const CLI::ParseError& e, const CLI::App& app);

// A transform for a whole-number option: the value must be an optional sign
// and decimal digits, nothing else (no "0x10", no spaces, no suffix), between
// `minimo` and `maximo`. Attach it with ->transform(): it rewrites the value
// as plain decimal digits, so that a leading zero ("010") is ten and not the
// octal eight CLI11's own conversion would make of it.
CLI::Validator entero_decimal(std::int64_t minimo, std::int64_t maximo);

// The reason for an errno, in Spanish: the library's, shared by the
// maintenance loop's messages and the command's.
using directo::razon_sistema;

// The reason for something that exists but is neither a file nor a folder.
inline constexpr const char* no_es_regular = "no es un archivo regular";

// One Spanish phrase for a SQLite result code (primary or extended); for a
// code that has none, that the operation was refused and SQLite's reason.
std::string razon_sqlite(int codigo);
// The same for the last error on `db` (null: the handle could not be made),
// with SQLite's own message when it says more than the code ("duplicate
// column name: a"); when the system refused a file, the system's reason.
std::string razon_sqlite(sqlite3* db);

// One Spanish phrase for what the JSON parser found wrong, with at most the
// column (the byte within the line) where it found it: the caller names the
// line.
std::string razon_json(const nlohmann::json::exception& e);

// One Spanish phrase for a libcsv error code (csv_error()).
std::string razon_csv(int codigo);

// "1 registro importado", "0 registros importados": the count and the
// words for one or for any other count.
inline std::string con_numero(std::int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace comando

#endif
