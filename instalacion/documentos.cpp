// directo_documentos: writes the man page or the bash completion of the
// `directo` command from its own command line, at build time.
//   directo_documentos manual|completado SALIDA
#include "completado.hpp"
#include "manual.hpp"

#include "aplicacion.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "manual" && std::string(argv[1]) != "completado")) {
        std::fputs("usage: directo_documentos manual|completado OUTPUT\n", stderr);
        return 2;
    }
    const std::string que = argv[1];
    const std::string salida = argv[2];
    try {
        CLI::App app;
        comando::comunes c;
        comando::preparar_aplicacion(app, c);
        // Layouts are TOML files and dBASE tables .dbf ones: their options complete those names alone.
        const std::string texto =
            que == "manual" ? documentos::manual(app, DIRECTO_VERSION)
                            : documentos::completado_bash(app, {{"--esquema", "*.toml"}, {"--dbase", "*.dbf"}});
        // Written beside it and renamed over it: a run that stops leaves no
        // page cut short for the next build to take as made.
        const std::string temporal = salida + ".nuevo";
        std::ofstream archivo(temporal, std::ios::binary | std::ios::trunc);
        archivo << texto;
        archivo.close();
        if (!archivo || std::rename(temporal.c_str(), salida.c_str()) != 0) {
            std::fprintf(stderr, "directo_documentos: %s: cannot write it\n", salida.c_str());
            std::remove(temporal.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "directo_documentos: %s\n", e.what());
        return 1;
    }
    return 0;
}
