#include "filas.hpp"

#include "castellano.hpp"
#include "fallo.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <csv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <unistd.h>

namespace comando {
namespace {

// The input is read this many bytes at a time.
constexpr std::size_t tamano_bloque = 1 << 20;

// What a column of the input is.
enum class columna { registro, estado, campo, desconocida };

struct destino_columna {
    columna que = columna::desconocida;
    std::size_t campo = 0; // for columna::campo: its index in the layout
};

std::optional<std::int64_t> como_entero(std::string_view texto) {
    std::int64_t valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

// What each name of the input stands for: registro, estado, or a field.
destino_columna buscar_columna(const esquema& e, std::string_view nombre, bool sin_caso) {
    const auto igual = [&](std::string_view a, std::string_view b) { return sin_caso ? mismo_nombre(a, b) : a == b; };
    if (igual(nombre, "registro")) {
        return {columna::registro, 0};
    }
    if (igual(nombre, "estado")) {
        return {columna::estado, 0};
    }
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        if (igual(e.campos[i].nombre, nombre)) {
            return {columna::campo, i};
        }
    }
    return {};
}

// ---------------------------------------------------------------- one row

// One row being turned into a slot image; every setter tells its problem.
class armado {
public:
    armado(const esquema& e, std::int32_t registros, receptor_filas& r, std::vector<unsigned char>& imagen)
        : e_(e), registros_(registros), r_(r), imagen_(imagen) {
        imagen_.assign(static_cast<std::size_t>(e.tamano), 0);
    }

    void empezar(std::int64_t linea) {
        std::fill(imagen_.begin(), imagen_.end(), 0);
        if (e_.estado == estado_registro::byte) {
            imagen_[0] = directo::estado::ocupado;
        }
        linea_ = linea;
        registro_.reset();
        bien_ = true;
    }

    void problema(const std::string& texto) {
        r_.problema(linea_, texto);
        bien_ = false;
    }

    void libre() { registro_ = sin_registro; }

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

    // Hands the row on when it had no problem.
    void terminar() {
        if (bien_ && registro_) {
            r_.fila(linea_, *registro_, imagen_.data());
        }
    }

private:
    const esquema& e_;
    std::int32_t registros_;
    receptor_filas& r_;
    std::vector<unsigned char>& imagen_;
    std::int64_t linea_ = 0;
    std::optional<std::int32_t> registro_;
    bool bien_ = true;
};

// Reads the input a block at a time: hacer(bloque) for each; a failed read
// throws.
template <typename funcion> void por_bloques(int fd, const std::string& nombre, funcion&& hacer) {
    std::vector<char> bloque(tamano_bloque);
    for (;;) {
        const ssize_t n = ::read(fd, bloque.data(), bloque.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fallo{rechazo, nombre + ": " + razon_sistema(errno)};
        }
        if (n == 0) {
            return;
        }
        if (!hacer(std::string_view(bloque.data(), static_cast<std::size_t>(n)))) {
            return;
        }
    }
}

// ---------------------------------------------------------------- CSV

// The most bytes a value of the listing's own columns, registro and estado,
// may take; and a header's name, or a value past the header's columns,
// before it is known to be wrong whatever follows.
constexpr std::size_t largo_propio = 128;

// The most bytes a value of a column can take, by what the column is.
std::size_t largo_de(const esquema& e, const destino_columna& c) {
    return c.que == columna::campo ? largo_entrada(e.campos[c.campo]) : largo_propio;
}

// A name of the input's header longer than this is none of the layout's.
std::size_t largo_de_nombre(const esquema& e) {
    std::size_t largo = largo_propio;
    for (const campo& c : e.campos) {
        largo = std::max(largo, c.nombre.size());
    }
    return largo;
}

// The rows of a CSV input. What it keeps is bounded by the layout, not by
// the input: a value longer than its column can hold stops the reading
// there (libcsv would gather all of it first); values past the header's
// columns are counted, not kept; the header's names are looked up as they
// come.
struct lector_csv {
    lector_csv(const esquema& de, std::int32_t cuantos, receptor_filas& a, const opciones_filas& con,
               std::vector<unsigned char>& imagen)
        : e(de), r(a), o(con), fila_actual(de, cuantos, a, imagen), vista(de.campos.size() + 2),
          largo_nombre(largo_de_nombre(de)) {}

