#include "castellano.hpp"

#include "terminal.hpp"

#include <directo/resultado.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace comando {
namespace {

// ---------------------------------------------------------------- help

// The words CLI11 puts into its help by itself: labels it looks up, group
// names it gives by default, and the names of value types.
std::string traducido(const std::string& palabra) {
    static constexpr auto palabras = std::to_array<std::pair<const char*, const char*>>({
        {"Options", "Opciones"},
        {"Subcommands", "Subcomandos"},
        {"TEXT", "TEXTO"},
        {"INT", "ENTERO"},
        {"UINT", "ENTERO"},
        {"FLOAT", "NÚMERO"},
        {"BOOLEAN", "SI/NO"},
        {"CHAR", "CARÁCTER"},
        {"ENUM", "OPCIÓN"},
        {"COMPLEX", "COMPLEJO"},
        {"NONNEGATIVE", "NO NEGATIVO"},
        {"POSITIVE", "POSITIVO"},
        {"NUMBER", "NÚMERO"},
        {"FILE", "ARCHIVO"},
        {"DIR", "CARPETA"},
        {"PATH(existing)", "RUTA"},
        {"PATH(non-existing)", "RUTA NUEVA"},
    });
    for (const auto& [ingles, castellano] : palabras) {
        if (palabra == ingles) {
            return castellano;
        }
    }
    return palabra;
}

std::string traducido_grupo(const std::string& grupo) { return traducido(grupo); }

// "[a - b]" as CLI11 describes a range of numbers, "{a,b}" as it describes a
// set: both are neutral; only the type name before them is a word.
std::string tipo_de(const CLI::Option* opcion) {
    const std::string completo = opcion->get_type_name();
    const std::size_t dos_puntos = completo.find(':');
    if (dos_puntos == std::string::npos) {
        return traducido(completo);
    }
    std::string resto = completo.substr(dos_puntos + 1);
    // A description of CLI11's own range checks is English: "INT in [1 - 8]".
    for (const char* tipo : {"INT", "UINT", "FLOAT", "TEXT"}) {
        const std::string prefijo = std::string(tipo) + " in ";
        if (resto.starts_with(prefijo)) {
            resto = resto.substr(prefijo.size());
        }
    }
    if (resto.starts_with("value in ")) { // CLI11's checked transform
        resto = resto.substr(std::strlen("value in "));
        resto = resto.substr(0, resto.find(" OR "));
    }
    return traducido(completo.substr(0, dos_puntos)) + ":" + traducido(resto);
}

// The columns `texto` takes on a terminal (a byte that begins no UTF-8
// character takes one).
std::size_t columnas(std::string_view texto) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < texto.size();) {
        const caracter_utf8 c = leer_utf8(texto, i);
        total += c.largo == 0 ? 1 : static_cast<std::size_t>(std::max(columnas_de(c.valor), 0));
        i += c.largo == 0 ? 1 : c.largo;
    }
    return total;
}

// The width help is wrapped to: the terminal's on standard output, 80
// columns when it is none (a pipe, a file: what man pages and mail expect).
std::size_t ancho_de_la_ayuda() {
    winsize w{};
    if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col >= 40) {
        return w.ws_col;
    }
    return 80;
}

// `texto` in lines of at most `ancho` columns, broken between words, each
// line after the first `sangria` blanks in; its own line breaks kept. A
// word longer than a line has one of its own.
std::string envuelto(std::string_view texto, std::size_t sangria, std::size_t primera, std::size_t ancho) {
    std::string salida;
    std::size_t columna = primera;
    bool al_comienzo = true;
    std::size_t desde = 0;
    while (desde < texto.size()) {
        if (texto[desde] == '\n') {
            salida += '\n' + std::string(sangria, ' ');
            columna = sangria;
            al_comienzo = true;
            ++desde;
            continue;
        }
        if (texto[desde] == ' ') {
            ++desde;
            continue;
        }
        const std::size_t fin = std::min(texto.find_first_of(" \n", desde), texto.size());
        const std::string_view palabra = texto.substr(desde, fin - desde);
        const std::size_t largo = columnas(palabra);
        if (!al_comienzo && columna + 1 + largo > ancho) {
            salida += '\n' + std::string(sangria, ' ');
            columna = sangria;
            al_comienzo = true;
        }
        if (!al_comienzo) {
            salida += ' ';
            ++columna;
        }
        salida += palabra;
        columna += largo;
        al_comienzo = false;
        desde = fin;
    }
    return salida;
}

