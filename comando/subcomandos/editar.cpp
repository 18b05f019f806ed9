// directo editar: looks through and maintains a slot file by its layout, on
// a full screen when standard input and output are a terminal, and line by
// line in the maintenance loop's dialogue otherwise (or with --lineas).
#include "editar_archivo.hpp"
#include "editar_lineas.hpp"
#include "editar_modelo.hpp"
#include "fallo.hpp"
#include "pantalla.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <directo/archivo_registros.hpp>

#include <clocale>
#include <memory>
#include <unistd.h>

namespace comando {
namespace {

struct opciones_editar {
    bool lineas = false; // the line mode even on a terminal
};

void editar(const comunes& c, const opciones_editar& o) {
    const esquema e = esquema_de(c, disposicion::solo_esquema);
    directo::archivo_registros archivo = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura, marco_de(e));
    if (o.lineas || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        decir_esquema(c, e);
        editar_en_lineas(e, archivo);
        return;
    }
    // ncursesw reads keys and draws characters in the user's locale.
    std::setlocale(LC_ALL, "");
    archivo_editado fuente(archivo, &e);
    editor modelo(e, fuente);
    // As info and verificar say it: the layout found beside the file.
    if (hallado_junto(c, e)) {
        modelo.poner_mensaje("esquema: " + e.ruta);
    }
    editar_en_pantalla(modelo, c.archivo);
}

} // namespace

void preparar_editar(CLI::App& sub, const comunes& c) {
    sub.description("mira y mantiene un archivo de registros por su formato, a pantalla completa en una terminal "
                    "y línea por línea si no la hay (o con --líneas), mientras otros programas lo usan; no espera a "
                    "una importación en curso: trabaja en los registros que ella no tiene");
    const auto o = std::make_shared<opciones_editar>();
    sub.add_flag("--líneas", o->lineas, "pregunta y muestra línea por línea aunque haya una terminal");
    sub.callback([&c, o] { editar(c, *o); });
}

} // namespace comando
