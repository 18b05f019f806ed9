#include "cobol.hpp"

#include "fallo.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace comando {
namespace {

// A word of the copybook with the line it is on.
struct palabra {
    std::string texto; // as written; "." for the period that ends an entry
    int linea = 0;
};

// A data description entry, and the entries below it.
struct entrada {
    int nivel = 0;
    int linea = 0;
    std::string nombre; // empty for FILLER
    std::string fuente; // the entry as written, for its comment
    std::string picture;
    std::string uso; // DISPLAY, COMP, COMP-3, COMP-5, COMP-1, COMP-2; empty: the group's
    bool signo_inicial = false;
    bool signo_aparte = false;
    int veces = 0; // OCCURS; 0: none
    std::string redefine;
    std::vector<std::unique_ptr<entrada>> hijos;
};

std::string mayusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texto;
}

class lector {
public:
    lector(std::string_view texto, const opciones_cobol& o) : o_(o) { partir(texto); }

    [[noreturn]] void rechazar(int linea, const std::string& razon) const {
        throw fallo{uso, o_.nombre + ":" + std::to_string(linea) + ": " + razon};
    }

    // Every entry, in the tree its levels make; the first 01 (or, in a
    // copybook of lower levels alone, all of them) is the record.
    std::unique_ptr<entrada> registro() {
        auto raiz = std::make_unique<entrada>();
        std::vector<entrada*> pila{raiz.get()};
        bool hay_01 = false;
        std::size_t i = 0;
        while (i < palabras_.size()) {
            std::unique_ptr<entrada> e = leer_entrada(i);
            if (!e) {
                continue;
            }
            if (e->nivel == 1 || e->nivel == 77) {
                if (hay_01) {
                    break; // the next record: the first one is the layout's
                }
                hay_01 = true;
                if (pila.size() > 1 || !raiz->hijos.empty()) {
                    rechazar(e->linea, "un nivel 01 tras campos de otro registro");
                }
                raiz = std::move(e);
                pila.assign(1, raiz.get());
                continue;
            }
            while (pila.size() > 1 && pila.back()->nivel >= e->nivel) {
                pila.pop_back();
            }
            entrada* const padre = pila.back();
            if (!padre->picture.empty()) {
                rechazar(e->linea, "el campo " + padre->nombre + " tiene PIC y no puede tener campos dentro");
            }
            pila.push_back(e.get());
            padre->hijos.push_back(std::move(e));
        }
        if (raiz->hijos.empty() && raiz->picture.empty()) {
            rechazar(palabras_.empty() ? 1 : palabras_.back().linea, "no hay campos que describir");
        }
        return raiz;
    }

private:
    const opciones_cobol& o_;
    std::vector<palabra> palabras_;
    std::vector<std::string> lineas_;

    // The words of the code area: fixed form (a sequence area of digits or
    // blanks, an indicator in column 7: * and / are comments, code in 8 to
    // 72) or free form; *> starts a comment anywhere.
    void partir(std::string_view texto) {
        int numero = 0;
        while (!texto.empty()) {
            const std::size_t fin = texto.find('\n');
            std::string linea(texto.substr(0, fin));
            texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
            ++numero;
            if (!linea.empty() && linea.back() == '\r') {
                linea.pop_back();
            }
            lineas_.push_back(linea);
            const bool fija = linea.size() >= 7 && std::all_of(linea.begin(), linea.begin() + 6, [](char c) {
                                  return c == ' ' || (c >= '0' && c <= '9');
                              });
            if (fija) {
                const char indicador = linea[6];
                if (indicador == '*' || indicador == '/') {
                    continue;
                }
                if (indicador == '-') {
                    rechazar(numero, "las líneas de continuación no se admiten");
                }
                linea = linea.substr(7, 65);
            }
            if (const std::size_t comentario = linea.find("*>"); comentario != std::string::npos) {
                linea.resize(comentario);
            }
            palabras_de(linea, numero);
        }
    }

