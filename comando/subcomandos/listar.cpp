// directo listar: one row per slot listed, as an aligned table, CSV or JSON
// Lines, made on every core and written in slot order as the blocks of
// slots are done: nothing is kept of a row once it is out, so the first
// line appears at once and memory does not grow with the file.
#include "cadena_json.hpp"
#include "castellano.hpp"
#include "espera.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "fila_csv.hpp"
#include "paralelo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "tabla_alineada.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace comando {
namespace {

enum class formato { tabla, csv, jsonl };

struct opciones_listar {
    filtro_estado estado = filtro_estado::no_vacios;
    formato como = formato::tabla;
    std::string campos;     // a,b: the fields to list, in that order
    std::int64_t desde = 0; // slot numbers, as the layout shows them
    std::int64_t hasta = INT64_MAX;
    bool desde_dado = false;
    bool hasta_dado = false;
    bool sin_encabezado = false;
    std::string separador = ",";
    bool tolerante = false; // past a field that holds no value: empty (null in JSON), named, exit 1
};

// The fields a --tolerante listing went past, each with why, gathered from
// the threads that make the rows and named in slot order once the rows are
// out (one thread makes a row: its fields come in their order).
class tolerados {
public:
    void anotar(std::int64_t indice, const campo& c, const unsigned char* registro) {
        std::string porque;
        if (std::string texto; agregar_texto(texto, c, registro)) {
            porque = "el campo " + c.nombre + ": el texto no es UTF-8 válido y JSON no lo admite";
        } else {
            porque = revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor de su tipo");
        }
        const std::lock_guard<std::mutex> cerrado(m_);
        anotados_.emplace_back(indice, std::move(porque));
    }

    // Names each on standard error; how many there were.
    std::size_t avisar(const std::string& archivo) {
        std::stable_sort(anotados_.begin(), anotados_.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [indice, porque] : anotados_) {
            avisar_sin_valor(archivo, indice, porque);
        }
        return anotados_.size();
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::int64_t, std::string>> anotados_;
};

// A write that standard output did not take ends the listing: the rows
// after it would go nowhere (a reader that closed the pipe, a full disk),
// and the end says why.
void a_la_salida(std::string_view texto) {
    if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size()) {
        throw fallo{rechazo, ""};
    }
}

// Each status's name, measured once.
std::string_view nombre_de(unsigned char estado) {
    static const std::array<std::string_view, 4> nombres = {
        directo::nombre_estado(directo::estado::vacio), directo::nombre_estado(directo::estado::ocupado),
        directo::nombre_estado(directo::estado::borrado), directo::nombre_estado(3)};
    return nombres[std::min<std::size_t>(estado, 3)];
}

void agregar_numero(std::string& salida, std::int64_t numero) {
    std::array<char, 20> cifras{}; // a slot number has at most 19 digits
    const char* const fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), numero).ptr;
    // Pointer and size: the iterator-pair append goes through replace().
    salida.append(cifras.data(), static_cast<std::size_t>(fin - cifras.data()));
}

// Stops the listing at a slot whose field holds no value of its type (what
// verificar reports), or, in JSON, a text that is not UTF-8: a value whose
// text CSV and the table show, its bytes, but JSON cannot carry.
[[noreturn]] void sin_valor(const directo::archivo_registros& a, std::int64_t indice, const campo& c,
                            const unsigned char* registro) {
    if (std::string texto; agregar_texto(texto, c, registro)) {
        throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ", campo " + c.nombre +
                                 ": el texto no es UTF-8 válido y JSON no lo admite (use --formato csv)"};
    }
    const std::optional<std::string> porque = revisar(c, registro);
    throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ": " + porque.value_or(c.nombre)};
}

// The fields --campos names, in its order (the layout's names, regardless of
// case); all of them, in layout order, without it.
std::vector<const campo*> elegir_campos(const esquema& e, const std::string& lista) {
    std::vector<const campo*> elegidos;
    if (lista.empty()) {
        for (const campo& c : e.campos) {
            elegidos.push_back(&c);
        }
        return elegidos;
    }
    std::size_t desde = 0;
    for (;;) {
        const std::size_t coma = lista.find(',', desde);
        const std::string nombre = lista.substr(desde, coma == std::string::npos ? std::string::npos : coma - desde);
        const auto c = std::find_if(e.campos.begin(), e.campos.end(),
                                    [&](const campo& f) { return mismo_nombre(f.nombre, nombre); });
        if (c == e.campos.end()) {
            throw fallo{uso, "--campos: el formato no tiene el campo " + para_terminal(nombre)};
        }
        elegidos.push_back(&*c);
        if (coma == std::string::npos) {
            return elegidos;
        }
        desde = coma + 1;
    }
}

