// directo: direct-access record files.
//
// One header per concept, each usable on its own, from the bottom up:
//   - directo/sistema.hpp: the operating system beneath a slot file (the seam
//     a test replaces);
//   - directo/resultado.hpp: what became of an operation, in words;
//   - directo/formato.hpp: statuses, sizes and the lock bytes of the format;
//   - directo/descriptor.hpp: the open file and the classic calls' stream;
//   - directo/archivo_registros.hpp: the slot file, its record locks;
//   - directo/diario.hpp: the rollback journal of a bulk write;
//   - directo/clasicas.hpp: the classic calls on a flujo;
//   - directo/salidas.hpp: where trace lines and the library's notices go;
//   - directo/archivo.hpp: all of the above, together;
//   - directo/consola.hpp: console prompts on standard input and output;
//   - directo/abm.hpp: the interactive add/delete/modify loop `abmg_archivo`.
#ifndef DIRECTO_DIRECTO_HPP
#define DIRECTO_DIRECTO_HPP

#include "directo/abm.hpp"
#include "directo/archivo.hpp"
#include "directo/consola.hpp"
#include "directo/sistema.hpp"

#endif
