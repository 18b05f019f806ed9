// directo exportar: the non-empty slots into a table of a destination
// (destino.hpp: SQLite, PostgreSQL), in one transaction, every value first
// checked against what the destination takes.
#include "destino.hpp"
#include "espera.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "palabras.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "valores.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace comando {
namespace {

struct opciones_exportar {
    std::string sqlite;   // the database
    std::string postgres; // or the server's connection string
    std::string xlsx;     // or the spreadsheet file
    bool a_postgres = false;
    bool a_xlsx = false;
    std::string tabla;       // or the layout's name
    bool tabla_dada = false; // --tabla was given (empty is refused)
    bool reemplazar = false;
    bool tolerante = false; // such a field NULL, named on standard error, exit 1 at the end
    filtro_estado estado = filtro_estado::no_vacios;
};

[[noreturn]] void sin_valor(const directo::archivo_registros& a, std::int64_t indice, std::string_view razon) {
    throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ": " + std::string(razon) +
                             "; no se exporta nada"};
}

// The first value the destination cannot hold (for SQLite an unsigned
// 64-bit integer past its range; for PostgreSQL a text that is not UTF-8
// or holds a zero byte, a year 0; for both bytes that are no value of
// their field), found before the destination is opened, so that a refusal
// leaves it untouched.
// With `tolerante`, each is named on standard error instead, and the count
// of them is the result. `filas` counts the rows to export.
std::int64_t sin_valores(directo::archivo_registros& a, const esquema& e, filtro_estado estados, destino_filas& destino,
                         bool tolerante, std::int64_t& filas) {
    std::int64_t hallados = 0;
    const auto revisar_slot = [&](std::int64_t i, const unsigned char* registro) {
        if (!pasa(estados, estado_de(e, registro))) {
            return;
        }
        ++filas;
        for (const campo& f : e.campos) {
            if (const std::optional<std::string> razon = destino.sin_valor(f, registro)) {
                if (!tolerante) {
                    sin_valor(a, numero_de(e, i), *razon);
                }
                avisar_sin_valor(a.nombre(), numero_de(e, i), *razon);
                ++hallados;
            }
        }
    };
    recorrer(a, revisar_slot, ceros_si(pasa(estados, estado_de(e, cero_de(e.tamano).data())), revisar_slot));
    return hallados;
}

void exportar(const comunes& c, const opciones_exportar& o) {
    const esquema e = esquema_de(c, disposicion::solo_esquema);
    directo::archivo_registros a = abrir_para_leer(c.archivo, e.tamano, marco_de(e));
    opciones_destino adonde{o.a_postgres ? clase_destino::postgres
                            : o.a_xlsx   ? clase_destino::xlsx
                                         : clase_destino::sqlite,
                            o.a_postgres ? o.postgres
                            : o.a_xlsx   ? o.xlsx
                                         : o.sqlite,
                            o.tabla, o.reemplazar, o.tolerante};
    if (o.tabla_dada && adonde.tabla.empty()) {
        throw fallo{uso, "--tabla: el nombre de la tabla no puede ser vacío"};
    }
    if (adonde.tabla.empty()) {
        // A layout read from standard input has no file name to give.
        adonde.tabla = e.nombre.empty() ? std::filesystem::path(c.archivo).stem().string() : e.nombre;
    }
    const std::unique_ptr<destino_filas> destino = elegir_destino(adonde);
    destino->comprobar(c.archivo);
    std::int64_t filas = 0;
    const std::int64_t sin_valor_propio = sin_valores(a, e, o.estado, *destino, o.tolerante, filas);
    destino->cabe(filas);
    destino->abrir(e);
    progreso avance("exportar", a.cantidad());
    const auto exportar_slot = [&](std::int64_t i, const unsigned char* registro) {
        avance.avanzar(i + 1);
        const unsigned char estado = estado_de(e, registro);
        if (!pasa(o.estado, estado)) {
            return;
        }
        if (const std::optional<std::string> razon = destino->fila(numero_de(e, i), estado, registro)) {
            sin_valor(a, numero_de(e, i), *razon);
        }
    };
    const auto ceros = ceros_si(pasa(o.estado, estado_de(e, cero_de(e.tamano).data())), exportar_slot);
    recorrer(a, exportar_slot, [&](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) {
        ceros(desde, hasta, cero);
        avance.mostrar(hasta);
    });
    const std::int64_t exportados = destino->terminar();
    avance.terminar();
    std::printf("%s\n", con_numero(exportados, "registro exportado", "registros exportados").c_str());
    senalar_incompleto(a, e.primer_registro); // every whole slot is in the table
    if (sin_valor_propio > 0) {
        throw fallo{rechazo, ""}; // each was named, and the rows are exported
    }
}

} // namespace

void preparar_exportar(CLI::App& sub, const comunes& c) {
    sub.description("copia los registros no vacíos a una tabla de SQLite o de PostgreSQL, en una transacción: "
                    "registro INTEGER PRIMARY KEY, estado, y una columna por campo de --esquema: entero (INTEGER), "
                    "real (REAL), decimal (NUMERIC, sus cifras exactas), fecha (TEXT en ISO 8601, o NULL), lógico "
                    "(INTEGER 1 o 0), bytes (BLOB) y texto (TEXT); en PostgreSQL smallint, integer, bigint o "
                    "numeric(20,0) según el ancho, real o double precision, numeric con sus cifras y su escala, "
                    "date o timestamp (en UTC si es unix), boolean, bytea y text, sin estado si el formato no "
                    "tiene byte de estado" +
                    std::string(nota_de_lectura));
    const auto o = std::make_shared<opciones_exportar>();
    auto* destino = sub.add_option_group("destino", "adonde: --sqlite, --postgres o --xlsx, uno de ellos");
    destino->add_option("--sqlite", o->sqlite, "la base de datos de SQLite (se crea si no existe)");
    const CLI::Option* postgres =
        destino->add_option("--postgres", o->postgres,
                            "la conexión a PostgreSQL, como la toma libpq: \"host=... dbname=... user=...\" o "
                            "postgresql://...; las variables PG* del entorno completan lo que falte");
    const CLI::Option* xlsx = destino->add_option(
        "--xlsx", o->xlsx,
        "una hoja de cálculo (.xlsx, hasta 1048575 filas): números, fechas y lógicos en celdas de su tipo; un "
        "decimal de más de 15 cifras, o un entero de más de 2^53, va como texto (un double no lo guarda exacto)");
    destino->require_option(1);
    eleccion(sub.add_option("--estado", o->estado, "cuáles: ocupado, borrado o todos"),
             std::vector<std::pair<std::string, filtro_estado>>{{"ocupado", filtro_estado::ocupados},
                                                                {"borrado", filtro_estado::borrados},
                                                                {"todos", filtro_estado::no_vacios}})
        ->default_str("todos");
    const CLI::Option* tabla = sub.add_option("--tabla", o->tabla,
                                              "la tabla (por omisión, el nombre del archivo del formato sin .toml; con "
                                              "--esquema -, el del archivo de datos)");
    sub.add_flag("--reemplazar", o->reemplazar, "rehace una tabla que existe");
    sub.add_flag("--tolerante", o->tolerante,
                 "un campo que no tiene un valor de su tipo va como NULL, en lugar de rechazar la exportación: cada "
                 "uno se nombra en la salida de errores, y el estado de salida es 1");
    sub.callback([&c, o, postgres, tabla, xlsx] {
        o->a_postgres = postgres->count() > 0;
        o->a_xlsx = xlsx->count() > 0;
        o->tabla_dada = tabla->count() > 0;
        exportar(c, *o);
    });
}

} // namespace comando
