// Slot file operations.
//
// The stream layer is std::filebuf: a seek empties its buffer without reading
// ahead, so a record written after a seek goes out whole in the one write
// call of the flush that follows (a C stdio stream open for update reads the
// block around the target on every seek, and a record crossing the end of
// that block would leave in two writes: torn, if the process died between).
//
// Switching direction is kept well defined (file streams follow the C rules):
//   - output followed by input: every write ends with pubsync, the flush
//     that C allows between output and input, so reading slot n + 1 right
//     after writing slot n needs no positioning call;
//   - input followed by output: a positioning call is required, so after a
//     read the known position is dropped and the next write seeks, even to
//     the offset where the stream already stands.
// After any failure the position is unknown, and the next operation seeks.
#include "directo/directo.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <new>

namespace directo {
namespace {

// The zero record of inicializar_registro. C++ has no variable-length arrays
// and the library makes no heap allocation while it creates a file, so one
// constant block of the largest supported slot size serves every call.
constexpr std::array<char, static_cast<std::size_t>(tamano_maximo)> registro_cero{};

// Byte offset of a slot, or posicion_desconocida when the size is not
// supported or the offset falls outside a slot file. Formed in 64 bits, so a
// product that would wrap in 32 bits is refused instead of landing on
// another slot's bytes.
std::int64_t desplazamiento(std::int32_t indice, std::int32_t tamano) {
    if (tamano < 1 || tamano > tamano_maximo) {
        return posicion_desconocida;
    }
    const std::int64_t resultado = std::int64_t{indice} * std::int64_t{tamano};
    if (resultado < 0 || resultado > desplazamiento_maximo) {
        return posicion_desconocida;
    }
    return resultado;
}

// Writes `cantidad` bytes at the start of slot `indice` and hands them to the
// operating system, so that a reported write survives the process.
bool escribir(const void* datos, std::streamsize cantidad, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (archivo.tras_lectura) {
        archivo.posicion = posicion_desconocida;
    }
    if (posiciono_registro(indice, tamano, archivo) == 0) {
        return false;
    }
    std::streambuf& stream = *archivo.archivo;
    if (stream.sputn(static_cast<const char*>(datos), cantidad) != cantidad || stream.pubsync() != 0) {
        archivo.posicion = posicion_desconocida;
        return false;
    }
    archivo.posicion += cantidad;
    return true;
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

} // namespace

flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo) {
    flujo resultado;
    try {
        auto archivo = std::make_unique<std::filebuf>();
        if (archivo->open(nombre, modo | std::ios_base::binary) == nullptr) {
            return resultado;
        }
        resultado.archivo = std::move(archivo);
    } catch (const std::bad_alloc&) {
        return resultado; // no memory for the stream or its buffer: as if unopenable
    }
    // A file opened to append or at its end does not start at offset 0.
    if ((modo & (std::ios_base::app | std::ios_base::ate)) == 0) {
        resultado.posicion = 0;
    }
    return resultado;
}

void crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano) {
    if (desplazamiento(0, tamano) == posicion_desconocida) {
        return;
    }
    flujo archivo = abrir_flujo(nombre, std::ios_base::out | std::ios_base::trunc);
    if (!archivo.archivo) {
        return;
    }
    for (std::int32_t indice = 0; indice < cantidad; ++indice) {
        inicializar_registro(indice, tamano, archivo);
    }
}

int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    const std::int64_t destino = desplazamiento(indice, tamano);
    if (destino == posicion_desconocida || !archivo.archivo) {
        return 0;
    }
    if (archivo.posicion == destino) {
        return 1;
    }
    const auto posicion = static_cast<std::streamoff>(destino);
    if (archivo.archivo->pubseekpos(posicion) != std::streampos(posicion)) {
        archivo.posicion = posicion_desconocida;
        return 0;
    }
    archivo.posicion = destino;
    archivo.tras_lectura = false;
    return 1;
}

int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (!escribir(registro, tamano, indice, tamano, archivo)) {
        return 0;
    }
    std::printf("grabar_registro(): registro %d grabado Ok!\n", indice);
    return 1;
}

int leer_registro(void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (posiciono_registro(indice, tamano, archivo) == 0) {
        return 0;
    }
    archivo.tras_lectura = true;
    if (archivo.archivo->sgetn(static_cast<char*>(registro), tamano) != tamano) {
        archivo.posicion = posicion_desconocida;
        return 0;
    }
    archivo.posicion += tamano;
    std::printf("lei_registro(): registro %d leido Ok!\n", indice);
    return 1;
}

int cambio_estado_registro(unsigned char nuevo_estado, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    if (!escribir(&nuevo_estado, 1, indice, tamano, archivo)) {
        return 0;
    }
    std::printf("cambio_estado_registro(): registro %d cambio a estado %s Ok!\n", indice, nombre_estado(nuevo_estado));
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