    void palabras_de(const std::string& linea, int numero) {
        std::size_t i = 0;
        while (i < linea.size()) {
            const char c = linea[i];
            if (c == ' ' || c == '\t' || c == ',' || c == ';') {
                ++i;
                continue;
            }
            std::size_t fin = i;
            if (c == '"' || c == '\'') {
                fin = linea.find(c, i + 1);
                if (fin == std::string::npos) {
                    rechazar(numero, "falta la comilla que cierra el literal");
                }
                ++fin;
            } else {
                while (fin < linea.size() && linea[fin] != ' ' && linea[fin] != '\t' && linea[fin] != ',' &&
                       linea[fin] != ';') {
                    ++fin;
                }
            }
            std::string texto = linea.substr(i, fin - i);
            // A period at the end of a word ends the entry (one inside a
            // picture, 9(3).99, is followed by more of it).
            const bool punto = texto.size() > 1 && texto.back() == '.' && texto.front() != '"' && texto.front() != '\'';
            if (punto) {
                texto.pop_back();
            }
            palabras_.push_back({texto, numero});
            if (punto || texto == ".") {
                if (texto == ".") {
                    palabras_.back().texto = ".";
                } else {
                    palabras_.push_back({".", numero});
                }
            }
            i = fin;
        }
    }

    // The entry starting at word `i`, `i` then past its period; nullptr for
    // one that describes no bytes (a level 88).
    std::unique_ptr<entrada> leer_entrada(std::size_t& i) {
        const palabra& primera = palabras_[i];
        int nivel = 0;
        const auto [fin, error] =
            std::from_chars(primera.texto.data(), primera.texto.data() + primera.texto.size(), nivel);
        if (error != std::errc{} || fin != primera.texto.data() + primera.texto.size()) {
            rechazar(primera.linea, "se esperaba un número de nivel y hay " + primera.texto);
        }
        auto e = std::make_unique<entrada>();
        e->nivel = nivel;
        e->linea = primera.linea;
        std::size_t j = i + 1;
        while (j < palabras_.size() && palabras_[j].texto != ".") {
            ++j;
        }
        if (j == palabras_.size()) {
            rechazar(palabras_.back().linea, "falta el punto que termina la entrada");
        }
        std::vector<palabra> resto(palabras_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   palabras_.begin() + static_cast<std::ptrdiff_t>(j));
        i = j + 1;
        for (int l = e->linea; l <= palabras_[j].linea; ++l) {
            std::string linea = lineas_.at(static_cast<std::size_t>(l - 1));
            linea.erase(0, linea.find_first_not_of(' '));
            e->fuente += (e->fuente.empty() ? "" : " ") + linea;
        }
        if (nivel == 88) {
            return nullptr;
        }
        if (nivel == 66) {
            rechazar(e->linea, "RENAMES (nivel 66) no se admite");
        }
        if (nivel != 77 && (nivel < 1 || nivel > 49)) {
            rechazar(e->linea, "el nivel " + primera.texto + " no es de 01 a 49, 66, 77 ni 88");
        }
        clausulas(*e, resto);
        return e;
    }

    static bool es_uso(const std::string& p) {
        static const std::set<std::string> usos{
            "DISPLAY",         "COMP",   "COMPUTATIONAL",   "COMP-3", "COMPUTATIONAL-3",
            "PACKED-DECIMAL",  "COMP-5", "COMPUTATIONAL-5", "BINARY", "COMP-4",
            "COMPUTATIONAL-4", "COMP-1", "COMPUTATIONAL-1", "COMP-2", "COMPUTATIONAL-2"};
        return usos.contains(p);
    }

    static std::string uso_normal(const std::string& p) {
        if (p == "COMPUTATIONAL" || p == "BINARY" || p == "COMP-4" || p == "COMPUTATIONAL-4") {
            return "COMP";
        }
        if (p == "COMPUTATIONAL-3" || p == "PACKED-DECIMAL") {
            return "COMP-3";
        }
        if (p.starts_with("COMPUTATIONAL-")) {
            return "COMP-" + p.substr(14);
        }
        return p;
    }

    // The words of one entry after its level, read clause by clause.
    struct clausulas_de {
        const lector& l;
        entrada& e;
        const std::vector<palabra>& p;
        std::size_t k = 0;

        std::string mayuscula(std::size_t n) const { return n < p.size() ? mayusculas(p[n].texto) : std::string(); }
        void saltar(const char* opcional) {
            if (mayuscula(k) == opcional) {
                ++k;
            }
        }

        void leer() {
            static const std::set<std::string> clave{"PIC",   "PICTURE",   "USAGE", "SIGN",      "OCCURS",
                                                     "VALUE", "REDEFINES", "JUST",  "JUSTIFIED", "BLANK"};
            if (k < p.size() && !clave.contains(mayuscula(k)) && !es_uso(mayuscula(k))) {
                e.nombre = mayuscula(k) == "FILLER" ? std::string() : p[k].texto;
                ++k;
            }
            while (k < p.size()) {
                const std::string c = mayuscula(k);
                const int linea = p[k].linea;
                ++k;
                if (!de_datos(c, linea) && !de_forma(c, linea)) {
                    l.rechazar(linea, "no se entiende " + p[k - 1].texto);
                }
            }
        }

