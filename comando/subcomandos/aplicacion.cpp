/*
 * Builds the command line from one table of subcommands. For each row, preparar_aplicacion adds
 * the subcommand, gives it the data file and layout options its disposicion calls for, lets its
 * own function add the rest, and closes its help with the examples. The shared options of every
 * subcommand are bound to the same comunes, which works because a run accepts exactly one
 * subcommand. The order of these steps matters, since CLI11 copies settings from the parent when a
 * subcommand is created and fills positionals in the order they were added.
 */
#include "aplicacion.hpp"

#include "castellano.hpp"

#include <directo/formato.hpp>

#include <array>
#include <string>

namespace comando {
namespace {

// The table of subcommands, in the order the help lists them.
struct subcomando {
    const char* nombre;
    // Takes the shared options as const: it may keep a reference for its callback to read after
    // parsing, as preparar_crear does, but the parser's bindings to them are made in
    // agregar_comunes.
    void (*preparar)(CLI::App& sub, const comunes& c);
    // Decides which shared options agregar_comunes declares, and whether the data file is
    // required.
    disposicion pide;
    const char* ejemplos; // the end of its help
};

// The array's size comes from its rows and preparar_aplicacion walks all of them, so a new
// subcommand needs just a row here and its preparar function.
constexpr auto subcomandos = std::to_array<subcomando>({
    {"crear", preparar_crear, disposicion::esquema_o_tamano,
     "  directo crear cliente4.dat --esquema cliente.toml --cantidad 1000\n"
     "  directo crear datos.dat --tamaño 64 --cantidad 100 --reemplazar"},
    {"info", preparar_info, disposicion::esquema_o_tamano, "  directo info cliente4.dat --esquema cliente.toml"},
    {"listar", preparar_listar, disposicion::esquema_o_tamano,
     "  directo listar cliente4.dat --esquema cliente.toml\n"
     "  directo listar cliente4.dat --esquema cliente.toml --formato csv --campos codigo,apellido > clientes.csv"},
    {"verificar", preparar_verificar, disposicion::esquema_o_tamano,
     "  directo verificar cliente4.dat --esquema cliente.toml"},
    {"purgar", preparar_purgar, disposicion::esquema_o_tamano,
     "  directo purgar cliente4.dat --esquema cliente.toml --ensayo\n"
     "  directo purgar cliente4.dat --esquema cliente.toml"},
    {"importar", preparar_importar, disposicion::solo_esquema,
     "  directo importar cliente4.dat clientes.csv --esquema cliente.toml --reemplazar\n"
     "  directo importar cliente4.dat planilla.csv --esquema cliente.toml --libres"},
    {"exportar", preparar_exportar, disposicion::solo_esquema,
     "  directo exportar cliente4.dat --esquema cliente.toml --sqlite clientes.db\n"
     "  directo exportar cliente4.dat --esquema cliente.toml --postgres \"dbname=ventas\" --tabla clientes"},
    {"editar", preparar_editar, disposicion::solo_esquema, "  directo editar cliente4.dat --esquema cliente.toml"},
    {"sql", preparar_sql, disposicion::opcional,
     "  directo sql cliente4.dat \"SELECT codigo, apellido FROM cliente4 WHERE estado = 'ocupado'\" --esquema "
     "cliente.toml\n"
     "  directo sql cliente4.dat \"UPDATE cliente4 SET nombre = 'Ana' WHERE codigo = 7\" --esquema cliente.toml"},
    {"esquema", preparar_esquema, disposicion::ninguna,
     "  directo esquema --cobol cliente.cpy > cliente.dat.toml\n"
     "  directo esquema --cobol cliente.cpy --organización relativo --codificación ibm037\n"
     "  directo esquema --dbase clientes.dbf > clientes.dbf.toml"},
});

// The options every subcommand shares: the data file, then its layout.
void agregar_comunes(CLI::App& sub, comunes& c, disposicion pide) {
    // Such a subcommand gets no data file either, so any positional it takes is its own.
    if (pide == disposicion::ninguna) {
        return;
    }
    CLI::Option* archivo = sub.add_option("archivo", c.archivo, "el archivo de registros");
    // With opcional the file may be left out, but both layout options are still offered below.
    if (pide != disposicion::opcional) {
        archivo->required();
    }
    // These subcommands work on named fields, which a bare size cannot give, so --tamaño is not
    // declared and the parser rejects it.
    if (pide == disposicion::solo_esquema) {
        sub.add_option("--esquema", c.esquema,
                       "archivo del formato del registro (TOML), con sus campos; sin él, el que el archivo lleva "
                       "junto a él (ARCHIVO.toml)");
        return;
    }
    // A group of its own lets the limit below count these two options alone, leaving the
    // subcommand's other options out of it.
    auto* grupo = sub.add_option_group("esquema", "el formato del registro: --esquema o --tamaño, a lo sumo uno (sin "
                                                  "ninguno, el que el archivo lleva junto a él)");
    grupo->add_option("--esquema", c.esquema,
                      "archivo del formato del registro (TOML), con sus campos; sin él ni --tamaño, el que el "
                      "archivo lleva junto a él (ARCHIVO.toml)");
    // The lower bound of 1 keeps 0 free to mean "not given", which is how esquema_de reads
    // c.tamano.
    grupo->add_option("--tamaño", c.tamano, "tamaño del registro en bytes, sin campos")
        ->transform(entero_decimal(1, directo::tamano_maximo));
    // None: the layout beside the file (esquema_de).
    grupo->require_option(0, 1);
}

} // namespace

void preparar_aplicacion(CLI::App& app, comunes& c) {
    app.name("directo");
    app.description("Archivos de registros de largo fijo: listarlos, verificarlos, crearlos, purgarlos, importarlos, "
                    "exportarlos, editarlos y consultarlos con SQL.");
    // Done before the loop so that the settings a CLI11 subcommand inherits from its parent are
    // already in place when each one is created.
    en_castellano(app);
    // The two literals are joined at compile time, so DIRECTO_VERSION has to be defined as a
    // quoted string.
    app.set_version_flag("--version", "directo " DIRECTO_VERSION, "muestra la versión y sale");
    app.require_subcommand(1);
    for (const subcomando& s : subcomandos) {
        CLI::App* sub = app.add_subcommand(s.nombre);
        // Comes before preparar so that archivo is the first positional: in "directo importar
        // cliente4.dat clientes.csv" the first name goes to c.archivo and the second is left for
        // the subcommand's own.
        agregar_comunes(*sub, c, s.pide);
        s.preparar(*sub, c);
        sub->footer(std::string("Ejemplos:\n") + s.ejemplos);
    }
    // After the subcommands, which would copy it into their own help.
    app.footer("Estado de salida:\n"
               "  0  todo bien\n"
               "  1  un rechazo, un archivo de datos que no se puede usar o un problema en los datos\n"
               "  2  un error de uso o un archivo de formato que falta o está mal");
}

} // namespace comando
