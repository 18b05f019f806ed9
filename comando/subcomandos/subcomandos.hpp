// The subcommands of `directo`, one file each. main.cpp keeps their table:
// for each, it makes the CLI11 subcommand, gives it the options every
// subcommand shares (bound to one `comunes`), and calls its setup function,
// which adds the subcommand's own options and binds its run to them. A run
// prints its results and throws fallo to fail (main prints the error and
// chooses the exit status).
#ifndef COMANDO_SUBCOMANDOS_HPP
#define COMANDO_SUBCOMANDOS_HPP

#include "esquema.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace comando {

// The options every subcommand shares: the data file and its layout.
struct comunes {
    std::string archivo;
    std::string esquema;        // the layout file, or empty when --tamano is given
    std::int32_t tamano = 0;    // --tamano
    std::FILE* avisos = stderr; // where a subcommand's own problem lines go
};

// Which layout options a subcommand takes.
enum class disposicion {
    esquema_o_tamano, // --esquema F or --tamano S
    solo_esquema,     // --esquema F: the subcommand needs the fields
    opcional,         // an optional file and layout: the subcommand has other ways to name its files
    ninguna,          // no data file: the subcommand makes a layout
};

// The name of the layout a data file carries beside it: "DATOS.toml" for
// "DATOS".
std::string esquema_junto(const std::string& archivo);

// The layout of the data file: the one --esquema names, the bare slots of
// --tamano, or, when neither is given, the file's own beside it. Either
// option is refused when the file carries a layout it contradicts (another
// layout file's text, another slot size), naming both. Throws fallo{uso}
// when there is no layout the subcommand can work with, naming what it
// takes.
esquema esquema_de(const comunes& c, disposicion pide);

// Whether the layout is the one found beside the data file, not named on the
// command line: the subcommands that show the file say so.
bool hallado_junto(const comunes& c, const esquema& e);

// Prints "esquema: RUTA" when the layout is the one found beside the file.
void decir_esquema(const comunes& c, const esquema& e);

// A choice among names, in the order given, taken as the enum value each
// stands for through CLI11's checked transform. Only the names pass: the
// transform alone would also take the enum's numbers. The type name "a|b|c"
// is also where the man page and the shell completion find the names.
template <typename valor>
CLI::Option* eleccion(CLI::Option* opcion, const std::vector<std::pair<std::string, valor>>& nombres) {
    std::vector<std::string> validos;
    std::string tipo;
    for (const auto& par : nombres) {
        validos.push_back(par.first);
        tipo += (tipo.empty() ? "" : "|") + par.first;
    }
    return opcion->transform(CLI::CheckedTransformer(nombres).description(""))
        ->transform(CLI::IsMember(validos).description(""))
        ->type_name(tipo);
}

// The setup functions: each adds its subcommand's description, own options
// and run to `sub`, the run reading the shared options from `c`.
void preparar_crear(CLI::App& sub, const comunes& c);
void preparar_info(CLI::App& sub, const comunes& c);
void preparar_listar(CLI::App& sub, const comunes& c);
void preparar_verificar(CLI::App& sub, const comunes& c);
void preparar_purgar(CLI::App& sub, const comunes& c);
void preparar_importar(CLI::App& sub, const comunes& c);
void preparar_exportar(CLI::App& sub, const comunes& c);
void preparar_editar(CLI::App& sub, const comunes& c);
void preparar_sql(CLI::App& sub, const comunes& c);
void preparar_esquema(CLI::App& sub, const comunes& c);

} // namespace comando

#endif
