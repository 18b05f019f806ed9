// Opening a slot file for as long as it is held: the lock byte taken with
// the file, a name that was replaced meanwhile opened again, and a journal
// left by a killed bulk write dealt with before anything is read.
#include "flujo.hpp"
#include "formato_diario.hpp"
#include "registros.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace directo::interno {
namespace {

// How many times an open is made again when the name was replaced between
// the open and the lock (a creation's rename): each retry follows one
// replacement, and replacements of one name are made one at a time.
constexpr int intentos = 8;

bool mismo_archivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

resultado solo_regular(flujo& f, struct stat& datos) {
    const resultado r = acceso::describir(f, datos);
    if (!r) {
        return r;
    }
    if (S_ISDIR(datos.st_mode)) {
        return {desenlace::error_sistema, EISDIR};
    }
    if (!S_ISREG(datos.st_mode)) {
        return {desenlace::no_es_regular, 0};
    }
    return {};
}

resultado abrir_retenido(const char* nombre, int banderas, short tipo, bool regular, flujo& f, struct stat& datos,
                         bool& con_bloqueos) {
    con_bloqueos = true;
    const sistema& so = sistema_actual();
    resultado r;
    bool abierto = false;
    for (int intento = 0; intento < intentos && !abierto; ++intento) {
        r = abrir_descriptor(nombre, banderas, f.archivo);
        if (r) {
            r = regular ? solo_regular(f, datos) : acceso::describir(f, datos);
        }
        if (r) {
            r = acceso::bloquear(f, tipo, desplazamiento_marca, 1);
            if (r.que == desenlace::sin_bloqueos) {
                // Nothing here can tell holders apart: the file is used as
                // a single user's would be.
                con_bloqueos = false;
                r = {};
                abierto = true;
                break;
            }
        }
        if (!r) {
            f.archivo.reset();
            return r;
        }
        // Opened before a creation renamed a new file over this name, and
        // locked after the creation let go: this is the old file, which
        // nobody will see again. The name is opened anew.
        struct stat ahora {};
        abierto = so.describir_nombre(nombre, &ahora) == 0 && mismo_archivo(ahora, datos);
        if (!abierto) {
            f.archivo.reset();
        }
    }
    if (!abierto) {
        return {desenlace::en_uso, 0};
    }
    nombrar(f, nombre, datos);
    quitar_nuevo(f);
    r = revisar_diario(f, momento::apertura);
    if (r) {
        r = acceso::describir(f, datos); // its size, as a journal put back left it
    }
    if (!r) {
        f.archivo.reset();
    }
    return r;
}

} // namespace directo::interno
