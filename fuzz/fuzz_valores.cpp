// Every field type and option over arbitrary slot bytes, and over an
// arbitrary value given to import. The first three bytes pick the field
// (catalogo.hpp), the fourth whether the layout has a status byte and how
// many bytes follow the field; then come the slot's bytes, then the value.
//
// The slot's bytes: whatever the check (verificar's) accepts is shown, and
// its text is taken back by importar, into an empty slot, as bytes that
// pass the check and show the same text again; laid over the slot it came
// from (as `listar | importar --reemplazar` does) it leaves every byte as it
// was. Its JSON value writes the same bytes as its text, its CSV value is
// its text quoted as RFC 4180 says (by the general writer and by a
// listing's row, with any separator), and it has a SQLite value. Bytes that
// cannot be shown are bytes the check reports.
//
// The value: whatever importar takes reads back as itself: the bytes it
// writes pass the check and show the text given (a blank-padded text less
// its trailing blanks) or a text that writes the same bytes again; and a
// value refused leaves the bytes as they were.
#include "cadena_json.hpp"
#include "captura.hpp"
#include "catalogo.hpp"
#include "fila_csv.hpp"
#include "valores.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using comando::campo;
using bytes = std::vector<unsigned char>;

// What a finding shows: the field, its bytes and the texts.
std::string detalle(const campo& c, const unsigned char* registro, const std::string& texto) {
    return "field " + c.nombre + " bytes " +
           hexadecimal(registro + c.desplazamiento, static_cast<std::size_t>(c.largo)) + " text [" + texto + "]";
}

bool mismos_bytes(const campo& c, const bytes& a, const bytes& b) {
    return std::equal(a.begin() + c.desplazamiento, a.begin() + c.desplazamiento + c.largo,
                      b.begin() + c.desplazamiento);
}