// The most bytes a field's value takes in a row, `por_byte` bytes for each
// byte of a text: a code page's character is at most 4 bytes of UTF-8, JSON
// writes a control character in 6 and the table an escaped one in 8. Any
// other value is at most twice its bytes (hexadecimal, a packed decimal's
// digits) and a number's sign, point and scale. (A text converted through
// iconv takes a few bytes more while it is converted.)
std::size_t bytes_de_valor(const campo& c, std::size_t por_byte) {
    const auto largo = static_cast<std::size_t>(c.largo);
    return c.tipo->libre ? por_byte * largo + 32 : 2 * largo + 64;
}

// The most bytes of a row before its fields: the slot's number, its status
// and their punctuation.
constexpr std::size_t bytes_de_inicio = 64;

// Every listed slot of the range, in slot order: hacer(salida, numero,
// registro, estado) appends its row (on any thread; it must only read what
// it shares) and returns nullptr, or the field that holds no value. The
// listing stops at such a slot, after every row before it. A row takes at
// most `bytes_por_fila` bytes.
template <typename funcion>
void listados(directo::archivo_registros& a, const esquema& e, const opciones_listar& o, std::size_t bytes_por_fila,
              funcion&& hacer) {
    // The range given by slot numbers, as indexes.
    const std::int64_t desde = o.desde_dado ? indice_de(e, o.desde) : 0;
    const std::int64_t hasta = o.hasta_dado ? indice_de(e, o.hasta) : INT64_MAX;
    if (desde >= a.cantidad() || desde > hasta) {
        return;
    }
    const std::int64_t fin = hasta >= a.cantidad() - 1 ? a.cantidad() : hasta + 1;
    filas_en_paralelo(
        a, desde, fin, bytes_por_fila,
        [&](std::string& salida, std::int64_t indice, const unsigned char* registro) -> const campo* {
            const unsigned char estado = estado_de(e, registro);
            if (!pasa(o.estado, estado)) {
                return nullptr;
            }
            const std::size_t antes = salida.size();
            const std::int64_t numero = numero_de(e, indice);
            const campo* const sin = hacer(salida, numero, registro, estado);
            if (sin == nullptr || estado != directo::estado::vacio) {
                return sin;
            }
            // An empty slot whose bytes are no record of the layout (zeros
            // where a packed decimal would be) lists the layout's empty record.
            salida.resize(antes);
            return hacer(salida, numero, static_cast<const unsigned char*>(static_cast<const void*>(e.vacio.data())),
                         estado);
        },
        a_la_salida,
        [&](std::int64_t indice, const campo& c, const unsigned char* registro) {
            sin_valor(a, numero_de(e, indice), c, registro);
        });
}

// ---------------------------------------------------------------- csv

void listar_csv(directo::archivo_registros& a, const esquema& e, const std::vector<const campo*>& campos,
                const opciones_listar& o, tolerados* t) {
    const char sep = separador_de(o.separador);
    if (!o.sin_encabezado) {
        std::string linea = "registro";
        linea += sep;
        linea += "estado";
        for (const campo* c : campos) {
            linea += sep;
            agregar_cadena_csv(linea, c->nombre, sep);
        }
        linea += '\n';
        a_la_salida(linea);
    }
    const fila_csv filas(campos, sep);
    std::size_t por_fila = bytes_de_inicio;
    for (const campo* c : campos) {
        por_fila += 1 + bytes_de_valor(*c, 4); // quotes doubled take 2 of a byte's 4
    }
    listados(a, e, o, por_fila,
             [&](std::string& salida, std::int64_t indice, const unsigned char* registro,
                 unsigned char estado) -> const campo* {
                 const std::size_t antes = salida.size();
                 const campo* malo = filas.agregar(salida, indice, nombre_de(estado), registro);
                 if (malo == nullptr || t == nullptr) {
                     return malo;
                 }
                 // The row again, value by value, a field with none empty.
                 salida.resize(antes);
                 agregar_numero(salida, indice);
                 salida += sep;
                 salida += nombre_de(estado);
                 std::string valor;
                 for (const campo* c : campos) {
                     salida += sep;
                     valor.clear();
                     if (agregar_texto(valor, *c, registro)) {
                         agregar_cadena_csv(salida, valor, sep);
                     } else {
                         t->anotar(indice, *c, registro);
                     }
                 }
                 salida += '\n';
                 return nullptr;
             });
}

