// A subcommand of `directo` run in the test's own process, as main runs it:
// so that the test seam (sistema_prueba) can make any system call beneath
// it fail, come up short, or stop the process dead.
#ifndef COMANDO_PRUEBAS_EN_PROCESO_HPP
#define COMANDO_PRUEBAS_EN_PROCESO_HPP

#include "subcomandos.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace prueba {

struct corrida {
    std::string salida;
    std::string avisos; // the subcommand's own lines, then main's error line
    int estado = -1;
};

// Sets up one subcommand as main does, with the shared options given in
// `c`, parses its own `argumentos` and runs it. Standard output is
// captured; trace lines are off meanwhile.
corrida correr(void (*preparar)(CLI::App&, const comando::comunes&), comando::comunes c,
               std::vector<std::string> argumentos);

} // namespace prueba

#endif
