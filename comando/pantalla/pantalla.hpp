// The full-screen view of `directo editar` (ncursesw): draws the editor's
// model and turns keys into its calls.
#ifndef COMANDO_PANTALLA_HPP
#define COMANDO_PANTALLA_HPP

#include "editar_modelo.hpp"

#include <string>

namespace comando {

// Runs the editor on the terminal of standard input and output until the
// user quits (q, or Ctrl-C) or a SIGINT, SIGTERM or SIGHUP comes. The
// terminal is restored however this ends, an exception included; after a
// signal the process then dies of it. Throws fallo when the terminal cannot
// be used or has gone.
void editar_en_pantalla(editor& modelo, const std::string& archivo);

} // namespace comando

#endif