class formato_castellano : public CLI::Formatter {
public:
    formato_castellano() {
        label("Usage", "Uso");
        label("OPTIONS", "OPCIONES");
        label("SUBCOMMAND", "SUBCOMANDO");
        label("SUBCOMMANDS", "SUBCOMANDOS");
        label("Positionals", "Argumentos");
        label("REQUIRED", "OBLIGATORIO");
        label("Needs", "Necesita");
        label("Excludes", "Excluye");
        label("Env", "Variable");
    }

    std::string make_help(const CLI::App* app, std::string nombre, CLI::AppFormatMode modo) const override {
        if (modo == CLI::AppFormatMode::Sub) {
            return make_expanded(app);
        }
        std::stringstream salida;
        if (app->get_name().empty() && app->get_parent() != nullptr && app->get_group() != "Subcommands") {
            salida << traducido_grupo(app->get_group()) << ':';
        }
        salida << envuelto(make_description(app), 0, 0, ancho_) << (app->get_description().empty() ? "" : "\n")
               << make_usage(app, nombre) << make_positionals(app) << grupos(app, modo) << make_subcommands(app, modo)
               << '\n'
               << make_footer(app);
        return salida.str();
    }

    // A name and its description as the lists of options and subcommands
    // show them, the description wrapped to the help's width in the column
    // after the names (names counted in columns, not bytes: --tamaño).
    std::string renglon(const std::string& nombre, const std::string& descripcion) const {
        const std::string con_margen = "  " + nombre;
        const std::size_t ocupa = columnas(con_margen);
        std::string salida = con_margen;
        if (descripcion.empty()) {
            return salida + "\n";
        }
        const std::size_t columna = get_column_width();
        if (ocupa >= columna) {
            salida += "\n" + std::string(columna, ' ');
        } else {
            salida += std::string(columna - ocupa, ' ');
        }
        return salida + envuelto(descripcion, columna, columna, std::max(ancho_, columna + 20)) + "\n";
    }

    std::string make_subcommand(const CLI::App* sub) const override {
        return renglon(sub->get_display_name(true), sub->get_description());
    }

    std::string make_option(const CLI::Option* opcion, bool posicional) const override {
        return renglon(make_option_name(opcion, posicional) + make_option_opts(opcion), make_option_desc(opcion));
    }

    std::string make_group(std::string grupo, bool posicionales,
                           std::vector<const CLI::Option*> opciones) const override {
        return CLI::Formatter::make_group(traducido_grupo(grupo), posicionales, std::move(opciones));
    }

