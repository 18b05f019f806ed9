// directo listar: one row per non-empty slot, as an aligned table, CSV or
// JSON Lines.
#include "fallo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {
namespace {

enum class filtro { todos, ocupado, borrado };
enum class formato { tabla, csv, jsonl };

struct opciones_listar {
    filtro estado = filtro::todos;
    formato como = formato::tabla;
};

// Whether a slot of status `estado` is listed under --estado `cuales`.
bool se_lista(unsigned char estado, filtro cuales) {
    if (estado == directo::estado::vacio) {
        return false;
    }
    switch (cuales) {
    case filtro::ocupado:
        return estado == directo::estado::ocupado;
    case filtro::borrado:
        return estado == directo::estado::borrado;
    case filtro::todos:
        break;
    }
    return true;
}

// A slot's status as listed: without a status byte every slot is a record.
unsigned char estado_de(const esquema& e, const unsigned char* registro) {
    return e.estado == estado_registro::ninguno ? directo::estado::ocupado : registro[0];
}

// Each status's name, measured once.
std::string_view nombre_de(unsigned char estado) {
    static const std::array<std::string_view, 4> nombres = {
        directo::nombre_estado(directo::estado::vacio), directo::nombre_estado(directo::estado::ocupado),
        directo::nombre_estado(directo::estado::borrado), directo::nombre_estado(3)};
    return nombres[std::min<std::size_t>(estado, 3)];
}

void a_la_salida(std::string_view texto) { std::fwrite(texto.data(), 1, texto.size(), stdout); }

// The listing's text, gathered in one buffer and written in large blocks:
// a row costs no allocation and no call into stdio.
class salida_en_bloques {
public:
    salida_en_bloques() { texto_.reserve(bloque + bloque / 4); }
    salida_en_bloques(const salida_en_bloques&) = delete;
    salida_en_bloques& operator=(const salida_en_bloques&) = delete;
    salida_en_bloques(salida_en_bloques&&) = delete;
    salida_en_bloques& operator=(salida_en_bloques&&) = delete;
    ~salida_en_bloques() = default;

    std::string& texto() { return texto_; }

    // Called after each row.
    void fila_hecha() {
        if (texto_.size() >= bloque) {
            vaciar();
        }
    }

    // Writes out what is gathered up to `hasta` (the rows before one that
    // could not be listed) and drops the rest.
    void vaciar(std::size_t hasta = std::string::npos) {
        a_la_salida(std::string_view(texto_).substr(0, hasta));
        texto_.clear();
    }

private:
    static constexpr std::size_t bloque = std::size_t{1} << 20U;
    std::string texto_;
};

void agregar_numero(std::string& salida, std::int32_t numero) {
    std::array<char, 16> cifras{};
    const char* const fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), numero).ptr;
    // Pointer and size: the iterator-pair append goes through replace().
    salida.append(cifras.data(), static_cast<std::size_t>(fin - cifras.data()));
}

// Stops the listing at a slot whose field holds no value of its type (what
// verificar reports), or, in JSON, a text that is not UTF-8.
[[noreturn]] void sin_valor(const directo::archivo_registros& a, std::int32_t indice, const campo& c,
                            const unsigned char* registro) {
    if (c.tipo == tipo_campo::texto && (!c.pagina || c.pagina->utf8())) {
        // Only JSON refuses it: CSV and the table show its bytes.
        throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ", campo " + c.nombre +
                                 ": el texto no es UTF-8 valido y JSON no lo admite (use --formato csv)"};
    }
    const std::optional<std::string> porque = revisar(c, registro);
    throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ": " + porque.value_or(c.nombre)};
}

// ---------------------------------------------------------------- csv

// ---------------------------------------------------------------- tabla

