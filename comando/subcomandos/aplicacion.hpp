// The command line of `directo` in one place: its description, its version,
// its subcommands with their options, and its help's footer. The command
// parses with it; the build's documentation tool walks it to write the man
// page and the shell completion, so that both say what the help says.
#ifndef COMANDO_APLICACION_HPP
#define COMANDO_APLICACION_HPP

#include "subcomandos.hpp"

#include <CLI/CLI.hpp>

namespace comando {

// Makes `app` the `directo` command: in Spanish, one subcommand required,
// each bound to `c` (which must outlive `app`) and run from within the parse.
void preparar_aplicacion(CLI::App& app, comunes& c);

} // namespace comando

#endif
