#include "editar_valores.hpp"

#include "valores.hpp"

#include <algorithm>
#include <array>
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

std::string guardar_campo(const campo& c, std::string_view texto, unsigned char* registro) {
    return escribir_texto(c, texto, registro).value_or("");
}

bool a_la_derecha(const campo& c) { return es_numero(c); }

int ancho_columna(const campo& c) {
    // The widest value most fields show, up to 20 columns; a wider one is cut.
    int ancho = 20;
    switch (c.tipo) {
    case tipo_campo::entero:
        ancho = c.largo == 1 ? 4 : c.largo == 2 ? 6 : c.largo == 4 ? 11 : 20; // -128, -32768, ...
        break;
    case tipo_campo::real:
        ancho = c.largo == 4 ? 14 : 20;
        break;
    case tipo_campo::decimal:
        ancho = c.formato == formato_decimal::empaquetado ? 2 * c.largo + 1
                : c.formato == formato_decimal::texto     ? c.largo + 1
                                                          : 2 + (c.largo == 1   ? 3
                                                                 : c.largo == 2 ? 5
                                                                                : 10 * c.largo / 4);
        break;
    case tipo_campo::fecha:
        ancho =
            c.patron.empty()
                ? 20
                : std::array<int, 7>{10, 10, 10, 10, 13, 16, 19}[static_cast<std::size_t>(std::clamp(c.partes, 0, 6))];
        break;
    case tipo_campo::logico:
        ancho = 5; // false
        break;
    case tipo_campo::bytes:
        ancho = 2 * c.largo;
        break;
    case tipo_campo::texto:
        ancho = c.relleno == relleno_texto::cero ? c.largo - 1 : c.largo;
        break;
    }
    return std::clamp(ancho, 1, 20);
}

int largo_respuesta(const campo& c) {
    // ingreso_cadena keeps largo - 2 bytes of an answer; room well past the
    // field's own (a text of a code page grows as UTF-8, bytes are written in
    // hexadecimal) shows a long answer as too long, with its true length.
    return 4 * c.largo + 4096;
}

bool con_estado(const esquema& e) { return e.estado == estado_registro::byte; }

} // namespace comando
