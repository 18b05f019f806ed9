#include "claves.hpp"

#include "plegado.hpp"
#include "valores.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace comando {
namespace {

void agregar_64(std::string& clave, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        clave += static_cast<char>((v >> (8U * static_cast<unsigned>(i))) & 0xffU);
    }
}

bool clave_entero(std::string& clave, const campo& c, std::string_view t) {
    const char* fin = t.data() + t.size();
    if (c.signo) {
        std::int64_t v = 0;
        if (std::from_chars(t.data(), fin, v).ptr != fin) {
            return false;
        }
        // Two's complement with its sign bit turned over sorts as unsigned.
        agregar_64(clave, static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63U));
        return true;
    }
    std::uint64_t v = 0;
    if (std::from_chars(t.data(), fin, v).ptr != fin) {
        return false;
    }
    agregar_64(clave, v);
    return true;
}

bool clave_real(std::string& clave, std::string_view t) {
    double v = 0;
    const char* fin = t.data() + t.size();
    if (std::from_chars(t.data(), fin, v).ptr != fin) {
        return false;
    }
    if (std::isnan(v)) {
        agregar_64(clave, ~std::uint64_t{0});
        return true;
    }
    if (v == 0) {
        v = 0; // -0 is 0
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative reals in reverse, positive ones after them.
    agregar_64(clave, (bits >> 63U) != 0 ? ~bits : bits | (std::uint64_t{1} << 63U));
    return true;
}

// A decimal's text ("-123.45", all its scale digits): its sign, then its
// integer digits padded to a width no value of the field reaches and its
// scale digits, turned over (9 - d) for a negative value.
bool clave_decimal(std::string& clave, const campo& c, std::string_view t) {
    const bool negativo = !t.empty() && t[0] == '-';
    if (negativo) {
        t.remove_prefix(1);
    }
    const std::size_t punto = t.find('.');
    const std::string_view entera = t.substr(0, punto);
    const std::string_view fraccion = punto == std::string_view::npos ? std::string_view{} : t.substr(punto + 1);
    const std::size_t ancho = 2 * static_cast<std::size_t>(c.largo) + 20;
    if (entera.size() > ancho || fraccion.size() > static_cast<std::size_t>(c.escala)) {
        return false;
    }
    std::string cifras(ancho - entera.size(), '0');
    cifras.append(entera);
    cifras.append(fraccion);
    cifras.append(static_cast<std::size_t>(c.escala) - fraccion.size(), '0');
    bool cero = true;
    for (const char d : cifras) {
        if (d < '0' || d > '9') {
            return false;
        }
        cero = cero && d == '0';
    }
    const bool abajo = negativo && !cero;
    clave += abajo ? '0' : '1';
    for (const char d : cifras) {
        clave += abajo ? static_cast<char>('9' - (d - '0')) : d;
    }
    return true;
}

} // namespace

bool agregar_clave(std::string& clave, const campo& c, const unsigned char* registro, std::string& apoyo, bool exacta) {
    apoyo.clear();
    if (!agregar_texto(apoyo, c, registro)) {
        return false;
    }
    switch (c.tipo) {
    case tipo_campo::entero:
        return clave_entero(clave, c, apoyo);
    case tipo_campo::real:
        return clave_real(clave, apoyo);
    case tipo_campo::decimal:
        return clave_decimal(clave, c, apoyo);
    case tipo_campo::texto:
        if (!exacta) {
            plegar(clave, apoyo);
            clave += '\0'; // ends the folded text: "a" before "ab"
        }
        clave += apoyo;
        return true;
    case tipo_campo::fecha:  // ISO 8601 of four-digit years: in time; no date is empty
    case tipo_campo::logico: // false, true
    case tipo_campo::bytes:  // hexadecimal of fixed length
        clave += apoyo;
        return true;
    }
    return false;
}

bool de_magnitud(const campo& c) { return es_numero(c) || c.tipo == tipo_campo::fecha; }

} // namespace comando
