/*
 * Answers questions about a CLI11 command line by asking its App and Option objects, without
 * changing them or keeping state. propias picks the options of one App, and con_nombre joins them
 * with those of its groups; the other option functions work on a single option, from its names,
 * its expected count or the text of its type name. The pointers handed out belong to the App, so
 * they are good only while it lives.
 */
#include "opciones.hpp"

#include <stdexcept>
#include <string_view>

namespace documentos {

// The reference is into an object that `app` holds by shared pointer: it lasts only while `app`
// keeps that formatter.
const CLI::Formatter& formato(const CLI::App& app) {
    const auto formateador = std::dynamic_pointer_cast<const CLI::Formatter>(app.get_formatter());
    if (formateador == nullptr) {
        throw std::logic_error("the help's formatter is not a CLI::Formatter");
    }
    return *formateador;
}

std::vector<const CLI::App*> subcomandos(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty() && !sub->get_disabled(); });
}

std::vector<const CLI::App*> grupos(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty() && !sub->get_disabled(); });
}

std::vector<const CLI::Option*> propias(const CLI::App& app, bool posicionales) {
    // An option group holds a help flag of its own, which its help leaves out:
    // it is its subcommand's.
    const bool grupo = app.get_name().empty() && app.get_parent() != nullptr;
    return app.get_options([&](const CLI::Option* opcion) {
        const bool ayuda = opcion == app.get_help_ptr() || opcion == app.get_help_all_ptr();
        // An option with both a position and a dashed name counts as nonpositional, so it is
        // listed once, among the named ones.
        return !opcion->get_group().empty() && opcion->nonpositional() != posicionales && !(grupo && ayuda);
    });
}

std::vector<const CLI::Option*> con_nombre(const CLI::App& app) {
    std::vector<const CLI::Option*> todas = propias(app, false);
    for (const CLI::App* grupo : grupos(app)) {
        // Recursive, since a group may hold groups: an App's own options come before those of its
        // groups.
        const std::vector<const CLI::Option*> suyas = con_nombre(*grupo);
        todas.insert(todas.end(), suyas.begin(), suyas.end());
    }
    return todas;
}

std::vector<std::string> nombres(const CLI::Option& opcion) {
    std::vector<std::string> todos;
    for (const std::string& corto : opcion.get_snames()) {
        todos.push_back("-" + corto);
    }
    for (const std::string& largo : opcion.get_lnames()) {
        todos.push_back("--" + largo);
    }
    return todos;
}

// The maximum decides, so an option whose value may be left out (0 to 1) still takes one.
bool toma_valor(const CLI::Option& opcion) { return opcion.get_expected_max() != 0; }

std::vector<std::string> elecciones(const CLI::Option& opcion) {
    if (!toma_valor(opcion)) {
        return {};
    }
    const std::string tipo = opcion.get_type_name();
    if (tipo.find('|') == std::string::npos) {
        return {};
    }
    std::vector<std::string> nombres;
    std::string_view resto = tipo;
    // "rojo|verde" gives "rojo", then "verde", where no bar is left and the list is returned. An
    // empty name, as in "a||b", discards the whole list.
    while (true) {
        const std::size_t barra = resto.find('|');
        const std::string_view nombre = resto.substr(0, barra);
        // A name of a choice is one word: anything else is some other type.
        if (nombre.empty() || nombre.find_first_of(" \t:[]{}") != std::string_view::npos) {
            return {};
        }
        nombres.emplace_back(nombre);
        if (barra == std::string_view::npos) {
            return nombres;
        }
        resto.remove_prefix(barra + 1);
    }
}

bool numerica(const CLI::Option& opcion) {
    const std::string tipo = opcion.get_type_name();
    // "INT:[0 - 9]" is cut to "INT"; without a colon, find gives npos and the whole name is kept.
    const std::string_view base = std::string_view(tipo).substr(0, tipo.find(':'));
    return base == "INT" || base == "UINT" || base == "FLOAT" || base == "NUMBER";
}

} // namespace documentos