    const esquema& e;
    receptor_filas& r;
    const opciones_filas& o;
    armado fila_actual;
    std::vector<std::string> valores; // of the record being read, reused: only [0, n) count
    std::size_t n = 0;                // values of the record so far
    std::int64_t lineas = 0;          // line ends read so far
    std::int64_t inicio = 0;          // where the record being read starts
    bool en_registro = false;
    bool con_dato = false; // the record has a value that is not empty
    bool con_cabecera = false;
    bool cabecera_sana = true;
    bool con_registro = false;
    bool dados = false;                    // the header's names came from --columnas
    bool detenido = false;                 // a value longer than its column stopped the reading
    std::size_t vacios = 0;                // empty names of the header not looked up yet
    std::vector<destino_columna> columnas; // by position, from the header
    std::vector<std::size_t> largos;       // the most bytes of each column's values, once the header is sound
    std::vector<bool> vista;               // registro, estado, then each field: named by the header
    std::size_t largo_nombre;

    void mal_en_cabecera(const std::string& texto) {
        if (dados) {
            throw fallo{uso, "--columnas: " + texto};
        }
        r.problema(inicio, texto);
        cabecera_sana = false;
    }

    // One name of the header, looked up as it comes.
    void nombre_de_cabecera(std::string_view nombre) {
        const destino_columna c = buscar_columna(e, nombre, true);
        if (c.que == columna::desconocida) {
            mal_en_cabecera("columna desconocida: " + mostrado(nombre));
            return;
        }
        const std::size_t cual = c.que == columna::registro ? 0 : c.que == columna::estado ? 1 : 2 + c.campo;
        if (vista[cual]) {
            mal_en_cabecera("columna repetida: " + mostrado(nombre));
            return;
        }
        vista[cual] = true;
        columnas.push_back(c);
    }

    void fin_de_cabecera() {
        con_cabecera = true;
        con_registro = vista[0];
        if (!vista[0] && !o.libres) {
            mal_en_cabecera("falta la columna registro");
        }
        for (std::size_t i = 0; i < e.campos.size(); ++i) {
            if (!vista[2 + i]) {
                mal_en_cabecera("falta la columna " + e.campos[i].nombre);
            }
        }
        // The rows of a header with problems are not looked at: none of their values is kept.
        for (std::size_t i = 0; cabecera_sana && i < columnas.size(); ++i) {
            largos.push_back(largo_de(e, columnas[i]));
        }
    }

    // The columns --columnas gives, for an input without a header (which throws).
    void cabecera_dada(const std::vector<std::string>& nombres) {
        dados = true;
        for (const std::string& nombre : nombres) {
            nombre_de_cabecera(nombre);
        }
        fin_de_cabecera();
        dados = false;
    }

    void fila() {
        armado& a = fila_actual;
        a.empezar(inicio);
        if (n != columnas.size()) {
            a.problema("la fila tiene " + std::to_string(n) + " valores y la cabecera " +
                       std::to_string(columnas.size()));
            return;
        }
        if (!con_registro) {
            a.libre();
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& v = valores[i];
            switch (columnas[i].que) {
            case columna::registro:
                if (v.empty() && o.libres) {
                    a.libre();
                } else {
                    a.registro(como_entero(v), v);
                }
                break;
            case columna::estado:
                a.estado(v);
                break;
            case columna::campo:
                a.valor(e.campos[columnas[i].campo], v);
                break;
            case columna::desconocida:
                break;
            }
        }
        a.terminar();
    }

    // The most bytes the value in the record's position `i` may take.
    std::size_t largo_en(std::size_t i) const {
        if (!con_cabecera) {
            return largo_nombre;
        }
        return i < largos.size() ? largos[i] : largo_propio;
    }

