#include "editar_valores.hpp"

#include "castellano.hpp"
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

namespace {

// Digits of the largest magnitude an integer of `largo` bytes holds.
int cifras(std::int32_t largo) {
    switch (largo) {
    case 1:
        return 3; // 255
    case 2:
        return 5; // 65535
    case 4:
        return 10; // 4294967295
    default:
        return 20; // 18446744073709551615
    }
}

// Columns of a date as it is shown: 2026-12-23, then T11, :47, :25; Z for unix.
int ancho_fecha(const campo& c) {
    if (c.patron.empty()) {
        return 20;
    }
    return c.partes <= 3 ? 10 : 10 + 3 * (c.partes - 3);
}

} // namespace

int ancho_columna(const campo& c) {
    // The widest value most fields show, up to 20 columns; a wider one is cut.
    int ancho = 20;
    switch (c.tipo) {
    case tipo_campo::entero:
        ancho = cifras(c.largo) + 1; // the sign
        break;
    case tipo_campo::real:
        ancho = c.largo == 4 ? 14 : 20;
        break;
    case tipo_campo::decimal:
        ancho = 2 + (c.formato == formato_decimal::empaquetado ? 2 * c.largo - 1
                     : c.formato == formato_decimal::texto     ? c.largo
                                                               : cifras(c.largo)); // sign and point
        break;
    case tipo_campo::fecha:
        ancho = ancho_fecha(c);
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

std::string no_hay_registro(std::string_view numero, std::int64_t cantidad) {
    return "no hay registro " + std::string(numero) + ": el archivo tiene " +
           con_numero(cantidad, "registro", "registros");
}

} // namespace comando
