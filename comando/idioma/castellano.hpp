// The command's command line speaks Spanish: the parser's (CLI11's) help
// frame and its errors, and strict decimal numbers. The one adapter between
// CLI11 and the command's words.
#ifndef COMANDO_CASTELLANO_HPP
#define COMANDO_CASTELLANO_HPP

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace comando {

// Puts a formatter with Spanish labels and a Spanish help flag on `app`, on
// every subcommand and option group it has, and (as CLI11 copies both into a
// subcommand when it is made) on every one added later. A version flag that
// exists already gets a Spanish description too.
void en_castellano(CLI::App& app);

// One Spanish line for a failed parse of `app` (the top-level application):
// what is unknown, missing, left over or wrong, by name. Never CLI11's text.
std::string mensaje_de_uso(const CLI::ParseError& e, const CLI::App& app);

// The words after the program's name as CLI11's parse takes them (the last
// first), each option spelt without its accents (--tamano, --lineas, --codificacion) as it
// is named (--tamaño, --líneas): the plain spelling is easier to type and is
// what older scripts say. A "--" ends the options; what follows stays.
std::vector<std::string> argumentos(int argc, const char* const* argv);

// A transform for a whole-number option: the value must be an optional sign
// and decimal digits, nothing else (no "0x10", no spaces, no suffix), between
// `minimo` and `maximo`. Attach it with ->transform(): it rewrites the value
// as plain decimal digits, so that a leading zero ("010") is ten and not the
// octal eight CLI11's own conversion would make of it.
CLI::Validator entero_decimal(std::int64_t minimo, std::int64_t maximo);

} // namespace comando

#endif
