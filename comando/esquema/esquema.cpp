/*
 * Turns a TOML description of fixed-size records into an `esquema`, or throws `fallo` with a
 * reason the user can act on. `cargar_esquema` drives the work: it parses the text, brings old
 * spellings to the accented ones, then reads the shared options, the fields, the constants and the
 * header and trailer. The order matters, because fields are checked against the record size and
 * status found before them, constants against the fields, and the empty record is built from both.
 * One `verificador` and one cache of code pages are passed by reference through all these steps.
 * The functions after `cargar_esquema` answer questions about a loaded layout, such as reading or
 * storing the record count kept in its header.
 */
#include "esquema.hpp"

#include "fallo.hpp"
#include "razon_toml.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>

#include <toml++/toml.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace comando {
namespace {

constexpr std::string_view entrada_estandar = "entrada estándar";

// The whole file ("-": standard input), or fallo{uso, "F: reason"}.
std::string leer_todo(const std::string& ruta) {
    const bool entrada = ruta == "-";
    // Standard input is duplicated so that fclose, run when the pointer goes out of scope, closes
    // the copy and leaves descriptor 0 open for the rest of the process. If dup fails, fdopen gets
    // -1 and returns null, which the next test reports like a file that does not open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> archivo(
        entrada ? ::fdopen(::dup(STDIN_FILENO), "rb") : std::fopen(ruta.c_str(), "rb"), std::fclose);
    if (!archivo) {
        throw fallo{uso, con_razon(entrada ? std::string(entrada_estandar) : ruta, errno)};
    }
    std::string texto;
    std::array<char, 4096> bloque{};
    std::size_t leidos = 0;
    while ((leidos = std::fread(bloque.data(), 1, bloque.size(), archivo.get())) > 0) {
        texto.append(bloque.data(), leidos);
    }
    // fread returns 0 both at the end and on an error, so only ferror tells a whole file from a
    // cut one. On Linux a directory can be opened for reading and fails only here.
    if (std::ferror(archivo.get()) != 0) {
        throw fallo{uso, con_razon(entrada ? std::string(entrada_estandar) : ruta, errno)};
    }
    return texto;
}

// Reports a broken rule at a line of the layout file.
struct verificador {
    // A reference, not a copy: the string must outlive the verificador. In `cargar_esquema` it is
    // the local `nombrada`, which is the path, or the words for standard input.
    const std::string& ruta;

    [[noreturn]] void rechazar(const toml::source_region& donde, const std::string& regla) const {
        throw fallo{uso, ruta + ":" + std::to_string(std::max<toml::source_index>(donde.begin.line, 1)) + ": " + regla};
    }

    // Every key of `tabla` is one of `conocidas`.
    void solo_claves(const toml::table& tabla, std::initializer_list<std::string_view> conocidas,
                     const std::string& de) const {
        // toml++ keeps a table's keys sorted, so with several unknown keys the one reported is the
        // first in key order, not the first in the file.
        for (const auto& [clave, valor] : tabla) {
            if (std::find(conocidas.begin(), conocidas.end(), clave.str()) == conocidas.end()) {
                rechazar(clave.source(), de + "clave desconocida: " + std::string(clave.str()));
            }
        }
    }

    // The integer at `clave`, within [minimo, maximo].
    std::int32_t entero(const toml::table& tabla, std::string_view clave, std::int64_t minimo, std::int64_t maximo,
                        const std::string& de) const {
        const toml::node* nodo = tabla.get(clave);
        if (nodo == nullptr) {
            rechazar(tabla.source(), de + "falta " + std::string(clave));
        }
        // as_integer is null for a node of another type, so 4.0 or "4" is refused and not
        // converted. The limits are compared in 64 bits, before anything is narrowed.
        const auto* valor = nodo->as_integer();
        if (valor == nullptr || valor->get() < minimo || valor->get() > maximo) {
            rechazar(nodo->source(), de + std::string(clave) + " debe ser un entero entre " + std::to_string(minimo) +
                                         " y " + std::to_string(maximo));
        }
        // The cast loses nothing as long as the caller's limits themselves fit in 32 bits, as the
        // largest header size, 16777216, does.
        return static_cast<std::int32_t>(valor->get());
    }

    std::string texto(const toml::table& tabla, std::string_view clave, const std::string& de) const {
        const toml::node* nodo = tabla.get(clave);
        if (nodo == nullptr) {
            rechazar(tabla.source(), de + "falta " + std::string(clave));
        }
        const auto* valor = nodo->as_string();
        // An empty string is refused like a value of the wrong type, so callers need no case of
        // their own for it.
        if (valor == nullptr || valor->get().empty()) {
            rechazar(nodo->source(), de + std::string(clave) + " debe ser un texto no vacío");
        }
        return valor->get();
    }
};

