/*
 * Turns a few fuzzer bytes into the TOML text of one field, and a whole layout text into a loaded
 * schema. elegir_campo takes the type from the first byte and the options from the other two, and
 * works out the slot width beside the text, so a change to one must be matched in the other.
 * esquema_de_texto passes the text through a file in the target's folder and caches the outcome,
 * and clase_de sorts a loaded field back to its type.
 */
#include "catalogo.hpp"

#include "archivos.hpp"
#include "fallo.hpp"

#include <array>
#include <map>
#include <string_view>

namespace {

// Code pages of every kind: UTF-8 and bare bytes; one byte a character
// (Latin, Windows, DOS, EBCDIC, Cyrillic, Thai); several bytes a character
// (Japanese, Chinese, Korean); with shift sequences (ISO-2022, UTF-7); and
// of two or four bytes a character, with and without a byte order mark.
constexpr std::array<std::string_view, 24> paginas = {
    "", // the layout's own: UTF-8
    "utf-8",  "binario", "latin1",   "cp1252",      "ibm037",      "ibm500",
    "cp437",  "koi8-r",  "tis-620",  "iso-8859-15", "shift_jis",   "cp932",
    "euc-jp", "gb18030", "big5",     "euc-kr",      "iso-2022-jp", "iso-2022-kr",
    "utf-7",  "utf-16",  "utf-16le", "utf-32",      "ucs-2",
};

// Date patterns: each part, with and without literal bytes, a time to the
// hour, the minute and the second, parts in any order.
constexpr std::array<std::string_view, 8> patrones = {
    "%Y%m%d", "%d/%m/%Y", "%Y-%m-%d %H:%M:%S", "%Y%m%d%H%M", "%H:%M %d.%m.%Y", "%m%d%Y%H", "%Y%m%d%H%M%S", "[%d|%m|%Y]",
};

// valor goes in as it stands, so a string must pass through cita first. That escapes nothing: its
// text must hold no quote or backslash.
std::string linea(std::string_view clave, const std::string& valor) {
    return std::string(clave) + " = " + valor + "\n";
}
std::string cita(std::string_view s) { return "\"" + std::string(s) + "\""; }

} // namespace