    // The value in position `i` of the record that starts at `linea` is
    // longer than it may be, `comienzo` its first bytes: the reading stops
    // there, as it does at CSV it cannot read.
    void detener(std::size_t i, std::string_view comienzo, std::int64_t linea) {
        detenido = true;
        largos.clear(); // no value after this one is kept, nor looked at
        if (!con_cabecera) {
            r.problema(linea, "columna desconocida: " + mostrado(comienzo));
        } else if (!cabecera_sana) {
            return; // the header's problems refuse the input already
        } else if (i >= columnas.size()) {
            r.problema(linea,
                       "la fila tiene más valores que la cabecera, que tiene " + std::to_string(columnas.size()));
        } else if (columnas[i].que == columna::campo) {
            r.problema(linea, demasiado_largo(e.campos[columnas[i].campo]));
        } else {
            r.problema(linea, std::string("la columna ") +
                                  (columnas[i].que == columna::registro ? "registro" : "estado") +
                                  " tiene un valor de más de " + std::to_string(largo_propio) + " bytes");
        }
    }

    // The empty names met so far, once the record is known to be the header.
    void nombres_vacios() {
        for (; vacios > 0; --vacios) {
            nombre_de_cabecera("");
        }
    }

    void al_nombre(std::string_view nombre) {
        if (nombre.empty()) {
            ++vacios; // a name only if the record holds one that is not empty
            return;
        }
        nombres_vacios();
        nombre_de_cabecera(nombre);
    }

    static void al_valor(void* datos, std::size_t largo, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (!l.en_registro && !l.detenido) {
            l.en_registro = true;
            l.inicio = l.lineas + 1;
        }
        const std::string_view v(datos == nullptr ? "" : static_cast<const char*>(datos), largo);
        l.lineas += std::count(v.begin(), v.end(), '\n');
        // A value of a row's column: kept.
        if (l.n < l.largos.size() && largo <= l.largos[l.n]) {
            if (l.n == l.valores.size()) {
                l.valores.emplace_back();
            }
            l.valores[l.n++].assign(v);
            return;
        }
        if (l.detenido) {
            return;
        }
        if (largo > l.largo_en(l.n)) {
            l.detener(l.n, v, l.inicio);
            return;
        }
        l.con_dato = l.con_dato || largo > 0; // a row's values are looked at as it ends
        if (!l.con_cabecera) {
            l.al_nombre(v);
        }
        ++l.n;
    }

