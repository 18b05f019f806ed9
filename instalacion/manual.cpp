#include "manual.hpp"

#include "opciones.hpp"

#include "codigos.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace documentos {
namespace {

// The characters of UTF-8 text, through iconv.
std::u32string caracteres(std::string_view utf8) {
    static const std::shared_ptr<comando::pagina_codigos> utf32 = comando::pagina_codigos::abrir("UTF-32LE");
    if (utf32 == nullptr) {
        throw std::runtime_error("iconv has no UTF-32LE");
    }
    std::string bytes;
    if (const auto donde = utf32->desde_utf8(utf8, bytes)) {
        throw std::runtime_error("the help is not UTF-8 at byte " + std::to_string(*donde) +
                                 " of: " + std::string(utf8));
    }
    std::u32string salida;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        char32_t c = 0;
        for (std::size_t j = 4; j-- > 0;) {
            c = (c << 8U) | static_cast<unsigned char>(bytes[i + j]);
        }
        salida.push_back(c);
    }
    return salida;
}

std::string roff_de(std::u32string_view texto) {
    std::string salida;
    for (const char32_t c : texto) {
        // A period or an apostrophe that starts a line would make it a request.
        if (salida.empty() && (c == U'.' || c == U'\'')) {
            salida += "\\&";
        }
        switch (c) {
        case U'\\':
            salida += "\\e";
            break;
        case U'-':
            salida += "\\-"; // a minus, so that an option copied from the page works
            break;
        case U'"':
            salida += "\\(dq"; // a quote would end a macro's argument
            break;
        case U'\t':
            salida += ' ';
            break;
        default:
            if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
                throw std::runtime_error("a control character in the help: " + std::to_string(c));
            }
            if (c < 0x80) {
                salida += static_cast<char>(c);
            } else {
                std::array<char, 16> escape{};
                std::snprintf(escape.data(), escape.size(), "\\[u%04X]", static_cast<unsigned>(c));
                salida += escape.data();
            }
        }
    }
    return salida;
}

// A section heading in capitals, as man pages have them: in C.UTF-8's case
// mapping, which knows every letter (ASCII alone when there is no such
// locale).
std::string en_mayusculas(std::string_view texto) {
    struct liberar {
        void operator()(locale_t l) const { freelocale(l); }
    };
    static const std::unique_ptr<std::remove_pointer_t<locale_t>, liberar> utf8{
        newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)};
    std::u32string letras = caracteres(texto);
    for (char32_t& c : letras) {
        if (utf8 != nullptr) {
            c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8.get()));
        } else if (c >= U'a' && c <= U'z') {
            c = c - U'a' + U'A';
        }
    }
    return roff_de(letras);
}

std::vector<std::string_view> lineas(std::string_view texto) {
    std::vector<std::string_view> todas;
    while (!texto.empty()) {
        const std::size_t fin = texto.find('\n');
        todas.push_back(texto.substr(0, fin));
        if (fin == std::string_view::npos) {
            break;
        }
        texto.remove_prefix(fin + 1);
    }
    return todas;
}

bool en_blanco(std::string_view linea) { return linea.find_first_not_of(" \t") == std::string_view::npos; }
bool sangrada(std::string_view linea) { return linea.starts_with(' ') || linea.starts_with('\t'); }

// How a block of help text starts and names its headings.
struct estilo {
    const char* parrafo;   // the macro that starts a paragraph: .PP, or .IP within an option
    bool secciones;        // its headings are sections of the page
    bool abre_con_parrafo; // what comes before it is not a paragraph of its own
};

// "  0  todo bien": a term, two blanks or more, what it stands for.
struct entrada {
    std::string_view termino;
    std::string_view texto;
};
std::optional<entrada> como_entrada(std::string_view linea) {
    const std::size_t desde = linea.find_first_not_of(" \t");
    const std::size_t fin = linea.find_first_of(" \t", desde);
    if (fin == std::string_view::npos || !linea.substr(fin).starts_with("  ")) {
        return std::nullopt;
    }
    const std::size_t texto = linea.find_first_not_of(" \t", fin);
    if (texto == std::string_view::npos) {
        return std::nullopt;
    }
    return entrada{linea.substr(desde, fin - desde), linea.substr(texto)};
}

// A run of indented lines: a list of terms when every line is one (it makes
// its own paragraphs), else lines kept as they stand (within the current one).
struct sangrado {
    std::string roff;
    bool lista = false;
};
sangrado en_roff(std::span<const std::string_view> corrida) {
    sangrado r;
    r.lista = std::all_of(corrida.begin(), corrida.end(),
                          [](std::string_view linea) { return como_entrada(linea).has_value(); });
    if (!r.lista) {
        r.roff = ".nf\n";
    }
    for (const std::string_view linea : corrida) {
        if (r.lista) {
            const entrada e = *como_entrada(linea);
            r.roff += ".TP\n" + roff(e.termino) + "\n" + roff(e.texto) + "\n";
        } else {
            r.roff += roff(linea) + "\n";
        }
    }
    if (!r.lista) {
        r.roff += ".fi\n";
    }
    return r;
}