campo_elegido elegir_campo(const unsigned char* eleccion, const std::string& nombre, std::int32_t desplazamiento) {
    const unsigned t = eleccion[0] % 7U;
    const unsigned a = eleccion[1];
    const unsigned b = eleccion[2];
    std::string s =
        "[[campo]]\n" + linea("nombre", cita(nombre)) + linea("desplazamiento", std::to_string(desplazamiento));
    std::int32_t largo = 0;
    const auto orden = [&](unsigned bit) {
        if (bit != 0) {
            s += linea("orden", cita("big"));
        }
    };
    switch (t) {
    case 0: {
        constexpr std::array<std::int32_t, 4> anchos = {1, 2, 4, 8};
        largo = anchos[a & 3U];
        s += linea("tipo", cita("entero"));
        // A four-byte width may go unwritten, leaving it to the reader's default: a = 0x42 gives
        // largo 4 and no bytes line.
        s += largo == 4 && (a & 0x40U) != 0 ? "" : linea("bytes", std::to_string(largo));
        s += (a & 4U) != 0 ? linea("signo", "false") : "";
        orden(a & 8U);
        break;
    }
    case 1:
        largo = (a & 1U) != 0 ? 8 : 4;
        s += linea("tipo", cita("real")) + linea("bytes", std::to_string(largo));
        orden(a & 2U);
        break;
    case 2: {
        s += linea("tipo", cita("decimal")) + linea("escala", std::to_string(b % 31U));
        const unsigned formato = a % 3U;
        if (formato == 0) {
            constexpr std::array<std::int32_t, 4> anchos = {1, 2, 4, 8};
            // a is spent digit by digit: 45 leaves 0 for formato, 15 & 3 = 3 for eight bytes, 3 &
            // 1 = 1 for unsigned and 1 & 1 = 1 for big-endian.
            largo = anchos[(a / 3U) & 3U];
            s += linea("formato", cita("binario")) + linea("bytes", std::to_string(largo));
            s += ((a / 12U) & 1U) != 0 ? linea("signo", "false") : "";
            orden((a / 24U) & 1U);
        } else {
            largo = static_cast<std::int32_t>((a / 3U) % 12U) + 1;
            s += linea("formato", cita(formato == 1 ? "empaquetado" : "texto")) + linea("largo", std::to_string(largo));
        }
        break;
    }
    case 3: {
        s += linea("tipo", cita("fecha"));
        // Ten choices: 0 and 1 are unix times of four and eight bytes, 2 to 9 the patterns.
        const unsigned p = a % (patrones.size() + 2);
        if (p < 2) {
            largo = p == 0 ? 4 : 8;
            s += linea("formato", cita("unix")) + linea("bytes", std::to_string(largo));
            orden(b & 1U);
        } else {
            const std::string_view patron = patrones[p - 2];
            largo = 0;
            for (std::size_t i = 0; i < patron.size(); ++i) {
                // A literal counts one byte, %Y four and another part two: %d/%m/%Y gives 2 + 1 +
                // 2 + 1 + 4 = 10. The inner ++i steps over the letter, so no pattern may end in a
                // lone %.
                largo += patron[i] != '%' ? 1 : (patron[++i] == 'Y' ? 4 : 2);
            }
            s += linea("formato", cita(patron)) + linea("largo", std::to_string(largo));
        }
        break;
    }
    case 4: {
        // Values are TOML as written, quotes included, and an empty one leaves its key out.
        constexpr std::array<std::array<std::string_view, 2>, 6> marcas = {{
            {"", ""},
            {"\"S\"", "\"N\""},
            {"0", "255"},
            {"\"1\"", "\"0\""},
            {"255", ""},
            {"\"T\"", "\"F\""},
        }};
        largo = 1;
        const auto& m = marcas[a % marcas.size()];
        s += linea("tipo", cita("logico"));
        s += m[0].empty() ? "" : linea("verdadero", std::string(m[0]));
        s += m[1].empty() ? "" : linea("falso", std::string(m[1]));
        break;
    }
    case 5:
        largo = static_cast<std::int32_t>(a % 12U) + 1;
        s += linea("tipo", cita("bytes")) + linea("largo", std::to_string(largo));
        break;
    default: {
        // The length comes from b because a is used up by padding and page: a = 46 gives 46 & 3 =
        // 2, ceros, and 46 >> 2 = 11, shift_jis.
        largo = static_cast<std::int32_t>(b % 20U) + 1;
        constexpr std::array<std::string_view, 4> rellenos = {"", "cero", "ceros", "espacios"};
        s += linea("tipo", cita("texto")) + linea("largo", std::to_string(largo));
        s += rellenos[a & 3U].empty() ? "" : linea("relleno", cita(rellenos[a & 3U]));
        const std::string_view pagina = paginas[(a >> 2U) % paginas.size()];
        s += pagina.empty() ? "" : linea("codificacion", cita(pagina));
        break;
    }
    }
    return {s, largo};
}

// Compares the loaded type's own name, which for flags is the accented lógico although
// elegir_campo writes logico. A null type or an unlisted name gives otra.
clase_campo clase_de(const comando::campo& c) {
    static constexpr std::array<std::pair<std::string_view, clase_campo>, 7> clases = {{
        {"entero", clase_campo::entero},
        {"real", clase_campo::real},
        {"decimal", clase_campo::decimal},
        {"fecha", clase_campo::fecha},
        {"lógico", clase_campo::logico},
        {"bytes", clase_campo::bytes},
        {"texto", clase_campo::texto},
    }};
    for (const auto& [nombre, clase] : clases) {
        if (c.tipo != nullptr && c.tipo->nombre == nombre) {
            return clase;
        }
    }
    return clase_campo::otra;
}

std::shared_ptr<const comando::esquema> esquema_de_texto(const std::string& texto) {
    static std::map<std::string, std::shared_ptr<const comando::esquema>> leidos;
    if (const auto hallado = leidos.find(texto); hallado != leidos.end()) {
        return hallado->second;
    }
    const std::string ruta = (carpeta_propia("fuzz") / "formato.toml").string();
    escribir(ruta, texto);
    // Stays null when the reader refuses the text. The null is cached too, so a refused layout is
    // not read again while its entry lasts.
    std::shared_ptr<const comando::esquema> e;
    try {
        e = std::make_shared<const comando::esquema>(comando::cargar_esquema(ruta));
    } catch (const comando::fallo&) {
    }
    if (leidos.size() >= 4096) {
        // Layouts already handed out outlive this through their shared_ptr; a text seen again
        // afterwards is read anew.
        leidos.clear(); // memory bounded however many layouts a run makes
    }
    leidos.emplace(texto, e);
    return e;
}