    static void al_fin_de_registro(int terminador, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (l.detenido) {
            return;
        }
        const bool con_datos = l.en_registro;
        l.en_registro = false;
        if (terminador == '\n') {
            ++l.lineas;
        }
        if (!con_datos) {
            return; // a line end outside any row
        }
        // A row that is empty or holds only separators, as spreadsheets
        // write a blank row, is no row.
        const auto guardados = static_cast<std::ptrdiff_t>(std::min(l.n, l.largos.size()));
        l.con_dato = l.con_dato || std::any_of(l.valores.begin(), l.valores.begin() + guardados,
                                               [](const std::string& v) { return !v.empty(); });
        if (!l.con_dato) {
            l.n = 0;
            l.vacios = 0;
            return;
        }
        if (!l.con_cabecera) {
            l.nombres_vacios();
            l.fin_de_cabecera();
        } else if (l.cabecera_sana) {
            l.fila();
        }
        l.n = 0;
        l.con_dato = false;
    }
};

// Bytes are data: no space is trimmed around an unquoted value.
int nunca_espacio(unsigned char /*c*/) { return 0; }

void leer_csv(lector_csv& l, int fd, const std::string& nombre) {
    csv_parser p{};
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> liberar(&p, csv_free);
    csv_set_space_func(&p, nunca_espacio);
    csv_set_delim(&p, static_cast<unsigned char>(l.o.separador));
    // libcsv grows a value's buffer by this much at a time: by its default of
    // 128 bytes, a value of megabytes would be copied over and over.
    constexpr std::size_t trozo = 1U << 16U;
    csv_set_blk_size(&p, trozo);
    if (!l.o.columnas.empty()) {
        l.cabecera_dada(l.o.columnas);
    }
    std::int64_t lineas_leidas = 0; // line ends in the blocks before this one
    bool primero = true;
    bool roto = false;
    por_bloques(fd, nombre, [&](std::string_view bloque) {
        if (primero) {
            // Spreadsheets often begin a CSV file with a UTF-8 byte order mark.
            constexpr std::string_view marca_utf8 = "\xef\xbb\xbf";
            if (bloque.starts_with(marca_utf8)) {
                bloque.remove_prefix(marca_utf8.size());
            }
            primero = false;
        }
        // A piece at a time: between two, the value libcsv is gathering is
        // looked at, so that it holds at most a piece more than its column may.
        for (std::size_t desde = 0; desde < bloque.size() && !l.detenido; desde += trozo) {
            const std::string_view pieza = bloque.substr(desde, trozo);
            const std::size_t leidos =
                csv_parse(&p, pieza.data(), pieza.size(), lector_csv::al_valor, lector_csv::al_fin_de_registro, &l);
            if (leidos != pieza.size()) {
                const std::int64_t linea =
                    lineas_leidas +
                    std::count(bloque.begin(), bloque.begin() + static_cast<std::ptrdiff_t>(desde + leidos), '\n');
                l.r.problema(linea + 1, "CSV mal formado: " + razon_csv(csv_error(&p)));
                roto = true;
                return false;
            }
            if (!l.detenido && p.entry_pos > l.largo_en(l.n)) {
                const std::string_view comienzo(static_cast<const char*>(static_cast<const void*>(p.entry_buf)),
                                                std::min<std::size_t>(p.entry_pos, 64));
                l.detener(l.n, comienzo, l.en_registro ? l.inicio : l.lineas + 1);
            }
        }
        lineas_leidas += std::count(bloque.begin(), bloque.end(), '\n');
        return !l.detenido;
    });
    if (roto || l.detenido) {
        return;
    }
    if (csv_fini(&p, lector_csv::al_valor, lector_csv::al_fin_de_registro, &l) != 0) {
        l.r.problema(l.inicio, "CSV mal formado: falta la comilla que cierra un valor");
        return;
    }
    if (!l.con_cabecera) {
        l.r.problema(1, "falta la fila de cabecera");
    }
}

// ---------------------------------------------------------------- JSON Lines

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
// of the key `clave` of the outer object (its first, as the row keeps it).
// Builds nothing and keeps no value: any depth of nesting costs only the
// reader's own stack of open brackets.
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
            en_la_clave_ = !hallado_ && val == clave_;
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
        hallado_ = true;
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
    bool hallado_ = false;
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

// A value of a JSON object's member, as the SAX reader hands it over.
struct valor_json {
    enum class clase { ausente, cadena, entero, sin_signo, real, logico, nulo, arreglo, objeto };
    clase tipo = clase::ausente;
    std::string texto; // cadena: the text; real: the number as written
    double real = 0;
    std::int64_t entero = 0;
    std::uint64_t sin_signo = 0;
    bool logico = false;
    std::array<char, 24> cifras{}; // entero, sin_signo: the number as written
    std::size_t largo_cifras = 0;

    // An integer's text: the decimal digits of `magnitud`, after a minus
    // sign when `negativo`.
    void cifras_de(std::uint64_t magnitud, bool negativo) {
        cifras[0] = '-';
        const char* const fin =
            std::to_chars(cifras.data() + (negativo ? 1 : 0), cifras.data() + cifras.size(), magnitud).ptr;
        largo_cifras = static_cast<std::size_t>(fin - cifras.data());
    }

    bool numero() const { return tipo == clase::entero || tipo == clase::sin_signo || tipo == clase::real; }

    // A number as written.
    std::string_view como_numero() const {
        return tipo == clase::real ? std::string_view(texto) : std::string_view(cifras.data(), largo_cifras);
    }

    // As the messages quote it.
    std::string mostrar() const {
        switch (tipo) {
        case clase::cadena:
            return "\"" + mostrado(texto) + "\"";
        case clase::entero:
        case clase::sin_signo:
        case clase::real:
            return mostrado(como_numero());
        case clase::logico:
            return logico ? "true" : "false";
        case clase::nulo:
            return "null";
        case clase::arreglo:
            return "[...]";
        case clase::objeto:
            return "{...}";
        case clase::ausente:
            break;
        }
        return "";
    }

    std::optional<std::int64_t> como_entero() const {
        if (tipo == clase::entero) {
            return entero;
        }
        if (tipo == clase::sin_signo && sin_signo <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(sin_signo);
        }
        return std::nullopt;
    }
};

// nlohmann-json's SAX interface over one line: the members of the top
// object, kept by column, with no tree built. Nested values are only
// noted, never kept.
class sax_fila {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    explicit sax_fila(const esquema& e) : e_(e), valores_(e.campos.size() + 2) {}

