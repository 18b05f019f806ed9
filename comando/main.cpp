// directo: lists, checks, creates, purges, imports and exports slot files
// from the shell, by a record layout described in a TOML file (esquema.hpp).
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <directo/directo.hpp>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace comando {

namespace {

// The options every subcommand takes: the data file and its layout.
void archivo_y_esquema(CLI::App& sub, opciones& o) {
    sub.add_option("archivo", o.archivo, "el archivo de registros")->required();
    auto* grupo = sub.add_option_group("esquema", "el formato del registro, uno de");
    grupo->add_option("--esquema", o.esquema, "archivo del formato (TOML)");
    grupo->add_option("--tamano", o.tamano, "tamano del registro en bytes, sin campos")
        ->check(CLI::Range(1, directo::tamano_maximo));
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

    CLI::App app{
        "Archivos de registros de largo fijo: listarlos, verificarlos, crearlos, purgarlos, importarlos y exportarlos.",
        "directo"};
    app.set_version_flag("--version", "directo " DIRECTO_VERSION);
    app.require_subcommand(1);
    opciones o;
    struct subcomando {
        CLI::App* app;
        int (*correr)(const opciones&);
    };
    std::vector<subcomando> subcomandos;
    const auto agregar = [&](const char* nombre, const char* ayuda, int (*correr)(const opciones&)) {
        CLI::App* sub = app.add_subcommand(nombre, ayuda);
        subcomandos.push_back({sub, correr});
        return sub;
    };

    auto* crear_ = agregar("crear", "crea un archivo de registros vacios", crear);
    archivo_y_esquema(*crear_, o);
    crear_->add_option("--cantidad", o.cantidad, "cantidad de registros")->required()->check(CLI::NonNegativeNumber);
    crear_->add_flag("--reemplazar", o.reemplazar, "rehace un archivo que existe");

    archivo_y_esquema(*agregar("info", "cuenta los registros de cada estado", info), o);

    auto* listar_ = agregar("listar", "una fila por registro no vacio", listar);
    archivo_y_esquema(*listar_, o);
    listar_->add_option("--estado", o.estado, "cuales: ocupado, borrado o todos")
        ->check(CLI::IsMember({"ocupado", "borrado", "todos"}))
        ->default_str("todos");
    listar_->add_option("--formato", o.formato, "tabla, csv o jsonl")
        ->check(CLI::IsMember({"tabla", "csv", "jsonl"}))
        ->default_str("tabla");

    archivo_y_esquema(*agregar("verificar", "lee cada registro e informa cada problema", verificar), o);
    archivo_y_esquema(*agregar("purgar", "limpia cada registro borrado", purgar), o);

    // importar and exportar need the fields: a layout file, never --tamano.
    auto* importar_ = agregar("importar", "escribe en sus registros las filas de un CSV o JSON Lines", importar);
    importar_->add_option("archivo", o.archivo, "el archivo de registros")->required();
    importar_->add_option("entrada", o.entrada, "las filas (- o nada: la entrada estandar)");
    importar_->add_option("--esquema", o.esquema, "archivo del formato (TOML)")->required();
    importar_->add_option("--formato", o.formato, "csv o jsonl")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->default_str("csv");
    importar_->add_flag("--reemplazar", o.reemplazar, "sobrescribe registros que no estan vacios");

    auto* exportar_ = agregar("exportar", "copia los registros no vacios a una tabla de SQLite", exportar);
    exportar_->add_option("archivo", o.archivo, "el archivo de registros")->required();
    exportar_->add_option("--esquema", o.esquema, "archivo del formato (TOML)")->required();
    exportar_->add_option("--sqlite", o.sqlite, "la base de datos (se crea si no existe)")->required();
    exportar_->add_option("--tabla", o.tabla, "la tabla (por omision, el nombre del archivo del formato)");
    exportar_->add_flag("--reemplazar", o.reemplazar, "rehace una tabla que existe");

    auto* editar_ = agregar("editar", "mira y mantiene un archivo de registros, a pantalla completa", editar);
    editar_->add_option("archivo", o.archivo, "el archivo de registros")->required();
    editar_->add_option("--esquema", o.esquema, "archivo del formato (TOML)")->required();
    editar_->add_flag("--lineas", o.lineas, "pregunta y muestra linea por linea aunque haya una terminal");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        una_linea(e.what());
        return uso;
    }
    try {
        for (const subcomando& s : subcomandos) {
            if (s.app->parsed()) {
                const int estado = s.correr(o);
                if (std::fflush(stdout) != 0) {
                    una_linea("salida estandar: no se pudo escribir");
                    return rechazo;
                }
                return estado;
            }
        }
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
    return uso;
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
