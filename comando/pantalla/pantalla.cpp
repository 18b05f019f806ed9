#include "pantalla.hpp"

#include "fallo.hpp"
#include "vista.hpp"

#include <csignal>

namespace comando {

using pantalla::senal_recibida;
using pantalla::vista;

void editar_en_pantalla(editor& modelo, const std::string& archivo) {
    senal_recibida = 0;
    bool perdida = false;
    {
        vista v(modelo, archivo);
        v.correr();
        perdida = v.perdida();
    } // the terminal restored, the form's lock let go
    if (const int numero = senal_recibida; numero != 0) {
        // Ended by a signal: the program dies of it, as it would have
        // without the editor's handler, so that its caller knows.
        std::signal(numero, SIG_DFL);
        std::raise(numero);
    }
    if (perdida) {
        throw fallo{rechazo, "la terminal se cerró"};
    }
}

} // namespace comando