    void empezar() {
        for (valor_json& v : valores_) {
            v.tipo = valor_json::clase::ausente;
        }
        desconocidas_ = 0;
        repetidas_ = 0;
        profundidad_ = 0;
        objeto_ = false;
        otro_ = false;
        error_.clear();
        actual_ = nullptr;
    }

    bool null() { return poner(valor_json::clase::nulo); }
    bool boolean(bool v) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = valor_json::clase::logico;
            d->logico = v;
        }
        return true;
    }
    // The reader hands an integer over as its value alone; its text is
    // that value's digits, as JSON has no other way to write it, and a
    // minus sign whenever it is a signed one: the reader makes every
    // integer written with a sign signed, -0 included, and every other one
    // unsigned.
    bool number_integer(number_integer_t v) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = valor_json::clase::entero;
            d->entero = v;
            d->cifras_de(v < 0 ? 0U - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), true);
        }
        return true;
    }
    bool number_unsigned(number_unsigned_t v) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = valor_json::clase::sin_signo;
            d->sin_signo = v;
            d->cifras_de(v, false);
        }
        return true;
    }
    bool number_float(number_float_t v, const string_t& crudo) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = valor_json::clase::real;
            d->real = v;
            d->texto.assign(crudo);
        }
        return true;
    }
    bool string(string_t& v) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = valor_json::clase::cadena;
            d->texto.swap(v); // both keep their buffers: no allocation once grown
        }
        return true;
    }
    bool binary(binary_t& /*v*/) { return poner(valor_json::clase::nulo); }
    bool start_object(std::size_t /*n*/) {
        if (profundidad_ == 0) {
            objeto_ = true;
        } else {
            poner(valor_json::clase::objeto);
        }
        ++profundidad_;
        return true;
    }
    bool end_object() {
        --profundidad_;
        return true;
    }
    bool start_array(std::size_t /*n*/) {
        if (profundidad_ == 0) {
            otro_ = true;
        } else {
            poner(valor_json::clase::arreglo);
        }
        ++profundidad_;
        return true;
    }
    bool end_array() {
        --profundidad_;
        return true;
    }
    bool key(string_t& clave) {
        if (profundidad_ != 1) {
            return true;
        }
        const destino_columna c = buscar_columna(e_, clave, false);
        std::size_t cual = 0;
        switch (c.que) {
        case columna::registro:
            cual = 0;
            break;
        case columna::estado:
            cual = 1;
            break;
        case columna::campo:
            cual = 2 + c.campo;
            break;
        case columna::desconocida:
            apuntar(nombres_desconocidos_, desconocidas_, clave);
            return true;
        }
        if (valores_[cual].tipo != valor_json::clase::ausente) {
            // A key given twice is refused, as a CSV header's repeated
            // column is: which value was meant cannot be told.
            apuntar(nombres_repetidos_, repetidas_, clave);
            return true;
        }
        actual_ = &valores_[cual];
        return true;
    }
    bool parse_error(std::size_t /*posicion*/, const std::string& /*ultimo*/, const nlohmann::json::exception& ex) {
        error_ = razon_json(ex);
        return false;
    }

    // The row, once parsed, into `a`, in column order: registro, estado,
    // the fields, then unknown names.
    void armar(armado& a, bool libres, std::string_view linea) const {
        if (!error_.empty()) {
            a.problema(error_);
            return;
        }
        if (!objeto_ || otro_) {
            a.problema("se esperaba un objeto JSON");
            return;
        }
        armar_registro(a, libres, linea);
        armar_campos(a, linea);
        for (std::size_t i = 0; i < repetidas_; ++i) {
            a.problema("columna repetida: " + mostrado(nombres_repetidos_[i]));
        }
        for (std::size_t i = 0; i < desconocidas_; ++i) {
            a.problema("columna desconocida: " + mostrado(nombres_desconocidos_[i]));
        }
    }