// ---------------------------------------------------------------- jsonl

void listar_jsonl(directo::archivo_registros& a, const esquema& e, const std::vector<const campo*>& campos,
                  const opciones_listar& o, tolerados* t) {
    // Each field's key, with its comma and colon, made once.
    std::vector<std::string> claves;
    for (const campo* c : campos) {
        std::string clave = ",";
        agregar_cadena_json(clave, c->nombre);
        clave += ':';
        claves.push_back(std::move(clave));
    }
    std::size_t por_fila = bytes_de_inicio;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        por_fila += claves[i].size() + bytes_de_valor(*campos[i], 6);
    }
    listados(a, e, o, por_fila,
             [&](std::string& linea, std::int64_t indice, const unsigned char* registro,
                 unsigned char estado) -> const campo* {
                 linea += "{\"registro\":";
                 agregar_numero(linea, indice);
                 linea += ",\"estado\":\"";
                 linea += nombre_de(estado);
                 linea += '"';
                 for (std::size_t i = 0; i < campos.size(); ++i) {
                     linea += claves[i];
                     const std::size_t antes = linea.size();
                     if (!agregar_json(linea, *campos[i], registro, agregar_cadena_json)) {
                         if (t == nullptr) {
                             return campos[i];
                         }
                         linea.resize(antes);
                         linea += "null";
                         t->anotar(indice, *campos[i], registro);
                     }
                 }
                 linea += "}\n";
                 return nullptr;
             });
}

// ---------------------------------------------------------------- tabla

void listar_tabla(directo::archivo_registros& a, const esquema& e, const std::vector<const campo*>& campos,
                  const opciones_listar& o, tolerados* t) {
    const medidor m;
    // Widths from the layout, so that the first row goes out at once.
    const std::size_t digitos = std::to_string(std::max<std::int64_t>(a.cantidad() - 1, 0)).size();
    std::vector<columna_alineada> columnas{
        {"registro", std::max<std::size_t>(8, digitos), true},
        {"estado", o.estado == filtro_estado::no_vacios && con_estado(e) ? 11U : 7U, false},
    };
    for (const campo* c : campos) {
        std::string titulo = para_terminal(c->nombre);
        const std::size_t propio = medidor::ancho(titulo);
        const std::size_t valores = std::min(ancho_maximo, static_cast<std::size_t>(ancho_de_valores(*c)));
        columnas.push_back({std::move(titulo), std::max(propio, valores), es_numero(*c)});
    }
    if (!o.sin_encabezado) {
        std::vector<std::string> titulos;
        titulos.reserve(columnas.size());
        for (const columna_alineada& c : columnas) {
            titulos.push_back(c.titulo);
        }
        std::string linea;
        escribir_fila(linea, columnas, titulos);
        a_la_salida(linea);
    }
    // Each value padded to its column, or cut with its three bytes of "…".
    std::size_t por_fila = bytes_de_inicio + columnas[0].ancho + columnas[1].ancho;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        por_fila += 2 + columnas[2 + i].ancho + bytes_de_valor(*campos[i], 8) + 3;
    }
    listados(a, e, o, por_fila,
             [&](std::string& linea, std::int64_t indice, const unsigned char* registro,
                 unsigned char estado) -> const campo* {
                 // Each thread's own, reused from row to row.
                 thread_local std::vector<std::string> valores;
                 thread_local std::string valor;
                 valores.resize(columnas.size());
                 valores[0] = std::to_string(indice);
                 valores[1] = nombre_de(estado);
                 for (std::size_t i = 0; i < campos.size(); ++i) {
                     valor.clear();
                     if (!agregar_texto(valor, *campos[i], registro)) {
                         if (t == nullptr) {
                             return campos[i];
                         }
                         valor.clear();
                         t->anotar(indice, *campos[i], registro);
                     }
                     valores[2 + i] = para_terminal(valor);
                 }
                 escribir_fila(linea, columnas, valores);
                 return nullptr;
             });
}