        // PICTURE, USAGE and SIGN: what the bytes hold.
        bool de_datos(const std::string& c, int linea) {
            if (c == "PIC" || c == "PICTURE") {
                saltar("IS");
                if (k >= p.size()) {
                    l.rechazar(linea, "falta la cadena de PIC");
                }
                e.picture = mayusculas(p[k++].texto);
            } else if (c == "USAGE") {
                saltar("IS");
                if (!es_uso(mayuscula(k))) {
                    l.rechazar(linea, "USAGE " + mayuscula(k) + " no se admite");
                }
                e.uso = uso_normal(mayuscula(k++));
            } else if (es_uso(c)) {
                e.uso = uso_normal(c);
            } else if (c == "SIGN" || c == "LEADING" || c == "TRAILING") {
                if (c == "SIGN") {
                    saltar("IS");
                }
                const std::string lugar = c == "SIGN" ? mayuscula(k++) : c;
                if (lugar != "LEADING" && lugar != "TRAILING") {
                    l.rechazar(linea, "SIGN debe ser LEADING o TRAILING");
                }
                e.signo_inicial = lugar == "LEADING";
                if (mayuscula(k) == "SEPARATE") {
                    e.signo_aparte = true;
                    ++k;
                    saltar("CHARACTER");
                }
            } else {
                return false;
            }
            return true;
        }

        void veces(int linea) {
            const std::string n = mayuscula(k++);
            int cuantas = 0;
            const auto [fin, error] = std::from_chars(n.data(), n.data() + n.size(), cuantas);
            if (error != std::errc{} || fin != n.data() + n.size() || cuantas < 1) {
                l.rechazar(linea, "OCCURS debe dar un número de veces");
            }
            if (mayuscula(k) == "TO" || mayuscula(k) == "DEPENDING" || mayuscula(k + 2) == "DEPENDING") {
                l.rechazar(linea, "OCCURS DEPENDING ON hace registros de largo variable, que no se admiten");
            }
            saltar("TIMES");
            e.veces = cuantas;
            if (mayuscula(k) == "INDEXED") {
                k += mayuscula(k + 1) == "BY" ? 3U : 2U;
            }
        }

        // OCCURS, REDEFINES, and what describes no bytes (VALUE, JUSTIFIED,
        // BLANK WHEN ZERO).
        bool de_forma(const std::string& c, int linea) {
            if (c == "OCCURS") {
                veces(linea);
            } else if (c == "REDEFINES") {
                if (k >= p.size()) {
                    l.rechazar(linea, "falta el campo que REDEFINES redefine");
                }
                e.redefine = mayuscula(k++);
            } else if (c == "VALUE" || c == "VALUES") {
                saltar("IS");
                saltar("ARE");
                saltar("ALL");
                ++k;
            } else if (c == "JUST" || c == "JUSTIFIED") {
                saltar("RIGHT");
            } else if (c == "BLANK") {
                saltar("WHEN");
                ++k;
            } else if (c == "SYNC" || c == "SYNCHRONIZED") {
                l.rechazar(linea, "SYNCHRONIZED agrega bytes de alineación que no se calculan");
            } else {
                return c == "EXTERNAL" || c == "GLOBAL"; // nothing in the record's bytes
            }
            return true;
        }
    };

    void clausulas(entrada& e, const std::vector<palabra>& p) const { clausulas_de{*this, e, p}.leer(); }
};

// What a PICTURE says of the bytes.
struct picture_leido {
    bool numero = false;
    bool signo = false;
    int cifras = 0;
    int escala = 0;
    int largo = 0; // the characters of an alphanumeric or edited picture
};

