// directo listar: one row per non-empty slot, as an aligned table, CSV or
// JSON Lines.
#include "fallo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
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

void a_la_salida(const std::string& texto) { std::fwrite(texto.data(), 1, texto.size(), stdout); }

// ---------------------------------------------------------------- csv

// RFC 4180: quoted, with quotes doubled, exactly when the value holds a
// comma, a quote, a CR or an LF.
void agregar_csv(std::string& linea, std::string_view valor) {
    if (valor.find_first_of(",\"\r\n") == std::string_view::npos) {
        linea += valor;
        return;
    }
    linea += '"';
    for (const char c : valor) {
        linea += c;
        if (c == '"') {
            linea += '"';
        }
    }
    linea += '"';
}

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
        const auto linea = [&](const std::vector<std::string>& fila) {
            std::string texto;
            for (std::size_t i = 0; i < fila.size(); ++i) {
                const std::string relleno(anchos[i] - ancho(fila[i]), ' ');
                texto += i > 0 ? "  " : "";
                if (a_la_derecha[i]) {
                    texto += relleno + fila[i];
                } else {
                    texto += fila[i] + (i + 1 < fila.size() ? relleno : "");
                }
            }
            // No trailing blanks when the last columns are empty.
            texto.erase(texto.find_last_not_of(' ') + 1);
            a_la_salida(texto + "\n");
        };
        linea(cabecera);
        for (const auto& fila : filas) {
            linea(fila);
        }
    }
};

// Calls `hacer(indice, registro)` for every listed slot, in slot order.
template <typename funcion> void listados(directo::archivo_registros& a, filtro cuales, funcion&& hacer) {
    recorrer(a, [&](std::int32_t indice, const unsigned char* registro) {
        if (se_lista(registro[0], cuales)) {
            hacer(indice, registro);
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
        t.a_la_derecha.push_back(c.tipo == tipo_campo::entero);
    }
    listados(a, cuales, [&](std::int32_t indice, const unsigned char* registro) {
        std::vector<std::string> valores{std::to_string(indice), directo::nombre_estado(registro[0])};
        for (const campo& c : e.campos) {
            valores.push_back(c.tipo == tipo_campo::entero ? std::to_string(entero_de(registro, c))
                                                           : para_terminal(texto_de(registro, c)));
        }
        t.filas.push_back(std::move(valores));
    });
    t.imprimir();
}

void listar_csv(directo::archivo_registros& a, const esquema& e, filtro cuales) {
    std::string linea = "registro,estado"; // reused: one allocation for the whole listing
    for (const campo& c : e.campos) {
        linea += ',';
        agregar_csv(linea, c.nombre);
    }
    a_la_salida(linea + "\n");
    listados(a, cuales, [&](std::int32_t indice, const unsigned char* registro) {
        linea = std::to_string(indice);
        linea += ',';
        linea += directo::nombre_estado(registro[0]);
        for (const campo& c : e.campos) {
            linea += ',';
            if (c.tipo == tipo_campo::entero) {
                linea += std::to_string(entero_de(registro, c));
            } else {
                agregar_csv(linea, texto_de(registro, c));
            }
        }
        linea += '\n';
        a_la_salida(linea);
    });
}

// The first text of a row that JSON refuses (it is not UTF-8).
std::string no_utf8(const esquema& e, const nlohmann::ordered_json& objeto) {
    for (const campo& c : e.campos) {
        try {
            (void)objeto[c.nombre].dump();
        } catch (const nlohmann::json::type_error&) {
            return c.nombre;
        }
    }
    return "?";
}

void listar_jsonl(directo::archivo_registros& a, const esquema& e, filtro cuales) {
    listados(a, cuales, [&](std::int32_t indice, const unsigned char* registro) {
        nlohmann::ordered_json objeto;
        objeto["registro"] = indice;
        objeto["estado"] = directo::nombre_estado(registro[0]);
        for (const campo& c : e.campos) {
            if (c.tipo == tipo_campo::entero) {
                objeto[c.nombre] = entero_de(registro, c);
            } else {
                objeto[c.nombre] = std::string(texto_de(registro, c));
            }
        }
        try {
            a_la_salida(objeto.dump() + "\n");
        } catch (const nlohmann::json::type_error&) {
            throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ", campo " + no_utf8(e, objeto) +
                                     ": el texto no es UTF-8 valido y JSON no lo admite (use --formato csv)"};
        }
    });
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