    std::string make_description(const CLI::App* app) const override {
        std::string texto = app->get_description();
        if (app->get_required()) {
            texto += " " + get_label("REQUIRED");
        }
        const std::size_t minimo = app->get_require_option_min();
        const std::size_t maximo = app->get_require_option_max();
        const auto de = [](std::size_t n) { return n == 1 ? std::string("una") : std::to_string(n); };
        if (minimo == maximo && minimo > 0) {
            texto += "\n[" + std::string(minimo == 1 ? "exactamente una" : "exactamente " + de(minimo)) +
                     " de estas opciones]";
        } else if (maximo > 0 && minimo > 0) {
            texto += "\n[entre " + std::to_string(minimo) + " y " + std::to_string(maximo) + " de estas opciones]";
        } else if (maximo > 0) {
            texto += "\n[a lo sumo " + de(maximo) + " de estas opciones]";
        } else if (minimo > 0) {
            texto += "\n[al menos " + de(minimo) + " de estas opciones]";
        }
        return texto.empty() ? std::string() : texto + "\n";
    }

    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode modo) const override {
        // The base class prints the group heading as it was given; a
        // subcommand's group is CLI11's English default unless set.
        std::string salida = CLI::Formatter::make_subcommands(app, modo);
        const std::string ingles = "\nSubcommands:\n";
        for (std::size_t en = salida.find(ingles); en != std::string::npos; en = salida.find(ingles, en)) {
            salida.replace(en, ingles.size(), "\nSubcomandos:\n");
        }
        return salida;
    }

    std::string make_expanded(const CLI::App* sub) const override {
        std::string salida = CLI::Formatter::make_expanded(sub);
        const std::string ingles = "[Option Group: ";
        if (salida.starts_with(ingles)) {
            salida.replace(0, ingles.size(), "[Grupo de opciones: ");
        }
        return salida;
    }

    std::string make_option_opts(const CLI::Option* opcion) const override {
        std::string salida;
        if (!opcion->get_option_text().empty()) {
            return " " + opcion->get_option_text();
        }
        if (opcion->get_type_size() != 0) {
            if (!opcion->get_type_name().empty()) {
                salida += " " + tipo_de(opcion);
            }
            if (!opcion->get_default_str().empty()) {
                salida += "=" + opcion->get_default_str();
            }
            if (opcion->get_expected_max() == CLI::detail::expected_max_vector_size) {
                salida += " ...";
            } else if (opcion->get_expected_min() > 1) {
                salida += " x " + std::to_string(opcion->get_expected());
            }
            if (opcion->get_required()) {
                salida += " " + get_label("REQUIRED");
            }
        }
        if (!opcion->get_envname().empty()) {
            salida += " (" + get_label("Env") + ":" + opcion->get_envname() + ")";
        }
        if (!opcion->get_needs().empty()) {
            salida += " " + get_label("Needs") + ":";
            for (const CLI::Option* otra : opcion->get_needs()) {
                salida += " " + otra->get_name();
            }
        }
        if (!opcion->get_excludes().empty()) {
            salida += " " + get_label("Excludes") + ":";
            for (const CLI::Option* otra : opcion->get_excludes()) {
                salida += " " + otra->get_name();
            }
        }
        return salida;
    }

private:
    std::size_t ancho_ = ancho_de_la_ayuda();

    // Formatter::make_groups, with the group names in Spanish (it is not
    // virtual, and it prints CLI11's default group "Options" as it is).
    std::string grupos(const CLI::App* app, CLI::AppFormatMode modo) const {
        std::string salida;
        const std::vector<std::string> nombres = app->get_groups();
        for (const std::string& grupo : nombres) {
            const std::vector<const CLI::Option*> opciones = app->get_options([&](const CLI::Option* o) {
                return o->get_group() == grupo && o->nonpositional() &&
                       (modo != CLI::AppFormatMode::Sub || (app->get_help_ptr() != o && app->get_help_all_ptr() != o));
            });
            if (!grupo.empty() && !opciones.empty()) {
                salida += make_group(grupo, false, opciones);
                if (grupo != nombres.back()) {
                    salida += "\n";
                }
            }
        }
        return salida;
    }
};

constexpr const char* ayuda_de_ayuda = "muestra esta ayuda y sale";

void poner(CLI::App& app, const std::shared_ptr<formato_castellano>& formato) {
    app.formatter(formato);
    // In place, so that it keeps its place in the list; an option group has
    // none of its own.
    if (CLI::Option* ayuda = app.get_help_ptr(); ayuda != nullptr) {
        ayuda->description(ayuda_de_ayuda);
    } else if (!app.get_name().empty() || app.get_parent() == nullptr) {
        app.set_help_flag("-h,--help", ayuda_de_ayuda);
    }
    if (CLI::Option* version = app.get_version_ptr(); version != nullptr) {
        version->description("muestra la versión y sale");
    }
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        poner(*sub, formato);
    }
}

// ---------------------------------------------------------------- errors

// A value from the command line as a message may quote it, as a value of
// the data is quoted; an empty one as the shell would take it.
std::string citado(std::string_view valor) { return valor.empty() ? "\"\"" : mostrado(valor); }

std::string_view sin_prefijo(std::string_view texto, std::string_view prefijo) {
    return texto.starts_with(prefijo) ? texto.substr(prefijo.size()) : std::string_view();
}