// A numeric picture, its repetitions written out: S, the 9s, V, the Ps.
picture_leido picture_numerico(const std::string& todo, const std::string& pic, int linea, const lector& l) {
    picture_leido r;
    r.numero = true;
    r.signo = todo.front() == 'S';
    const std::size_t v = todo.find('V');
    const std::size_t primera = todo.find('9');
    const std::size_t ultima = todo.rfind('9');
    const std::size_t p = todo.find('P');
    if (primera == std::string::npos || todo.find('S', 1) != std::string::npos ||
        (v != std::string::npos && todo.find('V', v + 1) != std::string::npos)) {
        l.rechazar(linea, "PIC " + pic + " no es un número");
    }
    r.cifras = static_cast<int>(std::count(todo.begin(), todo.end(), '9'));
    if (todo.find('P', ultima) != std::string::npos && (v == std::string::npos || v < ultima)) {
        l.rechazar(linea, "PIC " + pic + ": P tras las cifras (una escala negativa) no se puede describir");
    }
    // After V, or after the first P before the digits, every 9 and P is a decimal.
    if (v != std::string::npos || p < primera) {
        const std::size_t desde = v != std::string::npos ? v : p;
        r.escala = static_cast<int>(std::count_if(todo.begin() + static_cast<std::ptrdiff_t>(desde), todo.end(),
                                                  [](char c) { return c == '9' || c == 'P'; }));
    }
    if (r.escala > 30) {
        l.rechazar(linea, "PIC " + pic + ": más de 30 decimales");
    }
    return r;
}

picture_leido leer_picture(const std::string& pic, int linea, const lector& l) {
    std::string todo;
    for (std::size_t i = 0; i < pic.size(); ++i) {
        const char c = pic[i];
        if (i + 1 < pic.size() && pic[i + 1] == '(') {
            const std::size_t cierra = pic.find(')', i);
            int n = 0;
            const auto [fin, error] = std::from_chars(pic.data() + i + 2, pic.data() + cierra, n);
            if (cierra == std::string::npos || error != std::errc{} || fin != pic.data() + cierra || n < 1 ||
                n > 65536) {
                l.rechazar(linea, "PIC " + pic + ": una repetición va entre paréntesis, de 1 a 65536");
            }
            todo.append(static_cast<std::size_t>(n), c);
            i = cierra;
            continue;
        }
        todo += c;
    }
    if (todo.find_first_not_of("S9VP") == std::string::npos) {
        return picture_numerico(todo, pic, linea, l);
    }
    picture_leido r;
    if (todo.find_first_not_of("XA9") == std::string::npos) {
        r.largo = static_cast<int>(todo.size());
        return r;
    }
    // An edited picture: its characters as a text (CR and DB are two each).
    if (todo.find_first_not_of("9Z*+-.,B0/$CRDBXAV") != std::string::npos) {
        l.rechazar(linea, "PIC " + pic + " no se entiende");
    }
    r.largo = static_cast<int>(todo.size() - static_cast<std::size_t>(std::count(todo.begin(), todo.end(), 'V')));
    return r;
}

// The layout's text, field by field.
class escritor_toml {
public:
    escritor_toml(const lector& l, const opciones_cobol& o) : l_(l), o_(o) {}

    // The bytes of `e` from `desde`, its fields written (commented out
    // when `comentado`): its size, once.
    std::int64_t poner(const entrada& e, std::int64_t desde, const std::string& sufijo, bool comentado,
                       const std::string& uso_grupo) {
        const std::string uso = e.uso.empty() ? uso_grupo : e.uso;
        const bool elemento = !e.picture.empty() || (e.hijos.empty() && (uso == "COMP-1" || uso == "COMP-2"));
        if (e.veces > 0 && elemento) {
            return elemental(e, desde, sufijo, comentado, uso, e.veces) * e.veces;
        }
        if (elemento) {
            return elemental(e, desde, sufijo, comentado, uso, 0);
        }
        if (!e.nombre.empty() && e.nivel != 1) {
            linea(comentado, "");
            linea(comentado, "# línea " + std::to_string(e.linea) + ": " + e.fuente);
        }
        // A group of OCCURS: its items once a repetition, named _1, _2...
        std::int64_t total = 0;
        for (int r = 0; r < std::max(e.veces, 1); ++r) {
            total +=
                grupo(e, desde + total, e.veces > 0 ? sufijo + "_" + std::to_string(r + 1) : sufijo, comentado, uso);
        }
        return total;
    }

