// directo importar: rows from CSV or JSON Lines into their slots, all or
// nothing: every row is checked, then every target slot is locked, and only
// then is anything written. --postgres: the rows of a table, as CSV
// (importar_postgres.hpp), through the very same checks.
#include "castellano.hpp"
#include "fallo.hpp"
#include "filas.hpp"
#include "importar_postgres.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace comando {
namespace {

struct opciones_importar {
    std::string entrada = "-"; // the input file, or standard input
    formato_filas formato = formato_filas::csv;
    bool reemplazar = false;
    std::string postgres; // the server's connection string, with --tabla
    std::string tabla;
};

constexpr std::size_t problemas_mostrados = 20;

std::string leer_entrada(const std::string& ruta) {
    const bool estandar = ruta == "-";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> archivo(estandar ? nullptr : std::fopen(ruta.c_str(), "rb"),
                                                                  std::fclose);
    if (!estandar && !archivo) {
        throw fallo{rechazo, ruta + ": " + razon_sistema(errno)};
    }
    std::FILE* de = estandar ? stdin : archivo.get();
    std::string texto;
    std::array<char, 65536> bloque{};
    std::size_t leidos = 0;
    while ((leidos = std::fread(bloque.data(), 1, bloque.size(), de)) > 0) {
        texto.append(bloque.data(), leidos);
    }
    if (std::ferror(de) != 0) {
        throw fallo{rechazo, (estandar ? "entrada estandar" : ruta) + ": " + razon_sistema(errno)};
    }
    return texto;
}

// Where a problem is: "linea N" of the input, or a table's row.
using lugar = std::function<std::string(std::int64_t linea)>;

std::string en_linea(std::int64_t linea) { return "linea " + std::to_string(linea); }

// One line per problem, at most 20, then the count of the rest; the import
// is refused.
[[noreturn]] void rechazar(const std::vector<problema>& problemas, std::FILE* avisos, const lugar& donde) {
    for (std::size_t i = 0; i < problemas.size() && i < problemas_mostrados; ++i) {
        std::fprintf(avisos, "directo: %s: %s\n", donde(problemas[i].linea).c_str(), problemas[i].texto.c_str());
    }
    if (problemas.size() > problemas_mostrados) {
        const auto resto = static_cast<std::int64_t>(problemas.size() - problemas_mostrados);
        throw fallo{rechazo, "y " + con_numero(resto, "problema mas", "problemas mas")};
    }
    throw fallo{rechazo, ""}; // every problem has its line already
}

// Rows whose slot is not empty, as problems. The rows come in slot order,
// so their slots are read through the read-ahead.
std::vector<problema> ocupados(directo::archivo_registros& a, const lote& l) {
    std::vector<problema> problemas;
    for (const fila& f : l.filas) {
        const unsigned char* registro = nullptr;
        if (const directo::resultado r = a.ver(f.registro, registro); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(f.registro), r);
        }
        if (registro[0] != directo::estado::vacio) {
            problemas.push_back({f.linea, "el registro " + std::to_string(f.registro) +
                                              " no esta vacio (--reemplazar lo sobrescribe)"});
        }
    }
    std::sort(problemas.begin(), problemas.end(),
              [](const problema& x, const problema& y) { return x.linea < y.linea; });
    return problemas;
}

// Writes the rows in slot order, each run of consecutive slots in writes of
// up to tamano_tanda bytes. A failed write stops it at once.
void grabar(directo::archivo_registros& a, const lote& l) {
    const auto tamano = static_cast<std::size_t>(a.tamano());
    const std::size_t por_tanda = directo::tamano_tanda / tamano;
    std::vector<unsigned char> tanda;
    tanda.reserve(por_tanda * tamano);
    std::int64_t escritos = 0;
    std::size_t i = 0;
    while (i < l.filas.size()) {
        // The longest run of consecutive slots from here, within one write.
        const std::int32_t primero = l.filas[i].registro;
        std::size_t n = 0;
        tanda.clear();
        while (i + n < l.filas.size() && n < por_tanda &&
               l.filas[i + n].registro == primero + static_cast<std::int32_t>(n)) {
            const unsigned char* imagen = l.imagenes.data() + l.filas[i + n].imagen * tamano;
            tanda.insert(tanda.end(), imagen, imagen + tamano);
            ++n;
        }
        std::int32_t hechos = 0;
        const directo::resultado r = a.grabar_tramo(primero, static_cast<std::int32_t>(n), tanda.data(), &hechos);
        escritos += hechos;
        if (!r) {
            fallar(a, "no se pudo escribir el registro " + std::to_string(primero + hechos), r,
                   "; " + con_numero(escritos, "registro importado", "registros importados") + " antes");
        }
        i += n;
    }
}