bool utf8_valido(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A JSON value as the JSON Lines reader hands it to a field: a number as
// written (`crudo`), a string by its text (held in `cadena`).
class tal_como_vino final : public comando::origen_json {
public:
    explicit tal_como_vino(std::string crudo) : crudo_(std::move(crudo)) {}
    std::string como_vino() const override { return crudo_; }

private:
    std::string crudo_;
};

comando::valor_json valor_de(const nlohmann::json& v, const std::string& crudo, const comando::origen_json& de,
                             std::string& cadena) {
    comando::valor_json j;
    j.origen = &de;
    if (v.is_string()) {
        cadena = v.get<std::string>();
        j.tipo = comando::valor_json::clase::cadena;
        j.texto = cadena;
    } else if (v.is_number()) {
        j.tipo = comando::valor_json::clase::numero;
        j.texto = crudo;
    } else if (v.is_boolean()) {
        j.tipo = comando::valor_json::clase::logico;
        j.logico = v.get<bool>();
    } else if (v.is_array()) {
        j.tipo = comando::valor_json::clase::arreglo;
    } else if (v.is_object()) {
        j.tipo = comando::valor_json::clase::objeto;
    }
    return j;
}

// The value RFC 4180 writes for `t` with `separador`.
std::string citado(const std::string& t, char separador) {
    if (t.find_first_of(std::string{separador, '"', '\r', '\n'}) == std::string::npos) {
        return t;
    }
    std::string s = "\"";
    for (const char ch : t) {
        s += ch == '"' ? "\"\"" : std::string(1, ch);
    }
    return s + "\"";
}

// A page with more than one way to write a text (shift sequences, a
// header, a byte order mark, UTF-7's optional direct characters) writes
// each text one way, which may be longer than the way the slot holds it,
// longer than the field, or (for bytes its reader lets through, an escape
// byte of ISO-2022) not read back the same: such a value is refused, named,
// into an empty slot, and kept as it is when laid back over its own slot.
bool de_una_forma(const campo& c, const std::string& problema) {
    return clase_de(c) == clase_campo::texto && c.pagina && !c.pagina->utf8() && !c.pagina->un_byte() &&
           ((problema.find(": texto de ") != std::string::npos &&
             problema.find(" bytes; caben ") != std::string::npos) ||
            problema.find(": una vez escrito ") != std::string::npos);
}

// Such a page's bytes after a text's last blank may read as nothing (a
// shift sequence), so a blank-padded text lists with trailing blanks, which
// imported are its padding.
bool blancos_de_una_forma(const campo& c, const std::string& texto) {
    return clase_de(c) == clase_campo::texto && c.relleno == comando::relleno_texto::espacios && c.pagina &&
           !c.pagina->utf8() && !c.pagina->un_byte() && texto.ends_with(' ');
}

// Laid over `registro` as importar lays a row's image: the slot's bytes as
// they were.
void kept_over_itself(const comando::esquema& e, const campo& c, const bytes& registro, bytes imagen,
                      const std::string& texto) {
    if (e.estado == comando::estado_registro::byte) {
        imagen[0] = registro[0];
    }
    bytes encima = registro;
    comando::poner_fila(e, imagen.data(), encima.data());
    exigir(encima == registro, "a value imported over itself leaves the slot's bytes as they were",
           detalle(c, registro.data(), texto));
}

void listed_value(const comando::esquema& e, const campo& c, const bytes& registro) {
    const bool aceptado = !comando::revisar(c, registro.data());
    std::string texto;
    const bool mostrado = comando::agregar_texto(texto, c, registro.data());
    exigir(mostrado || !aceptado, "a value that cannot be shown is one the check reports",
           detalle(c, registro.data(), ""));
    std::string json;
    const bool en_json = comando::agregar_json(json, c, registro.data(), comando::agregar_cadena_json);
    const bool texto_tal_cual = clase_de(c) == clase_campo::texto && (!c.pagina || c.pagina->utf8());
    exigir(en_json || !aceptado || (texto_tal_cual && !utf8_valido(texto)),
           "a value the check accepts has a JSON value (but a text that is not UTF-8)",
           detalle(c, registro.data(), texto));
    if (!aceptado || blancos_de_una_forma(c, texto)) {
        return;
    }

    // Into an empty slot, and back.
    bytes vacio(registro.size(), 0);
    const std::optional<std::string> mal = comando::escribir_texto(c, texto, vacio.data());
    if (mal && de_una_forma(c, *mal)) {
        return;
    }
    exigir(!mal, "a value listed is taken back by importar",
           detalle(c, registro.data(), texto) + ": " + mal.value_or(""));
    exigir(!comando::revisar(c, vacio.data()), "a value listed, imported into an empty slot, passes the check",
           detalle(c, vacio.data(), texto));
    std::string otra_vez;
    exigir(comando::agregar_texto(otra_vez, c, vacio.data()) && otra_vez == texto,
           "a value listed, imported into an empty slot, lists as the same text",
           detalle(c, vacio.data(), texto) + " became [" + otra_vez + "]");
    kept_over_itself(e, c, registro, vacio, texto);

    // The same value through JSON: the same bytes.
    if (en_json) {
        const nlohmann::json valor = nlohmann::json::parse(json, nullptr, false);
        exigir(!valor.is_discarded(), "a JSON value listed is JSON", json);
        bytes desde_json(registro.size(), 0);
        const tal_como_vino de(json);
        std::string cadena;
        const std::optional<std::string> mal_json =
            comando::escribir_json(c, valor_de(valor, json, de, cadena), desde_json.data());
        exigir(!mal_json, "a JSON value listed is taken back by importar",
               detalle(c, registro.data(), json) + ": " + mal_json.value_or(""));
        exigir(mismos_bytes(c, desde_json, vacio), "a JSON value writes the bytes its text writes",
               detalle(c, desde_json.data(), json) + " and " + detalle(c, vacio.data(), texto));
        kept_over_itself(e, c, registro, desde_json, json);
    }

    // CSV: the general writer, and a listing's rows with any separator.
    std::string csv;
    exigir(comando::agregar_valor_csv(csv, c, registro.data()) && csv == citado(texto, ','),
           "a CSV value is its text, quoted as RFC 4180 says", detalle(c, registro.data(), texto) + " as " + csv);
    for (const char separador : {',', ';', '\t', '|'}) {
        const comando::fila_csv fila({&c}, separador);
        std::string linea = "x";
        exigir(fila.agregar(linea, 7, "ocupado", registro.data()) == nullptr &&
                   linea == "x7" + std::string(1, separador) + "ocupado" + std::string(1, separador) +
                                citado(texto, separador) + "\n",
               "a listing's CSV row holds the value's text, quoted for its separator",
               detalle(c, registro.data(), texto) + " as " + linea);
    }

    // SQLite: every value has one, but an unsigned integer past 2^63 - 1.
    std::string apoyo;
    const comando::valor_sql v = comando::valor_sqlite(c, registro.data(), apoyo);
    const bool sin_signo_grande = clase_de(c) == clase_campo::entero && !c.signo && c.largo == 8 &&
                                  std::stoull(texto) > std::numeric_limits<std::int64_t>::max();
    exigir(v.tipo != comando::valor_sql::clase::ninguno || sin_signo_grande,
           "a value the check accepts has a SQLite value", detalle(c, registro.data(), texto));
    const bool textual =
        clase_de(c) == clase_campo::decimal || clase_de(c) == clase_campo::fecha || clase_de(c) == clase_campo::texto;
    if (textual && v.tipo != comando::valor_sql::clase::nulo) {
        exigir(v.datos == texto, "a SQLite text or numeric is the value's text", detalle(c, registro.data(), texto));
    }
}

void given_value(const campo& c, const bytes& registro, const std::string& valor) {
    bytes vacio(registro.size(), 0);
    const std::optional<std::string> mal = comando::escribir_texto(c, valor, vacio.data());
    bytes encima = registro;
    const std::optional<std::string> mal_encima = comando::escribir_texto(c, valor, encima.data());
    exigir(mal.has_value() == mal_encima.has_value(), "a value is taken or refused whatever the slot held",
           detalle(c, registro.data(), valor));
    if (mal) {
        exigir(std::all_of(vacio.begin(), vacio.end(), [](unsigned char b) { return b == 0; }) && encima == registro,
               "a value refused leaves the bytes as they were", detalle(c, registro.data(), valor));
        return;
    }
    exigir(mismos_bytes(c, vacio, encima), "a value writes the same bytes whatever the slot held",
           detalle(c, encima.data(), valor));
    exigir(!comando::revisar(c, vacio.data()), "a value importar takes passes the check",
           detalle(c, vacio.data(), valor));
    std::string texto;
    exigir(comando::agregar_texto(texto, c, vacio.data()), "a value importar takes can be shown",
           detalle(c, vacio.data(), valor));
    if (clase_de(c) == clase_campo::texto) {
        std::string esperado = valor;
        if (c.relleno == comando::relleno_texto::espacios) {
            esperado.erase(esperado.find_last_not_of(' ') + 1);
        }
        exigir(texto == esperado, "a text importar takes lists as itself",
               detalle(c, vacio.data(), valor) + " lists as [" + texto + "]");
        return;
    }
    bytes de_nuevo(registro.size(), 0);
    const std::optional<std::string> otra = comando::escribir_texto(c, texto, de_nuevo.data());
    exigir(!otra && mismos_bytes(c, de_nuevo, vacio), "a value importar takes lists as a text that writes it again",
           detalle(c, vacio.data(), valor) + " lists as [" + texto + "]");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    if (largo < bytes_de_eleccion + 1) {
        return 0;
    }
    const bool sin_estado = (datos[bytes_de_eleccion] & 1U) != 0;
    const std::int32_t despues = (datos[bytes_de_eleccion] >> 1U) & 3U;
    const std::int32_t desplazamiento = sin_estado ? 0 : 1;
    const campo_elegido elegido = elegir_campo(datos, "v", desplazamiento);
    const std::int32_t tamano = desplazamiento + elegido.largo + despues;
    const std::string formato =
        "tamano = " + std::to_string(tamano) + "\n" + (sin_estado ? "estado = \"ninguno\"\n" : "") + elegido.toml;
    const auto e = esquema_de_texto(formato);
    if (!e) {
        return 0; // an option the reader refuses (a blank padding in a page without a one-byte blank)
    }
    const campo& c = e->campos.at(0);
    const std::size_t desde = bytes_de_eleccion + 1;
    const std::size_t del_slot = std::min(largo - desde, static_cast<std::size_t>(tamano));
    bytes registro(datos + desde, datos + desde + del_slot);
    registro.resize(static_cast<std::size_t>(tamano), 0);
    const std::string valor(reinterpret_cast<const char*>(datos) + desde + del_slot, largo - desde - del_slot);
    listed_value(*e, c, registro);
    given_value(c, registro, valor);
    return 0;
}