    // The items of a group from `desde`: their bytes. An item that
    // REDEFINES another is written commented out over its bytes.
    std::int64_t grupo(const entrada& e, std::int64_t desde, const std::string& sufijo, bool comentado,
                       const std::string& uso) {
        std::vector<std::pair<std::string, std::int64_t>> lugares; // each item's name and offset
        std::int64_t en = desde;
        for (const auto& h : e.hijos) {
            if (h->redefine.empty()) {
                lugares.emplace_back(h->nombre, en);
                en += poner(*h, en, sufijo, comentado, uso);
                continue;
            }
            const auto redefinido = std::find_if(lugares.begin(), lugares.end(),
                                                 [&](const auto& x) { return mayusculas(x.first) == h->redefine; });
            if (redefinido == lugares.end()) {
                l_.rechazar(h->linea, "REDEFINES " + h->redefine + ": no es un campo anterior de su grupo");
            }
            linea(false, "");
            linea(false, "# Otra forma de los mismos bytes (REDEFINES, línea " + std::to_string(h->linea) +
                             "): quite los # de sus líneas y ponga # a las de " + redefinido->first + " para usarla.");
            poner(*h, redefinido->second, sufijo, true, uso);
        }
        return en - desde;
    }

    std::string texto(std::int64_t tamano) const {
        std::string t =
            "# Formato hecho por directo esquema desde " + o_.nombre + " (" + nombre_organizacion() + ").\n";
        t += "tamano = " + std::to_string(tamano) + "\n";
        const bool relativo = o_.organizacion == organizacion_cobol::relativo;
        if (relativo) {
            t += "# Las claves relativas de COBOL cuentan desde 1.\nprimer_registro = 1\n";
        } else {
            t += "estado = \"ninguno\"\n";
        }
        if (!o_.codificacion.empty()) {
            t += "codificacion = \"" + o_.codificacion + "\"\n";
        }
        if (relativo) {
            // GnuCOBOL keeps the record's length before each record: 0 in a
            // slot never written (all zeros) and in a deleted one (which
            // keeps its data).
            t += "\n# El largo del registro que GnuCOBOL pone delante de cada uno: el del registro en uno ocupado,\n"
                 "# 0 en uno borrado (que guarda sus datos) y en uno nunca escrito (todo en cero).\n"
                 "[estado]\ntipo = \"entero\"\nbytes = 8\nsigno = false\ndesplazamiento = 0\nocupado = " +
                 std::to_string(tamano - 8) + "\nborrado = 0\nvacio = 0\n";
        }
        if (o_.organizacion == organizacion_cobol::lineas) {
            t += "\n# Tras cada registro, su fin de línea: el byte " + std::to_string(tamano - 1) +
                 ", que ningún campo describe\n# y que cada registro nuevo lleva.\n[[constante]]\ndesplazamiento = " +
                 std::to_string(tamano - 1) + "\ncontenido = \"0a\"\n";
        }
        return t + campos_;
    }

private:
    const lector& l_;
    const opciones_cobol& o_;
    std::string campos_;
    std::set<std::string> nombres_{"REGISTRO", "ESTADO", "LARGO_COBOL"};

    std::string nombre_organizacion() const {
        switch (o_.organizacion) {
        case organizacion_cobol::secuencial:
            return "ORGANIZATION SEQUENTIAL";
        case organizacion_cobol::relativo:
            return "ORGANIZATION RELATIVE";
        case organizacion_cobol::lineas:
            break;
        }
        return "LINE SEQUENTIAL de registros fijos";
    }

    void linea(bool comentado, const std::string& texto) { campos_ += (comentado ? "# " : "") + texto + "\n"; }

    // A name no other field has, regardless of case.
    std::string nombre_unico(const std::string& nombre, int linea_fuente) {
        std::string propuesto = nombre;
        for (int n = 2; nombres_.contains(mayusculas(propuesto)); ++n) {
            propuesto = nombre + "_" + std::to_string(n);
        }
        if (propuesto.find('"') != std::string::npos || propuesto.find('\\') != std::string::npos) {
            l_.rechazar(linea_fuente, "el nombre " + nombre + " no es de COBOL");
        }
        nombres_.insert(mayusculas(propuesto));
        return propuesto;
    }

    // A field's keys beside its name and offset, and its bytes.
    struct forma {
        std::vector<std::string> claves;
        std::int64_t largo = 0;
    };

    forma de_cifras(const entrada& e, const picture_leido& p) const {
        const bool aparte = p.signo && e.signo_aparte;
        const std::int64_t largo = p.cifras + (aparte ? 1 : 0);
        const bool zonado = p.signo && !aparte;
        forma f{{"tipo = \"decimal\"", std::string("formato = \"") + (zonado ? "zonado" : "texto") + "\"",
                 "escala = " + std::to_string(p.escala), "largo = " + std::to_string(largo)},
                largo};
        if (p.signo && (zonado ? e.signo_inicial : !e.signo_inicial)) {
            f.claves.emplace_back(std::string("lugar_signo = \"") + (e.signo_inicial ? "inicial" : "final") + "\"");
        }
        if (!o_.codificacion.empty()) {
            f.claves.push_back("codificacion = \"" + o_.codificacion + "\"");
        }
        return f;
    }

