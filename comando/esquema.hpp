// The record layout of a slot file, read from a TOML file:
//
//     tamano = 208
//     [[campo]]
//     nombre = "codigo"
//     tipo = "entero"          # signed 32-bit little-endian, 4 bytes
//     desplazamiento = 4
//     [[campo]]
//     nombre = "apellido"
//     tipo = "texto"           # `largo` bytes of zero-terminated text
//     largo = 100
//     desplazamiento = 8
//
// Byte 0 is the status byte and belongs to no field. Fields lie inside the
// slot, do not overlap, have distinct names, and none is named "registro"
// or "estado" (the listing's own columns).
#ifndef COMANDO_ESQUEMA_HPP
#define COMANDO_ESQUEMA_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

enum class tipo_campo { entero, texto };

struct campo {
    std::string nombre;
    tipo_campo tipo = tipo_campo::entero;
    std::int32_t desplazamiento = 0;
    std::int32_t largo = 4;
};

struct esquema {
    std::string nombre; // the layout file's name without ".toml"; empty for --tamano
    std::int32_t tamano = 0;
    std::vector<campo> campos; // in file order
};

// Reads and checks a layout file. Throws fallo{uso, "F:L: rule"} naming the
// line where the fault shows, or fallo{uso, "F: reason"} when it cannot be
// read.
esquema cargar_esquema(const std::string& ruta);

// A layout of `tamano`-byte slots with no fields.
esquema solo_tamano(std::int32_t tamano);

// A field's value in a slot: a text is its bytes up to its terminator, or all
// `largo` bytes when it has none; an entero is little-endian.
std::string_view texto_de(const unsigned char* registro, const campo& c);
std::int32_t entero_de(const unsigned char* registro, const campo& c);

} // namespace comando

#endif
