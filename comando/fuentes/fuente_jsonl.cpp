// JSON Lines input: one JSON object a line, read through nlohmann-json's
// SAX interface with no tree per row.
#include "armado.hpp"
#include "razon_json.hpp"
#include "taller.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <iterator>
#include <memory>

namespace comando::fuentes {
namespace {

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
struct miembro {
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
        for (miembro& v : valores_) {
            v.tipo = miembro::clase::ausente;
        }
        desconocidas_ = 0;
        repetidas_ = 0;
        profundidad_ = 0;
        objeto_ = false;
        otro_ = false;
        error_.clear();
        actual_ = nullptr;
    }

    bool null() { return poner(miembro::clase::nulo); }
    bool boolean(bool v) {
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = miembro::clase::logico;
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
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = miembro::clase::entero;
            d->entero = v;
            d->cifras_de(v < 0 ? 0U - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), true);
        }
        return true;
    }
    bool number_unsigned(number_unsigned_t v) {
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = miembro::clase::sin_signo;
            d->sin_signo = v;
            d->cifras_de(v, false);
        }
        return true;
    }
    bool number_float(number_float_t v, const string_t& crudo) {
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = miembro::clase::real;
            d->real = v;
            d->texto.assign(crudo);
        }
        return true;
    }
    bool string(string_t& v) {
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = miembro::clase::cadena;
            d->texto.swap(v); // both keep their buffers: no allocation once grown
        }
        return true;
    }
    bool binary(binary_t& /*v*/) { return poner(miembro::clase::nulo); }
    bool start_object(std::size_t /*n*/) {
        if (profundidad_ == 0) {
            objeto_ = true;
        } else {
            poner(miembro::clase::objeto);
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
            poner(miembro::clase::arreglo);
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
        if (valores_[cual].tipo != miembro::clase::ausente) {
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

    // A value as a message quotes it: by the line's own bytes (a number by
    // the reader: it is short), never serialized, as it may nest deeper than
    // any stack; only its first bytes, as a message shows no more.
    static std::string como_vino(const miembro& v, std::string_view linea, std::string_view clave) {
        return v.numero() ? std::string(v.como_numero()) : std::string(en_la_linea(linea, clave).substr(0, 64));
    }

    // A field's value as it came, for the field's messages.
    class origen final : public origen_json {
    public:
        origen(const miembro& v, std::string_view linea, std::string_view clave)
            : v_(v), linea_(linea), clave_(clave) {}
        std::string como_vino() const override { return sax_fila::como_vino(v_, linea_, clave_); }

    private:
        const miembro& v_;
        std::string_view linea_;
        std::string_view clave_;
    };

    void armar_registro(armado& a, bool libres, std::string_view linea) const {
        const miembro& registro = valores_[0];
        if (registro.tipo == miembro::clase::ausente) {
            if (libres) {
                a.libre();
            } else {
                a.problema("falta la columna registro");
            }
        } else if (libres && registro.tipo == miembro::clase::nulo) {
            a.libre();
        } else {
            const std::optional<std::int64_t> numero = registro.como_entero();
            a.registro(numero, numero ? std::string() : como_vino(registro, linea, "registro"));
        }
        const miembro& estado = valores_[1];
        if (estado.tipo == miembro::clase::cadena) {
            a.estado(estado.texto);
        } else if (estado.tipo != miembro::clase::ausente) {
            a.problema("estado debe ser ocupado o borrado: " + mostrado(como_vino(estado, linea, "estado")));
        }
    }

    void armar_campos(armado& a, std::string_view linea) const {
        for (std::size_t i = 0; i < e_.campos.size(); ++i) {
            const campo& f = e_.campos[i];
            const miembro& v = valores_[2 + i];
            if (v.tipo == miembro::clase::ausente) {
                a.problema("falta la columna " + f.nombre);
                continue;
            }
            const origen de(v, linea, f.nombre);
            a.valor(f, como_valor(v, de));
        }
    }

    // `v` as the plain value a field takes.
    static valor_json como_valor(const miembro& v, const origen_json& de) {
        valor_json j;
        j.origen = &de;
        switch (v.tipo) {
        case miembro::clase::cadena:
            j.tipo = valor_json::clase::cadena;
            j.texto = v.texto;
            break;
        case miembro::clase::entero:
        case miembro::clase::sin_signo:
        case miembro::clase::real:
            j.tipo = valor_json::clase::numero;
            j.texto = v.como_numero();
            break;
        case miembro::clase::logico:
            j.tipo = valor_json::clase::logico;
            j.logico = v.logico;
            break;
        case miembro::clase::arreglo:
            j.tipo = valor_json::clase::arreglo;
            break;
        case miembro::clase::objeto:
            j.tipo = valor_json::clase::objeto;
            break;
        case miembro::clase::nulo:
        case miembro::clase::ausente:
            break;
        }
        return j;
    }

    // Where a value goes: a member of the top object, or nowhere.
    miembro* destino() {
        if (profundidad_ == 0) {
            otro_ = true; // a value that is not an object
            return nullptr;
        }
        return profundidad_ == 1 ? actual_ : nullptr;
    }
    bool poner(miembro::clase tipo) {
        if (miembro* d = destino(); d != nullptr) {
            d->tipo = tipo;
        }
        return true;
    }

    const esquema& e_;
    std::vector<miembro> valores_; // registro, estado, then the fields
    miembro descartado_;           // an unknown member's value
    miembro* actual_ = nullptr;
    std::vector<std::string> nombres_desconocidos_;
    std::size_t desconocidas_ = 0;
    std::vector<std::string> nombres_repetidos_;
    std::size_t repetidas_ = 0;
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

// One line's row, parsed, into `a`.
void una_linea(armado& a, sax_fila& sax, bool libres, std::int64_t numero, std::string_view linea) {
    a.empezar(numero);
    sax.empezar();
    nlohmann::json::sax_parse(linea.begin(), linea.end(), &sax);
    sax.armar(a, libres, linea);
    a.terminar();
}

// Bytes of lines a batch holds, and of the slot images of its rows: enough
// rows that handing a batch over costs little beside them, few enough that
// the batches in flight (two a thread, at most bytes_en_vuelo of them) stay
// a few megabytes.
constexpr std::size_t texto_por_lote = std::size_t{128} << 10U;
constexpr std::size_t imagenes_por_lote = std::size_t{256} << 10U;
constexpr std::size_t bytes_en_vuelo = std::size_t{16} << 20U;

// A batch of whole lines, parsed on a thread of its own: their bytes, and
// what their rows gave, kept in line order for the calling thread to hand
// on. Its buffers are reused from batch to batch.
class lote final : public receptor_filas {
public:
    // Its buffers made once, to the size of a whole batch: grown line by
    // line, they would end up to twice that.
    lote(const esquema& e, std::int64_t registros, std::size_t filas)
        : tamano_(static_cast<std::size_t>(e.tamano)), a_(e, registros, *this, imagen_), sax_(e) {
        texto_.reserve(texto_por_lote + 1024);
        imagenes_.reserve(filas * tamano_);
    }

    void vaciar() {
        texto_.clear();
        lineas_.clear();
    }
    bool vacio() const { return lineas_.empty(); }
    std::size_t bytes() const { return texto_.size(); }
    std::size_t filas() const { return lineas_.size(); }

    void agregar(std::int64_t numero, std::string_view linea) {
        lineas_.push_back({numero, texto_.size(), linea.size(), false});
        texto_.append(linea);
    }
    // A line longer than `limite`, skipped.
    void agregar_larga(std::int64_t numero) { lineas_.push_back({numero, 0, 0, true}); }

    // On any thread: every line's row or problems.
    void analizar(bool libres, std::size_t limite) {
        sucesos_.clear();
        imagenes_.clear();
        textos_.clear();
        error_ = nullptr;
        try {
            for (const guardada& l : lineas_) {
                if (l.larga) {
                    problema(l.numero, "la línea tiene más de " + std::to_string(limite) +
                                           " bytes, más de lo que ocupa una fila de este formato");
                } else {
                    una_linea(a_, sax_, libres, l.numero, std::string_view(texto_).substr(l.desde, l.largo));
                }
            }
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    // On the calling thread, once analizar is done: what it found, to `r`.
    void entregar(receptor_filas& r) const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        for (const suceso& s : sucesos_) {
            if (s.fila) {
                r.fila(s.linea, s.registro, imagenes_.data() + s.cual);
            } else {
                r.problema(s.linea, textos_[s.cual]);
            }
        }
    }

    void fila(std::int64_t linea, std::int64_t registro, const unsigned char* imagen) override {
        sucesos_.push_back({linea, registro, imagenes_.size(), true});
        imagenes_.insert(imagenes_.end(), imagen, imagen + tamano_);
    }
    void problema(std::int64_t linea, const std::string& texto) override {
        sucesos_.push_back({linea, 0, textos_.size(), false});
        textos_.push_back(texto);
    }

private:
    struct guardada {
        std::int64_t numero;
        std::size_t desde; // in texto_
        std::size_t largo;
        bool larga;
    };
    struct suceso {
        std::int64_t linea;
        std::int64_t registro;
        std::size_t cual; // a row: where its image starts in imagenes_; a problem: its place in textos_
        bool fila;
    };

    std::size_t tamano_;
    std::string texto_;
    std::vector<guardada> lineas_;
    std::vector<suceso> sucesos_;
    std::vector<unsigned char> imagenes_;
    std::vector<std::string> textos_;
    std::exception_ptr error_;
    std::vector<unsigned char> imagen_; // the row being made; before a_, which sizes it
    armado a_;
    sax_fila sax_;
};

// A batch and the workshop's mark of it done.
struct puesto {
    std::unique_ptr<lote> l;
    bool hecho = false; // under the workshop's mutex
};

// The lines handed in, parsed in batches on every core (the parse is most of
// an import's work), and what their rows gave handed on to `r` in line order.
class en_lotes {
public:
    en_lotes(const esquema& e, std::int64_t registros, bool libres, std::size_t limite, receptor_filas& r)
        : r_(r), filas_por_lote_(std::max<std::size_t>(imagenes_por_lote / static_cast<std::size_t>(e.tamano), 1)),
          anillo_(anillo(e, registros, filas_por_lote_)),
          taller_(hilos_de_trabajo(), [libres, limite](puesto& p) { p.l->analizar(libres, limite); }) {}
    en_lotes(const en_lotes&) = delete;
    en_lotes& operator=(const en_lotes&) = delete;
    en_lotes(en_lotes&&) = delete;
    en_lotes& operator=(en_lotes&&) = delete;
    ~en_lotes() = default;

    void agregar(std::int64_t numero, std::string_view linea) {
        lote& l = llenando();
        l.agregar(numero, linea);
        if (l.bytes() >= texto_por_lote || l.filas() >= filas_por_lote_) {
            encargar();
        }
    }
    void agregar_larga(std::int64_t numero) { llenando().agregar_larga(numero); }

    // Once every line was handed in.
    void terminar() {
        encargar();
        while (en_vuelo_ > 0) {
            entregar();
        }
    }

private:
    // A ring of batches: while the oldest is awaited and handed on, the
    // others are being parsed. At most two a thread, and bytes_en_vuelo.
    static std::vector<puesto> anillo(const esquema& e, std::int64_t registros, std::size_t filas) {
        const std::size_t por_lote = texto_por_lote + filas * static_cast<std::size_t>(e.tamano);
        const std::size_t cuantos =
            std::clamp<std::size_t>(bytes_en_vuelo / por_lote, 1, 2 * std::size_t{std::max(hilos_de_trabajo(), 1U)});
        std::vector<puesto> a(cuantos);
        for (puesto& p : a) {
            p.l = std::make_unique<lote>(e, registros, filas);
        }
        return a;
    }

    // Waits for the oldest batch in flight and hands on what it found.
    void entregar() {
        puesto& viejo = anillo_[primero_];
        taller_.esperar(viejo);
        primero_ = (primero_ + 1) % anillo_.size();
        --en_vuelo_;
        viejo.l->entregar(r_);
    }
    lote& llenando() {
        if (actual_ == nullptr) {
            if (en_vuelo_ == anillo_.size()) {
                entregar();
            }
            actual_ = &anillo_[(primero_ + en_vuelo_) % anillo_.size()];
            actual_->l->vaciar();
        }
        return *actual_->l;
    }
    void encargar() {
        if (actual_ != nullptr && !actual_->l->vacio()) {
            taller_.encargar(*actual_);
            ++en_vuelo_;
        }
        actual_ = nullptr;
    }

    receptor_filas& r_;
    std::size_t filas_por_lote_;
    std::vector<puesto> anillo_; // before the workshop, which goes first
    taller<puesto> taller_;
    std::size_t primero_ = 0; // the oldest batch in flight
    std::size_t en_vuelo_ = 0;
    puesto* actual_ = nullptr; // the batch being filled
};

// A line at a time, each no longer than a row of the layout can be: a longer
// one is a problem of its own, and it is skipped to its end without being
// kept.
void leer_jsonl(const esquema& e, std::int64_t registros, int fd, const std::string& nombre, const opciones_fuente& o,
                receptor_filas& r) {
    const std::size_t limite = largo_de_linea(e);
    en_lotes lotes(e, registros, o.libres, limite, r);
    std::int64_t numero = 0;
    std::string resto;     // a line begun in an earlier block
    bool saltando = false; // through a line too long, to its end
    const auto agregar = [&](std::string_view linea) {
        ++numero;
        if (linea.find_first_not_of(" \t\r") != std::string_view::npos) {
            lotes.agregar(numero, linea);
        }
    };
    por_bloques(fd, nombre, [&](std::string_view bloque) {
        std::size_t desde = 0;
        for (;;) {
            const std::size_t fin = bloque.find('\n', desde);
            const std::size_t hasta = fin == std::string_view::npos ? bloque.size() : fin;
            if (!saltando && resto.size() + (hasta - desde) > limite) {
                ++numero;
                lotes.agregar_larga(numero);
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
                agregar(bloque.substr(desde, fin - desde));
            } else {
                resto.append(bloque.substr(desde, fin - desde));
                agregar(resto);
                resto.clear();
            }
            desde = fin + 1;
        }
    });
    if (!resto.empty()) {
        agregar(resto);
    }
    lotes.terminar();
}

class fuente_en_jsonl final : public fuente_en_archivo {
public:
    using fuente_en_archivo::fuente_en_archivo;

private:
    void leer_de(int fd, const std::string& nombre, receptor_filas& r) override {
        leer_jsonl(e_, registros_, fd, nombre, o_, r);
    }
};

} // namespace

std::unique_ptr<fuente_en_archivo> fuente_jsonl(const esquema& e, std::int64_t registros, const opciones_fuente& o,
                                                entrada en) {
    return std::make_unique<fuente_en_jsonl>(e, registros, o, std::move(en));
}

} // namespace comando::fuentes
