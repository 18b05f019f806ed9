/*
 * Builds a bash completion script as one string, from the options and subcommands of a CLI11 app.
 * completado_bash writes two helper functions, then a main one that works out the option before
 * the cursor and the subcommand typed so far, and picks an arm of `case $sub`. valores fills each
 * arm with a nested `case $opcion`, its words quoted through citado_shell. Placeholder function
 * names stay in the text until the end, when reemplazar swaps in names derived from the command.
 */
#include "completado.hpp"

#include "opciones.hpp"

#include <vector>

namespace documentos {
namespace {

// Quotes the joined list as a whole, so that it reaches _PALABRAS as the single argument $1;
// compgen -W splits it into words again.
std::string palabras(const std::vector<std::string>& todas) {
    std::string lista;
    for (const std::string& p : todas) {
        lista += (lista.empty() ? "" : " ") + p;
    }
    return citado_shell(lista);
}

// "'--a' | '--b'", a pattern of `case`.
std::string patron(const std::vector<std::string>& nombres) {
    std::string salida;
    for (const std::string& n : nombres) {
        salida += (salida.empty() ? "" : " | ") + citado_shell(n);
    }
    return salida;
}

std::vector<std::string> nombres_de(const std::vector<const CLI::Option*>& opciones) {
    std::vector<std::string> todos;
    for (const CLI::Option* o : opciones) {
        for (const std::string& n : nombres(*o)) {
            todos.push_back(n);
        }
    }
    return todos;
}

// The `case $opcion in ... esac` of one command: for each of its options
// that take a value, what completes the value; for any other word, its
// options after a '-', else `otra` (the subcommands, or file names).
std::string valores(const CLI::App& app, const std::map<std::string, std::string>& patrones, const std::string& otra) {
    std::string salida = "        case $opcion in\n";
    std::vector<std::string> numeros;
    for (const CLI::Option* o : con_nombre(app)) {
        if (!toma_valor(*o)) {
            continue;
        }
        const std::vector<std::string> suyos = nombres(*o);
        // Choices are tested before numerica, so a numeric option with a fixed set of values still
        // offers them.
        if (const std::vector<std::string> e = elecciones(*o); !e.empty()) {
            salida += "        " + patron(suyos) + ") _PALABRAS " + palabras(e) + " ;;\n";
        } else if (numerica(*o)) {
            numeros.insert(numeros.end(), suyos.begin(), suyos.end());
        } else {
            // Stays empty when no name of the option has a pattern, and _ARCHIVOS then lists every
            // file. The quotes keep bash from expanding a glob such as *.toml before compgen sees
            // it.
            std::string glob;
            for (const std::string& n : suyos) {
                if (const auto p = patrones.find(n); p != patrones.end()) {
                    glob = " " + citado_shell(p->second);
                }
            }
            salida += "        " + patron(suyos) + ") _ARCHIVOS" + glob + " ;;\n";
        }
    }
    // Without names the arm would have an empty pattern, which bash rejects as a syntax error.
    if (!numeros.empty()) {
        salida += "        " + patron(numeros) + ") ;; # a number: nothing to offer\n";
    }
    // Must come last, since `case` takes the first arm that matches. The final `;;` closes the
    // caller's arm of `case $sub`.
    salida += "        *)\n"
              "            if [[ $cur == -* ]]; then\n"
              "                _PALABRAS " +
              palabras(nombres_de(con_nombre(app))) +
              "\n"
              "            else\n"
              "                " +
              otra +
              "\n"
              "            fi\n"
              "            ;;\n"
              "        esac\n"
              "        ;;\n";
    return salida;
}

// The search resumes after the inserted text, so a `por` that contains `que` cannot loop for ever.
// `que` must not be empty.
void reemplazar(std::string& texto, const std::string& que, const std::string& por) {
    for (std::size_t en = texto.find(que); en != std::string::npos; en = texto.find(que, en + por.size())) {
        texto.replace(en, que.size(), por);
    }
}

} // namespace

std::string citado_shell(std::string_view palabra) {
    std::string salida = "'";
    for (const char c : palabra) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: a'b becomes 'a'\''b'.
        salida += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return salida + "'";
}

std::string completado_bash(const CLI::App& app, const std::map<std::string, std::string>& patrones) {
    std::string funcion = "_";
    for (const char c : app.get_name()) {
        // Anything but ASCII letters and digits becomes an underscore, byte by byte: "mi-app"
        // gives "_mi_app".
        const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        funcion += letra ? c : '_';
    }

    std::vector<std::string> subs;
    for (const CLI::App* sub : subcomandos(app)) {
        subs.push_back(sub->get_name());
    }
    // Top-level options with a value: their value is no subcommand.
    std::vector<std::string> con_valor;
    for (const CLI::Option* o : con_nombre(app)) {
        if (toma_valor(*o)) {
            for (const std::string& n : nombres(*o)) {
                con_valor.push_back(n);
            }
        }
    }

    std::string s = "# bash completion of " + app.get_name() +
                    ": its subcommands, their options and the values these take,\n"
                    "# written from the command's own options when it was built.\n\n";
    s += "_PALABRAS() {\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
         "}\n\n"
         "# File names, and folders to reach them; only those that match $1 when given.\n"
         "_ARCHIVOS() {\n"
         "    compopt -o filenames 2> /dev/null\n"
         "    if [[ -n ${1-} ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; compgen -f -X \"!$1\" -- \"$cur\")\n"
         "    else\n"
         "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "    fi\n"
         "}\n\n";
    // With the cursor on VALOR in `--opcion=VALOR`, prev is "=" and the option is two words back.
    // Right after the "=", cur is the sign itself and is cleared, or it would filter out the
    // candidates.
    s += "_FUNCION() {\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev='' opcion='' sub='' i\n"
         "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "    # bash makes \"--opcion=VALOR\" three words (\"=\" is in COMP_WORDBREAKS).\n"
         "    if [[ $cur == = ]]; then\n"
         "        opcion=$prev cur=''\n"
         "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "        opcion=${COMP_WORDS[COMP_CWORD - 2]}\n"
         "    else\n"
         "        opcion=$prev\n"
         "    fi\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        case ${COMP_WORDS[i]} in\n";
    // This arm has to precede `-*)`, which would match the same options and leave their value to
    // be read as a subcommand.
    if (!con_valor.empty()) {
        s += "        " + patron(con_valor) + ") ((i++)) ;;\n";
    }
    s += "        -*) ;;\n"
         "        *)\n"
         "            sub=${COMP_WORDS[i]}\n"
         "            break\n"
         "            ;;\n"
         "        esac\n"
         "    done\n"
         "    COMPREPLY=()\n"
         "    case $sub in\n"
         "    '')\n";
    // Fills the '' arm opened just above, for when no subcommand has been typed yet.
    s += valores(app, patrones, "_PALABRAS " + palabras(subs));
    for (const CLI::App* sub : subcomandos(app)) {
        s += "    " + citado_shell(sub->get_name()) + ")\n" + valores(*sub, patrones, "_ARCHIVOS");
    }
    s += "    esac\n"
         "}\n\n"
         "complete -F _FUNCION " +
         citado_shell(app.get_name()) + "\n";
    // Done once the whole script is assembled, because valores writes the placeholders too. The
    // command's prefix, as in _directo_palabras, keeps the helpers of different commands apart in
    // one shell.
    reemplazar(s, "_PALABRAS", funcion + "_palabras");
    reemplazar(s, "_ARCHIVOS", funcion + "_archivos");
    reemplazar(s, "_FUNCION", funcion);
    return s;
}

} // namespace documentos
