/*
 * Opens a file of fixed-size records and takes values out of its slots. abrir_datos settles the
 * path, the slot size and the count, and leer relies on them to fetch one slot into the caller's
 * buffer. texto_de and entero_de then decode fields from that buffer without touching the file.
 */
#include "datos.hpp"

#include "fallo.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace comando {

datos abrir_datos(const std::string& ruta, std::int32_t tamano, bool escribir) {
    datos d;
    d.ruta = ruta;
    d.tamano = tamano;
    // Anything but a regular file is refused before it is opened: opening a
    // FIFO would wait for a writer, and a folder opens but cannot be read.
    std::error_code error;
    const auto tipo = std::filesystem::status(ruta, error).type();
    if (tipo == std::filesystem::file_type::directory) {
        throw fallo{rechazo, con_razon(ruta, EISDIR)};
    }
    // A missing file passes here so that the open below fails and gives the system's own reason.
    if (tipo != std::filesystem::file_type::regular && tipo != std::filesystem::file_type::not_found) {
        throw fallo{rechazo, ruta + ": no es un archivo regular"};
    }
    d.archivo =
        directo::abrir_flujo(ruta.c_str(), escribir ? std::ios_base::in | std::ios_base::out : std::ios_base::in);
    if (!d.archivo.archivo) {
        throw fallo{rechazo, con_razon(ruta, errno)};
    }
    const auto largo = static_cast<std::int64_t>(std::filesystem::file_size(ruta, error));
    if (error) {
        throw fallo{rechazo, con_razon(ruta, error.value())};
    }
    // `tamano` must not be 0. A file of 1050 bytes with slots of 100 has 10 records and 50 bytes
    // left over.
    const std::int64_t registros = largo / tamano;
    // What must be reachable is the start of the last slot: for 10 slots of 100 bytes, offset 900.
    // The product is taken in 64 bits.
    if (registros > 0 && (registros - 1) * tamano > directo::desplazamiento_maximo) {
        throw fallo{rechazo, ruta + ": tiene mas registros de " + std::to_string(tamano) +
                                 " bytes de los que un archivo de registros alcanza"};
    }
    d.registros = static_cast<std::int32_t>(registros);
    d.sobrantes = largo % tamano;
    return d;
}

void leer(datos& d, std::int32_t indice, unsigned char* registro) {
    if (directo::leer_registro(registro, indice, d.tamano, d.archivo) == 0) {
        throw fallo{rechazo, d.ruta + ": no se pudo leer el registro " + std::to_string(indice)};
    }
}

const char* nombre_estado(unsigned char estado) {
    switch (estado) {
    case directo::estado::vacio:
        return "vacio";
    case directo::estado::ocupado:
        return "ocupado";
    case directo::estado::borrado:
        return "borrado";
    default:
        return "desconocido";
    }
}

// The view points into `registro`, so it is good only while that buffer lives and is not refilled.
// With `largo` 8, the bytes "ana" and a zero give a view of 3.
std::string_view texto_de(const unsigned char* registro, const campo& c) {
    const char* inicio = static_cast<const char*>(static_cast<const void*>(registro)) + c.desplazamiento;
    const auto largo = static_cast<std::size_t>(c.largo);
    const void* fin = std::memchr(inicio, '\0', largo);
    return {inicio, fin == nullptr ? largo : static_cast<std::size_t>(static_cast<const char*>(fin) - inicio)};
}

// Reads four bytes whatever `largo` says. Joining them by shifts works on any host byte order and
// alignment: 2a 00 00 00 is 42, and four ff bytes are -1.
std::int32_t entero_de(const unsigned char* registro, const campo& c) {
    const unsigned char* b = registro + c.desplazamiento;
    const std::uint32_t bits =
        std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8U | std::uint32_t{b[2]} << 16U | std::uint32_t{b[3]} << 24U;
    return static_cast<std::int32_t>(bits); // two's complement, as C++20 defines it
}

std::string para_terminal(std::string_view texto) {
    std::string visible;
    for (const char c : texto) {
        // Where char is signed, a byte such as 0xc3 would be negative and pass for a control byte;
        // as unsigned it is kept, and UTF-8 text stays whole.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            // Four characters, as in \x0a for a newline, and the terminator.
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02x", b);
            visible += escape.data();
        } else {
            visible += c;
        }
    }
    return visible;
}

} // namespace comando
