// Slot file operations.
//
// Each operation works at its slot's offset through the flujo (flujo.cpp):
// a write is one write call of exactly its bytes, made before its trace
// line, so a reported write has reached the operating system and a record
// never leaves in two pieces.
#include "interno.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>

namespace directo {
namespace {

using interno::desplazamiento;
using interno::sin_desplazamiento;

// The zero record of inicializar_registro, and the block crear_archivo writes
// a file's empty slots from. C++ has no variable-length arrays, and the
// library makes no heap allocation while it creates a file, so one constant
// block of the largest supported slot size serves every call.
constexpr std::array<unsigned char, static_cast<std::size_t>(tamano_maximo)> registro_cero{};
static_assert(registro_cero.size() == tamano_lectura, "creation writes blocks of the read-ahead's size");

// Writes `cantidad` bytes at the start of slot `indice`: true only when all
// of them were written.
bool escribir(const void* datos, std::size_t cantidad, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    const std::int64_t desde = desplazamiento(indice, tamano);
    return desde != sin_desplazamiento &&
           interno::escribir_en(archivo, datos, cantidad, desde) == static_cast<std::int64_t>(cantidad);
}

const char* nombre_estado(unsigned char valor) {
    switch (valor) {
    case estado::vacio:
        return "vacio";
    case estado::ocupado:
        return "ocupado";
    case estado::borrado:
        return "borrado";
    default:
        return "desconocido";
    }
}

void traza_grabado(std::int32_t indice) {
    if (std::FILE* traza = interno::traza()) {
        std::fprintf(traza, "grabar_registro(): registro %d grabado Ok!\n", indice);
    }
}

// Writes the empty slots 0 .. cantidad - 1 of a file just truncated, in blocks
// of the zero record's size (a block may end inside a slot), and prints each
// slot's trace line once every byte of it is written. After a failed or
// short block, each slot not yet wholly written is tried on its own, as
// inicializar_registro does: a slot that fails prints nothing, and the next
// is tried. True when every one of the `cantidad` slots was written.
bool escribir_vacios(flujo& archivo, std::int32_t cantidad, std::int32_t tamano) {
    // Slots whose offset lies past the largest one cannot be written at all.
    const std::int32_t alcanzables =
        cantidad <= 0 ? 0
                      : static_cast<std::int32_t>(std::min<std::int64_t>(cantidad, desplazamiento_maximo / tamano + 1));
    const std::int64_t total = std::int64_t{alcanzables} * tamano;
    std::int64_t escritos = 0;
    std::int32_t siguiente = 0; // first slot whose line is not printed yet
    while (escritos < total) {
        const auto bloque = static_cast<std::size_t>(std::min<std::int64_t>(total - escritos, registro_cero.size()));
        const std::int64_t hechos = interno::escribir_en(archivo, registro_cero.data(), bloque, escritos);
        if (hechos > 0) {
            escritos += hechos;
        }
        for (; siguiente < alcanzables && (std::int64_t{siguiente} + 1) * tamano <= escritos; ++siguiente) {
            traza_grabado(siguiente);
        }
        if (hechos != static_cast<std::int64_t>(bloque)) {
            break;
        }
    }
    bool todos = alcanzables == std::max(cantidad, 0);
    for (; siguiente < alcanzables; ++siguiente) {
        todos = inicializar_registro(siguiente, tamano, archivo) != 0 && todos;
    }
    return todos;
}

} // namespace

int crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano) {
    if (desplazamiento(0, tamano) == sin_desplazamiento) {
        errno = EINVAL;
        return 0;
    }
    // Opened without truncating: the file is emptied only once no
    // maintenance loop has it open (each holds the lock byte shared).
    flujo archivo;
    archivo.archivo = interno::abrir_descriptor(nombre, O_WRONLY | O_CREAT);
    if (!archivo.archivo) {
        return 0;
    }
    if (interno::bloquear_bytes(archivo, F_WRLCK, desplazamiento_marca, 1) == interno::bloqueo::en_uso) {
        errno = EBUSY;
        return 0;
    }
    if (!interno::truncar(archivo, 0)) {
        return 0;
    }
    return escribir_vacios(archivo, cantidad, tamano) ? 1 : 0;
}

int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return desplazamiento(indice, tamano) != sin_desplazamiento && archivo.archivo ? 1 : 0;
}

int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (!escribir(registro, static_cast<std::size_t>(tamano), indice, tamano, archivo)) {
        return 0;
    }
    traza_grabado(indice);
    return 1;
}

std::int32_t grabar_registros(const void* registros, std::int32_t indice, std::int32_t cantidad, std::int32_t tamano,
                              flujo& archivo) {
    const std::int64_t desde = interno::desplazamiento_tramo(indice, cantidad, tamano);
    if (desde == sin_desplazamiento || std::int64_t{cantidad} * tamano > tamano_tanda) {
        return 0;
    }
    const auto bytes = static_cast<std::size_t>(std::int64_t{cantidad} * tamano);
    const std::int64_t escritos = interno::escribir_en(archivo, registros, bytes, desde);
    const auto enteros = static_cast<std::int32_t>(std::max<std::int64_t>(escritos, 0) / tamano);
    for (std::int32_t i = 0; i < enteros; ++i) {
        traza_grabado(indice + i);
    }
    return enteros;
}

int leer_registro(void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    const std::int64_t desde = desplazamiento(indice, tamano);
    if (desde == sin_desplazamiento || !interno::leer_en(archivo, registro, static_cast<std::size_t>(tamano), desde)) {
        return 0;
    }
    if (std::FILE* traza = interno::traza()) {
        std::fprintf(traza, "lei_registro(): registro %d leido Ok!\n", indice);
    }
    return 1;
}

int cambio_estado_registro(unsigned char nuevo_estado, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (!escribir(&nuevo_estado, 1, indice, tamano, archivo)) {
        return 0;
    }
    if (std::FILE* traza = interno::traza()) {
        std::fprintf(traza, "cambio_estado_registro(): registro %d cambio a estado %s Ok!\n", indice,
                     nombre_estado(nuevo_estado));
    }
    return 1;
}

int borrar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambio_estado_registro(estado::borrado, indice, tamano, archivo);
}

int recuperar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambio_estado_registro(estado::ocupado, indice, tamano, archivo);
}

int inicializar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    // grabar_registro refuses sizes above tamano_maximo before it reads a
    // byte, so the write never reaches past the zero block.
    return grabar_registro(registro_cero.data(), indice, tamano, archivo);
}

} // namespace directo
