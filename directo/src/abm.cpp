// The interactive add/delete/modify loop over a slot file.
#include "interno.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// One visit to slot `indice`: its record lock from before the read until
// the visit is done, so no other program changes the slot in between. A slot
// that another open file holds is answered "Registro en uso!" and left alone.
visita visitar(unsigned char* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo, bool con_bloqueos,
               funcion_registro ingresar, funcion_registro mostrar, edicion modo) {
    const std::int64_t desde = interno::desplazamiento(indice, tamano);
    const interno::bloqueo propio = con_bloqueos && desde != interno::sin_desplazamiento
                                        ? interno::bloquear_bytes(archivo, F_WRLCK, desde, tamano)
                                        : interno::bloqueo::imposible;
    if (propio == interno::bloqueo::en_uso) {
        std::puts("Registro en uso!");
        return visita::completa;
    }
    std::memset(registro, 0, static_cast<std::size_t>(tamano));
    visita resultado = visita::completa;
    if (leer_registro(registro, indice, tamano, archivo) != 0) {
        mostrar(registro);
        resultado = atender(registro, indice, tamano, archivo, ingresar, mostrar, modo);
    }
    if (propio == interno::bloqueo::tomado) {
        desbloquear_registro(indice, tamano, archivo);
    }
    return resultado;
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
    // The lock byte, shared, for as long as the file is open: crear_archivo
    // will not empty it under the loop. A file being created is left alone.
    const interno::bloqueo archivo_abierto = interno::bloquear_bytes(archivo, F_RDLCK, desplazamiento_marca, 1);
    if (archivo_abierto == interno::bloqueo::en_uso) {
        return;
    }
    // Where the file system has no such locks, the loop works unlocked.
    const bool con_bloqueos = archivo_abierto == interno::bloqueo::tomado;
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
            visitar(registro, indice, tamano, archivo, con_bloqueos, ingresar, mostrar, modo) ==
                visita::sin_respuesta) {
            return;
        }
        // A missing answer reads as empty, which is not S.
        if (preguntar("Desea continuar? (S,N):") != 'S') {
            return;
        }
    }
}

} // namespace directo
