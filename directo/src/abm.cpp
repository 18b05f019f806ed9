// The interactive add/delete/modify loop over a slot file.
#include "directo/abm.hpp"
#include "directo/archivo.hpp"
#include "directo/consola.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace directo {
namespace {

// What became of one visit to a slot.
enum class visita { completa, sin_respuesta };

// Acts on the slot just read into `registro`, by its status byte. Every
// change is made only once all the answers it depends on have come.
visita atender(unsigned char* registro, std::int32_t indice, archivo_registros& archivo, funcion_registro ingresar,
               funcion_registro mostrar, edicion modo) {
    switch (registro[0]) {
    case estado::vacio:
        ingresar(registro);
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        registro[0] = estado::ocupado;
        archivo.grabar(indice, registro);
        return visita::completa;

    case estado::ocupado: {
        mostrar(registro);
        const char borrar = preguntar("Desea borrarlo? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (borrar == 'S') {
            archivo.cambiar_estado(indice, estado::borrado);
            return visita::completa;
        }
        if (modo == edicion::con_pregunta) {
            const char editar = preguntar("Desea editarlo? (S,N):");
            if (entrada_terminada()) {
                return visita::sin_respuesta;
            }
            if (editar != 'S') {
                return visita::completa;
            }
        }
        ingresar(registro);
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        mostrar(registro);
        archivo.grabar(indice, registro);
        return visita::completa;
    }

    case estado::borrado: {
        const char recuperar = preguntar("Desea recuperar registro? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (recuperar == 'S') {
            archivo.cambiar_estado(indice, estado::ocupado);
        } else {
            archivo.inicializar(indice);
        }
        return visita::completa;
    }

    default:
        return visita::completa;
    }
}

// One visit to slot `indice`: its record lock from before the read until
// the visit is done, so no other program changes the slot in between. A slot
// that another open file holds is answered "Registro en uso!" and left alone.
visita visitar(unsigned char* registro, std::int32_t indice, archivo_registros& archivo, funcion_registro ingresar,
               funcion_registro mostrar, edicion modo) {
    // Where the file system has no such locks, the loop works unlocked.
    const resultado propio = archivo.con_bloqueos() ? archivo.bloquear(indice) : resultado{desenlace::sin_bloqueos};
    if (propio.que == desenlace::en_uso) {
        std::puts("Registro en uso!");
        return visita::completa;
    }
    std::memset(registro, 0, static_cast<std::size_t>(archivo.tamano()));
    visita fin = visita::completa;
    if (archivo.leer(indice, registro)) {
        mostrar(registro);
        fin = atender(registro, indice, archivo, ingresar, mostrar, modo);
    }
    if (propio) {
        archivo.desbloquear(indice);
    }
    return fin;
}

} // namespace

void abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                  funcion_registro mostrar, edicion modo) {
    // A file that cannot be opened, or that is being created, is left alone.
    archivo_registros archivo;
    if (!archivo_registros::abrir(nombre, tamano, apertura::escritura, archivo)) {
        return;
    }
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(tamano));
    } catch (const std::bad_alloc&) {
        return;
    }
    unsigned char* const registro = buffer.data();

    for (;;) {
        const std::int32_t indice = ingreso_entero("Registro:");
        if (entrada_terminada()) {
            return;
        }
        if (indice >= 0 && indice < cantidad &&
            visitar(registro, indice, archivo, ingresar, mostrar, modo) == visita::sin_respuesta) {
            return;
        }
        // A missing answer reads as empty, which is not S.
        if (preguntar("Desea continuar? (S,N):") != 'S') {
            return;
        }
    }
}

} // namespace directo
