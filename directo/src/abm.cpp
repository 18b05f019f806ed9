// The interactive add/delete/modify loop over a slot file.
#include "directo/abm.hpp"
#include "directo/archivo.hpp"
#include "directo/consola.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace directo {
namespace {

// What became of one visit to a slot.
enum class visita { completa, sin_respuesta };

// The slot being visited: its index and its bytes as read under the lock,
// kept while the record buffer is changed, so a failed write can be undone.
struct visitado {
    std::int32_t indice;
    const unsigned char* anterior;
};

// The first failure of the loop's writes, for its caller.
struct fallas {
    resultado primera;

    void anotar(const resultado& r) {
        if (!r && primera) {
            primera = r;
        }
    }
};

// A failed write or status change, told on standard error; the slot was put
// back as it was (see grabar_o_reponer).
void informar(const resultado& r, std::int32_t indice, fallas& f) {
    if (r) {
        return;
    }
    f.anotar(r);
    std::fflush(stdout); // the lines so far come first when both go to one terminal
    std::fprintf(stderr, "Error: no se pudo grabar el registro %d: %s\n", indice, razon_resultado(r).c_str());
}

// A write into the file only while its name still leads to it: one renamed
// over it, or removed, since the loop opened it would take the write where
// no program sees it again. The write is then refused, as a failed one.
template <typename escritura> resultado si_sigue(const archivo_registros& archivo, escritura hacer) {
    const resultado r = archivo.comprobar_nombre();
    return r ? hacer() : r;
}

// Acts on the slot just read into `registro`, by its status byte. Every
// change is made only once all the answers it depends on have come.
visita atender(unsigned char* registro, const visitado& v, archivo_registros& archivo, funcion_registro ingresar,
               funcion_registro mostrar, edicion modo, fallas& f) {
    const std::int32_t indice = v.indice;
    switch (registro[0]) {
    case estado::vacio:
        ingresar(registro);
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        registro[0] = estado::ocupado;
        informar(si_sigue(archivo, [&] { return archivo.grabar_o_reponer(indice, registro, v.anterior); }), indice, f);
        return visita::completa;

    case estado::ocupado: {
        mostrar(registro);
        const char borrar = preguntar("Desea borrarlo? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (borrar == 'S') {
            // One byte: it arrives whole or not at all.
            informar(si_sigue(archivo, [&] { return archivo.cambiar_estado(indice, estado::borrado); }), indice, f);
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
        informar(si_sigue(archivo, [&] { return archivo.grabar_o_reponer(indice, registro, v.anterior); }), indice, f);
        return visita::completa;
    }

    case estado::borrado: {
        const char recuperar = preguntar("Desea recuperar registro? (S,N):");
        if (entrada_terminada()) {
            return visita::sin_respuesta;
        }
        if (recuperar == 'S') {
            informar(si_sigue(archivo, [&] { return archivo.cambiar_estado(indice, estado::ocupado); }), indice, f);
        } else {
            informar(si_sigue(archivo, [&] { return archivo.inicializar_o_reponer(indice, v.anterior); }), indice, f);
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
visita visitar(unsigned char* registro, unsigned char* anterior, std::int32_t indice, archivo_registros& archivo,
               funcion_registro ingresar, funcion_registro mostrar, edicion modo, fallas& f) {
    // Where the file system has no such locks, the loop works unlocked.
    resultado propio = archivo.con_bloqueos() ? archivo.bloquear(indice) : resultado{desenlace::sin_bloqueos};
    if (propio || propio.que == desenlace::sin_bloqueos) {
        if (const resultado nombre = archivo.comprobar_nombre(); !nombre) {
            if (propio) {
                (void)archivo.desbloquear(indice);
            }
            propio = nombre; // renamed over or removed: nothing is written into the old file
        }
    }
    if (propio.que == desenlace::en_uso) {
        std::puts("Registro en uso!");
        return visita::completa;
    }
    if (!propio && propio.que != desenlace::sin_bloqueos) {
        // Nothing may be written (a dead bulk writer's journal that could not
        // be put back, whose own line came first): the slot is left alone.
        f.anotar(propio);
        std::fflush(stdout);
        std::fprintf(stderr, "Error: no se pudo bloquear el registro %d: %s\n", indice,
                     razon_resultado(propio).c_str());
        return visita::completa;
    }
    std::memset(registro, 0, static_cast<std::size_t>(archivo.tamano()));
    visita fin = visita::completa;
    if (archivo.leer(indice, registro)) {
        std::memcpy(anterior, registro, static_cast<std::size_t>(archivo.tamano()));
        mostrar(registro);
        fin = atender(registro, {indice, anterior}, archivo, ingresar, mostrar, modo, f);
    }
    if (propio) {
        // The visit is over either way; a lock not let go goes with the file.
        (void)archivo.desbloquear(indice);
    }
    return fin;
}

// The passes over an open file, until the user declines to continue or
// standard input ends.
void pasar(archivo_registros& archivo, std::int32_t cantidad, unsigned char* registro, unsigned char* anterior,
           funcion_registro ingresar, funcion_registro mostrar, edicion modo, fallas& f) {
    for (;;) {
        const std::int32_t indice = ingreso_entero("Registro:");
        if (entrada_terminada()) {
            return;
        }
        if (indice >= 0 && indice < cantidad &&
            visitar(registro, anterior, indice, archivo, ingresar, mostrar, modo, f) == visita::sin_respuesta) {
            return;
        }
        // A missing answer reads as empty, which is not S.
        if (preguntar("Desea continuar? (S,N):") != 'S') {
            return;
        }
    }
}

} // namespace

resultado abmg_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano, funcion_registro ingresar,
                       funcion_registro mostrar, edicion modo, resultado* fallida) {
    if (fallida != nullptr) {
        *fallida = {};
    }
    // A file that cannot be opened, or that is being created, is left alone.
    archivo_registros archivo;
    const resultado abierto = archivo_registros::abrir(nombre, tamano, apertura::escritura, archivo);
    if (!abierto) {
        return abierto;
    }
    // The record buffer, and the slot's earlier bytes beside it.
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(2 * static_cast<std::size_t>(tamano));
    } catch (const std::bad_alloc&) {
        return {desenlace::error_sistema, ENOMEM};
    }
    unsigned char* const registro = buffer.data();
    fallas f;
    pasar(archivo, cantidad, registro, registro + tamano, ingresar, mostrar, modo, f);
    if (fallida != nullptr) {
        *fallida = f.primera;
    }
    return abierto;
}

} // namespace directo