// "a, b o c" from CLI11's "a,b,c" (an option list or a set).
std::string lista(std::string_view separada_por_comas, const char* conjuncion) {
    std::vector<std::string> partes;
    std::size_t desde = 0;
    while (desde <= separada_por_comas.size()) {
        const std::size_t coma = std::min(separada_por_comas.find(',', desde), separada_por_comas.size());
        std::string parte(separada_por_comas.substr(desde, coma - desde));
        if (!parte.empty()) {
            partes.push_back(std::move(parte));
        }
        desde = coma + 1;
    }
    std::string salida;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i > 0) {
            salida += i + 1 == partes.size() ? std::string(" ") + conjuncion + " " : std::string(", ");
        }
        salida += partes[i];
    }
    return salida;
}

// An option or group as CLI11 names it in its errors.
std::string nombrado(std::string_view nombre) {
    if (const auto grupo = sin_prefijo(nombre, "[Option Group: "); !grupo.empty()) {
        return "el grupo " + std::string(grupo.substr(0, grupo.find(']')));
    }
    return std::string(nombre);
}

// "--x" or "[Option Group: g]" for options and groups, a bare name for an
// argument.
std::string falta(std::string_view nombre) {
    if (nombre.starts_with("-")) {
        return "falta la opción " + std::string(nombre);
    }
    if (nombre.starts_with("[Option Group: ")) {
        return "falta una opción de " + nombrado(nombre);
    }
    return "falta el argumento " + std::string(nombre);
}

std::string subcomandos(const CLI::App& app) {
    std::string nombres;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
        nombres += (nombres.empty() ? "" : ", ") + sub->get_name();
    }
    return nombres;
}

// Whatever the command line left unused, from `app` down.
std::vector<std::string> sobrantes(const CLI::App& app) { return app.remaining(true); }

// The first unused word that reads as an option: before any "--", after
// which every word is an argument.
std::string opcion_sobrante(const CLI::App& app) {
    for (const std::string& s : sobrantes(app)) {
        if (s == "--") {
            break;
        }
        if (s.size() > 1 && s.starts_with("-")) {
            return s;
        }
    }
    return {};
}

// The edit distance of two words, by bytes (a missing accent is one edit).
std::size_t distancia(std::string_view a, std::string_view b) {
    std::vector<std::size_t> fila(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        fila[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = fila[0];
        fila[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t arriba = fila[j];
            fila[j] = std::min({fila[j] + 1, fila[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0U : 1U)});
            diagonal = arriba;
        }
    }
    return fila[b.size()];
}

// "; ¿quiso decir X?" for the nearest of `nombres` to `palabra`, when one is
// near enough to be a slip (a third of its length, or a prefix of it);
// empty otherwise.
std::string sugerencia(std::string_view palabra, const std::vector<std::string>& nombres) {
    const std::string* mejor = nullptr;
    std::size_t menor = 0;
    for (const std::string& nombre : nombres) {
        const std::size_t d = nombre.starts_with(palabra) && palabra.size() > 2 ? 1 : distancia(palabra, nombre);
        if (mejor == nullptr || d < menor) {
            mejor = &nombre;
            menor = d;
        }
    }
    if (mejor == nullptr || menor == 0 || menor > std::max<std::size_t>(2, mejor->size() / 3)) {
        return {};
    }
    return "; ¿quiso decir " + *mejor + "?";
}

std::vector<std::string> nombres_de_subcomandos(const CLI::App& app) {
    std::vector<std::string> nombres;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
        nombres.push_back(sub->get_name());
    }
    return nombres;
}

// The long names of the options of the subcommand the line chose (of the
// command itself when none was), with those of their groups.
std::vector<std::string> nombres_de_opciones(const CLI::App& app) {
    const CLI::App* elegido = &app;
    for (const CLI::App* sub : app.get_subcommands()) {
        elegido = sub;
    }
    std::vector<std::string> nombres;
    const auto de = [&](const CLI::App* a) {
        for (const CLI::Option* o : a->get_options()) {
            for (const std::string& largo : o->get_lnames()) {
                nombres.push_back("--" + largo);
            }
        }
    };
    de(elegido);
    for (const CLI::App* grupo : elegido->get_subcommands([](const CLI::App* s) { return s->get_name().empty(); })) {
        de(grupo);
    }
    return nombres;
}

