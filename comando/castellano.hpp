// The command's texts in Spanish: the parser's frame and errors, strict
// decimal numbers, and the reasons of the system, SQLite and the JSON parser.
// (A minimal stand-in: the full version replaces this file.)
#ifndef COMANDO_CASTELLANO_HPP
#define COMANDO_CASTELLANO_HPP

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace comando {

void en_castellano(CLI::App& app);
std::string mensaje_de_uso(const CLI::ParseError& e, const CLI::App& app);
CLI::Validator entero_decimal(std::int64_t minimo, std::int64_t maximo);
std::string razon_sistema(int numero);
inline constexpr const char* no_es_regular = "no es un archivo regular";
std::string razon_sqlite(int codigo);
std::string razon_json(const nlohmann::json::exception& e);
std::string con_numero(std::int64_t n, const char* singular, const char* plural);

} // namespace comando

#endif