// A name a CSV header, a terminal and SQL can all carry: no C0 or C1 control
// character and no DEL (TOML has made sure it is UTF-8).
bool imprimible(std::string_view nombre) {
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        // char may be signed, and then a byte such as 0xC2 would be negative and pass for a
        // control character below 0x20.
        const auto b = static_cast<unsigned char>(nombre[i]);
        // In UTF-8 the C1 controls U+0080 to U+009F are the byte C2 followed by 80 to 9F. So C2 85
        // is refused, while C2 A0, the no-break space, passes.
        const bool c1 = b == 0xC2 && i + 1 < nombre.size() && static_cast<unsigned char>(nombre[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(nombre[i + 1]) <= 0x9F;
        if (b < 0x20 || b == 0x7F || c1) {
            return false;
        }
    }
    return true;
}

// The code pages of one layout, each opened once however many fields use it.
class paginas {
public:
    explicit paginas(const verificador& v) : v_(v) {}

    // The page named at `clave` of `tabla`; "binario" is none.
    std::shared_ptr<pagina_codigos> de(const toml::table& tabla, std::string_view clave, const std::string& de) {
        const std::string nombre = v_.texto(tabla, clave, de);
        // Null is how "binario" travels through the rest of the reader: code that uses a page
        // tests the pointer first and leaves the bytes unconverted without one.
        if (nombre == "binario") {
            return nullptr;
        }
        for (const auto& abierta : abiertas_) {
            // Names are compared exactly, byte by byte, so the page is shared only between fields
            // that give the same name.
            if (abierta->nombre() == nombre) {
                return abierta;
            }
        }
        auto pagina = pagina_codigos::abrir(nombre);
        if (!pagina) {
            v_.rechazar(tabla.get(clave)->source(),
                        de + "codificación desconocida: " + nombre + " (utf-8, binario o un nombre de iconv)");
        }
        abiertas_.push_back(pagina);
        return pagina;
    }

    // The characters of numbers and dates in `pagina`: null when it writes
    // them as ASCII does; refused when it does not write each of `necesarios`
    // in one byte.
    std::shared_ptr<const cifras_pagina> cifras(const std::shared_ptr<pagina_codigos>& pagina,
                                                std::string_view necesarios, const toml::source_region& donde,
                                                const std::string& de) const {
        if (!pagina || pagina->ascii()) {
            return nullptr;
        }
        auto tabla = std::make_shared<cifras_pagina>();
        // A page that is not single-byte leaves the table without entries, so the check below
        // refuses the first character it needs instead of guessing at a byte.
        if (pagina->un_byte()) {
            for (unsigned char ascii = 0x20; ascii < 0x7F; ++ascii) {
                std::string byte;
                // A false result from `desde_utf8` means the character was converted. Both
                // directions are filled together: in EBCDIC "0" is F0, so `desde_ascii` at 0x30
                // holds 0xF0 and `a_ascii` at 0xF0 holds 0x30.
                if (!pagina->desde_utf8(std::string(1, static_cast<char>(ascii)), byte) && byte.size() == 1) {
                    const auto b = static_cast<unsigned char>(byte[0]);
                    tabla->desde_ascii.at(ascii) = b;
                    tabla->a_ascii.at(b) = ascii;
                }
            }
        }
        for (const char n : necesarios) {
            // Only ASCII has a byte of its own in such a page: a byte past it
            // is part of a UTF-8 character the layout wrote.
            const auto u = static_cast<unsigned char>(n);
            if (u >= tabla->desde_ascii.size()) {
                v_.rechazar(donde, de + "con la codificación " + pagina->nombre() + " solo lleva caracteres ASCII");
            }
            // Zero stands for "no single byte for this character", since the loop above fills in
            // only the characters the page could write in one. The size test before it keeps the
            // index inside the table.
            if (tabla->desde_ascii.at(u) == 0) {
                v_.rechazar(donde, de + "la codificación " + pagina->nombre() + " no escribe \"" + std::string(1, n) +
                                       "\" en un byte");
            }
        }
        return tabla;
    }

private:
    const verificador& v_;
    // Shared ownership matters here: this list dies when `cargar_esquema` returns, while the
    // fields it returns go on using their pages.
    std::vector<std::shared_ptr<pagina_codigos>> abiertas_;
};

// The options of one layout file that its fields share.
struct comunes {
    // A layout without an `estado` key keeps this value, so its byte 0 belongs to the status and
    // no field or constant may start there.
    estado_registro estado = estado_registro::byte;
    // Set only when `estado` is a table. While it is empty the overlap checks against a status
    // field are skipped.
    std::optional<estado_en_campo> estado_campo;
    std::int64_t primer_registro = 0;
    std::shared_ptr<pagina_codigos> codificacion; // the texts' default
    std::int32_t tamano = 0;
};

// Reads the keys of one field's table into a `campo`. Apart from the message prefix `de` it holds
// only references, so it must not outlive the table or the shared options; `leer_tipo` makes one
// for each field and drops it at once. Each `leer_` method for a type is reached through the
// pointer in `claves_de_tipos`.
struct lector_campo {
    const verificador& v;
    paginas& p;
    const comunes& todos;
    const toml::table& tabla;
    std::string de;

    // Dereferences without a test: call it only after `hay`, or after a reader such as `v.entero`
    // has accepted the same key.
    const toml::node& nodo(std::string_view clave) const { return *tabla.get(clave); }
    bool hay(std::string_view clave) const { return tabla.get(clave) != nullptr; }

    // One of `opciones` at `clave`, or `omision` when it is absent.
    std::string opcion(std::string_view clave, std::initializer_list<std::string_view> opciones,
                       std::optional<std::string_view> omision) const {
        // With no `omision` an absent key goes on to `v.texto`, which refuses it, so passing
        // std::nullopt is what makes an option required.
        if (!hay(clave) && omision) {
            return std::string(*omision);
        }
        std::string valor = v.texto(tabla, clave, de);
        if (std::find(opciones.begin(), opciones.end(), valor) == opciones.end()) {
            std::string lista;
            for (const std::string_view o : opciones) {
                // Builds the list for the message, with " o " before the last choice: "cero",
                // "ceros" o "espacios".
                lista += std::string(lista.empty() ? "" : (o == *std::prev(opciones.end()) ? " o " : ", ")) + "\"" +
                         std::string(o) + "\"";
            }
            v.rechazar(nodo(clave).source(), de + std::string(clave) + " debe ser " + lista);
        }
        return valor;
    }

    // `bytes`: one of `anchos`, `omision` when absent (0: required).
    std::int32_t bytes(std::initializer_list<std::int32_t> anchos, std::int32_t omision) const {
        if (!hay("bytes") && omision != 0) {
            return omision;
        }
        // Two checks in turn: 9 fails the range here, while 3 passes it and is refused by the list
        // of widths below.
        const std::int32_t valor = v.entero(tabla, "bytes", 1, 8, de);
        if (std::find(anchos.begin(), anchos.end(), valor) == anchos.end()) {
            std::string lista;
            std::size_t i = 0;
            for (const std::int32_t a : anchos) {
                // Spanish writes "u" for "o" before the sound of "ocho", so the widths 1, 2, 4 and
                // 8 read "1, 2, 4 u 8" and 4 and 8 read "4 u 8".
                lista += (i == 0 ? "" : i + 1 == anchos.size() ? (a == 8 ? " u " : " o ") : ", ") + std::to_string(a);
                ++i;
            }
            v.rechazar(nodo("bytes").source(), de + "bytes debe ser " + lista);
        }
        return valor;
    }

    bool booleano(std::string_view clave, bool omision) const {
        if (!hay(clave)) {
            return omision;
        }
        const auto* valor = nodo(clave).as_boolean();
        if (valor == nullptr) {
            v.rechazar(nodo(clave).source(), de + std::string(clave) + " debe ser true o false");
        }
        return valor->get();
    }

    orden_bytes orden() const {
        return opcion("orden", {"little", "big"}, "little") == "big" ? orden_bytes::big : orden_bytes::little;
    }

    // verdadero or falso: a byte value, or a one-character ASCII string.
    unsigned char marca(std::string_view clave, unsigned char omision) const {
        if (!hay(clave)) {
            return omision;
        }
        const toml::node& n = nodo(clave);
        // An integer is the byte itself and a string is its character's code, so 1 gives 0x01 but
        // "1" gives 0x31. An integer outside 0 to 255 is no string either and falls through to the
        // refusal at the end.
        if (const auto* entero = n.as_integer(); entero != nullptr && entero->get() >= 0 && entero->get() <= 255) {
            return static_cast<unsigned char>(entero->get());
        }
        if (const auto* texto = n.as_string();
            texto != nullptr && texto->get().size() == 1 && static_cast<unsigned char>(texto->get()[0]) < 0x80) {
            return static_cast<unsigned char>(texto->get()[0]);
        }
        v.rechazar(n.source(), de + std::string(clave) + " debe ser un entero entre 0 y 255 o un carácter ASCII");
    }

    // A date pattern's width in bytes, once it is checked.
    std::int32_t ancho_patron(const std::string& patron) const {
        const toml::source_region& donde = nodo("formato").source();
        std::string vistas;
        std::int32_t ancho = 0;
        for (std::size_t i = 0; i < patron.size(); ++i) {
            // Each byte outside a directive is one byte of the field, so "%Y-%m-%d" takes 4 + 1 +
            // 2 + 1 + 2 = 10. A literal % cannot be written, since "%%" is not among the
            // directives.
            if (patron[i] != '%') {
                ++ancho;
                continue;
            }
            // A % at the very end has no letter after it; the zero character stands in for it and
            // leads to the same refusal as an unknown letter.
            const char d = i + 1 < patron.size() ? patron[i + 1] : '\0';
            if (std::string_view("YymdjHMS").find(d) == std::string_view::npos || d == '\0') {
                v.rechazar(donde, de + "formato: % debe ir seguido de Y, y, m, d, j, H, M o S");
            }
            // `partes_del_patron` keeps a single offset for each part, so a second %m would
            // replace the first one's place.
            if (vistas.find(d) != std::string::npos) {
                v.rechazar(donde, de + "formato: %" + d + " repetido");
            }
            vistas += d;
            ancho += ancho_directiva(d);
            ++i;
        }
        const auto tiene = [&](char d) { return vistas.find(d) != std::string::npos; };
        // Exactly one of %Y and %y must be there: the equality holds when both or neither are.
        // With %j neither %m nor %d may appear, and without it both must. So "%Y%j" and "%d/%m/%y"
        // pass, while "%Y%m" and "%Y%m%j" are refused.
        if (tiene('Y') == tiene('y') || (tiene('j') ? tiene('m') || tiene('d') : !tiene('m') || !tiene('d'))) {
            v.rechazar(donde, de + "formato: una fecha lleva %Y o %y, y %m y %d o %j");
        }
        // No gaps are allowed in the time. That is what lets `leer_fecha` describe the parts
        // present with a plain count.
        if ((tiene('M') && !tiene('H')) || (tiene('S') && !tiene('M'))) {
            v.rechazar(donde, de + "formato: %M lleva %H, y %S lleva %M");
        }
        return ancho;
    }

    // The digits of a directive: %Y 4, %j 3, the others 2.
    static std::int32_t ancho_directiva(char d) { return d == 'Y' ? 4 : d == 'j' ? 3 : 2; }

    // Where the checked pattern puts each part and each literal byte.
    static void partes_del_patron(campo& c) {
        // The position of a letter in this string is its index in `donde_partes`: year 0, month 1,
        // day 2, hour 3, minute 4, second 5. For "%d/%m/%y" the day is at offset 0, the month at 3
        // and the year at 6, with the two slashes kept as literals at 2 and 5.
        constexpr std::string_view directivas = "YmdHMS";
        std::int32_t en = 0;
        for (std::size_t i = 0; i < c.patron.size(); ++i) {
            if (c.patron[i] != '%') {
                c.literales.emplace_back(en++, c.patron[i]);
                continue;
            }
            // Steps onto the letter with no bounds check, which holds because `ancho_patron` has
            // already refused a pattern ending in %.
            const char d = c.patron[++i];
            if (d == 'j') {
                c.donde_dia_del_anio = en;
            } else {
                // %y shares the year's place with %Y; only `anio_corto` records that the year has
                // two digits and needs a pivot.
                c.donde_partes.at(directivas.find(d == 'y' ? 'Y' : d)) = en;
                c.anio_corto = c.anio_corto || d == 'y';
            }
            en += ancho_directiva(d);
        }
    }

    // The characters of a number or a date in the field's code page (its
    // `codificación`, else ASCII): null when they are ASCII's.
    std::shared_ptr<const cifras_pagina> cifras_del_campo(std::string_view necesarios) const {
        // The layout's general `codificación` is not consulted here, unlike in `leer_texto`:
        // digits follow another page only when the field itself names one. "binario" gives no page
        // and so ends as ASCII too.
        if (!hay("codificación")) {
            return nullptr;
        }
        return p.cifras(p.de(tabla, "codificación", de), necesarios, nodo("codificación").source(), de);
    }

    // Refuses the first key of `claves` the field has that is not `propia`
    // to it: "K no corresponde a un(a) QUE", and for a width key what gives
    // its width.
    template <typename F>
    void solo_propias(std::initializer_list<const char*> claves, F&& propia, const std::string& que,
                      const char* ancho_de_otra) const {
        // `leer_tipo` accepts the keys of every form of a type together; this second pass narrows
        // them to the form chosen. The first offending key is the first in the order of `claves`,
        // not of the file.
        for (const char* clave : claves) {
            const std::string_view k = clave;
            if (hay(clave) && !propia(k)) {
                v.rechazar(nodo(clave).source(), de + clave + " no corresponde a " + que +
                                                     (k == "largo" || k == "bytes" ? ancho_de_otra : ""));
            }
        }
    }

    // A digit decimal's sign, point and code page.
    void leer_decimal_en_cifras(campo& c, bool zonado) const {
        // The default depends on the form: a zoned decimal has its sign at the end, a text one at
        // the start.
        c.signo_en = opcion("lugar_signo", {"inicial", "final"}, zonado ? "final" : "inicial") == "final"
                         ? lugar_signo::final
                         : lugar_signo::inicial;
        c.punto = booleano("punto", false);
        // `punto` can only be true when its key is present, so taking its node for the message is
        // sound. A zoned decimal never gets this far with that key, because `leer_decimal` refuses
        // it first.
        if (c.punto && c.signo_en == lugar_signo::final) {
            v.rechazar(nodo("punto").source(), de + "punto va con el signo delante (lugar_signo = \"inicial\")");
        }
        // A zoned decimal's sign is a digit's zone: in EBCDIC C or D, the
        // letters {A-I and }J-R through the page.
        c.cifras = cifras_del_campo(zonado ? "0123456789{ABCDEFGHI}JKLMNOPQR" : "0123456789+- .");
    }

    void leer_decimal(campo& c) const {
        // The scale is common to the four forms and required in all of them; `formato` is required
        // as well and decides which other keys may follow.
        c.escala = v.entero(tabla, "escala", 0, 30, de);
        const std::string formato = opcion("formato", {"binario", "empaquetado", "texto", "zonado"}, std::nullopt);
        const bool binario = formato == "binario";
        const bool en_cifras = formato == "texto" || formato == "zonado";
        solo_propias(
            {"bytes", "signo", "orden", "largo", "lugar_signo", "codificación", "punto"},
            [&](std::string_view k) {
                // Binary takes `bytes`, `signo` and `orden`; packed takes `largo` alone; zoned
                // adds `lugar_signo` and `codificación` to `largo`; text takes those three and
                // `punto`. A key that is new to a decimal has to be placed here as well as in
                // `claves_de_tipos`.
                return k == "largo"                                ? !binario
                       : k == "punto"                              ? formato == "texto"
                       : k == "lugar_signo" || k == "codificación" ? en_cifras
                                                                   : binario;
            },
            "un decimal " + formato, binario ? " (su ancho lo da bytes)" : " (su ancho lo da largo)");
        if (en_cifras) {
            leer_decimal_en_cifras(c, formato == "zonado");
        }
        if (binario) {
            c.formato = formato_decimal::binario;
            c.largo = bytes({1, 2, 4, 8}, 4);
            c.signo = booleano("signo", true);
            c.orden = orden();
        } else {
            c.formato = formato == "texto"    ? formato_decimal::texto
                        : formato == "zonado" ? formato_decimal::zonado
                                              : formato_decimal::empaquetado;
            c.largo = v.entero(tabla, "largo", 1, directo::tamano_maximo, de);
        }
    }

    // Seconds since 1970: their width, order, sign and no date.
    void leer_fecha_unix(campo& c) const {
        // "unix" is a word and not a pattern, so it is cleared from the field and not left where a
        // pattern is expected.
        c.patron.clear();
        // A default of 0 makes `bytes` required here: the layout has to choose between 4 and 8.
        c.largo = bytes({4, 8}, 0);
        c.orden = orden();
        c.signo = booleano("signo", true);
        if (!hay("sin_fecha")) {
            return;
        }
        const toml::node& n = nodo("sin_fecha");
        // Three outcomes: false removes the no-date value, an integer sets it, and an absent key
        // leaves what `campo` starts with. true is refused, as is a negative number in an unsigned
        // field, which could not hold it.
        if (const auto* b = n.as_boolean(); b != nullptr && !b->get()) {
            c.sin_fecha_unix.reset();
        } else if (const auto* e = n.as_integer(); e != nullptr && (c.signo || e->get() >= 0)) {
            c.sin_fecha_unix = e->get();
        } else {
            v.rechazar(n.source(), de + "sin_fecha debe ser un entero (los segundos que son sin fecha) o false");
        }
    }

    // The pivot year of a pattern with %y, and no pivot without one.
    void leer_pivote(campo& c) const {
        // Depends on `anio_corto`, so `partes_del_patron` must have run.
        if (c.anio_corto) {
            if (!hay("pivote")) {
                v.rechazar(nodo("formato").source(),
                           de + "%y pide pivote: el primero de los cien años que nombran sus dos cifras (1950, por "
                                "ejemplo)");
            }
            // The pivot opens a window of one hundred years: with 1950, "50" is 1950 and "49" is
            // 2049. The limit of 9900 keeps the last year of the window at 9999, within four
            // digits.
            c.pivote = v.entero(tabla, "pivote", 1, 9900, de);
        } else if (hay("pivote")) {
            v.rechazar(nodo("pivote").source(), de + "pivote va con %y en el formato");
        }
    }

    void leer_fecha(campo& c) const {
        c.patron = v.texto(tabla, "formato", de);
        const bool unix = c.patron == "unix";
        solo_propias(
            {"bytes", "orden", "signo", "sin_fecha", "largo", "codificación", "pivote"},
            [&](std::string_view k) { return (k == "largo" || k == "codificación" || k == "pivote") != unix; },
            unix ? "una fecha unix" : "una fecha con patrón",
            unix ? " (su ancho lo da bytes)" : " (su ancho lo da largo)");
        if (unix) {
            leer_fecha_unix(c);
            return;
        }
        // The order is needed: `ancho_patron` validates the pattern that `partes_del_patron` then
        // walks without checks, and that walk finds out whether a pivot is due.
        const std::int32_t ancho = ancho_patron(c.patron);
        partes_del_patron(c);
        leer_pivote(c);
        // %S needs %M and %M needs %H: each one more part shown.
        c.partes = 3;
        // "%Y%m%d" gives 3 parts and "%Y%m%d%H%M" gives 5. "%Y%j" also counts as 3, though it is
        // written with two directives.
        for (const std::string_view d : {"%H", "%M", "%S"}) {
            c.partes += c.patron.find(d) != std::string::npos ? 1 : 0;
        }
        std::string necesarios = "0123456789 ";
        // The pattern's own separators join the digits, so a code page that cannot write the "/"
        // of a date in one byte is refused when the layout loads and not at the first record.
        for (const auto& [en, literal] : c.literales) {
            necesarios += literal;
        }
        c.cifras = cifras_del_campo(necesarios);
        c.largo = v.entero(tabla, "largo", 1, directo::tamano_maximo, de);
        // The width follows from the pattern, yet `largo` must still be given and agree with it:
        // "%Y%m%d" takes 8, so `largo = 10` is refused.
        if (c.largo != ancho) {
            v.rechazar(nodo("largo").source(), de + "el formato " + c.patron + " ocupa " + std::to_string(ancho) +
                                                   " bytes y largo es " + std::to_string(c.largo));
        }
    }

    void leer_logico(campo& c) const {
        c.largo = 1;
        c.verdadero = marca("verdadero", 1);
        c.falso = marca("falso", 0);
        // Runs after the defaults are applied, so giving only `falso = 1` is refused as well:
        // `verdadero` is then 1 too.
        if (c.verdadero == c.falso) {
            v.rechazar(tabla.source(), de + "verdadero y falso deben ser distintos");
        }
        if (hay("desconocido")) {
            // The 0 passed here is never used, since the key is known to be present; a field
            // without the key has no unknown value at all.
            c.desconocido = marca("desconocido", 0);
            if (*c.desconocido == c.verdadero || *c.desconocido == c.falso) {
                v.rechazar(nodo("desconocido").source(), de + "desconocido debe ser distinto de verdadero y falso");
            }
        }
    }

    void leer_texto(campo& c) const {
        c.largo = v.entero(tabla, "largo", 1, directo::tamano_maximo, de);
        const std::string relleno = opcion("relleno", {"cero", "ceros", "espacios"}, "cero");
        c.relleno = relleno == "ceros"      ? relleno_texto::ceros
                    : relleno == "espacios" ? relleno_texto::espacios
                                            : relleno_texto::cero;
        // A field's own key wins over the layout's page, even when it says "binario" and leaves
        // the field with none. The checks below test `c.pagina` first for that reason.
        c.pagina = hay("codificación") ? p.de(tabla, "codificación", de) : todos.codificacion;
        // A zero byte ends or pads such a text: a page that writes zero bytes
        // inside its characters (UTF-16, UTF-32) would end it within one.
        if (std::string a; c.relleno != relleno_texto::espacios && c.pagina && !c.pagina->desde_utf8("a", a) &&
                           a.find('\0') != std::string::npos) {
            // The line reported is that of the field's own key, or the start of the field when the
            // page came from the layout's default. The letter "a" serves as the probe: in UTF-16
            // one of its two bytes is zero.
            v.rechazar(hay("codificación") ? nodo("codificación").source() : tabla.source(),
                       de + "la codificación " + c.pagina->nombre() +
                           " escribe bytes cero dentro de sus caracteres y " + "relleno es \"" +
                           (c.relleno == relleno_texto::cero ? "cero" : "ceros") +
                           "\" (un byte cero termina el texto): use relleno = \"espacios\" o otra codificación");
        }
        // Padding fills the field byte by byte, so the page's space has to be a single byte;
        // `espacio` returns 0 when it has none.
        if (c.relleno == relleno_texto::espacios && c.pagina && c.pagina->espacio() == 0) {
            v.rechazar(hay("codificación") ? nodo("codificación").source() : tabla.source(),
                       de + "la codificación " + c.pagina->nombre() +
                           " no escribe el espacio en un byte y relleno es \"espacios\"");
        }
    }

    void leer_entero(campo& c) const {
        // A layout that gives none of the three keys gets four bytes, signed, little-endian.
        c.largo = bytes({1, 2, 4, 8}, 4);
        c.signo = booleano("signo", true);
        c.orden = orden();
    }

    void leer_real(campo& c) const {
        // No default width, unlike `leer_entero`: the layout must say 4 or 8.
        c.largo = bytes({4, 8}, 0);
        c.orden = orden();
    }

    void leer_bytes(campo& c) const { c.largo = v.entero(tabla, "largo", 1, directo::tamano_maximo, de); }
};

// How the reader takes each type's own keys, beside nombre, tipo,
// desplazamiento and repeticiones: by the name of the type it records (tipo.hpp).
struct claves_tipo {
    std::string_view tipo;
    std::vector<std::string_view> claves;
    // Only sharpens a message: a `largo` given to such a type is answered with a hint to use
    // `bytes`.
    bool ancho_en_bytes; // its width is `bytes`, not `largo`
    void (lector_campo::*leer)(campo& c) const;
};

const std::vector<claves_tipo>& claves_de_tipos() {
    // Built once, on the first call. Each entry joins a type's name to its permitted keys and to
    // the method that reads them. The keys are views of string literals, so they stay valid for
    // the whole run.
    static const std::vector<claves_tipo> claves{
        {"entero", {"bytes", "signo", "orden"}, true, &lector_campo::leer_entero},
        {"real", {"bytes", "orden"}, true, &lector_campo::leer_real},
        {"decimal",
         {"escala", "formato", "bytes", "signo", "orden", "largo", "lugar_signo", "codificación", "punto"},
         false,
         &lector_campo::leer_decimal},
        {"fecha",
         {"formato", "largo", "bytes", "orden", "signo", "sin_fecha", "codificación", "pivote"},
         false,
         &lector_campo::leer_fecha},
        {"lógico", {"verdadero", "falso", "desconocido"}, false, &lector_campo::leer_logico},
        {"bytes", {"largo"}, false, &lector_campo::leer_bytes},
        {"texto", {"largo", "relleno", "codificación"}, false, &lector_campo::leer_texto},
    };
    return claves;
}

// A field as the file has it: with `repeticiones` it stands for that many
// columns. `total` is the bytes of all of them.
struct campo_leido {
    campo c;
    // 0 and 1 are not the same: both take one column, but without the key the column keeps its
    // name, while `repeticiones = 1` calls it nombre_1.
    std::int32_t repeticiones = 0; // 0: no repeticiones key
    std::int64_t total = 0;
};

// The keys every field of a type may have, beside those of where it is.
constexpr std::array<std::string_view, 16> claves_de_campo{
    "tipo",  "largo",   "bytes",        "signo",       "orden",     "escala",      "formato", "verdadero",
    "falso", "relleno", "codificación", "lugar_signo", "sin_fecha", "desconocido", "punto",   "pivote"};

// A field's type, its own keys and its offset (`otras`: the keys of its
// table that are no type's), checked to lie inside the slot with `veces`
// repetitions; what the layout holds before its status is known.
void leer_tipo(const verificador& v, paginas& p, const comunes& todos, const toml::table& tabla, const std::string& de,
               std::initializer_list<std::string_view> otras, campo& c) {
    const std::string nombre_tipo = v.texto(tabla, "tipo", de);
    c.tipo = tipo_llamado(nombre_tipo);
    const auto& todas = claves_de_tipos();
    const auto propias =
        std::find_if(todas.begin(), todas.end(), [&](const claves_tipo& t) { return t.tipo == nombre_tipo; });
    // A type must be known both to the registry behind `tipo_llamado` and to the table of keys
    // here. One added to only one of them is refused with the same message as a misspelt name.
    if (c.tipo == nullptr || propias == todas.end()) {
        v.rechazar(tabla["tipo"].node()->source(), de + "tipo debe ser " + nombres_de_tipos());
    }
    for (const auto& [clave, valor] : tabla) {
        const std::string_view k = clave.str();
        if (k != "tipo" && k != "desplazamiento" && std::find(otras.begin(), otras.end(), k) == otras.end() &&
            std::find(propias->claves.begin(), propias->claves.end(), k) == propias->claves.end()) {
            std::string regla = de;
            regla += k;
            regla += " no corresponde a un campo " + nombre_tipo;
            regla += k == "largo" && propias->ancho_en_bytes ? " (su ancho lo da bytes)" : "";
            v.rechazar(clave.source(), regla);
        }
    }
    // From here on the keys present are known to belong to the type, so its method only has to
    // check values and combinations of keys.
    const lector_campo lector{v, p, todos, tabla, de};
    (lector.*(propias->leer))(c);
    // Only the offset's own range is checked here. Whether the field fits depends on its
    // repetitions, so callers follow with `dentro_del_registro` once they know the total.
    c.desplazamiento = v.entero(tabla, "desplazamiento", 0, directo::tamano_maximo, de);
}

// Refuses a field of `total` bytes at its offset that leaves the slot.
void dentro_del_registro(const verificador& v, const comunes& todos, const toml::table& tabla, const std::string& de,
                         const campo& c, std::int64_t total) {
    // The sum is made in 64 bits. A field at 100 with 8 bytes in a record of 104 ends at 108 and
    // is refused as bytes 100 to 107; one ending exactly at 104 fits.
    if (c.desplazamiento + total > todos.tamano) {
        v.rechazar(tabla["desplazamiento"].node()->source(),
                   de + "queda fuera del registro (bytes " + std::to_string(c.desplazamiento) + " a " +
                       std::to_string(c.desplazamiento + total - 1) + " de un registro de " +
                       std::to_string(todos.tamano) + ")");
    }
}

campo_leido leer_campo(const verificador& v, paginas& p, const comunes& todos, const toml::table& tabla) {
    campo_leido leido;
    campo& c = leido.c;
    // Read before anything else, because each later message about this field starts with its name.
    c.nombre = v.texto(tabla, "nombre", "");
    if (!imprimible(c.nombre)) {
        v.rechazar(tabla["nombre"].node()->source(), "nombre no debe tener caracteres de control");
    }
    const std::string de = "campo " + c.nombre + ": ";
    // Runs before the type is read, so a misspelt key is called unknown, while a real key of
    // another type gets the message of `leer_tipo`. A new key must therefore be added to
    // `claves_de_campo` too, or it stops here.
    for (const auto& [clave, valor] : tabla) {
        const std::string_view k = clave.str();
        if (k != "nombre" && k != "desplazamiento" && k != "repeticiones" &&
            std::find(claves_de_campo.begin(), claves_de_campo.end(), k) == claves_de_campo.end()) {
            v.rechazar(clave.source(), de + "clave desconocida: " + std::string(k));
        }
    }
    // The comparison ignores ASCII case, so "Estado" is reserved as well.
    if (mismo_nombre(c.nombre, "registro") || mismo_nombre(c.nombre, "estado")) {
        v.rechazar(tabla["nombre"].node()->source(), de + "el nombre está reservado a una columna del listado");
    }
    leer_tipo(v, p, todos, tabla, de, {"nombre", "repeticiones"}, c);
    // Offsets are not negative, so a field covers byte 0 only if it starts there and this one
    // comparison is enough.
    if (c.desplazamiento == 0 && todos.estado == estado_registro::byte) {
        v.rechazar(tabla["desplazamiento"].node()->source(), de + "el byte 0 es el estado del registro");
    }
    if (tabla.get("repeticiones") != nullptr) {
        leido.repeticiones = v.entero(tabla, "repeticiones", 1, directo::tamano_maximo, de);
    }
    // Multiplied in 64 bits, since `largo` and `repeticiones` may each be as large as a whole
    // record. The bounds check just after must see the true product.
    leido.total = std::int64_t{c.largo} * std::max(leido.repeticiones, 1);
    dentro_del_registro(v, todos, tabla, de, c, leido.total);
    // Both ranges exclude their end, and the whole run of repetitions counts as one. With a status
    // of 2 bytes at 10, a field at 12 passes, because 12 < 12 is false, and one at 11 is refused.
    if (const auto& en = todos.estado_campo; en && c.desplazamiento < en->c.desplazamiento + en->c.largo &&
                                             en->c.desplazamiento < c.desplazamiento + leido.total) {
        v.rechazar(tabla.source(), de + "se superpone con el estado");
    }
    return leido;
}

// One value of the status field at `clave`, as the listing shows the field
// (a TOML string, integer, real or boolean), as the bytes the field's type
// writes for it.
std::string valor_de_estado(const verificador& v, const toml::table& tabla, std::string_view clave, const campo& c) {
    const toml::node* nodo = tabla.get(clave);
    if (nodo == nullptr) {
        v.rechazar(tabla.source(), "estado: falta " + std::string(clave));
    }
    std::string texto;
    // Each kind of value is brought to the text form first: an integer becomes its digits and a
    // boolean "true" or "false". One call to `escribir_texto` then applies the field type's own
    // rules to all of them.
    if (const auto* t = nodo->as_string()) {
        texto = t->get();
    } else if (const auto* n = nodo->as_integer()) {
        texto = std::to_string(n->get());
    } else if (const auto* b = nodo->as_boolean()) {
        texto = b->get() ? "true" : "false";
    } else {
        v.rechazar(nodo->source(), "estado: " + std::string(clave) +
                                       " debe ser un valor del campo, como lo muestra "
                                       "el listado (un texto o un entero)");
    }
    // The buffer below holds just the field's bytes and not a record, so a copy of the field is
    // placed at offset 0. With its real offset the write would land past the end of the buffer.
    campo en_cero = c;
    en_cero.desplazamiento = 0;
    std::string bytes(static_cast<std::size_t>(c.largo), '\0');
    auto* const b = static_cast<unsigned char*>(static_cast<void*>(bytes.data()));
    if (const std::optional<std::string> mal = escribir_texto(en_cero, texto, b)) {
        v.rechazar(nodo->source(), "estado: " + std::string(clave) + ": " + *mal);
    }
    return bytes;
}

// [estado]: the field that holds the status and its values.
estado_en_campo leer_estado(const verificador& v, paginas& p, const comunes& todos, const toml::table& tabla) {
    const std::string de = "estado: ";
    for (const auto& [clave, valor] : tabla) {
        const std::string_view k = clave.str();
        if (k != "desplazamiento" && k != "ocupado" && k != "borrado" && k != "vacio" &&
            std::find(claves_de_campo.begin(), claves_de_campo.end(), k) == claves_de_campo.end()) {
            v.rechazar(clave.source(), de + "clave desconocida: " + std::string(k));
        }
    }
    estado_en_campo en;
    en.c.nombre = "estado";
    leer_tipo(v, p, todos, tabla, de, {"ocupado", "borrado", "vacio"}, en.c);
    dentro_del_registro(v, todos, tabla, de, en.c, en.c.largo);
    campo en_cero = en.c;
    en_cero.desplazamiento = 0;
    // Equality is decided by the field type's `mismo_valor` on the written bytes, not by comparing
    // the TOML values, so two spellings that write the same bytes, such as 1 and "1", do not pass
    // as different.
    const auto mismo = [&](const std::string& a, const std::string& b) {
        return mismo_valor(en_cero, static_cast<const unsigned char*>(static_cast<const void*>(a.data())),
                           static_cast<const unsigned char*>(static_cast<const void*>(b.data())));
    };
    en.ocupado = valor_de_estado(v, tabla, "ocupado", en.c);
    en.borrado = valor_de_estado(v, tabla, "borrado", en.c);
    if (mismo(en.ocupado, en.borrado)) {
        v.rechazar(tabla.get("borrado")->source(), de + "ocupado y borrado deben ser distintos");
    }
    // The empty value is optional. It may coincide with the deleted one, which is noted in
    // `vacio_es_borrado` for `hacer_vacio`, but not with the occupied one, or an empty slot would
    // read as a record.
    if (tabla.get("vacio") != nullptr) {
        en.vacio = valor_de_estado(v, tabla, "vacio", en.c);
        if (mismo(*en.vacio, en.ocupado)) {
            v.rechazar(tabla.get("vacio")->source(), de + "vacio y ocupado deben ser distintos");
        }
        en.vacio_es_borrado = mismo(*en.vacio, en.borrado);
    }
    return en;
}

// estado and codificacion, at the top of the file.
comunes leer_comunes(const verificador& v, paginas& p, const toml::table& raiz, std::int32_t tamano) {
    comunes todos;
    // The size and the default page go in before the status, because a status field is read like
    // any other: it is checked against the size and, if it is a text, may use that page.
    todos.tamano = tamano;
    if (raiz.get("codificación") != nullptr) {
        todos.codificacion = p.de(raiz, "codificación", "");
    } else {
        todos.codificacion = pagina_codigos::abrir("UTF-8");
        if (!todos.codificacion) {
            v.rechazar(toml::source_region{}, "iconv no conoce la codificación UTF-8");
        }
    }
    // `estado` has two shapes: a table describes a field inside the record, while a string chooses
    // between byte 0 and no status.
    if (const toml::node* nodo = raiz.get("estado"); nodo != nullptr && nodo->is_table()) {
        todos.estado = estado_registro::campo;
        todos.estado_campo = leer_estado(v, p, todos, *nodo->as_table());
    } else if (nodo != nullptr) {
        const auto* estado = nodo->as_string();
        if (estado == nullptr || (estado->get() != "byte" && estado->get() != "ninguno")) {
            v.rechazar(nodo->source(), "estado debe ser \"byte\", \"ninguno\" o una tabla [estado] con el campo "
                                       "del estado y sus valores");
        }
        todos.estado = estado->get() == "ninguno" ? estado_registro::ninguno : estado_registro::byte;
    }
    if (const toml::node* nodo = raiz.get("primer_registro")) {
        const auto* primero = nodo->as_integer();
        // A real or a string gives a null pointer and is refused with the same message as 2 or -1.
        // Without the key the numbering starts at 0.
        if (primero == nullptr || (primero->get() != 0 && primero->get() != 1)) {
            v.rechazar(nodo->source(), "primer_registro debe ser 0 o 1");
        }
        todos.primer_registro = primero->get();
    }
    return todos;
}

// `nombre` with its ASCII capitals in lower case.
std::string en_minusculas(std::string nombre) {
    for (char& c : nombre) {
        // Bytes of accented letters are above 0x7F and stay as they are, so "Ñ" and "ñ" remain
        // different names. `mismo_nombre` folds the same range, and the two must agree for names
        // to clash alike in both.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return nombre;
}

// Every [[campo]], checked against the others, repetitions one by one.
void leer_campos(const verificador& v, paginas& p, const comunes& todos, const toml::node& campos, esquema& e) {
    if (!campos.is_array_of_tables()) {
        v.rechazar(campos.source(), "campo debe ser una lista de tablas [[campo]]");
    }
    // Runs parallel to `leidos`, entry by entry, so that a clash found later can still be reported
    // at the line of its table.
    std::vector<const toml::table*> tablas;
    std::vector<campo_leido> leidos;
    // By their lower case, to the name as written: a layout may repeat a
    // field thousands of times.
    std::unordered_map<std::string, std::string> nombres;
    for (const toml::node& elemento : *campos.as_array()) {
        tablas.push_back(elemento.as_table());
        leidos.push_back(leer_campo(v, p, todos, *tablas.back()));
    }
    for (std::size_t i = 0; i < leidos.size(); ++i) {
        const campo& a = leidos[i].c;
        // Each pair of [[campo]] entries is compared once, as whole runs of bytes. Doing this
        // before the repetitions are spread out keeps the cost tied to the number of entries and
        // not of columns.
        for (std::size_t j = 0; j < i; ++j) {
            const campo& b = leidos[j].c;
            if (a.desplazamiento < b.desplazamiento + leidos[j].total &&
                b.desplazamiento < a.desplazamiento + leidos[i].total) {
                v.rechazar(tablas[i]->source(), "campo " + a.nombre + ": se superpone con el campo " + b.nombre);
            }
        }
        // Repetitions one after another, as columns nombre_1 to nombre_N.
        for (std::int32_t r = 0; r < std::max(leidos[i].repeticiones, 1); ++r) {
            campo copia = a;
            if (leidos[i].repeticiones > 0) {
                // Appended piece by piece: GCC 12 at -O3 warns falsely on "_" + text.
                copia.nombre.append(1, '_').append(std::to_string(r + 1));
            }
            // A field at 10 of 4 bytes with 3 repetitions gives columns at 10, 14 and 18. The sum
            // stays within the record, since the whole run was checked when the field was read.
            copia.desplazamiento = a.desplazamiento + r * a.largo;
            // emplace leaves an existing entry alone and hands it back, which gives the earlier
            // spelling for the message. Spread-out names are checked as well: a field x with
            // repetitions clashes with another written as x_1.
            if (const auto [antes, nuevo] = nombres.emplace(en_minusculas(copia.nombre), copia.nombre); !nuevo) {
                v.rechazar(tablas[i]->source(),
                           "campo " + copia.nombre + ": nombre repetido" +
                               (antes->second == copia.nombre
                                    ? std::string()
                                    : " (ya hay un campo " + antes->second +
                                          ", y los nombres no distinguen mayúsculas de minúsculas)"));
            }
            e.campos.push_back(std::move(copia));
        }
    }
}

// Every [[constante]]: bytes at an offset that no field, no status and no
// other constant holds.
void leer_constantes(const verificador& v, const comunes& todos, const toml::node& constantes, esquema& e) {
    if (!constantes.is_array_of_tables()) {
        v.rechazar(constantes.source(), "constante debe ser una lista de tablas [[constante]]");
    }
    // Ranges exclude their end, so two neighbours that touch do not overlap.
    const auto ocupa = [](std::int64_t a, std::int64_t largo_a, std::int64_t b, std::int64_t largo_b) {
        return a < b + largo_b && b < a + largo_a;
    };
    for (const toml::node& elemento : *constantes.as_array()) {
        const toml::table& tabla = *elemento.as_table();
        const std::string de = "constante: ";
        v.solo_claves(tabla, {"desplazamiento", "contenido"}, de);
        // The upper limit is the last byte of the record; the end of the contents is checked once
        // their length is known.
        const std::int32_t desde = v.entero(tabla, "desplazamiento", 0, todos.tamano - 1, de);
        const std::string texto = v.texto(tabla, "contenido", de);
        const std::optional<std::string> bytes = de_hexadecimal(texto);
        if (!bytes || bytes->empty()) {
            v.rechazar(tabla.get("contenido")->source(), de + "contenido debe ser hexadecimal, dos cifras por byte");
        }
        const auto largo = static_cast<std::int64_t>(bytes->size());
        if (desde + largo > todos.tamano) {
            v.rechazar(tabla.source(), de + "queda fuera del registro (bytes " + std::to_string(desde) + " a " +
                                           std::to_string(desde + largo - 1) + " de un registro de " +
                                           std::to_string(todos.tamano) + ")");
        }
        if (todos.estado == estado_registro::byte && desde == 0) {
            v.rechazar(tabla.source(), de + "el byte 0 es el estado del registro");
        }
        if (const auto& en = todos.estado_campo; en && ocupa(desde, largo, en->c.desplazamiento, en->c.largo)) {
            v.rechazar(tabla.source(), de + "se superpone con el estado");
        }
        // These are the fields with their repetitions already spread out, each with its own
        // offset, so `largo` alone is the right length here. Without `leer_campos` run first the
        // check would find nothing.
        for (const campo& c : e.campos) {
            if (ocupa(desde, largo, c.desplazamiento, c.largo)) {
                v.rechazar(tabla.source(), de + "se superpone con el campo " + c.nombre);
            }
        }
        // Only the constants accepted so far are in the list, so each pair is tested once, when
        // its second member arrives.
        for (const auto& [otra, suyos] : e.constantes) {
            if (ocupa(desde, largo, otra, static_cast<std::int64_t>(suyos.size()))) {
                v.rechazar(tabla.source(), de + "se superpone con otra constante");
            }
        }
        e.constantes.emplace_back(desde, *bytes);
    }
}

// The keys and words of a layout written without accents, as earlier
// layouts have them: each is taken as its accented spelling, and a table that
// has both is refused (one of them would be silently lost).
void con_acentos(const verificador& v, toml::table& tabla, const std::string& de) {
    // Must run before any check of known keys, since those checks accept only the accented
    // spellings. `cargar_esquema` applies it to the root, to [estado] and to each [[campo]].
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> claves{{
        {"tamano", "tamaño"},
        {"codificacion", "codificación"},
    }};
    for (const auto& [sin, con] : claves) {
        const auto viejo = tabla.find(sin);
        if (viejo == tabla.end()) {
            continue;
        }
        if (tabla.get(con) != nullptr) {
            v.rechazar(viejo->first.source(),
                       de + std::string(con) + " y " + std::string(sin) + " son la misma clave; sobra una");
        }
        // The new key takes over the old one's place in the file, so later messages point to the
        // line the user wrote.
        toml::key nueva(con, viejo->first.source());
        // The value is moved to the new key before the old entry is erased; erasing first would
        // leave `viejo` pointing at nothing.
        tabla.insert(std::move(nueva), std::move(viejo->second));
        tabla.erase(sin);
    }
    // Here it is the value and not the key that lacks its accent: the type is registered as
    // "lógico".
    if (auto* tipo = tabla.get_as<std::string>("tipo"); tipo != nullptr && tipo->get() == "logico") {
        tipo->get() = "lógico";
    }
}

// The empty record of the layout's fields, or the refusal of the first
// field that has no empty form its own check takes.
void hacer_vacio(const verificador& v, esquema& e) {
    e.vacio.assign(static_cast<std::size_t>(e.tamano), '\0');
    auto* const registro = static_cast<unsigned char*>(static_cast<void*>(e.vacio.data()));
    for (const campo& c : e.campos) {
        // A result from `revisar` means the field refuses its bytes. Where zeros are acceptable
        // nothing is written, so the other forms are tried only for fields that need them.
        if (!revisar(c, registro)) {
            continue;
        }
        bool hecho = false;
        for (const std::string_view forma : {"", "0", "false"}) {
            // A form counts only if it can be written and the result then passes the field's own
            // check. One that is written but rejected is overwritten by the next that can be
            // written.
            if (!escribir_texto(c, forma, registro) && !revisar(c, registro)) {
                hecho = true;
                break;
            }
        }
        if (!hecho) {
            throw fallo{uso, v.ruta + ": campo " + c.nombre +
                                 ": no tiene una forma vacía que se pueda escribir (ni ceros, ni un valor vacío, 0 o "
                                 "false)"};
        }
    }
    for (const auto& [desde, bytes] : e.constantes) {
        // The replacement has the length of what it replaces, so the record keeps its size.
        // Constants overlap no field, so this undoes none of the forms written above.
        e.vacio.replace(static_cast<std::size_t>(desde), bytes.size(), bytes);
    }
    // Without a status the emptied slot equals the empty record, constants included. Otherwise it
    // starts as zeros, and for a status in byte 0 it stays so.
    e.vaciado = e.estado == estado_registro::ninguno ? e.vacio : std::string(e.vacio.size(), '\0');
    if (const auto& en = e.estado_campo) {
        // Without an empty value a slot is never empty: a new one is an
        // occupied empty record.
        const std::string& marca = en->vacio.value_or(en->ocupado);
        e.vacio.replace(static_cast<std::size_t>(en->c.desplazamiento), marca.size(), marca);
        // With an empty value distinct from the deleted one, or with none, an emptied slot is the
        // full empty record. When the two coincide it is zeros with just the status mark, without
        // constants or the fields' empty forms.
        if (!en->vacio_es_borrado) {
            e.vaciado = e.vacio;
        } else {
            e.vaciado.replace(static_cast<std::size_t>(en->c.desplazamiento), marca.size(), marca);
        }
    }
}

// The largest header or trailer a layout describes: its contents are kept
// in memory.
constexpr std::int64_t marco_mayor = std::int64_t{1} << 24;

// The table at `clave` of the root, or null when there is none.
const toml::table* tabla_de(const verificador& v, const toml::table& raiz, std::string_view clave) {
    // An absent table is normal and gives null; a key of that name holding something else, such as
    // `cola = 4`, is an error and not taken as absent.
    const toml::node* nodo = raiz.get(clave);
    if (nodo == nullptr) {
        return nullptr;
    }
    if (!nodo->is_table()) {
        v.rechazar(nodo->source(), std::string(clave) + " debe ser una tabla [" + std::string(clave) + "]");
    }
    return nodo->as_table();
}

// contenido, in hexadecimal, of at most `largo` bytes (the rest zeros).
std::string leer_contenido(const verificador& v, const toml::table& tabla, std::int64_t largo, const std::string& de,
                           const std::string& que) {
    if (tabla.get("contenido") == nullptr) {
        return std::string(static_cast<std::size_t>(largo), '\0');
    }
    const std::string texto = v.texto(tabla, "contenido", de);
    const toml::node& nodo = *tabla.get("contenido");
    std::optional<std::string> bytes = de_hexadecimal(texto);
    if (!bytes) {
        v.rechazar(nodo.source(), de + "contenido debe ser hexadecimal, dos cifras por byte");
    }
    // A negative `largo` means the contents set their own length, so neither this limit nor the
    // padding applies. cmp_greater compares the unsigned size with the signed length without
    // converting either.
    if (largo >= 0 && std::cmp_greater(bytes->size(), largo)) {
        v.rechazar(nodo.source(), de + "contenido tiene " + std::to_string(bytes->size()) + " bytes y " + que + " " +
                                      std::to_string(largo));
    }
    // Short contents are filled with zeros: "0102" in a header of 4 bytes becomes 01 02 00 00.
    if (largo >= 0) {
        bytes->resize(static_cast<std::size_t>(largo), '\0');
    }
    return *bytes;
}

cuenta_cabecera leer_cuenta(const verificador& v, const toml::node& nodo, std::int64_t cabecera) {
    const std::string de = "cabecera: cuenta: ";
    const toml::table* tabla = nodo.as_table();
    if (tabla == nullptr) {
        v.rechazar(nodo.source(), "cabecera: cuenta debe ser una tabla: { desplazamiento = 4, bytes = 4, orden = "
                                  "\"little\" }");
    }
    v.solo_claves(*tabla, {"desplazamiento", "bytes", "orden"}, de);
    cuenta_cabecera c;
    // This limit only keeps the number small; the real one is the check at the end, against the
    // header's size, when the width is known. `bytes` and `orden` may be left out, and then keep
    // what `cuenta_cabecera` starts with.
    c.desplazamiento = v.entero(*tabla, "desplazamiento", 0, marco_mayor, de);
    if (tabla->get("bytes") != nullptr) {
        const auto* bytes = tabla->get("bytes")->as_integer();
        if (bytes == nullptr || (bytes->get() != 1 && bytes->get() != 2 && bytes->get() != 4 && bytes->get() != 8)) {
            v.rechazar(tabla->get("bytes")->source(), de + "bytes debe ser 1, 2, 4 u 8");
        }
        c.bytes = static_cast<std::int32_t>(bytes->get());
    }
    if (tabla->get("orden") != nullptr) {
        const std::string orden = v.texto(*tabla, "orden", de);
        if (orden != "little" && orden != "big") {
            v.rechazar(tabla->get("orden")->source(), de + "orden debe ser \"little\" o \"big\"");
        }
        c.orden = orden == "big" ? orden_bytes::big : orden_bytes::little;
    }
    // A count at 4 with 4 bytes needs a header of at least 8; with one of 6 it is refused as bytes
    // 4 to 7.
    if (c.desplazamiento + c.bytes > cabecera) {
        v.rechazar(nodo.source(), de + "queda fuera de la cabecera (bytes " + std::to_string(c.desplazamiento) + " a " +
                                      std::to_string(c.desplazamiento + c.bytes - 1) + " de una cabecera de " +
                                      std::to_string(cabecera) + ")");
    }
    return c;
}

// [cabecera] and [cola].
marco_esquema leer_marco(const verificador& v, const toml::table& raiz, std::int32_t tamano) {
    marco_esquema m;
    if (const toml::table* cabecera = tabla_de(v, raiz, "cabecera")) {
        const std::string de = "cabecera: ";
        v.solo_claves(*cabecera, {"bytes", "contenido", "cuenta"}, de);
        m.cabecera = v.entero(*cabecera, "bytes", 1, marco_mayor, de);
        m.contenido_cabecera = leer_contenido(v, *cabecera, m.cabecera, de, "la cabecera");
        if (const toml::node* cuenta = cabecera->get("cuenta")) {
            // Read after the header's size, which bounds where the count may lie.
            m.cuenta = leer_cuenta(v, *cuenta, m.cabecera);
        }
    }
    if (const toml::table* cola = tabla_de(v, raiz, "cola")) {
        const std::string de = "cola: ";
        v.solo_claves(*cola, {"bytes", "contenido"}, de);
        m.con_cola = true;
        const toml::node* bytes = cola->get("bytes");
        if (bytes == nullptr) {
            v.rechazar(cola->source(), de + "falta bytes");
        }
        const auto* resto = bytes->as_string();
        // `bytes` is either a number or the word "resto". Any other string is left to the integer
        // branch, which refuses it with a message that names both choices.
        m.cola_resto = resto != nullptr && resto->get() == "resto";
        if (!m.cola_resto) {
            const auto* largo = bytes->as_integer();
            if (largo == nullptr || largo->get() < 1 || largo->get() > marco_mayor) {
                v.rechazar(bytes->source(), de + "bytes debe ser un entero entre 1 y " + std::to_string(marco_mayor) +
                                                " o \"resto\" (lo que siga al último registro entero)");
            }
            m.contenido_cola = leer_contenido(v, *cola, largo->get(), de, "la cola");
        } else {
            // What crear writes there must read back as the trailer, not as
            // one more slot.
            m.contenido_cola = leer_contenido(v, *cola, -1, de, "");
            // With records of 64 bytes the contents may have at most 63.
            if (std::cmp_greater_equal(m.contenido_cola.size(), tamano)) {
                v.rechazar(cola->get("contenido")->source(),
                           de + "con bytes = \"resto\", contenido debe tener menos bytes que un registro (" +
                               std::to_string(tamano) + "): lo demás se leería como un registro");
            }
        }
    }
    return m;
}

} // namespace

esquema cargar_esquema(const std::string& ruta) {
    const std::string texto = leer_todo(ruta);
    // Kept in a local variable because `v` holds a reference to it until the function returns.
    const std::string nombrada = ruta == "-" ? std::string(entrada_estandar) : ruta;
    const verificador v{nombrada};
    toml::table raiz;
    try {
        raiz = toml::parse(texto, nombrada);
    } catch (const toml::parse_error& e) {
        // Where the reader stopped, to the column: a stray character is
        // easier found so. A bare key holds only ASCII letters, digits, - and
        // _: an accented one needs its quotes.
        const toml::source_position donde = e.source().begin;
        std::string razon = razon_toml(e.description());
        const std::string_view d = e.description();
        // The parser's description quotes the character it stopped at after "saw '", which is 5
        // characters long. A byte of 0x80 or more there starts a non-ASCII character, the sign of
        // an accented key without quotes, and the hint is added.
        if (const std::size_t visto = d.find("saw '"); visto != std::string_view::npos && visto + 5 < d.size() &&
                                                       static_cast<unsigned char>(d[visto + 5]) >= 0x80) {
            razon += "; una clave con acentos va entre comillas: \"tamaño\" = 208";
        }
        throw fallo{uso, nombrada + ":" + std::to_string(std::max<toml::source_index>(donde.line, 1)) + ":" +
                             std::to_string(std::max<toml::source_index>(donde.column, 1)) +
                             ": no es TOML válido: " + razon};
    }
    con_acentos(v, raiz, "");
    if (toml::table* estado = raiz.get_as<toml::table>("estado")) {
        con_acentos(v, *estado, "estado: ");
    }
    if (toml::array* campos = raiz.get_as<toml::array>("campo")) {
        for (toml::node& elemento : *campos) {
            if (toml::table* tabla = elemento.as_table()) {
                // The name is only for the message prefix; at this stage it may be missing or of
                // another type, which `leer_campo` reports later.
                const auto* nombre = tabla->get_as<std::string>("nombre");
                con_acentos(v, *tabla, nombre != nullptr ? "campo " + nombre->get() + ": " : std::string());
            }
        }
    }
    v.solo_claves(
        raiz, {"tamaño", "estado", "primer_registro", "codificación", "campo", "constante", "cabecera", "cola"}, "");
    esquema e;
    // A layout in "ventas.toml" is called "ventas"; one read from standard input has no name.
    e.nombre = ruta == "-" ? std::string() : std::filesystem::path(ruta).stem().string();
    e.ruta = ruta;
    if (raiz.get("tamaño") == nullptr) {
        v.rechazar(toml::source_region{}, "falta tamaño");
    }
    // Comes first because the offsets of status, fields and constants are all checked against it.
    e.tamano = v.entero(raiz, "tamaño", 1, directo::tamano_maximo, "");
    paginas p(v);
    const comunes todos = leer_comunes(v, p, raiz, e.tamano);
    e.estado = todos.estado;
    e.estado_campo = todos.estado_campo;
    e.primer_registro = todos.primer_registro;
    if (const toml::node* campos = raiz.get("campo")) {
        leer_campos(v, p, todos, *campos, e);
    }
    if (const toml::node* constantes = raiz.get("constante")) {
        leer_constantes(v, todos, *constantes, e);
    }
    // Needs the fields, the constants and the status in place, since it lays all three into the
    // empty record. The header and trailer lie outside the records and play no part in it.
    hacer_vacio(v, e);
    e.marco = leer_marco(v, raiz, e.tamano);
    return e;
}

bool mismo_nombre(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from
    // `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return baja(x) == baja(y);
           });
}

