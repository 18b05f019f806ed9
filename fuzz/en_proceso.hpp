// A subcommand of `directo` run in the fuzzer's own process, set up as main
// sets it up: the shared options given, its own parsed from its command
// line. Standard output and the subcommand's lines are captured; trace
// lines are off.
#ifndef FUZZ_EN_PROCESO_HPP
#define FUZZ_EN_PROCESO_HPP

#include "subcomandos.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct corrida {
    std::string salida;
    std::string avisos; // the subcommand's own lines, the library's notices, then main's error line
    int estado = -1;
};

corrida correr(void (*preparar)(CLI::App&, const comando::comunes&), comando::comunes c,
               const std::vector<std::string>& argumentos);

#endif
