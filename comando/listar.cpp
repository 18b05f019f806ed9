// directo listar: one row per non-empty slot, as an aligned table, CSV or
// JSON Lines.
#include "datos.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace comando {
namespace {

// Whether a slot of status `estado` is listed under --estado `filtro`.
bool se_lista(unsigned char estado, const std::string& filtro) {
    if (estado == directo::estado::vacio) {
        return false;
    }
    if (filtro == "ocupado") {
        return estado == directo::estado::ocupado;
    }
    if (filtro == "borrado") {
        return estado == directo::estado::borrado;
    }
    return true;
}

void escribir(const std::string& texto) { std::fwrite(texto.data(), 1, texto.size(), stdout); }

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
            escribir(texto + "\n");
        };
        linea(cabecera);
        for (const auto& fila : filas) {
            linea(fila);
        }
    }
};

// Calls `hacer(indice, registro)` for every listed slot, in slot order.
void recorrer(datos& d, const std::string& filtro,
              const std::function<void(std::int32_t, const unsigned char*)>& hacer) {
    std::vector<unsigned char> registro(static_cast<std::size_t>(d.tamano));
    for (std::int32_t i = 0; i < d.registros; ++i) {
        leer(d, i, registro.data());
        if (se_lista(registro[0], filtro)) {
            hacer(i, registro.data());
        }
    }
}

// Aligned once every row is known.
void listar_tabla(datos& d, const esquema& e, const std::string& filtro) {
    tabla t;
    t.cabecera = {"registro", "estado"};
    t.a_la_derecha = {true, false};
    for (const campo& c : e.campos) {
        t.cabecera.push_back(para_terminal(c.nombre));
        t.a_la_derecha.push_back(c.tipo == tipo_campo::entero);
    }
    recorrer(d, filtro, [&](std::int32_t indice, const unsigned char* registro) {
        std::vector<std::string> valores{std::to_string(indice), nombre_estado(registro[0])};
        for (const campo& c : e.campos) {
            valores.push_back(c.tipo == tipo_campo::entero ? std::to_string(entero_de(registro, c))
                                                           : para_terminal(texto_de(registro, c)));
        }
        t.filas.push_back(std::move(valores));
    });
    t.imprimir();
}

void listar_csv(datos& d, const esquema& e, const std::string& filtro) {
    std::string linea = "registro,estado"; // reused: one allocation for the whole listing
    for (const campo& c : e.campos) {
        linea += ',';
        agregar_csv(linea, c.nombre);
    }
    escribir(linea + "\n");
    recorrer(d, filtro, [&](std::int32_t indice, const unsigned char* registro) {
        linea = std::to_string(indice);
        linea += ',';
        linea += nombre_estado(registro[0]);
        for (const campo& c : e.campos) {
            linea += ',';
            if (c.tipo == tipo_campo::entero) {
                linea += std::to_string(entero_de(registro, c));
            } else {
                agregar_csv(linea, texto_de(registro, c));
            }
        }
        linea += '\n';
        escribir(linea);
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

void listar_jsonl(datos& d, const esquema& e, const std::string& filtro) {
    recorrer(d, filtro, [&](std::int32_t indice, const unsigned char* registro) {
        nlohmann::ordered_json objeto;
        objeto["registro"] = indice;
        objeto["estado"] = nombre_estado(registro[0]);
        for (const campo& c : e.campos) {
            if (c.tipo == tipo_campo::entero) {
                objeto[c.nombre] = entero_de(registro, c);
            } else {
                objeto[c.nombre] = std::string(texto_de(registro, c));
            }
        }
        try {
            escribir(objeto.dump() + "\n");
        } catch (const nlohmann::json::type_error&) {
            throw fallo{rechazo, d.ruta + ": registro " + std::to_string(indice) + ", campo " + no_utf8(e, objeto) +
                                     ": el texto no es UTF-8 valido y JSON no lo admite (use --formato csv)"};
        }
    });
}

} // namespace

int listar(const opciones& o) {
    const esquema e = esquema_de(o);
    datos d = abrir_datos(o.archivo, e.tamano, false);
    if (o.formato == "csv") {
        listar_csv(d, e, o.estado);
    } else if (o.formato == "jsonl") {
        listar_jsonl(d, e, o.estado);
    } else {
        listar_tabla(d, e, o.estado);
    }
    return exito;
}

} // namespace comando
