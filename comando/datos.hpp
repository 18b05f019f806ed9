// A data file opened by the command: its slots, as the layout sizes them.
#ifndef COMANDO_DATOS_HPP
#define COMANDO_DATOS_HPP

#include "esquema.hpp"

#include <directo/directo.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace comando {

struct datos {
    std::string ruta;
    directo::flujo archivo;
    std::int32_t tamano = 0;
    std::int32_t registros = 0; // whole slots
    std::int64_t sobrantes = 0; // bytes after the last whole slot
};

// Opens an existing regular file, to read or to read and write. Never
// creates, truncates or extends it. Throws fallo{rechazo, ...}.
datos abrir_datos(const std::string& ruta, std::int32_t tamano, bool escribir);

// Reads slot `indice` into `registro` (datos.tamano bytes); throws on failure.
void leer(datos& d, std::int32_t indice, unsigned char* registro);

// A slot's status as the listing names it: "vacio", "ocupado", "borrado" or
// "desconocido".
const char* nombre_estado(unsigned char estado);

// A field's value in a slot: a text is its bytes up to its terminator, or all
// `largo` bytes when it has none; an entero is little-endian.
std::string_view texto_de(const unsigned char* registro, const campo& c);
std::int32_t entero_de(const unsigned char* registro, const campo& c);

// A text as a terminal may show it: control bytes as \xNN, so that no byte
// of the data can move the cursor or change the terminal's state.
std::string para_terminal(std::string_view texto);

} // namespace comando

#endif