void bloque(std::string& salida, std::string_view texto, const estilo& como) {
    const std::vector<std::string_view> todas = lineas(texto);
    bool parrafo = como.abre_con_parrafo;
    const auto abrir = [&] {
        if (parrafo) {
            salida += std::string(como.parrafo) + "\n";
            parrafo = false;
        }
    };
    const auto sangrada_con_texto = [&](std::size_t i) {
        return i < todas.size() && sangrada(todas[i]) && !en_blanco(todas[i]);
    };
    for (std::size_t i = 0; i < todas.size(); ++i) {
        const std::string_view linea = todas[i];
        if (en_blanco(linea)) {
            parrafo = true;
            continue;
        }
        if (sangrada(linea)) {
            std::size_t fin = i;
            while (sangrada_con_texto(fin)) {
                ++fin;
            }
            const sangrado r = en_roff(std::span(todas).subspan(i, fin - i));
            if (!r.lista) {
                abrir();
            }
            salida += r.roff;
            i = fin - 1;
            parrafo = true;
            continue;
        }
        const bool titulo = linea.ends_with(':') && sangrada_con_texto(i + 1);
        if (titulo && como.secciones) {
            salida += ".SH " + en_mayusculas(linea.substr(0, linea.size() - 1)) + "\n";
            parrafo = false;
            continue;
        }
        abrir();
        salida += titulo ? "\\fB" + roff(linea) + "\\fR\n" : roff(linea) + "\n";
    }
}

// The lines of `texto` as one, each without its indentation.
std::string en_una_linea(std::string_view texto) {
    std::string todo;
    for (const std::string_view linea : lineas(texto)) {
        const std::size_t desde = linea.find_first_not_of(" \t");
        if (desde != std::string_view::npos) {
            todo += (todo.empty() ? "" : " ") + std::string(linea.substr(desde));
        }
    }
    return todo;
}

// "directo listar [OPCIONES] archivo": the help's usage line less its label,
// the command's name in bold.
std::string uso(const CLI::App& app, const std::string& nombre) {
    const CLI::Formatter& f = formato(app);
    std::string linea = f.make_usage(&app, nombre);
    const std::string etiqueta = f.get_label("Usage") + ": ";
    if (linea.starts_with(etiqueta)) {
        linea.erase(0, etiqueta.size());
    }
    while (!linea.empty() && (linea.back() == '\n' || linea.back() == ' ')) {
        linea.pop_back();
    }
    if (!linea.starts_with(nombre)) {
        return roff(linea);
    }
    return "\\fB" + roff(nombre) + "\\fR" + roff(linea.substr(nombre.size()));
}

// One option of the list: its names, the text of its value, its description.
void opcion(std::string& salida, const CLI::App& app, const CLI::Option& o) {
    const CLI::Formatter& f = formato(app);
    std::string etiqueta;
    if (o.nonpositional()) {
        for (const std::string& n : nombres(o)) {
            etiqueta += (etiqueta.empty() ? "" : ", ") + std::string("\\fB") + roff(n) + "\\fR";
        }
    } else {
        etiqueta = "\\fI" + roff(o.get_name(true, false)) + "\\fR";
    }
    salida += ".TP\n" + etiqueta + roff(f.make_option_opts(&o)) + "\n";
    bloque(salida, f.make_option_desc(&o), {".IP", false, false});
}

void opciones_de(std::string& salida, const CLI::App& app) {
    for (const CLI::Option* o : propias(app, true)) {
        opcion(salida, app, *o);
    }
    for (const CLI::Option* o : propias(app, false)) {
        opcion(salida, app, *o);
    }
    for (const CLI::App* grupo : grupos(app)) {
        bloque(salida, formato(*grupo).make_description(grupo), {".PP", false, true});
        salida += ".RS\n";
        opciones_de(salida, *grupo);
        salida += ".RE\n";
    }
}

} // namespace

std::string roff(std::string_view texto) { return roff_de(caracteres(texto)); }

std::string manual(const CLI::App& app, const std::string& version) {
    const CLI::Formatter& f = formato(app);
    const std::string& nombre = app.get_name();
    std::string salida = ".\\\" The manual of " + nombre + ", written from its own help when it was built.\n";
    salida += ".TH " + en_mayusculas(nombre) + " 1 \"\" \"" + roff(nombre + " " + version) + "\" \"" +
              roff("Manual de " + nombre) + "\"\n";
    // Ragged right and no hyphens: option names and values stay whole.
    salida += ".nh\n.ad l\n";

    salida += ".SH NOMBRE\n" + roff(nombre) + " \\- " + roff(en_una_linea(app.get_description())) + "\n";

    salida += ".SH SINOPSIS\n.nf\n" + uso(app, nombre) + "\n";
    for (const CLI::App* sub : subcomandos(app)) {
        salida += uso(*sub, nombre + " " + sub->get_name()) + "\n";
    }
    salida += ".fi\n";

    salida += ".SH " + en_mayusculas(f.get_label("OPTIONS")) + "\n";
    opciones_de(salida, app);

    const std::vector<const CLI::App*> subs = subcomandos(app);
    if (!subs.empty()) {
        salida += ".SH " + en_mayusculas(f.get_label("SUBCOMMANDS")) + "\n";
    }
    for (const CLI::App* sub : subs) {
        salida += ".SS " + roff(sub->get_name()) + "\n";
        bloque(salida, formato(*sub).make_description(sub), {".PP", false, false});
        salida += ".PP\n" + uso(*sub, nombre + " " + sub->get_name()) + "\n";
        opciones_de(salida, *sub);
        bloque(salida, sub->get_footer(), {".PP", false, true});
    }

    bloque(salida, app.get_footer(), {".PP", true, true});
    return salida;
}

} // namespace documentos
