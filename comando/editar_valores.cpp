#include "editar_valores.hpp"

#include "terminal.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace comando {
namespace {

std::optional<std::int32_t> como_entero(std::string_view texto) {
    std::int32_t valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

// A value as a message shows it: on one line, and not too long.
std::string mostrado(std::string_view valor) {
    const std::string visible = para_terminal(valor.substr(0, 40));
    return valor.size() <= 40 ? visible : visible + "...";
}

} // namespace

std::string texto_campo(const campo& c, const unsigned char* registro) {
    if (c.tipo == tipo_campo::entero) {
        return std::to_string(entero_de(registro, c));
    }
    return std::string(texto_de(registro, c));
}

std::string guardar_campo(const campo& c, std::string_view texto, unsigned char* registro) {
    if (c.tipo == tipo_campo::entero) {
        const auto numero = como_entero(texto);
        if (!numero) {
            return "campo " + c.nombre + ": no es un entero de 32 bits: " + mostrado(texto);
        }
        const auto bits = static_cast<std::uint32_t>(*numero);
        for (std::size_t i = 0; i < 4; ++i) {
            registro[static_cast<std::size_t>(c.desplazamiento) + i] = static_cast<unsigned char>(bits >> (8U * i));
        }
        return {};
    }
    if (texto.size() > static_cast<std::size_t>(c.largo - 1)) {
        return "campo " + c.nombre + ": texto de " + std::to_string(texto.size()) + " bytes; caben " +
               std::to_string(c.largo - 1);
    }
    if (texto.find('\0') != std::string_view::npos) {
        return "campo " + c.nombre + ": el texto tiene un byte cero";
    }
    unsigned char* destino = registro + c.desplazamiento;
    std::memset(destino, 0, static_cast<std::size_t>(c.largo));
    std::memcpy(destino, texto.data(), texto.size());
    return {};
}

bool a_la_derecha(const campo& c) { return c.tipo == tipo_campo::entero; }

int ancho_columna(const campo& c) {
    if (c.tipo == tipo_campo::entero) {
        return 11; // -2147483648
    }
    return std::clamp(c.largo - 1, 1, 20);
}

int largo_respuesta(const campo& c) {
    // ingreso_cadena keeps largo - 2 bytes of an answer; room well past the
    // field's own shows a long answer as too long, with its true length.
    return c.tipo == tipo_campo::entero ? 64 : c.largo + 4096;
}

bool con_estado(const esquema& /*e*/) { return true; }

} // namespace comando
