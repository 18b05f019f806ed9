// directo: direct-access record files.
//
// One header per layer, each usable on its own:
//   - directo/sistema.hpp: the operating system beneath a slot file (the seam
//     a test replaces);
//   - directo/archivo.hpp: the slot file (archivo_registros and the classic
//     calls on a flujo), record locks and trace lines;
//   - directo/consola.hpp: console prompts on standard input and output;
//   - directo/abm.hpp: the interactive add/delete/modify loop `abmg_archivo`.
#ifndef DIRECTO_DIRECTO_HPP
#define DIRECTO_DIRECTO_HPP

#include "directo/abm.hpp"
#include "directo/archivo.hpp"
#include "directo/consola.hpp"
#include "directo/sistema.hpp"

#endif
