// Record locks: open-file-description locks on byte ranges, never waited for.
//
// These locks belong to the open file, not to the process: two opens of one
// file conflict even within one process, closing another descriptor of the
// file does not drop them, and the kernel drops them when the file's last
// descriptor goes, so a program that dies leaves no lock behind.
#include "interno.hpp"

#include <cerrno>
#include <fcntl.h>

namespace directo {
namespace interno {

bloqueo bloquear_bytes(flujo& archivo, short tipo, std::int64_t desde, std::int64_t largo) {
    if (tipo != F_UNLCK) {
        // What the read-ahead holds may have been changed by whoever held the
        // lock before: a read under the lock must come from the file.
        archivo.lectura_largo = 0;
    }
    const descriptor& d = archivo.archivo;
    if (!d) {
        return bloqueo::imposible;
    }
    if (d.so->bloquear(d.fd, tipo, desde, largo) == 0) {
        return bloqueo::tomado;
    }
    return errno == EAGAIN || errno == EACCES ? bloqueo::en_uso : bloqueo::imposible;
}

} // namespace interno

namespace {

// Slots [indice, indice + cantidad) as one byte range, when every one of
// them has a valid offset.
int cambiar_bloqueo(short tipo, std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo) {
    const std::int64_t desde = interno::desplazamiento_tramo(indice, cantidad, tamano);
    if (desde == interno::sin_desplazamiento) {
        return 0;
    }
    const interno::bloqueo resultado = interno::bloquear_bytes(archivo, tipo, desde, std::int64_t{cantidad} * tamano);
    return resultado == interno::bloqueo::tomado ? 1 : 0;
}

} // namespace

int bloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambiar_bloqueo(F_WRLCK, indice, 1, tamano, archivo);
}

int desbloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambiar_bloqueo(F_UNLCK, indice, 1, tamano, archivo);
}

int bloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo) {
    return cambiar_bloqueo(F_WRLCK, indice, cantidad, tamano, archivo);
}

int desbloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo) {
    return cambiar_bloqueo(F_UNLCK, indice, cantidad, tamano, archivo);
}

} // namespace directo
