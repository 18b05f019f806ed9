/*
 * Both ends of a framed file are read through one helper, which turns a failed read into a fallo;
 * the header's stored count is then compared with the number of slots the open file reports.
 */
#include "enmarcado.hpp"

#include "palabras.hpp"
#include "resultados.hpp"

namespace comando {
namespace {

std::string leer_en(directo::archivo_registros& a, std::int64_t desde, std::int64_t largo, const char* que) {
    std::string bytes(static_cast<std::size_t>(largo), '\0');
    if (const directo::resultado r = a.leer_bytes(desde, largo, bytes.data()); !r) {
        fallar(a, std::string("no se pudo leer su ") + que, r);
    }
    return bytes;
}

} // namespace

std::string leer_cabecera(directo::archivo_registros& a) { return leer_en(a, 0, a.cabecera(), "cabecera"); }

std::string leer_cola(directo::archivo_registros& a) {
    // The leftover bytes of a partial slot lie before the trailer: a header of 16, 3 slots of 10
    // and 4 leftover bytes put it at offset 50.
    return leer_en(a, a.cabecera() + a.cantidad() * a.tamano() + a.sobrantes(), a.cola(), "cola");
}

std::string cuenta_desigual(directo::archivo_registros& a, const esquema& e) {
    if (!e.marco.cuenta) {
        return "";
    }
    const std::uint64_t cuenta = cuenta_en(e, leer_cabecera(a));
    if (cuenta == static_cast<std::uint64_t>(a.cantidad())) {
        return "";
    }
    return "la cabecera cuenta " + std::to_string(cuenta) + (cuenta == 1 ? " registro" : " registros") +
           " y el archivo tiene " + std::to_string(a.cantidad());
}

} // namespace comando
