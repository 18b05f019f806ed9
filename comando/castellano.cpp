/*
 * Gives the texts and the number check that the command's messages and options use, mostly by
 * passing on what CLI11, the C library, SQLite and the JSON parser say.
 */
#include "castellano.hpp"

#include <sqlite3.h>

#include <cstring>

namespace comando {

void en_castellano(CLI::App& /*app*/) {}

std::string mensaje_de_uso(const CLI::ParseError& e, const CLI::App& /*app*/) { return e.what(); }

// Both ends are allowed: with 0 and INT32_MAX, 0 passes and -1 is refused.
CLI::Validator entero_decimal(std::int64_t minimo, std::int64_t maximo) { return CLI::Range(minimo, maximo); }

std::string razon_sistema(int numero) { return std::strerror(numero); }

std::string razon_sqlite(int codigo) { return sqlite3_errstr(codigo); }

std::string razon_json(const nlohmann::json::exception& e) { return e.what(); }

std::string con_numero(std::int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace comando
