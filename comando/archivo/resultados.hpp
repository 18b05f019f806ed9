// The command's side of the library's slot file: opening the data file, and
// what each kind of result tells the user.
#ifndef COMANDO_RESULTADOS_HPP
#define COMANDO_RESULTADOS_HPP

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

namespace comando {

// The reason a result that is not `hecho` gives, as one phrase: the
// library's words, as the maintenance loop's messages give them.
using directo::razon_resultado;

// Throws fallo{rechazo, "ARCHIVO: que (reason)" + luego}.
[[noreturn]] void fallar(const directo::archivo_registros& a, const std::string& que, const directo::resultado& r,
                         const std::string& luego = "");

// Opens the existing data file `ruta` of `tamano`-byte slots, or throws
// fallo{rechazo, "ruta: reason"}.
directo::archivo_registros abrir_datos(const std::string& ruta, std::int32_t tamano, directo::apertura modo);

// A file whose size is not a whole number of its slots: "registro N
// incompleto: B bytes de S", N the partial slot. Empty when there is none.
std::string incompleto(const directo::archivo_registros& a);

// For the subcommands that write slots: a file whose size is not a whole
// number of `tamano()`-byte slots is laid out otherwise than the layout says,
// and writing by it would overwrite the wrong bytes. Throws fallo{rechazo,
// ...} naming the file's size and the slot size; does nothing otherwise.
void exigir_registros_enteros(const directo::archivo_registros& a);

// For importar, whose report is its standard output:
// when standard output was closed by the caller (`>&-`), the report could
// never be given, so nothing is done at all: throws fallo{rechazo,
// "salida estandar: esta cerrada; no se escribe nada"}.
void exigir_salida();

// For the subcommands that read: once every whole slot has been given,
// throws fallo{rechazo, "ARCHIVO: registro N incompleto: ..."} when the file
// ends in a partial slot; does nothing otherwise.
void senalar_incompleto(const directo::archivo_registros& a);

// Every slot in slot order, hacer(indice, registro) for each; a slot that
// cannot be read fails, naming it.
template <typename funcion> void recorrer(directo::archivo_registros& a, funcion&& hacer) {
    std::int32_t siguiente = 0;
    const directo::resultado r = a.recorrer([&](std::int32_t indice, const unsigned char* registro) {
        siguiente = indice + 1;
        hacer(indice, registro);
        return true;
    });
    if (!r) {
        fallar(a, "no se pudo leer el registro " + std::to_string(siguiente), r);
    }
}

// The record lock on `cantidad` slots from `indice` on. `hecho` when it is
// held; `en_uso` when another program holds any of them; `sin_bloqueos` when
// the file system has no record locks, after one warning line on `avisos`
// (the work goes on unlocked, as the maintenance loop does there). Any other
// failure throws.
directo::desenlace bloquear(directo::archivo_registros& a, std::int32_t indice, std::int32_t cantidad,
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
