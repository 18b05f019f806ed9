// What the man page and the shell completion read of a CLI11 command line:
// its subcommands, option groups and options, as its help shows them.
#ifndef INSTALACION_OPCIONES_HPP
#define INSTALACION_OPCIONES_HPP

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace documentos {

// The formatter that writes `app`'s help: its labels and the text it gives
// each option's value. Throws std::logic_error for a formatter that is not
// CLI11's own kind.
const CLI::Formatter& formato(const CLI::App& app);

// The subcommands of `app` that have a name, in the help's order.
std::vector<const CLI::App*> subcomandos(const CLI::App& app);

// The option groups of `app` (CLI11 makes each one a subcommand without a
// name), in the help's order.
std::vector<const CLI::App*> grupos(const CLI::App& app);

// The options of `app` itself that its help shows: the positional ones, or
// the others. A hidden option (one without a group) and an option group's
// help flag are left out, as the help leaves them out; the options of its
// groups are not its own.
std::vector<const CLI::Option*> propias(const CLI::App& app, bool posicionales);

// Every option a user may give to `app` by name: its own and those of its
// groups, hidden ones left out.
std::vector<const CLI::Option*> con_nombre(const CLI::App& app);

// Every name of an option, as typed: "-h", then "--help".
std::vector<std::string> nombres(const CLI::Option& opcion);

// Whether the option takes a value (a flag takes none).
bool toma_valor(const CLI::Option& opcion);

// The fixed choices of an option's value: the names of a type name such as
// "tabla|csv|jsonl", which is how the command shows a choice; none for any
// other option.
std::vector<std::string> elecciones(const CLI::Option& opcion);

// Whether the option's value is a number (CLI11's type name of an integer
// or a real, whatever range its checks add).
bool numerica(const CLI::Option& opcion);

} // namespace documentos

#endif