void importar(const comunes& c, const opciones_importar& o) {
    const esquema e = esquema_de(c);
    if (e.estado == estado_registro::ninguno && !o.reemplazar) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene byte de estado (estado = \"ninguno\"): todos sus "
                                         "registros estan ocupados y solo se sobrescriben con --reemplazar"};
    }
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura);
    lugar donde = en_linea;
    tabla_csv tabla;
    if (!o.postgres.empty()) {
        tabla = leer_tabla_csv(o.postgres, o.tabla, e);
        donde = [&tabla, nombre = para_terminal(o.tabla)](std::int64_t linea) {
            const std::int64_t fila = fila_de_linea(tabla, linea);
            return fila == 0 ? "tabla " + nombre : "fila " + std::to_string(fila);
        };
    }
    const std::string texto = o.postgres.empty() ? leer_entrada(o.entrada) : std::move(tabla.texto);
    const lote l = leer_filas(e, a.cantidad(), texto, o.postgres.empty() ? o.formato : formato_filas::csv);

    std::vector<problema> problemas = l.problemas;
    if (!o.reemplazar) {
        const std::vector<problema> no_vacios = ocupados(a, l);
        problemas.insert(problemas.end(), no_vacios.begin(), no_vacios.end());
        std::stable_sort(problemas.begin(), problemas.end(),
                         [](const problema& x, const problema& y) { return x.linea < y.linea; });
    }
    if (!problemas.empty()) {
        rechazar(problemas, c.avisos, donde);
    }
    if (!l.filas.empty()) {
        // Every target slot at once: one lock over the range they span.
        const std::int32_t desde = l.filas.front().registro;
        const std::int32_t hasta = l.filas.back().registro;
        if (bloquear(a, desde, hasta - desde + 1, c.avisos) == directo::desenlace::en_uso) {
            throw fallo{rechazo, c.archivo + ": otro programa tiene en uso registros entre el " +
                                     std::to_string(desde) + " y el " + std::to_string(hasta) + "; no se importa nada"};
        }
        // Checked again under the lock: a slot may have been filled meanwhile.
        if (!o.reemplazar) {
            const std::vector<problema> no_vacios = ocupados(a, l);
            if (!no_vacios.empty()) {
                rechazar(no_vacios, c.avisos, donde);
            }
        }
        grabar(a, l);
    }
    const auto importados = static_cast<std::int64_t>(l.filas.size());
    std::printf("%s\n", con_numero(importados, "registro importado", "registros importados").c_str());
}

} // namespace

void preparar_importar(CLI::App& sub, const comunes& c) {
    sub.description(
        "escribe en sus registros las filas de un CSV o JSON Lines, como los que escribe listar: la columna "
        "registro (el numero del registro) es obligatoria; estado (ocupado o borrado) es optativa, ocupado por "
        "omision (sin byte de estado, solo ocupado, y hace falta --reemplazar); cada campo de --esquema va en la "
        "columna de su nombre, en cualquier orden, y ninguna otra, con un valor de su tipo como lo escribe listar. "
        "Se revisan todas las filas y se bloquean todos los registros antes de escribir nada; ante un problema "
        "no se escribe nada");
    const auto o = std::make_shared<opciones_importar>();
    auto* entrada = sub.add_option("entrada", o->entrada, "las filas (- o nada: la entrada estandar)");
    auto* formato = eleccion(sub.add_option("--formato", o->formato,
                                            "csv (RFC 4180, con fila de cabecera) o jsonl (un objeto JSON por linea)"),
                             std::vector<std::pair<std::string, formato_filas>>{{"csv", formato_filas::csv},
                                                                                {"jsonl", formato_filas::jsonl}})
                        ->default_str("csv");
    sub.add_flag("--reemplazar", o->reemplazar, "sobrescribe registros que no estan vacios");
    auto* postgres = sub.add_option("--postgres", o->postgres,
                                    "en lugar de ENTRADA, las filas de una tabla de PostgreSQL (--tabla): la "
                                    "conexion, como la toma libpq");
    auto* tabla = sub.add_option("--tabla", o->tabla, "la tabla de PostgreSQL");
    postgres->needs(tabla)->excludes(entrada)->excludes(formato);
    tabla->needs(postgres);
    sub.callback([&c, o] { importar(c, *o); });
}

} // namespace comando
