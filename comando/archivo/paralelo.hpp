// A listing's rows made on every core and written in slot order. The
// calling thread reads the slots in blocks, in slot order, as a scan does;
// each block's text is made on a thread of its own while the next blocks are
// read; the texts go out in slot order as each block is done. A row that
// cannot be made stops its block there, and the listing stops after every
// row before it, as a listing slot by slot would.
//
// Memory stays bounded whatever the rows hold: a block holds at most a fixed
// number of bytes of slots and of the most text its rows can take, and the
// blocks in flight at most a fixed number of bytes of both (two a core when
// rows are small, fewer when they may be long); their buffers are reused.
#ifndef COMANDO_PARALELO_HPP
#define COMANDO_PARALELO_HPP

#include "esquema.hpp"

#include <directo/archivo_registros.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace comando {

// Appends the row of slot `indice` (its bytes at `registro`) to `salida`,
// or nothing for a slot that is not listed. nullptr when done; else the
// field that holds no value, with `salida` holding what it held and then
// anything. Called on many threads at once: it must only read what it
// shares.
using hacer_fila = std::function<const campo*(std::string& salida, std::int64_t indice, const unsigned char* registro)>;

// Where the rows' text goes, in slot order.
using escribir_texto_filas = std::function<void(std::string_view texto)>;

// Called, on the calling thread, for the first row that could not be made,
// after every row before it is written: it throws.
using parar_fila = std::function<void(std::int64_t indice, const campo& c, const unsigned char* registro)>;

// Every row of the slots [desde, hasta) of `a`; `texto_por_fila` is the
// most bytes of text `hacer` appends for one slot. A slot that cannot be
// read fails (fallar, naming it) after the rows before it are written.
// `ceros_sin_fila`: a slot of zero bytes makes no row, so the holes of a
// sparse file are passed over unread (the caller knows it from its filter:
// asking `hacer` would count a tolerated field of a slot that is no row).
void filas_en_paralelo(directo::archivo_registros& a, std::int64_t desde, std::int64_t hasta,
                       std::size_t texto_por_fila, bool ceros_sin_fila, const hacer_fila& hacer,
                       const escribir_texto_filas& escribir, const parar_fila& parar);

} // namespace comando

#endif