directo::marco marco_de(const esquema& e) {
    // The trailer's length is that of its contents. With "resto" that is only what the layout
    // gives, and the flag says that the real trailer is whatever remains.
    return {e.marco.cabecera, static_cast<std::int64_t>(e.marco.contenido_cola.size()), e.marco.cola_resto};
}

bool crece_al_final(const esquema& e) {
    // No slot can be marked as empty in two cases: there is no status at all, or it is a field
    // without a `vacio` value. A count in the header has the same effect, whatever the status is.
    const bool nunca_vacio = e.estado == estado_registro::ninguno ||
                             (e.estado == estado_registro::campo && e.estado_campo && !e.estado_campo->vacio);
    return nunca_vacio || e.marco.cuenta.has_value();
}

std::uint64_t cuenta_en(const esquema& e, const std::string& cabecera) {
    // Only for a layout that has a count, and for a `cabecera` that holds the whole header:
    // neither is tested here.
    const cuenta_cabecera& c = *e.marco.cuenta;
    std::uint64_t valor = 0;
    for (std::int32_t i = 0; i < c.bytes; ++i) {
        // Bytes are taken from the most significant down, which in little-endian means from the
        // last one back. For 2C 01 it reads 01 and then 2C, giving 0x012C, or 300.
        const std::size_t de = static_cast<std::size_t>(c.desplazamiento) +
                               static_cast<std::size_t>(c.orden == orden_bytes::little ? c.bytes - 1 - i : i);
        valor = (valor << 8U) | static_cast<unsigned char>(cabecera[de]);
    }
    return valor;
}

