// The slot file: slots of a fixed size reached by index, their status byte,
// record locks and trace lines.
//
// Slot i holds the bytes [i * tamano, (i + 1) * tamano). The first byte of
// every slot is its status (estado::vacio, estado::ocupado, estado::borrado);
// the rest belongs to the caller's record layout.
//
// Two ways in, over one implementation:
//   - `archivo_registros`, an open slot file that knows its slot size and
//     count, whose operations return a `resultado` naming what happened;
//   - the classic calls on a `flujo` (crear_archivo, grabar_registro,
//     leer_registro, ...), given the slot size on every call, returning 1 on
//     success and 0 on failure with errno set.
// Both print one trace line for every successful write, read or status
// change (on standard output unless destino_traza says otherwise), and
//
// Each concept has a header of its own, which this one gathers so that a
// program may include it alone: the result (resultado.hpp), the format
// (formato.hpp), the open file (descriptor.hpp), the slot file
// (archivo_registros.hpp), the journal (diario.hpp), the classic calls
// (clasicas.hpp) and where trace lines and notices go (salidas.hpp).
#ifndef DIRECTO_ARCHIVO_HPP
#define DIRECTO_ARCHIVO_HPP

#include "directo/archivo_registros.hpp"
#include "directo/clasicas.hpp"
#include "directo/descriptor.hpp"
#include "directo/diario.hpp"
#include "directo/formato.hpp"
#include "directo/resultado.hpp"
#include "directo/salidas.hpp"
#include "directo/sistema.hpp"

#endif
