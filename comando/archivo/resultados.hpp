// The command's side of the library's slot file: opening the data file, and
// what each kind of result tells the user.
#ifndef COMANDO_RESULTADOS_HPP
#define COMANDO_RESULTADOS_HPP

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace comando {

// The reason a result that is not `hecho` gives, as one phrase: the
// library's words, as the maintenance loop's messages give them.
using directo::razon_resultado;

// Throws fallo{rechazo, "ARCHIVO: que (reason)" + luego}.
[[noreturn]] void fallar(const directo::archivo_registros& a, const std::string& que, const directo::resultado& r,
                         const std::string& luego = "");

// Opens the existing data file `ruta` of `tamano`-byte slots (within the
// frame `m`), or throws fallo{rechazo, "ruta: reason"}: a file shorter than
// its header and trailer too.
directo::archivo_registros abrir_datos(const std::string& ruta, std::int32_t tamano, directo::apertura modo,
                                       const directo::marco& m = {});

// A file whose size is not a whole number of its slots: "registro N
// incompleto: B bytes de S", N the partial slot's number (its index plus
// `primero`, the layout's first number). Empty when there is none.
std::string incompleto(const directo::archivo_registros& a, std::int64_t primero = 0);

// For the subcommands that write slots: a file whose size is not a whole
// number of `tamano()`-byte slots is laid out otherwise than the layout says,
// and writing by it would overwrite the wrong bytes. Throws fallo{rechazo,
// ...} naming the file's size and the slot size; does nothing otherwise.
void exigir_registros_enteros(const directo::archivo_registros& a, std::int64_t primero = 0);

// For importar, whose report is its standard output:
// when standard output was closed by the caller (`>&-`), the report could
// never be given, so nothing is done at all: throws fallo{rechazo,
// "salida estándar: está cerrada; no se escribe nada"}.
void exigir_salida();

// For the subcommands that read: once every whole slot has been given,
// throws fallo{rechazo, "ARCHIVO: registro N incompleto: ..."} when the file
// ends in a partial slot; does nothing otherwise.
void senalar_incompleto(const directo::archivo_registros& a, std::int64_t primero = 0);

// For listar and exportar --tolerante: one line on standard error naming a
// field of slot `indice` that holds no value ("directo: ARCHIVO: registro N:
// RAZON"), and the listing goes on past it.
void avisar_sin_valor(const std::string& archivo, std::int64_t indice, const std::string& razon);

// Every slot in slot order, hacer(indice, registro) for each; a slot that
// cannot be read fails, naming it. A run of slots in a hole of a sparse
// file is never read: ceros(desde, hasta, cero) is given it whole, `cero`
// pointing at a slot of zero bytes, and does for those slots what hacer
// would do for each (at once, when the caller's logic allows).
template <typename funcion, typename en_ceros>
void recorrer(directo::archivo_registros& a, funcion&& hacer, en_ceros&& ceros) {
    const std::vector<unsigned char> cero(static_cast<std::size_t>(a.tamano()));
    std::int64_t siguiente = 0;
    while (siguiente < a.cantidad()) {
        std::int64_t dato = 0; // the run of data: [dato, fin_datos)
        std::int64_t fin_datos = 0;
        directo::resultado r = a.tramo_de_datos(siguiente, dato, fin_datos);
        if (!r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(siguiente), r);
        }
        const std::int64_t hueco = siguiente;
        if (dato > hueco) {
            ceros(hueco, dato, cero.data());
        }
        siguiente = dato;
        r = a.recorrer(
            [&](std::int64_t indice, const unsigned char* registro) {
                siguiente = indice + 1;
                hacer(indice, registro);
                return true;
            },
            dato, fin_datos);
        if (!r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(siguiente), r);
        }
        siguiente = fin_datos;
    }
}

// What recorrer does with a hole when a slot of zero bytes matters to
// hacer only if `importa`: each given to hacer then, else passed over whole.
template <typename funcion> auto ceros_si(bool importa, funcion& hacer) {
    return [importa, &hacer](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) {
        for (std::int64_t i = desde; importa && i < hasta; ++i) {
            hacer(i, cero);
        }
    };
}

// A slot of `tamano` zero bytes, as a hole reads.
inline std::vector<unsigned char> cero_de(std::int32_t tamano) {
    return std::vector<unsigned char>(static_cast<std::size_t>(tamano));
}

// The same, each slot of a hole given to hacer as a slot of zero bytes.
template <typename funcion> void recorrer(directo::archivo_registros& a, funcion&& hacer) {
    recorrer(a, hacer, [&](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) {
        for (std::int64_t i = desde; i < hasta; ++i) {
            hacer(i, cero);
        }
    });
}

// The record lock on `cantidad` slots from `indice` on. `hecho` when it is
// held; `en_uso` when another program holds any of them; `sin_bloqueos` when
// the file system has no record locks, after one warning line on `avisos`
// (the work goes on unlocked, as the maintenance loop does there). Any other
// failure throws.
directo::desenlace bloquear(directo::archivo_registros& a, std::int64_t indice, std::int64_t cantidad,
                            std::FILE* avisos);

// A bulk write's journal that could not be started (diario::empezar's
// result `r`): throws fallo{rechazo, ...} naming why (another bulk write,
// a reader of the whole file, more than one name, a failure) and then
// `luego`; nothing more when the library's own line told it already.
[[noreturn]] void sin_diario(const directo::archivo_registros& a, const directo::resultado& r,
                             const std::string& luego);

// Whether `base` names the data file `datos` itself (another name, a link
// included): SQLite would make it a database.
bool es_el_mismo(const std::string& datos, const std::string& base);

// Whether `base` is the name of the data file's journal (NAME-diario, for
// the name given or the file a link leads to): the next program to open the
// data file would take a database there for a journal cut short and remove it.
bool es_su_diario(const std::string& datos, const std::string& base);

} // namespace comando

#endif