private:
    // A key whose value is not kept: its name noted in `nombres`, reused from row to row.
    void apuntar(std::vector<std::string>& nombres, std::size_t& cuantos, const string_t& clave) {
        if (cuantos == nombres.size()) {
            nombres.emplace_back();
        }
        nombres[cuantos++].assign(clave);
        actual_ = &descartado_;
    }

    // A value quoted by the line's own bytes (a number by the reader: it is
    // short), never serialized: it may nest deeper than any stack.
    static std::string como_vino(const valor_json& v, std::string_view linea, std::string_view clave) {
        return v.numero() ? v.mostrar() : std::string(en_la_linea(linea, clave).substr(0, 64));
    }

    void armar_registro(armado& a, bool libres, std::string_view linea) const {
        const valor_json& registro = valores_[0];
        if (registro.tipo == valor_json::clase::ausente) {
            if (libres) {
                a.libre();
            } else {
                a.problema("falta la columna registro");
            }
        } else if (libres && registro.tipo == valor_json::clase::nulo) {
            a.libre();
        } else {
            const std::optional<std::int64_t> numero = registro.como_entero();
            a.registro(numero, numero ? std::string() : como_vino(registro, linea, "registro"));
        }
        const valor_json& estado = valores_[1];
        if (estado.tipo == valor_json::clase::cadena) {
            a.estado(estado.texto);
        } else if (estado.tipo != valor_json::clase::ausente) {
            a.problema("estado debe ser ocupado o borrado: " + mostrado(como_vino(estado, linea, "estado")));
        }
    }

    void armar_campos(armado& a, std::string_view linea) const {
        for (std::size_t i = 0; i < e_.campos.size(); ++i) {
            const campo& f = e_.campos[i];
            const valor_json& v = valores_[2 + i];
            if (v.tipo == valor_json::clase::ausente) {
                a.problema("falta la columna " + f.nombre);
            } else if (v.tipo == valor_json::clase::arreglo || v.tipo == valor_json::clase::objeto) {
                // Never given to the field's reader, which would serialize
                // it to quote it. No type takes a text that starts with a
                // bracket.
                const std::string crudo = como_vino(v, linea, f.nombre);
                if (f.tipo == tipo_campo::texto) {
                    a.problema("campo " + f.nombre + ": se esperaba un texto: " + mostrado(crudo));
                } else {
                    a.valor(f, crudo);
                }
            } else {
                como_json(v);
                a.valor(f, json_, v.numero() ? v.como_numero() : std::string_view{});
            }
        }
    }

    // `v` as a JSON value for the field conversions, in a value kept from
    // row to row: a text reuses its buffer.
    void como_json(const valor_json& v) const {
        switch (v.tipo) {
        case valor_json::clase::cadena:
            if (!json_.is_string()) {
                json_ = "";
            }
            json_.get_ref<std::string&>().assign(v.texto);
            return;
        case valor_json::clase::entero:
            json_ = v.entero;
            return;
        case valor_json::clase::sin_signo:
            json_ = v.sin_signo;
            return;
        case valor_json::clase::real:
            json_ = v.real;
            return;
        case valor_json::clase::logico:
            json_ = v.logico;
            return;
        case valor_json::clase::arreglo:
            json_ = nlohmann::json::array();
            return;
        case valor_json::clase::objeto:
            json_ = nlohmann::json::object();
            return;
        case valor_json::clase::nulo:
        case valor_json::clase::ausente:
            break;
        }
        json_ = nullptr;
    }

    // Where a value goes: a member of the top object, or nowhere.
    valor_json* destino() {
        if (profundidad_ == 0) {
            otro_ = true; // a value that is not an object
            return nullptr;
        }
        return profundidad_ == 1 ? actual_ : nullptr;
    }
    bool poner(valor_json::clase tipo) {
        if (valor_json* d = destino(); d != nullptr) {
            d->tipo = tipo;
        }
        return true;
    }

    const esquema& e_;
    std::vector<valor_json> valores_; // registro, estado, then the fields
    valor_json descartado_;           // an unknown member's value
    valor_json* actual_ = nullptr;
    std::vector<std::string> nombres_desconocidos_;
    std::size_t desconocidas_ = 0;
    std::vector<std::string> nombres_repetidos_;
    std::size_t repetidas_ = 0;
    mutable nlohmann::json json_;
    std::int64_t profundidad_ = 0;
    bool objeto_ = false;
    bool otro_ = false;
    std::string error_;
};