std::string opcion_desconocida(const std::string& opcion, const CLI::App& app) {
    const std::string palabra = opcion.substr(0, opcion.find('='));
    return "opción desconocida: " + citado(opcion) + sugerencia(palabra, nombres_de_opciones(app));
}

std::string por_requisito(const std::string& m, const CLI::App& app) {
    // CLI11 checks what is required before what is left over; an unknown
    // option is more likely the cause (a misspelt one) than the effect.
    if (const std::string opcion = opcion_sobrante(app); !opcion.empty()) {
        return opcion_desconocida(opcion, app);
    }
    if (m == "A subcommand is required") {
        const std::vector<std::string> resto = sobrantes(app);
        for (const std::string& s : resto) {
            if (!s.starts_with("-")) {
                return "subcomando desconocido: " + citado(s) + sugerencia(s, nombres_de_subcomandos(app));
            }
        }
        return "falta el subcomando (" + subcomandos(app) + ")";
    }
    const std::size_t abre = m.find('[');
    const std::size_t cierra = m.rfind(']');
    if (abre != std::string::npos && cierra != std::string::npos && cierra > abre) {
        // CLI11's counts of options from a group ("Exactly 1 option from [...]").
        const std::string opciones = lista(std::string_view(m).substr(abre + 1, cierra - abre - 1), "o");
        if (m.starts_with("Exactly 1 option from [")) {
            return m.ends_with("] is required") ? "falta una de las opciones " + opciones
                                                : "solo se admite una de las opciones " + opciones;
        }
        if (m.starts_with("At least 1 option from [")) {
            return "falta al menos una de las opciones " + opciones;
        }
        if (m.starts_with("Requires at least ")) {
            return "faltan opciones de entre " + opciones;
        }
        if (m.starts_with("Requires at most 1 ")) {
            return "solo se admite una de las opciones " + opciones;
        }
        if (m.starts_with("Requires at most ")) {
            return "sobran opciones de entre " + opciones;
        }
    }
    if (m.starts_with("Requires at least ")) {
        return "falta el subcomando (" + subcomandos(app) + ")";
    }
    const std::string_view cola = " is required";
    if (m.ends_with(cola)) {
        return falta(std::string_view(m).substr(0, m.size() - cola.size()));
    }
    return "falta un argumento";
}

std::string por_sobrante(const CLI::App& app) {
    if (const std::string opcion = opcion_sobrante(app); !opcion.empty()) {
        return opcion_desconocida(opcion, app);
    }
    std::vector<std::string> resto = sobrantes(app);
    std::erase(resto, "--");
    if (resto.empty()) {
        return "argumento de más";
    }
    std::string salida = resto.size() == 1 ? "argumento de más:" : "argumentos de más:";
    for (const std::string& s : resto) {
        salida += " " + citado(s);
    }
    return salida;
}

// "Value 0 not in range 1 to 65536", with CLI11's numbers, which may be
// printed as floating point: as integers when they are whole.
std::string como_entero(std::string_view numero) {
    double valor = 0;
    const auto [fin, error] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    if (error != std::errc{} || fin != numero.data() + numero.size() || valor < -9.0e18 || valor > 9.0e18) {
        return {};
    }
    const auto entero = static_cast<std::int64_t>(valor);
    return static_cast<double>(entero) == valor ? std::to_string(entero) : std::string();
}

// CheckedTransformer: "Check raro value in {a->0,b->1} OR {0,1} FAILED";
// empty for any other text.
std::string por_transformacion(const std::string& nombre, std::string_view texto) {
    if (const auto resto = sin_prefijo(texto, "Check "); !resto.empty()) {
        const std::size_t en = resto.find(" value in {");
        const std::size_t fin = en == std::string_view::npos ? en : resto.find('}', en);
        if (fin != std::string_view::npos) {
            std::string nombres;
            const std::string_view mapa = resto.substr(en + 11, fin - en - 11);
            std::size_t desde = 0;
            while (desde <= mapa.size()) {
                const std::size_t coma = std::min(mapa.find(',', desde), mapa.size());
                const std::string_view par = mapa.substr(desde, coma - desde);
                nombres += (nombres.empty() ? "" : ",") + std::string(par.substr(0, par.find("->")));
                desde = coma + 1;
            }
            return nombre + " debe ser " + lista(nombres, "o") + ": " + citado(resto.substr(0, en));
        }
    }
    return {};
}

