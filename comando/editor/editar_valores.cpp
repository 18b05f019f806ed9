#include "editar_valores.hpp"

#include "palabras.hpp"
#include "valores.hpp"

#include <algorithm>
#include <cstdint>

namespace comando {

std::optional<std::string> texto_campo(const campo& c, const unsigned char* registro) {
    std::string texto;
    if (!agregar_texto(texto, c, registro)) {
        return std::nullopt;
    }
    return texto;
}

std::string sin_valor(const campo& c, const unsigned char* registro) {
    return revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor de su tipo");
}

bool contiene(const campo& c, const unsigned char* registro, std::string_view buscado, std::string& apoyo) {
    apoyo.clear();
    return agregar_texto(apoyo, c, registro) && apoyo.find(buscado) != std::string::npos;
}

std::string guardar_campo(const campo& c, std::string_view texto, unsigned char* registro) {
    return escribir_texto(c, texto, registro).value_or("");
}

bool a_la_derecha(const campo& c) { return es_numero(c); }

int ancho_columna(const campo& c) {
    // The widest value a field shows, up to 20 columns; a wider one is cut.
    return std::clamp(ancho_de_valores(c), 1, 20);
}

int largo_respuesta(const campo& c) {
    // ingreso_cadena keeps largo - 2 bytes of an answer; room well past the
    // field's own (a text of a code page grows as UTF-8, bytes are written in
    // hexadecimal) shows a long answer as too long, with its true length.
    return 4 * c.largo + 4096;
}

std::string no_hay_registro(std::string_view numero, std::int64_t cantidad) {
    return "no hay registro " + std::string(numero) + ": el archivo tiene " +
           con_numero(cantidad, "registro", "registros");
}

} // namespace comando
