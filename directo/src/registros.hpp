// Slot operations on a flujo, given the slot size: what archivo_registros
// and the classic calls both are. Each prints its trace line on success.
#ifndef DIRECTO_SRC_REGISTROS_HPP
#define DIRECTO_SRC_REGISTROS_HPP

#include "directo/archivo.hpp"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace directo::interno {

// `desplazamiento` when a slot has no valid offset.
inline constexpr std::int64_t sin_desplazamiento = -1;

// Byte offset of a slot in a file whose slot 0 starts at byte `inicio`, or
// sin_desplazamiento when the size is not supported or the offset falls
// outside a slot file. The index is checked against the count of reachable
// slots before the product is formed, so no product wraps and lands on
// another slot's bytes.
constexpr std::int64_t desplazamiento(std::int64_t indice, std::int32_t tamano, std::int64_t inicio) {
    if (indice < 0 || indice >= registros_alcanzables(tamano, inicio)) {
        return sin_desplazamiento;
    }
    return inicio + indice * std::int64_t{tamano};
}

// Byte offset of the run of `cantidad` slots from `indice` on, or
// sin_desplazamiento unless every one of them has a valid offset.
constexpr std::int64_t desplazamiento_tramo(std::int64_t indice, std::int64_t cantidad, std::int32_t tamano,
                                            std::int64_t inicio) {
    if (cantidad < 1 || desplazamiento(indice, tamano, inicio) == sin_desplazamiento ||
        cantidad > registros_alcanzables(tamano, inicio) - indice) {
        return sin_desplazamiento;
    }
    return desplazamiento(indice, tamano, inicio);
}

// Whether the slots [indice, indice + cantidad) lie within the classic
// calls' 32-bit offsets.
constexpr bool alcance_clasico(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano) {
    return indice >= 0 && cantidad >= 1 && std::int64_t{indice} + cantidad <= registros_alcanzables_clasicos(tamano);
}

inline constexpr resultado fuera{desenlace::fuera_del_archivo, 0};

// The slots of `tamano` bytes, slot 0 at byte `inicio` (0 for the classic
// calls, whose files have no header).
struct medida {
    std::int32_t tamano;
    std::int64_t inicio;
};

resultado leer(flujo& f, medida m, std::int64_t indice, void* registro);
resultado ver(flujo& f, medida m, std::int64_t indice, const unsigned char*& registro);
resultado leer_tramo(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, void* registros,
                     std::int64_t* leidos);
resultado grabar(flujo& f, medida m, std::int64_t indice, const void* registro, std::int64_t* escritos);
resultado grabar_tramo(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, const void* registros,
                       std::int64_t* escritos);
resultado cambiar_estado(flujo& f, medida m, std::int64_t indice, unsigned char nuevo);
resultado inicializar(flujo& f, medida m, std::int64_t indice);
// `tipo` F_WRLCK or F_UNLCK.
resultado bloquear(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, short tipo);

// Writes the empty slots 0 .. cantidad - 1 of an empty file (see
// archivo.cpp), with no trace line: a creation prints them once the new file
// stands under its name. `escritos` counts the slots wholly written.
// Slots past the first `limite` (the reachable ones) cannot be written. The
// space is reserved, or left to holes (espacio::disperso), where the file
// system can; else the zeros are written. With a frame, its header and
// trailer are zeros around the slots, written (or reserved) with them.
resultado escribir_vacios(flujo& f, std::int64_t cantidad, std::int32_t tamano, std::int64_t limite, espacio como,
                          std::int64_t& escritos, const marco& m = {});

// Makes `nombre` a file of `cantidad` empty slots (creacion.cpp): written
// whole beside it under a temporary name, then renamed over it, so that the
// name holds the old file or the whole new one, never anything between. An
// existing file is replaced (reemplazar) only while nobody holds it. The
// trace lines are printed once the new file stands under its name.
// `limite`: the slots the caller's numbers reach; those past it are not
// written, and the creation fails (fuera_del_archivo).
resultado crear_por_renombre(const char* nombre, std::int64_t cantidad, std::int32_t tamano, std::int64_t limite,
                             creacion modo, espacio como = espacio::reservado, const marco& m = {});

// Anything but a regular file is refused: a folder (EISDIR), a device or a
// FIFO (no_es_regular). `datos` is the file's fstat.
resultado solo_regular(flujo& f, struct stat& datos);

// Opens `nombre` with open(2) `banderas` and takes its lock byte with `tipo`
// (F_RDLCK: a holder; F_WRLCK: nobody else holds it), then deals with what a
// killed bulk write left in its journal. `regular`: refuse anything
// but a regular file before locking. A name replaced between the open and
// the lock is opened again. On a file system without record locks the file
// opens unlocked and `con_bloqueos` is false. `datos`: the file's fstat.
resultado abrir_retenido(const char* nombre, int banderas, short tipo, bool regular, flujo& f, struct stat& datos,
                         bool& con_bloqueos);

// What a dead bulk writer left beside the existing file `nombre` dealt
// with, as an opening does (reposicion.cpp): for a creation, which replaces
// the file after. Done when nothing stands there, or when the file cannot
// be opened (the caller's own opening tells why).
resultado recuperar(const char* nombre);

// The journal's name for the data file `nombre`.
std::string nombre_diario(const char* nombre);

// The folder that holds `nombre`, and an fsync of it: what makes a created,
// renamed or removed entry durable.
std::string carpeta_de(const char* nombre);
resultado sincronizar_carpeta(const std::string& carpeta);

// The zero record: a block of the largest slot size, all zero.
const unsigned char* registro_cero();

} // namespace directo::interno

#endif