bool poner_cuenta(const esquema& e, std::string& cabecera, std::uint64_t cantidad) {
    const cuenta_cabecera& c = *e.marco.cuenta;
    // Refuses a count that does not fit, such as 256 in one byte, before any byte of the header is
    // changed. The width test comes first because shifting a 64-bit value by 64 is undefined, and
    // any count fits in 8 bytes.
    if (c.bytes < 8 && cantidad >> (8U * static_cast<unsigned>(c.bytes)) != 0) {
        return false;
    }
    for (std::int32_t i = 0; i < c.bytes; ++i) {
        // Here `i` runs from the least significant byte up, the reverse of `cuenta_en`. For 300 in
        // two big-endian bytes, 2C goes to the second place and 01 to the first.
        const std::size_t en = static_cast<std::size_t>(c.desplazamiento) +
                               static_cast<std::size_t>(c.orden == orden_bytes::little ? i : c.bytes - 1 - i);
        cabecera[en] = static_cast<char>((cantidad >> (8U * static_cast<unsigned>(i))) & 0xFFU);
    }
    return true;
}

esquema solo_tamano(std::int32_t tamano) {
    esquema e;
    e.tamano = tamano;
    // A layout with a size and no fields: its empty record and its emptied slot are both all
    // zeros, and every other option keeps the default of `esquema`.
    e.vacio.assign(static_cast<std::size_t>(tamano), '\0');
    e.vaciado = e.vacio;
    return e;
}

} // namespace comando
