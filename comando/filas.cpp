#include "filas.hpp"

#include "castellano.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <csv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

namespace comando {
namespace {

// What a column of the input is.
enum class columna { registro, estado, campo };

// A value as the messages show it: on one line, and not too long.
std::string mostrado(std::string_view valor) {
    const std::string visible = para_terminal(valor);
    return visible.size() <= 40 ? visible : visible.substr(0, 40) + "...";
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
        imagen_[0] = directo::estado::ocupado;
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
        if (valor == "ocupado") {
            imagen_[0] = directo::estado::ocupado;
        } else if (valor == "borrado") {
            imagen_[0] = directo::estado::borrado;
        } else {
            problema("estado debe ser ocupado o borrado: " + mostrado(valor));
        }
    }

    void entero(const campo& c, std::optional<std::int64_t> numero, std::string_view como_vino) {
        if (!numero || *numero < INT32_MIN || *numero > INT32_MAX) {
            problema("campo " + c.nombre + ": no es un entero de 32 bits: " + mostrado(como_vino));
            return;
        }
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(*numero));
        for (std::size_t i = 0; i < 4; ++i) {
            imagen_[static_cast<std::size_t>(c.desplazamiento) + i] = static_cast<unsigned char>(bits >> (8U * i));
        }
    }

    void texto(const campo& c, std::string_view valor) {
        if (valor.size() > static_cast<std::size_t>(c.largo - 1)) {
            problema("campo " + c.nombre + ": texto de " + std::to_string(valor.size()) + " bytes; caben " +
                     std::to_string(c.largo - 1));
        } else if (valor.find('\0') != std::string_view::npos) {
            problema("campo " + c.nombre + ": el texto tiene un byte cero");
        } else {
            std::memcpy(imagen_.data() + c.desplazamiento, valor.data(), valor.size());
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
                const campo& c = e.campos[columnas[i].second];
                if (c.tipo == tipo_campo::entero) {
                    a.entero(c, como_entero(v), v);
                } else {
                    a.texto(c, v);
                }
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
    // In column order: registro, estado, the fields, then unknown names.
    const auto registro = objeto.find("registro");
    if (registro == objeto.end()) {
        a.problema("falta la columna registro");
    } else {
        a.registro(entero_json(*registro), registro->dump());
    }
    if (const auto estado = objeto.find("estado"); estado != objeto.end()) {
        if (estado->is_string()) {
            a.estado(estado->get_ref<const std::string&>());
        } else {
            a.problema("estado debe ser ocupado o borrado: " + mostrado(estado->dump()));
        }
    }
    for (const campo& f : e.campos) {
        const auto valor = objeto.find(f.nombre);
        if (valor == objeto.end()) {
            a.problema("falta la columna " + f.nombre);
        } else if (f.tipo == tipo_campo::entero) {
            a.entero(f, entero_json(*valor), valor->dump());
        } else if (valor->is_string()) {
            a.texto(f, valor->get_ref<const std::string&>());
        } else {
            a.problema("campo " + f.nombre + ": se esperaba un texto: " + mostrado(valor->dump()));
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