void listar(const comunes& c, const opciones_listar& o) {
    const esquema e = esquema_de(c, disposicion::esquema_o_tamano);
    const std::vector<const campo*> campos = elegir_campos(e, o.campos);
    for (const auto& [dado, numero, nombre] :
         {std::tuple{o.desde_dado, o.desde, "--desde"}, std::tuple{o.hasta_dado, o.hasta, "--hasta"}}) {
        if (dado && indice_de(e, numero) < 0) {
            throw fallo{uso, std::string(nombre) + ": " + numero_primero(e)};
        }
    }
    if (o.como == formato::csv) {
        (void)separador_de(o.separador); // a bad one is a usage error before the file is opened
    }
    directo::archivo_registros a = abrir_para_leer(c.archivo, e.tamano, marco_de(e));
    tolerados pasados;
    tolerados* const t = o.tolerante ? &pasados : nullptr;
    switch (o.como) {
    case formato::csv:
        listar_csv(a, e, campos, o, t);
        break;
    case formato::jsonl:
        listar_jsonl(a, e, campos, o, t);
        break;
    case formato::tabla:
        listar_tabla(a, e, campos, o, t);
        break;
    }
    const std::size_t hallados = pasados.avisar(a.nombre());
    senalar_incompleto(a, e.primer_registro); // after every whole slot
    if (hallados > 0) {
        throw fallo{rechazo, ""}; // each was named, and every row is out
    }
}

} // namespace

void preparar_listar(CLI::App& sub, const comunes& c) {
    sub.description(std::string("una fila por registro no vacío: registro, estado y los campos de --esquema (con "
                                "--tamaño, solo registro y estado)") +
                    nota_de_lectura);
    const auto o = std::make_shared<opciones_listar>();
    eleccion(sub.add_option("--estado", o->estado, "cuáles: ocupado, borrado, todos (los no vacíos) o vacio"),
             std::vector<std::pair<std::string, filtro_estado>>{{"ocupado", filtro_estado::ocupados},
                                                                {"borrado", filtro_estado::borrados},
                                                                {"todos", filtro_estado::no_vacios},
                                                                {"vacio", filtro_estado::vacios}})
        ->default_str("todos");
    eleccion(sub.add_option("--formato", o->como,
                            "tabla (alineada, con los bytes de control escapados), csv (RFC 4180, con cabecera) "
                            "o jsonl (un objeto JSON por línea)"),
             std::vector<std::pair<std::string, formato>>{
                 {"tabla", formato::tabla}, {"csv", formato::csv}, {"jsonl", formato::jsonl}})
        ->default_str("tabla");
    sub.add_option("--campos", o->campos,
                   "los campos a listar, separados por comas, en ese orden (registro y estado van siempre primero)");
    sub.add_option("--desde", o->desde, "el primer registro a listar")->transform(entero_decimal(0, INT64_MAX));
    sub.add_option("--hasta", o->hasta, "el último registro a listar")->transform(entero_decimal(0, INT64_MAX));
    sub.add_flag("--sin-encabezado", o->sin_encabezado, "sin la fila de cabecera (tabla y csv)");
    const CLI::Option* separador =
        sub.add_option("--separador", o->separador, "el separador del CSV: un byte, o tab (por omisión, la coma)");
    const CLI::Option* sin_encabezado = sub.get_option("--sin-encabezado");
    sub.add_flag("--tolerante", o->tolerante,
                 "sigue tras un campo que no tiene un valor de su tipo: lo deja vacío (null en jsonl), lo nombra en "
                 "la salida de errores, y el estado de salida es 1");
    const CLI::Option* desde = sub.get_option("--desde");
    const CLI::Option* hasta = sub.get_option("--hasta");
    sub.callback([&c, o, separador, sin_encabezado, desde, hasta] {
        o->desde_dado = desde->count() > 0;
        o->hasta_dado = hasta->count() > 0;
        // An option of another format is a mistake to tell, not to ignore.
        if (separador->count() > 0 && o->como != formato::csv) {
            throw fallo{uso, "--separador es del formato csv, no de " +
                                 std::string(o->como == formato::tabla ? "tabla" : "jsonl")};
        }
        if (sin_encabezado->count() > 0 && o->como == formato::jsonl) {
            throw fallo{uso, "--sin-encabezado es de los formatos tabla y csv, no de jsonl"};
        }
        listar(c, *o);
    });
}

} // namespace comando