// Range: "Value 0 not in range 1 to 65536"; empty for any other text.
std::string por_rango(const std::string& nombre, std::string_view texto) {
    if (const auto resto = sin_prefijo(texto, "Value "); !resto.empty()) {
        const std::size_t en = resto.find(" not in range ");
        const std::size_t a = en == std::string_view::npos ? en : resto.find(" to ", en);
        if (a != std::string_view::npos) {
            const std::string minimo = como_entero(resto.substr(en + 14, a - en - 14));
            const std::string maximo = como_entero(resto.substr(a + 4));
            const std::string valor = citado(resto.substr(0, en));
            if (!minimo.empty() && !maximo.empty()) {
                return nombre + " debe ser un número entre " + minimo + " y " + maximo + ": " + valor;
            }
            return nombre + " fuera de rango: " + valor;
        }
    }
    return {};
}

// A check's text, after "NAME: ".
std::string por_validacion(const std::string& nombre, std::string_view texto) {
    // Ours are Spanish already, and read after the option's name.
    if (texto.starts_with("debe ")) {
        return nombre + " " + std::string(texto);
    }
    // IsMember: "raro not in {a,b,c}".
    if (const std::size_t en = texto.rfind(" not in {"); en != std::string_view::npos && texto.ends_with("}")) {
        const std::string_view conjunto = texto.substr(en + 9, texto.size() - en - 10);
        return nombre + " debe ser " + lista(conjunto, "o") + ": " + citado(texto.substr(0, en));
    }
    if (std::string c = por_transformacion(nombre, texto); !c.empty()) {
        return c;
    }
    if (std::string r = por_rango(nombre, texto); !r.empty()) {
        return r;
    }
    if (const auto archivo = sin_prefijo(texto, "File does not exist: "); !archivo.empty()) {
        return nombre + ": " + citado(archivo) + ": " + directo::razon_sistema(ENOENT);
    }
    if (const auto archivo = sin_prefijo(texto, "File is actually a directory: "); !archivo.empty()) {
        return nombre + ": " + citado(archivo) + ": " + directo::razon_sistema(EISDIR);
    }
    return nombre + ": valor no válido";
}

// "NAME: rest" as CLI11 puts a check's error; the name never holds ": ".
std::pair<std::string, std::string_view> nombre_y_resto(std::string_view m) {
    const std::size_t en = m.find(": ");
    if (en == std::string_view::npos) {
        return {std::string(m), {}};
    }
    return {std::string(m.substr(0, en)), m.substr(en + 2)};
}

std::string por_conversion(std::string_view m) {
    // "Could not convert: NAME = a,b"
    if (const auto resto = sin_prefijo(m, "Could not convert: "); !resto.empty()) {
        const std::size_t igual = resto.find(" = ");
        if (igual != std::string_view::npos) {
            return std::string(resto.substr(0, igual)) + ": valor no válido: " + citado(resto.substr(igual + 3));
        }
    }
    // "The value V is not an allowed value for NAME"
    if (const auto resto = sin_prefijo(m, "The value "); !resto.empty()) {
        const std::size_t en = resto.rfind(" is not an allowed value for ");
        if (en != std::string_view::npos) {
            return std::string(resto.substr(en + 29)) + ": valor no válido: " + citado(resto.substr(0, en));
        }
    }
    if (m.ends_with(": too many inputs for a flag")) {
        return nombre_y_resto(m).first + " no lleva valor";
    }
    if (m.ends_with(": Should be true/false or a number")) {
        return nombre_y_resto(m).first + ": valor no válido";
    }
    return "valor no válido";
}

