#include "aplicacion.hpp"

#include "castellano.hpp"

#include <directo/formato.hpp>

#include <array>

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
    {"sql", preparar_sql, disposicion::opcional},
    {"esquema", preparar_esquema, disposicion::ninguna},
});

// The options every subcommand shares: the data file, then its layout.
void agregar_comunes(CLI::App& sub, comunes& c, disposicion pide) {
    if (pide == disposicion::ninguna) {
        return;
    }
    CLI::Option* archivo = sub.add_option("archivo", c.archivo, "el archivo de registros");
    if (pide != disposicion::opcional) {
        archivo->required();
    }
    if (pide == disposicion::solo_esquema) {
        sub.add_option("--esquema", c.esquema,
                       "archivo del formato del registro (TOML), con sus campos; sin él, el que el archivo lleva "
                       "junto a él (ARCHIVO.toml)");
        return;
    }
    auto* grupo = sub.add_option_group("esquema", "el formato del registro: --esquema o --tamano, a lo sumo uno (sin "
                                                  "ninguno, el que el archivo lleva junto a él)");
    grupo->add_option("--esquema", c.esquema,
                      "archivo del formato del registro (TOML), con sus campos; sin él ni --tamano, el que el "
                      "archivo lleva junto a él (ARCHIVO.toml)");
    grupo->add_option("--tamano", c.tamano, "tamano del registro en bytes, sin campos")
        ->transform(entero_decimal(1, directo::tamano_maximo));
    // None: the layout beside the file (esquema_de).
    grupo->require_option(0, 1);
}

} // namespace

void preparar_aplicacion(CLI::App& app, comunes& c) {
    app.name("directo");
    app.description("Archivos de registros de largo fijo: listarlos, verificarlos, crearlos, purgarlos, importarlos, "
                    "exportarlos, editarlos y consultarlos con SQL.");
    en_castellano(app);
    app.set_version_flag("--version", "directo " DIRECTO_VERSION, "muestra la version y sale");
    app.require_subcommand(1);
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
}

} // namespace comando
