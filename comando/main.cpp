// directo: lists, checks, creates, purges, imports, exports and edits slot files
// from the shell, by a record layout described in a TOML file (esquema.hpp).
#include "castellano.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace comando {

namespace {

// The table of subcommands, in the order the help lists them.
struct subcomando {
    const char* nombre;
    void (*preparar)(CLI::App& sub, const comunes& c);
    disposicion pide;
};

constexpr auto subcomandos = std::to_array<subcomando>({
    {"crear", preparar_crear, disposicion::esquema_o_tamano},
    {"info", preparar_info, disposicion::esquema_o_tamano},
    {"listar", preparar_listar, disposicion::esquema_o_tamano},
    {"verificar", preparar_verificar, disposicion::esquema_o_tamano},
    {"purgar", preparar_purgar, disposicion::esquema_o_tamano},
    {"importar", preparar_importar, disposicion::solo_esquema},
    {"exportar", preparar_exportar, disposicion::solo_esquema},
    {"editar", preparar_editar, disposicion::solo_esquema},
});

// The options every subcommand shares: the data file, then its layout.
void agregar_comunes(CLI::App& sub, comunes& c, disposicion pide) {
    sub.add_option("archivo", c.archivo, "el archivo de registros")->required();
    if (pide == disposicion::solo_esquema) {
        sub.add_option("--esquema", c.esquema, "archivo del formato del registro (TOML), con sus campos")->required();
        return;
    }
    auto* grupo = sub.add_option_group("esquema", "el formato del registro: --esquema o --tamano, uno de los dos");
    grupo->add_option("--esquema", c.esquema, "archivo del formato del registro (TOML), con sus campos");
    grupo->add_option("--tamano", c.tamano, "tamano del registro en bytes, sin campos")
        ->transform(entero_decimal(1, directo::tamano_maximo));
    grupo->require_option(1);
}

void una_linea(std::string mensaje) {
    for (char& c : mensaje) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "directo: %s\n", mensaje.c_str());
}

int correr(int argc, char** argv) {
    // Slots are read and written without the library's trace lines: the
    // command's output is its own.
    directo::destino_traza(nullptr);

    CLI::App app{"Archivos de registros de largo fijo: listarlos, verificarlos, crearlos, purgarlos, importarlos, "
                 "exportarlos y editarlos.",
                 "directo"};
    en_castellano(app);
    app.set_version_flag("--version", "directo " DIRECTO_VERSION, "muestra la version y sale");
    app.require_subcommand(1);
    comunes c;
    for (const subcomando& s : subcomandos) {
        CLI::App* sub = app.add_subcommand(s.nombre);
        agregar_comunes(*sub, c, s.pide);
        s.preparar(*sub, c);
    }
    // After the subcommands, which would copy it into their own help.
    app.footer("Estado de salida:\n"
               "  0  todo bien\n"
               "  1  un rechazo, un archivo de datos que no se puede usar o un problema en los datos\n"
               "  2  un error de uso o un archivo de formato que falta o esta mal");

    // The subcommand runs from within the parse, once its options are set.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        una_linea(mensaje_de_uso(e, app));
        return uso;
    } catch (const fallo& f) {
        std::fflush(stdout);
        if (!f.mensaje.empty()) {
            una_linea(f.mensaje);
        }
        return f.estado;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        una_linea(e.what());
        return rechazo;
    }
    if (std::fflush(stdout) != 0) {
        una_linea("salida estandar: no se pudo escribir");
        return rechazo;
    }
    return exito;
}

} // namespace
} // namespace comando

int main(int argc, char** argv) {
    try {
        return comando::correr(argc, argv);
    } catch (...) {
        std::fputs("directo: error interno\n", stderr);
        return comando::rechazo;
    }
}
