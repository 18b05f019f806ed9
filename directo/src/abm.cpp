// The interactive add/delete/modify loop over a slot file.
#include "directo/directo.hpp"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace directo {
namespace {

// What became of one visit to a slot.
enum class visita { completa, sin_respuesta };

// Acts on the slot just read into `registro`, by its status byte. Every
// change is made only once all the answers it depends on have come.
visita atender(unsigned char* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo,
               funcion_registro ingresar, funcion_registro mostrar, edicion modo) {
    switch (registro[0]) {
    case estado::vacio:
        ingresar(registro);
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        registro[0] = estado::ocupado;
        grabar_registro(registro, indice, tamano, archivo);
        return visita::completa;

    case estado::ocupado: {
        mostrar(registro);
        const char borrar = preguntar("Desea borrarlo? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (borrar == 'S') {
            borrar_registro(indice, tamano, archivo);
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
        grabar_registro(registro, indice, tamano, archivo);
        return visita::completa;
    }

    case estado::borrado: {
        const char recuperar = preguntar("Desea recuperar registro? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (recuperar == 'S') {
            recuperar_registro(indice, tamano, archivo);
        } else {
            inicializar_registro(indice, tamano, archivo);
        }
        return visita::completa;
    }

    default:
        return visita::completa;
    }
}

} // namespace

void abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                  funcion_registro mostrar, edicion modo) {
    if (tamano < 1 || tamano > tamano_maximo) {
        return;
    }
    flujo archivo = abrir_flujo(nombre, std::ios_base::in | std::ios_base::out);
    if (!archivo.archivo) {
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
        if (indice >= 0 && indice < cantidad) {
            std::memset(registro, 0, static_cast<std::size_t>(tamano));
            if (leer_registro(registro, indice, tamano, archivo) != 0) {
                mostrar(registro);
                if (atender(registro, indice, tamano, archivo, ingresar, mostrar, modo) == visita::sin_respuesta) {
                    return;
                }
            }
        }
        // A missing answer reads as empty, which is not S.
        if (preguntar("Desea continuar? (S,N):") != 'S') {
            return;
        }
    }
}

} // namespace directo