// Columns a text takes on a terminal: UTF-8 continuation bytes take none.
std::size_t ancho(const std::string& texto) {
    return static_cast<std::size_t>(std::count_if(
        texto.begin(), texto.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

struct tabla {
    std::vector<std::string> cabecera;
    std::vector<bool> a_la_derecha; // numbers
    std::vector<std::vector<std::string>> filas;

    void imprimir() const {
        std::vector<std::size_t> anchos(cabecera.size());
        const auto medir = [&](const std::vector<std::string>& fila) {
            for (std::size_t i = 0; i < fila.size(); ++i) {
                anchos[i] = std::max(anchos[i], ancho(fila[i]));
            }
        };
        medir(cabecera);
        for (const auto& fila : filas) {
            medir(fila);
        }
        salida_en_bloques salida;
        const auto linea = [&](const std::vector<std::string>& fila) {
            std::string& texto = salida.texto();
            const std::size_t desde = texto.size();
            for (std::size_t i = 0; i < fila.size(); ++i) {
                const std::size_t relleno = anchos[i] - ancho(fila[i]);
                texto += i > 0 ? "  " : "";
                if (a_la_derecha[i]) {
                    texto.append(relleno, ' ');
                    texto += fila[i];
                } else {
                    texto += fila[i];
                    texto.append(i + 1 < fila.size() ? relleno : 0, ' ');
                }
            }
            // No trailing blanks when the last columns are empty.
            const std::size_t fin = texto.find_last_not_of(' ');
            texto.resize(fin == std::string::npos || fin < desde ? desde : fin + 1);
            texto += '\n';
            salida.fila_hecha();
        };
        linea(cabecera);
        for (const auto& fila : filas) {
            linea(fila);
        }
        salida.vaciar();
    }
};

// Calls `hacer(indice, registro, estado)` for every listed slot, in slot
// order.
template <typename funcion>
void listados(directo::archivo_registros& a, const esquema& e, filtro cuales, funcion&& hacer) {
    recorrer(a, [&](std::int32_t indice, const unsigned char* registro) {
        const unsigned char estado = estado_de(e, registro);
        if (se_lista(estado, cuales)) {
            hacer(indice, registro, estado);
        }
    });
}

// Aligned once every row is known.
void listar_tabla(directo::archivo_registros& a, const esquema& e, filtro cuales) {
    tabla t;
    t.cabecera = {"registro", "estado"};
    t.a_la_derecha = {true, false};
    for (const campo& c : e.campos) {
        t.cabecera.push_back(para_terminal(c.nombre));
        t.a_la_derecha.push_back(es_numero(c));
    }
    std::string valor;
    listados(a, e, cuales, [&](std::int32_t indice, const unsigned char* registro, unsigned char estado) {
        std::vector<std::string> valores{std::to_string(indice), directo::nombre_estado(estado)};
        for (const campo& c : e.campos) {
            valor.clear();
            if (!agregar_texto(valor, c, registro)) {
                sin_valor(a, indice, c, registro);
            }
            valores.push_back(para_terminal(valor));
        }
        t.filas.push_back(std::move(valores));
    });
    t.imprimir();
}

void listar_csv(directo::archivo_registros& a, const esquema& e, filtro cuales) {
    salida_en_bloques salida;
    std::string& linea = salida.texto();
    linea = "registro,estado";
    for (const campo& c : e.campos) {
        linea += ',';
        agregar_cadena_csv(linea, c.nombre);
    }
    linea += '\n';
    listados(a, e, cuales, [&](std::int32_t indice, const unsigned char* registro, unsigned char estado) {
        const std::size_t fila = linea.size();
        agregar_numero(linea, indice);
        linea += ',';
        linea += nombre_de(estado);
        for (const campo& c : e.campos) {
            linea += ',';
            if (!agregar_valor_csv(linea, c, registro)) {
                salida.vaciar(fila);
                sin_valor(a, indice, c, registro);
            }
        }
        linea += '\n';
        salida.fila_hecha();
    });
    salida.vaciar();
}

void listar_jsonl(directo::archivo_registros& a, const esquema& e, filtro cuales) {
    // Each field's key, with its comma and colon, made once.
    std::vector<std::string> claves;
    for (const campo& c : e.campos) {
        std::string clave = ",";
        agregar_cadena_json(clave, c.nombre);
        clave += ':';
        claves.push_back(std::move(clave));
    }
    salida_en_bloques salida;
    std::string& linea = salida.texto();
    listados(a, e, cuales, [&](std::int32_t indice, const unsigned char* registro, unsigned char estado) {
        const std::size_t fila = linea.size();
        linea += "{\"registro\":";
        agregar_numero(linea, indice);
        linea += ",\"estado\":\"";
        linea += nombre_de(estado);
        linea += '"';
        for (std::size_t i = 0; i < e.campos.size(); ++i) {
            linea += claves[i];
            if (!agregar_json(linea, e.campos[i], registro)) {
                salida.vaciar(fila);
                sin_valor(a, indice, e.campos[i], registro);
            }
        }
        linea += "}\n";
        salida.fila_hecha();
    });
    salida.vaciar();
}

void listar(const comunes& c, const opciones_listar& o) {
    const esquema e = esquema_de(c);
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::lectura);
    switch (o.como) {
    case formato::csv:
        listar_csv(a, e, o.estado);
        break;
    case formato::jsonl:
        listar_jsonl(a, e, o.estado);
        break;
    case formato::tabla:
        listar_tabla(a, e, o.estado);
        break;
    }
    senalar_incompleto(a); // after every whole slot
}

} // namespace

void preparar_listar(CLI::App& sub, const comunes& c) {
    sub.description("una fila por registro no vacio: registro, estado y los campos de --esquema (con --tamano, "
                    "solo registro y estado)");
    const auto o = std::make_shared<opciones_listar>();
    eleccion(sub.add_option("--estado", o->estado, "cuales: ocupado, borrado o todos"),
             std::vector<std::pair<std::string, filtro>>{
                 {"ocupado", filtro::ocupado}, {"borrado", filtro::borrado}, {"todos", filtro::todos}})
        ->default_str("todos");
    eleccion(sub.add_option("--formato", o->como,
                            "tabla (alineada, con los bytes de control escapados), csv (RFC 4180, con cabecera) "
                            "o jsonl (un objeto JSON por linea)"),
             std::vector<std::pair<std::string, formato>>{
                 {"tabla", formato::tabla}, {"csv", formato::csv}, {"jsonl", formato::jsonl}})
        ->default_str("tabla");
    sub.callback([&c, o] { listar(c, *o); });
}

} // namespace comando
