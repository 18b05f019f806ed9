// The bash completion of a CLI11 command line, written from its options:
// its subcommands, each one's options, the choices of an option's value,
// file names for the other values that are not numbers.
#ifndef INSTALACION_COMPLETADO_HPP
#define INSTALACION_COMPLETADO_HPP

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <string_view>

namespace documentos {

// `palabra` as one word of the shell, in single quotes.
std::string citado_shell(std::string_view palabra);

// A script for bash that completes the command `app` (`complete -F`):
// after its name, its subcommands (its own options after a '-'); after a
// subcommand, that subcommand's options after a '-', else file names; after
// an option that takes a value (`--opcion VALOR` or `--opcion=VALOR`), its
// choices, nothing for a number, or the names of files and folders, only
// the files that match its pattern in `patrones` (option name to a glob,
// such as "--esquema" to "*.toml") when it has one.
std::string completado_bash(const CLI::App& app, const std::map<std::string, std::string>& patrones);

} // namespace documentos

#endif
