// directo editar: looks through and maintains a slot file by its layout, on
// a full screen when standard input and output are a terminal, and line by
// line through the library's maintenance loop otherwise (or with --lineas).
#include "editar_lineas.hpp"
#include "editar_modelo.hpp"
#include "fallo.hpp"
#include "pantalla.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <directo/directo.hpp>

#include <clocale>
#include <memory>
#include <unistd.h>

namespace comando {
namespace {

struct opciones_editar {
    bool lineas = false; // the line mode even on a terminal
};

// The editor's view of an open slot file.
class archivo_abierto final : public fuente_registros {
public:
    explicit archivo_abierto(directo::archivo_registros& a) : a_(a) {}

    std::int32_t cantidad() const override { return a_.cantidad(); }
    std::int32_t tamano() const override { return a_.tamano(); }
    directo::resultado leer(std::int32_t indice, unsigned char* registro) override { return a_.leer(indice, registro); }
    directo::resultado ver(std::int32_t indice, const unsigned char*& registro) override {
        return a_.ver(indice, registro);
    }
    directo::resultado grabar(std::int32_t indice, const unsigned char* registro) override {
        return a_.grabar(indice, registro);
    }
    directo::resultado cambiar_estado(std::int32_t indice, unsigned char nuevo) override {
        return a_.cambiar_estado(indice, nuevo);
    }
    directo::resultado inicializar(std::int32_t indice) override { return a_.inicializar(indice); }
    directo::resultado bloquear(std::int32_t indice) override { return a_.bloquear(indice); }
    directo::resultado desbloquear(std::int32_t indice) override { return a_.desbloquear(indice); }
    directo::resultado probar_bloqueo(std::int32_t indice, bool& tomado) override {
        return a_.probar_bloqueo(indice, tomado);
    }

private:
    directo::archivo_registros& a_;
};

void editar(const comunes& c, const opciones_editar& o) {
    const esquema e = cargar_esquema(c.esquema);
    directo::archivo_registros archivo = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura);
    if (o.lineas || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        const std::int32_t cantidad = archivo.cantidad();
        archivo = directo::archivo_registros{}; // the loop opens the file itself
        editar_en_lineas(e, c.archivo, cantidad);
        return;
    }
    // ncursesw reads keys and draws characters in the user's locale.
    std::setlocale(LC_ALL, "");
    archivo_abierto fuente(archivo);
    editor modelo(e, fuente);
    editar_en_pantalla(modelo, c.archivo);
}

} // namespace

void preparar_editar(CLI::App& sub, const comunes& c) {
    sub.description("mira y mantiene un archivo de registros por su formato, a pantalla completa en una terminal "
                    "y linea por linea si no la hay (o con --lineas), mientras otros programas lo usan; no espera a "
                    "una importación en curso: trabaja en los registros que ella no tiene");
    const auto o = std::make_shared<opciones_editar>();
    sub.add_flag("--lineas", o->lineas, "pregunta y muestra linea por linea aunque haya una terminal");
    sub.callback([&c, o] { editar(c, *o); });
}

} // namespace comando