    // GnuCOBOL's default widths (binary-size 1-2-4-8); COMP and BINARY
    // big-endian, COMP-5 the machine's order.
    forma binaria(const entrada& e, const picture_leido& p, const std::string& uso) const {
        if (p.cifras > 18) {
            l_.rechazar(e.linea, "PIC " + e.picture + ": un binario de más de 18 cifras no se admite");
        }
        forma f{{p.escala == 0 ? "tipo = \"entero\"" : "tipo = \"decimal\""},
                p.cifras <= 2   ? 1
                : p.cifras <= 4 ? 2
                : p.cifras <= 9 ? 4
                                : 8};
        if (p.escala != 0) {
            f.claves.emplace_back("formato = \"binario\"");
            f.claves.push_back("escala = " + std::to_string(p.escala));
        }
        f.claves.push_back("bytes = " + std::to_string(f.largo));
        if (!p.signo) {
            f.claves.emplace_back("signo = false");
        }
        if (uso == "COMP") {
            f.claves.emplace_back("orden = \"big\"");
        }
        return f;
    }

    forma forma_de(const entrada& e, const std::string& uso) const {
        if (uso == "COMP-1" || uso == "COMP-2") {
            const std::int64_t largo = uso == "COMP-1" ? 4 : 8;
            return {{"tipo = \"real\"", "bytes = " + std::to_string(largo)}, largo};
        }
        const picture_leido p = leer_picture(e.picture, e.linea, l_);
        if (!p.numero) {
            if (uso != "DISPLAY") {
                l_.rechazar(e.linea, "PIC " + e.picture + " con USAGE " + uso + " no es un número");
            }
            return {{"tipo = \"texto\"", "largo = " + std::to_string(p.largo), "relleno = \"espacios\""}, p.largo};
        }
        if (uso == "DISPLAY") {
            return de_cifras(e, p);
        }
        if (uso == "COMP-3") {
            const std::int64_t largo = p.cifras / 2 + 1;
            return {{"tipo = \"decimal\"", "formato = \"empaquetado\"", "escala = " + std::to_string(p.escala),
                     "largo = " + std::to_string(largo)},
                    largo};
        }
        return binaria(e, p, uso);
    }

    // An elementary item at `desde`: its bytes.
    std::int64_t elemental(const entrada& e, std::int64_t desde, const std::string& sufijo, bool comentado,
                           const std::string& uso, int repeticiones) {
        const forma f = forma_de(e, uso.empty() ? "DISPLAY" : uso);
        const std::vector<std::string>& claves = f.claves;
        const std::int64_t largo = f.largo;
        if (e.nombre.empty()) {
            return largo; // FILLER: bytes no field describes
        }
        linea(comentado, "");
        linea(comentado, "# línea " + std::to_string(e.linea) + ": " + e.fuente);
        linea(comentado, "[[campo]]");
        linea(comentado, "nombre = \"" + nombre_unico(e.nombre + sufijo, e.linea) + "\"");
        for (const std::string& c : claves) {
            linea(comentado, c);
        }
        if (repeticiones > 0) {
            linea(comentado, "repeticiones = " + std::to_string(repeticiones));
        }
        linea(comentado, "desplazamiento = " + std::to_string(desde));
        return largo;
    }
};

} // namespace

std::string esquema_de_cobol(std::string_view texto, const opciones_cobol& o) {
    lector l(texto, o);
    const std::unique_ptr<entrada> registro = l.registro();
    escritor_toml t(l, o);
    const std::int64_t delante = o.organizacion == organizacion_cobol::relativo ? 8 : 0;
    const std::int64_t datos = t.poner(*registro, delante, "", false, "");
    const std::int64_t tamano = delante + datos + (o.organizacion == organizacion_cobol::lineas ? 1 : 0);
    if (datos == 0 || tamano > 65536) {
        l.rechazar(registro->linea, "el registro ocupa " + std::to_string(datos) + " bytes (de 1 a 65536)");
    }
    return t.texto(tamano);
}

} // namespace comando
