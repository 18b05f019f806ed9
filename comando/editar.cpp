// directo editar: looks through and maintains a slot file by its layout, on
// a full screen when standard input and output are a terminal, and line by
// line through the library's maintenance loop otherwise (or with --lineas).
#include "editar_lineas.hpp"
#include "editar_modelo.hpp"
#include "fallo.hpp"
#include "pantalla.hpp"
#include "subcomandos.hpp"

#include <directo/directo.hpp>

#include <clocale>
#include <unistd.h>

namespace comando {
namespace {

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

std::string no_se_abre(const std::string& ruta, const directo::resultado& r, std::int32_t tamano) {
    switch (r.que) {
    case directo::desenlace::no_es_regular:
        return ruta + ": no es un archivo regular";
    case directo::desenlace::fuera_del_archivo:
        return ruta + ": tiene mas registros de " + std::to_string(tamano) +
               " bytes de los que un archivo de registros alcanza";
    case directo::desenlace::en_uso:
        return ruta + ": se esta creando; intente de nuevo";
    default:
        return con_razon(ruta, r.error);
    }
}

} // namespace

int editar(const opciones& o) {
    const esquema e = cargar_esquema(o.esquema);
    directo::archivo_registros archivo;
    const directo::resultado r =
        directo::archivo_registros::abrir(o.archivo, e.tamano, directo::apertura::escritura, archivo);
    if (!r) {
        throw fallo{rechazo, no_se_abre(o.archivo, r, e.tamano)};
    }
    if (o.lineas || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        const std::int32_t cantidad = archivo.cantidad();
        archivo = directo::archivo_registros{}; // the loop opens the file itself
        editar_en_lineas(e, o.archivo, cantidad);
        return exito;
    }
    // ncursesw reads keys and draws characters in the user's locale.
    std::setlocale(LC_ALL, "");
    archivo_abierto fuente(archivo);
    editor modelo(e, fuente);
    editar_en_pantalla(modelo, o.archivo);
    return exito;
}

} // namespace comando
