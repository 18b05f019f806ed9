#include "filas.hpp"

#include "castellano.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <csv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

namespace comando {
namespace {

// What a column of the input is.
enum class columna { registro, estado, campo };

// A value as the messages show it: on one line, and not too long. Only its
// first bytes are looked at, however long it is.
std::string mostrado(std::string_view valor) {
    constexpr std::size_t limite = 40;
    const std::string visible = para_terminal(valor.substr(0, limite + 1));
    return visible.size() <= limite ? visible : visible.substr(0, limite) + "...";
}

std::optional<std::int64_t> como_entero(std::string_view texto) {
    std::int64_t valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

// One row being turned into a slot image; every setter notes its problem.
class armado {
public:
    armado(const esquema& e, std::int32_t registros, lote& destino, std::int64_t linea)
        : e_(e), registros_(registros), lote_(destino), linea_(linea), imagen_(static_cast<std::size_t>(e.tamano)) {
        if (e.estado == estado_registro::byte) {
            imagen_[0] = directo::estado::ocupado;
        }
    }

    void problema(const std::string& texto) {
        lote_.problemas.push_back({linea_, texto});
        bien_ = false;
    }

    void registro(std::optional<std::int64_t> numero, std::string_view como_vino) {
        if (!numero) {
            problema("registro no es un numero: " + mostrado(como_vino));
        } else if (*numero < 0 || *numero >= registros_) {
            problema("registro " + std::to_string(*numero) + " fuera del archivo, que tiene " +
                     std::to_string(registros_) + " registros");
        } else {
            registro_ = static_cast<std::int32_t>(*numero);
        }
    }

    void estado(std::string_view valor) {
        if (e_.estado == estado_registro::ninguno) {
            // As listar writes it: every slot is a record.
            if (valor != "ocupado") {
                problema("estado debe ser ocupado: los registros no tienen byte de estado: " + mostrado(valor));
            }
        } else if (valor == "ocupado") {
            imagen_[0] = directo::estado::ocupado;
        } else if (valor == "borrado") {
            imagen_[0] = directo::estado::borrado;
        } else {
            problema("estado debe ser ocupado o borrado: " + mostrado(valor));
        }
    }

    // A field's value as CSV gives it.
    void valor(const campo& c, std::string_view texto) {
        if (const std::optional<std::string> mal = escribir_texto(c, texto, imagen_.data())) {
            problema(*mal);
        }
    }

    // A field's value as JSON gives it; `crudo`: a real number as written.
    void valor(const campo& c, const nlohmann::json& v, std::string_view crudo) {
        if (const std::optional<std::string> mal = escribir_json(c, v, imagen_.data(), crudo)) {
            problema(*mal);
        }
    }

    // Keeps the row when it had no problem.
    void terminar() {
        if (!bien_ || !registro_) {
            return;
        }
        lote_.filas.push_back({*registro_, linea_, lote_.imagenes.size() / static_cast<std::size_t>(e_.tamano)});
        lote_.imagenes.insert(lote_.imagenes.end(), imagen_.begin(), imagen_.end());
    }

private:
    const esquema& e_;
    std::int32_t registros_;
    lote& lote_;
    std::int64_t linea_;
    std::vector<unsigned char> imagen_;
    std::optional<std::int32_t> registro_;
    bool bien_ = true;
};

// What each name of the input stands for: registro, estado, or a field.
std::optional<std::pair<columna, std::size_t>> buscar_columna(const esquema& e, std::string_view nombre) {
    if (nombre == "registro") {
        return std::pair{columna::registro, std::size_t{0}};
    }
    if (nombre == "estado") {
        return std::pair{columna::estado, std::size_t{0}};
    }
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        if (e.campos[i].nombre == nombre) {
            return std::pair{columna::campo, i};
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- CSV

struct lector_csv {
    lector_csv(const esquema& de, std::int32_t cuantos, lote& en) : e(de), registros(cuantos), destino(en) {}

    const esquema& e;
    std::int32_t registros;
    lote& destino;
    std::vector<std::string> valores; // of the record being read
    std::int64_t linea = 0;           // the input line being fed
    std::int64_t inicio = 0;          // where the record being read starts
    bool en_registro = false;
    bool con_cabecera = false;
    bool cabecera_sana = true;
    std::vector<std::pair<columna, std::size_t>> columnas; // by position, from the header

    void cabecera() {
        con_cabecera = true;
        std::vector<bool> vista(e.campos.size() + 2);
        for (const std::string& nombre : valores) {
            const auto c = buscar_columna(e, nombre);
            if (!c) {
                destino.problemas.push_back({inicio, "columna desconocida: " + mostrado(nombre)});
                cabecera_sana = false;
                continue;
            }
            const std::size_t cual = c->first == columna::registro ? 0
                                     : c->first == columna::estado ? 1
                                                                   : 2 + c->second;
            if (vista[cual]) {
                destino.problemas.push_back({inicio, "columna repetida: " + nombre});
                cabecera_sana = false;
            }
            vista[cual] = true;
            columnas.push_back(*c);
        }
        if (!vista[0]) {
            destino.problemas.push_back({inicio, "falta la columna registro"});
            cabecera_sana = false;
        }
        for (std::size_t i = 0; i < e.campos.size(); ++i) {
            if (!vista[2 + i]) {
                destino.problemas.push_back({inicio, "falta la columna " + e.campos[i].nombre});
                cabecera_sana = false;
            }
        }
    }

    void fila() {
        armado a(e, registros, destino, inicio);
        if (valores.size() != columnas.size()) {
            a.problema("la fila tiene " + std::to_string(valores.size()) + " valores y la cabecera " +
                       std::to_string(columnas.size()));
            return;
        }
        for (std::size_t i = 0; i < valores.size(); ++i) {
            const std::string& v = valores[i];
            switch (columnas[i].first) {
            case columna::registro:
                a.registro(como_entero(v), v);
                break;
            case columna::estado:
                a.estado(v);
                break;
            case columna::campo: {
                a.valor(e.campos[columnas[i].second], v);
                break;
            }
            }
        }
        a.terminar();
    }

    static void al_valor(void* datos, std::size_t largo, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (!l.en_registro) {
            l.en_registro = true;
            l.inicio = l.linea;
        }
        l.valores.emplace_back(static_cast<const char*>(datos), largo);
    }

    static void al_fin_de_registro(int /*terminador*/, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (!l.con_cabecera) {
            l.cabecera();
        } else if (l.cabecera_sana) {
            l.fila();
        }
        l.valores.clear();
        l.en_registro = false;
    }
};

// Bytes are data: no space is trimmed around an unquoted value.
int nunca_espacio(unsigned char /*c*/) { return 0; }

void leer_csv(lector_csv& l, std::string_view texto) {
    csv_parser p{};
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> liberar(&p, csv_free);
    csv_set_space_func(&p, nunca_espacio);
    // libcsv grows a value's buffer by this much at a time: by its default of
    // 128 bytes, a value of megabytes would be copied over and over.
    csv_set_blk_size(&p, 1U << 16U);
    // Fed a line at a time, so that each record knows the line it starts on.
    std::size_t desde = 0;
    while (desde < texto.size()) {
        const std::size_t fin = texto.find('\n', desde);
        const std::size_t hasta = fin == std::string_view::npos ? texto.size() : fin + 1;
        ++l.linea;
        const std::string_view linea = texto.substr(desde, hasta - desde);
        if (!l.en_registro && linea.find_first_not_of("\r\n") != std::string_view::npos) {
            l.en_registro = true;
            l.inicio = l.linea;
        }
        if (csv_parse(&p, linea.data(), linea.size(), lector_csv::al_valor, lector_csv::al_fin_de_registro, &l) !=
            linea.size()) {
            l.destino.problemas.push_back({l.linea, "CSV mal formado: " + razon_csv(csv_error(&p))});
            return;
        }
        desde = hasta;
    }
    if (csv_fini(&p, lector_csv::al_valor, lector_csv::al_fin_de_registro, &l) != 0) {
        l.destino.problemas.push_back({l.inicio, "CSV mal formado: falta la comilla que cierra un valor"});
        return;
    }
    if (!l.con_cabecera) {
        l.destino.problemas.push_back({1, "falta la fila de cabecera"});
    }
}

// ---------------------------------------------------------------- JSON Lines

std::optional<std::int64_t> entero_json(const nlohmann::json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX) ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                                                          : std::nullopt;
    }
    return std::nullopt;
}

// The JSON reader keeps a number with a fraction or an exponent as the
// nearest double; a decimal or a real takes it exactly from its text, which
// only the reader's SAX interface gives. A second, cheap pass over the line,
// made only for such numbers.
class reales_de_objeto : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit reales_de_objeto(std::map<std::string, std::string>& destino) : destino_(destino) {}

    // A key given twice keeps its last value, as the JSON reader does: any
    // other value at the top drops an earlier number's text.
    bool null() override { return otro(); }
    bool boolean(bool /*valor*/) override { return otro(); }
    bool number_integer(number_integer_t /*valor*/) override { return otro(); }
    bool number_unsigned(number_unsigned_t /*valor*/) override { return otro(); }
    bool number_float(number_float_t /*valor*/, const string_t& escrito) override {
        if (profundidad_ == 1) {
            destino_[clave_] = escrito;
        }
        return true;
    }
    bool string(string_t& /*valor*/) override { return otro(); }
    bool binary(binary_t& /*valor*/) override { return otro(); }
    bool start_object(std::size_t /*elementos*/) override {
        otro();
        ++profundidad_;
        return true;
    }
    bool key(string_t& clave) override {
        if (profundidad_ == 1) {
            clave_ = clave;
        }
        return true;
    }
    bool end_object() override {
        --profundidad_;
        return true;
    }
    bool start_array(std::size_t /*elementos*/) override {
        otro();
        ++profundidad_;
        return true;
    }
    bool end_array() override {
        --profundidad_;
        return true;
    }
    bool parse_error(std::size_t /*donde*/, const std::string& /*visto*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

private:
    bool otro() {
        if (profundidad_ == 1) {
            destino_.erase(clave_);
        }
        return true;
    }

    std::map<std::string, std::string>& destino_;
    std::string clave_;
    int profundidad_ = 0;
};

// Each top-level key's number with a fraction or an exponent, as written.
std::map<std::string, std::string> reales_escritos(std::string_view linea) {
    std::map<std::string, std::string> escritos;
    if (linea.find_first_of(".eE") == std::string_view::npos) {
        return escritos; // no such number: no second pass
    }
    reales_de_objeto lector(escritos);
    (void)nlohmann::json::sax_parse(linea, &lector);
    return escritos;
}

// Over the bytes of a line, noting in `leido` how far the JSON reader has
// read: where each of its events happens.
class contado {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    contado(const char* p, const char** leido) : p_(p), leido_(leido) {}
    reference operator*() const { return *p_; }
    contado& operator++() {
        *leido_ = ++p_;
        return *this;
    }
    bool operator==(const contado& otro) const { return p_ == otro.p_; }
    bool operator!=(const contado& otro) const { return p_ != otro.p_; }

private:
    const char* p_;
    const char** leido_;
};

// Finds, by the reader's events, the bytes of the line that hold the value
// of the key `clave` of the outer object (its last, as the parsed object
// keeps it). Builds nothing and keeps no value: any depth of nesting costs
// only the reader's own stack of open brackets.
class buscador final : public nlohmann::json_sax<nlohmann::json> {
public:
    buscador(std::string_view linea, std::string_view clave, const char** leido)
        : linea_(linea), clave_(clave), leido_(leido) {}

    std::string_view valor() const { return valor_; }

    bool null() override { return escalar(); }
    bool boolean(bool /*val*/) override { return escalar(); }
    bool number_integer(number_integer_t /*val*/) override { return numero(); }
    bool number_unsigned(number_unsigned_t /*val*/) override { return numero(); }
    bool number_float(number_float_t /*val*/, const string_t& /*s*/) override { return numero(); }
    bool string(string_t& /*val*/) override { return escalar(); }
    bool binary(binary_t& /*val*/) override { return escalar(); }
    bool start_object(std::size_t /*elements*/) override { return abrir(); }
    bool start_array(std::size_t /*elements*/) override { return abrir(); }
    bool end_object() override { return cerrar(); }
    bool end_array() override { return cerrar(); }
    bool key(string_t& val) override {
        if (profundidad_ == 1) {
            en_la_clave_ = val == clave_;
            desde_ = hasta_leido();
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::json::exception& /*ex*/) override {
        return false;
    }

private:
    std::size_t hasta_leido() const { return static_cast<std::size_t>(*leido_ - linea_.data()); }

    // The value of a key of the outer object ends here: from after its key's
    // colon to `fin`.
    void terminar(std::size_t fin) {
        if (!en_la_clave_) {
            return;
        }
        std::size_t inicio = linea_.find_first_not_of(" \t\n\r", desde_);
        if (inicio < fin && linea_[inicio] == ':') {
            inicio = linea_.find_first_not_of(" \t\n\r", inicio + 1);
        }
        valor_ = inicio < fin ? linea_.substr(inicio, fin - inicio) : std::string_view{};
        en_la_clave_ = false;
    }
    bool escalar() {
        if (profundidad_ == 1) {
            terminar(hasta_leido());
        }
        return true;
    }
    // The reader has looked at the byte after a number.
    bool numero() {
        if (profundidad_ == 1) {
            std::size_t fin = hasta_leido();
            while (fin > desde_ &&
                   std::string_view("0123456789+-.eE").find(linea_[fin - 1]) == std::string_view::npos) {
                --fin;
            }
            terminar(fin);
        }
        return true;
    }
    bool abrir() {
        ++profundidad_;
        return true;
    }
    bool cerrar() {
        --profundidad_;
        if (profundidad_ == 1) {
            terminar(hasta_leido());
        }
        return true;
    }

    std::string_view linea_;
    std::string_view clave_;
    const char** leido_;
    std::size_t profundidad_ = 0;
    std::size_t desde_ = 0; // right after the current key of the outer object
    bool en_la_clave_ = false;
    std::string_view valor_;
};

// The value of `clave` in a line the JSON reader has already parsed, as
// the line's own bytes: what the messages quote, never a value serialized.
std::string_view en_la_linea(std::string_view linea, std::string_view clave) {
    const char* leido = linea.data();
    buscador b(linea, clave, &leido);
    (void)nlohmann::json::sax_parse(contado(linea.data(), &leido), contado(linea.data() + linea.size(), &leido), &b);
    return b.valor();
}

// How a value that is not what its column takes is quoted: a number by the
// reader (it is short), anything else by the bytes of the line.
std::string como_vino(std::string_view linea, std::string_view clave, const nlohmann::json& valor) {
    return valor.is_number() ? valor.dump() : std::string(en_la_linea(linea, clave).substr(0, 64));
}

void fila_json(const esquema& e, std::int32_t registros, lote& destino, std::int64_t linea, std::string_view texto) {
    armado a(e, registros, destino, linea);
    nlohmann::json objeto;
    try {
        objeto = nlohmann::json::parse(texto);
    } catch (const nlohmann::json::exception& error) { // a parse error, or a number too large for any type
        a.problema(razon_json(error));
        return;
    }
    if (!objeto.is_object()) {
        a.problema("se esperaba un objeto JSON");
        return;
    }
    const std::map<std::string, std::string> crudos = reales_escritos(texto);
    // In column order: registro, estado, the fields, then unknown names.
    const auto registro = objeto.find("registro");
    if (registro == objeto.end()) {
        a.problema("falta la columna registro");
    } else {
        const std::optional<std::int64_t> numero = entero_json(*registro);
        a.registro(numero, numero ? std::string() : como_vino(texto, "registro", *registro));
    }
    if (const auto estado = objeto.find("estado"); estado != objeto.end()) {
        if (estado->is_string()) {
            a.estado(estado->get_ref<const std::string&>());
        } else {
            a.problema("estado debe ser ocupado o borrado: " + mostrado(como_vino(texto, "estado", *estado)));
        }
    }
    for (const campo& f : e.campos) {
        const auto valor = objeto.find(f.nombre);
        if (valor == objeto.end()) {
            a.problema("falta la columna " + f.nombre);
        } else if (valor->is_structured()) {
            // Never given to the field's reader, which would serialize it to
            // quote it: it may nest deeper than any serializer's stack. No
            // type takes a text that starts with a bracket.
            const std::string crudo = como_vino(texto, f.nombre, *valor);
            if (f.tipo == tipo_campo::texto) {
                a.problema("campo " + f.nombre + ": se esperaba un texto: " + mostrado(crudo));
            } else {
                a.valor(f, crudo);
            }
        } else {
            const auto escrito = crudos.find(f.nombre);
            a.valor(f, *valor, escrito == crudos.end() ? std::string_view{} : std::string_view(escrito->second));
        }
    }
    for (const auto& [clave, valor] : objeto.items()) {
        if (!buscar_columna(e, clave)) {
            a.problema("columna desconocida: " + mostrado(clave));
        }
    }
    a.terminar();
}

void leer_jsonl(const esquema& e, std::int32_t registros, lote& destino, std::string_view texto) {
    std::int64_t numero = 0;
    std::size_t desde = 0;
    while (desde < texto.size()) {
        const std::size_t fin = std::min(texto.find('\n', desde), texto.size());
        ++numero;
        const std::string_view linea = texto.substr(desde, fin - desde);
        if (linea.find_first_not_of(" \t\r") != std::string_view::npos) {
            fila_json(e, registros, destino, numero, linea);
        }
        desde = fin + 1;
    }
}

} // namespace

lote leer_filas(const esquema& e, std::int32_t registros, std::string_view texto, formato_filas formato) {
    lote l;
    if (formato == formato_filas::csv) {
        // Spreadsheets often begin a CSV file with a UTF-8 byte order mark.
        constexpr std::string_view marca_utf8 = "\xef\xbb\xbf";
        if (texto.starts_with(marca_utf8)) {
            texto.remove_prefix(marca_utf8.size());
        }
        lector_csv lector(e, registros, l);
        leer_csv(lector, texto);
    } else {
        leer_jsonl(e, registros, l, texto);
    }
    // In slot order; a slot named twice is a problem of each later row.
    std::stable_sort(l.filas.begin(), l.filas.end(),
                     [](const fila& a, const fila& b) { return a.registro < b.registro; });
    std::vector<fila> unicas;
    unicas.reserve(l.filas.size());
    for (const fila& f : l.filas) {
        if (!unicas.empty() && unicas.back().registro == f.registro) {
            l.problemas.push_back({f.linea, "registro " + std::to_string(f.registro) +
                                                " repetido (ya viene en la linea " +
                                                std::to_string(unicas.back().linea) + ")"});
        } else {
            unicas.push_back(f);
        }
    }
    l.filas = std::move(unicas);
    std::stable_sort(l.problemas.begin(), l.problemas.end(),
                     [](const problema& a, const problema& b) { return a.linea < b.linea; });
    return l;
}

} // namespace comando