std::string por_cantidad(std::string_view m) {
    if (m.ends_with(" was given a disallowed flag override")) {
        return std::string(m.substr(0, m.size() - 37)) + " no lleva valor";
    }
    const auto [nombre, resto] = nombre_y_resto(m);
    if (resto.ends_with(" missing") || resto.starts_with("At least ")) {
        return "falta el valor de " + nombre;
    }
    if (resto.starts_with("At Most ")) {
        return nombre + " admite un solo valor";
    }
    return "cantidad de valores equivocada";
}

// ---------------------------------------------------------------- numbers

// An optional sign and one or more decimal digits, nothing else; the value
// as plain digits, or nothing.
std::optional<std::int64_t> decimal(std::string_view texto) {
    std::string_view cifras = texto;
    bool negativo = false;
    if (!cifras.empty() && (cifras.front() == '-' || cifras.front() == '+')) {
        negativo = cifras.front() == '-';
        cifras.remove_prefix(1);
    }
    if (cifras.empty() || cifras.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Digits past what int64 holds are out of any range we give.
    std::uint64_t valor = 0;
    const auto [fin, error] = std::from_chars(cifras.data(), cifras.data() + cifras.size(), valor);
    if (error != std::errc{} || fin != cifras.data() + cifras.size()) {
        return std::nullopt;
    }
    constexpr auto limite = static_cast<std::uint64_t>(INT64_MAX);
    if (valor > limite + (negativo ? 1U : 0U)) {
        return std::nullopt;
    }
    if (negativo) {
        return valor == limite + 1U ? INT64_MIN : -static_cast<std::int64_t>(valor);
    }
    return static_cast<std::int64_t>(valor);
}

} // namespace

void en_castellano(CLI::App& app) { poner(app, std::make_shared<formato_castellano>()); }

std::string mensaje_de_uso(const CLI::ParseError& e, const CLI::App& app) {
    const std::string m = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        return por_requisito(m, app);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        return por_sobrante(app);
    }
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
        const auto [nombre, resto] = nombre_y_resto(m);
        return por_validacion(nombre, resto);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        return por_conversion(m);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        return por_cantidad(m);
    }
    if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
        const std::size_t en = m.find(" requires ");
        if (en != std::string::npos) {
            return nombrado(std::string_view(m).substr(0, en)) + " necesita " +
                   nombrado(std::string_view(m).substr(en + 10));
        }
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        const std::size_t en = m.find(" excludes ");
        if (en != std::string::npos) {
            return nombrado(std::string_view(m).substr(0, en)) + " no se admite junto con " +
                   nombrado(std::string_view(m).substr(en + 10));
        }
    }
    return "línea de comandos no válida";
}

std::vector<std::string> argumentos(int argc, const char* const* argv) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> sin_acentos{{
        {"--tamano", "--tamaño"},
        {"--lineas", "--líneas"},
        {"--codificacion", "--codificación"},
        {"--organizacion", "--organización"},
    }};
    std::vector<std::string> palabras;
    bool opciones = true;
    for (int i = 1; i < argc; ++i) {
        std::string palabra = argv[i];
        opciones = opciones && palabra != "--";
        for (const auto& [sin, con] : sin_acentos) {
            if (opciones && palabra.starts_with(sin) && (palabra.size() == sin.size() || palabra[sin.size()] == '=')) {
                palabra.replace(0, sin.size(), con);
            }
        }
        palabras.push_back(std::move(palabra));
    }
    std::reverse(palabras.begin(), palabras.end());
    return palabras;
}

CLI::Validator entero_decimal(std::int64_t minimo, std::int64_t maximo) {
    const std::string rango = "entre " + std::to_string(minimo) + " y " + std::to_string(maximo);
    CLI::Validator v(
        [=](std::string& valor) {
            const std::optional<std::int64_t> n = decimal(valor);
            if (!n || *n < minimo || *n > maximo) {
                return "debe ser un entero " + rango + ": " + citado(valor);
            }
            valor = std::to_string(*n);
            return std::string();
        },
        "[" + std::to_string(minimo) + " a " + std::to_string(maximo) + "]");
    return v;
}

} // namespace comando