// The most bytes a row of the layout takes as a JSON object: each name and
// each value (of at most largo_entrada() bytes) escaped at worst, six bytes
// a byte, with room for their quotes, a colon, a comma and blanks around.
std::size_t largo_de_linea(const esquema& e) {
    std::size_t largo = 1024;
    const auto miembro = [&largo](std::size_t nombre, std::size_t valor) { largo += 6 * (nombre + valor) + 32; };
    miembro(std::string_view("registro").size(), largo_propio);
    miembro(std::string_view("estado").size(), largo_propio);
    for (const campo& c : e.campos) {
        miembro(c.nombre.size(), largo_entrada(c));
    }
    return largo;
}

// A line at a time, each no longer than a row of the layout can be: a longer
// one is a problem of its own, and it is skipped to its end without being kept.
void leer_jsonl(const esquema& e, std::int32_t registros, int fd, const std::string& nombre, const opciones_filas& o,
                receptor_filas& r, std::vector<unsigned char>& imagen) {
    armado a(e, registros, r, imagen);
    sax_fila sax(e);
    const std::size_t limite = largo_de_linea(e);
    std::int64_t numero = 0;
    std::string resto;     // a line begun in an earlier block
    bool saltando = false; // through a line too long, to its end
    const auto una_linea = [&](std::string_view linea) {
        ++numero;
        if (linea.find_first_not_of(" \t\r") == std::string_view::npos) {
            return;
        }
        a.empezar(numero);
        sax.empezar();
        nlohmann::json::sax_parse(linea.begin(), linea.end(), &sax);
        sax.armar(a, o.libres, linea);
        a.terminar();
    };
    por_bloques(fd, nombre, [&](std::string_view bloque) {
        std::size_t desde = 0;
        for (;;) {
            const std::size_t fin = bloque.find('\n', desde);
            const std::size_t hasta = fin == std::string_view::npos ? bloque.size() : fin;
            if (!saltando && resto.size() + (hasta - desde) > limite) {
                ++numero;
                r.problema(numero, "la línea tiene más de " + std::to_string(limite) +
                                       " bytes, más de lo que ocupa una fila de este formato");
                resto.clear();
                saltando = true;
            }
            if (fin == std::string_view::npos) {
                if (!saltando) {
                    resto.append(bloque.substr(desde));
                }
                return true;
            }
            if (saltando) {
                saltando = false;
            } else if (resto.empty()) {
                una_linea(bloque.substr(desde, fin - desde));
            } else {
                resto.append(bloque.substr(desde, fin - desde));
                una_linea(resto);
                resto.clear();
            }
            desde = fin + 1;
        }
    });
    if (!resto.empty()) {
        una_linea(resto);
    }
}

} // namespace

char separador_de(const std::string& texto) {
    if (texto == "tab") {
        return '\t';
    }
    if (texto.size() != 1) {
        throw fallo{uso, "--separador: debe ser un byte, o tab: " + mostrado(texto)};
    }
    if (texto[0] == '"' || texto[0] == '\r' || texto[0] == '\n') {
        throw fallo{uso, "--separador: no puede ser la comilla ni un fin de linea"};
    }
    return texto[0];
}

void poner_fila(const esquema& e, const unsigned char* imagen, unsigned char* registro) {
    if (e.estado == estado_registro::byte) {
        registro[0] = imagen[0];
    }
    for (const campo& c : e.campos) {
        if (!mismo_valor(c, registro, imagen)) {
            std::memcpy(registro + c.desplazamiento, imagen + c.desplazamiento, static_cast<std::size_t>(c.largo));
        }
    }
}

void leer_filas(const esquema& e, std::int32_t registros, int fd, const std::string& nombre, const opciones_filas& o,
                receptor_filas& r) {
    std::vector<unsigned char> imagen;
    if (o.formato == formato_filas::csv) {
        lector_csv lector(e, registros, r, o, imagen);
        leer_csv(lector, fd, nombre);
    } else {
        leer_jsonl(e, registros, fd, nombre, o, r, imagen);
    }
}

} // namespace comando
