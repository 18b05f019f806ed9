// Every field type and option, picked by a few bytes of a fuzzer's input,
// as the [[campo]] of a layout file: so that a target reads its layout
// through the layout reader itself, as the command does.
#ifndef FUZZ_CATALOGO_HPP
#define FUZZ_CATALOGO_HPP

#include "esquema.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A field's type by the name a layout gives it: each target checks what is
// each type's own.
enum class clase_campo { entero, real, decimal, fecha, logico, bytes, texto, otra };
clase_campo clase_de(const comando::campo& c);

// How many bytes pick a field.
inline constexpr std::size_t bytes_de_eleccion = 3;

struct campo_elegido {
    std::string toml;   // the [[campo]] table, ending in a line end
    std::int32_t largo; // the bytes it takes in a slot
};

// The field that `eleccion` (bytes_de_eleccion bytes) picks: its type, and
// each of the type's options (width, sign, byte order, scale, format, date
// pattern, flag values, padding, code page), named `nombre`, at
// `desplazamiento`.
campo_elegido elegir_campo(const unsigned char* eleccion, const std::string& nombre, std::int32_t desplazamiento);

// The layout of `texto` read by the layout reader from a file of the
// target's own folder, or null when the reader refuses it; each text is read
// once, and kept.
std::shared_ptr<const comando::esquema> esquema_de_texto(const std::string& texto);

#endif
