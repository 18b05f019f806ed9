/*
 * Turns the `nombre = valor` arguments of a CREATE VIRTUAL TABLE into a definicion_tabla, or
 * throws a fallo with the reason. Each argument is split at its first equals sign, trimmed, parsed
 * into a valor and filed in the place of its name. Only once all are in are the combinations
 * checked and the values converted, so the order of the arguments does not matter. An argument
 * `definicion` takes another path: it picks a ready entry from the caller's list.
 */
#include "definicion.hpp"

#include "fallo.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace comando::sql {
namespace {

[[noreturn]] void rechazar(const std::string& razon) { throw fallo{uso, razon}; }

std::string_view sin_blancos(std::string_view texto) {
    const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!texto.empty() && blanco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && blanco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

// An argument's value: its text, and whether it came quoted.
struct valor {
    std::string texto;
    bool citado = false;
};

// 'text' or "text", the quote doubled inside; or bare digits.
std::optional<valor> leer_valor(std::string_view v) {
    // Inside quotes a doubled quote stands for one: 'it''s' gives it's. A lone quote must be the
    // last character, so 'a'b gives nullopt.
    if (!v.empty() && (v.front() == '\'' || v.front() == '"')) {
        const char comilla = v.front();
        valor leido{"", true};
        std::size_t i = 1;
        for (;;) {
            if (i >= v.size()) {
                return std::nullopt; // the closing quote is missing
            }
            if (v[i] == comilla) {
                if (i + 1 < v.size() && v[i + 1] == comilla) {
                    leido.texto += comilla;
                    i += 2;
                    continue;
                }
                return i + 1 == v.size() ? std::optional<valor>(leido) : std::nullopt;
            }
            leido.texto += v[i++];
        }
    }
    // Bare text takes no sign, point or inner blank. Quoted text may be empty here; texto and
    // numero refuse it later.
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return valor{std::string(v), false};
}

// Does not look at `citado`, so '128' in quotes counts as 128. The whole text must be consumed:
// '12x' stops short of `fin` and is refused, as is a number too big for 64 bits.
std::int64_t numero(const std::string& nombre, const valor& v, std::int64_t minimo, std::int64_t maximo) {
    std::int64_t n = 0;
    const char* fin = v.texto.data() + v.texto.size();
    const auto [donde, error] = std::from_chars(v.texto.data(), fin, n);
    if (v.texto.empty() || error != std::errc{} || donde != fin || n < minimo || n > maximo) {
        rechazar(nombre + " debe ser un entero entre " + std::to_string(minimo) + " y " + std::to_string(maximo) +
                 ": " + para_terminal(v.texto));
    }
    return n;
}

// The reference points into `v`, which must outlive its use.
const std::string& texto(const std::string& nombre, const valor& v) {
    if (!v.citado || v.texto.empty()) {
        rechazar(nombre + " debe ser un texto entre comillas, no vacío");
    }
    return v.texto;
}

} // namespace

definicion_tabla leer_definicion(const std::vector<std::string_view>& argumentos,
                                 const std::vector<definicion_tabla>* propias) {
    // The order here is that of the structured binding over `dados` below; change both together.
    static constexpr std::array<std::string_view, 5> conocidos{"archivo", "esquema", "tamano", "tolerante",
                                                               "definicion"};
    std::array<std::optional<valor>, conocidos.size()> dados;
    for (const std::string_view argumento : argumentos) {
        const std::size_t igual = argumento.find('=');
        // Without an equals sign `igual` is npos and this takes the whole argument; the check
        // below rejects it before `igual + 1` could wrap to 0.
        const std::string_view nombre = sin_blancos(argumento.substr(0, igual));
        const auto* const cual = std::find(conocidos.begin(), conocidos.end(), nombre);
        if (igual == std::string_view::npos || nombre.empty()) {
            rechazar("argumento no válido (se espera nombre = valor): " + para_terminal(sin_blancos(argumento)));
        }
        if (cual == conocidos.end() || (*cual == "definicion" && propias == nullptr)) {
            rechazar("argumento desconocido: " + para_terminal(nombre) +
                     " (se admiten archivo, esquema, tamano y tolerante)");
        }
        std::optional<valor> v = leer_valor(sin_blancos(argumento.substr(igual + 1)));
        if (!v) {
            rechazar("el valor de " + std::string(nombre) +
                     " debe ser un texto entre comillas o un número: " + para_terminal(sin_blancos(argumento)));
        }
        // The name's position in `conocidos` is its index in `dados`; a place already filled means
        // a repeated argument.
        std::optional<valor>& lugar = dados[static_cast<std::size_t>(cual - conocidos.begin())];
        if (lugar) {
            rechazar("argumento repetido: " + std::string(nombre));
        }
        lugar = std::move(v);
    }
    const auto& [archivo, esquema_dado, tamano, tolerante, propia] = dados;
    if (propia) {
        if (archivo || esquema_dado || tamano || tolerante) {
            rechazar("definicion no va junto con otros argumentos");
        }
        // `propias` is not null here, as the loop refuses `definicion` without it. With an empty
        // list the maximum is -1, so every number is refused.
        return propias->at(
            static_cast<std::size_t>(numero("definicion", *propia, 0, static_cast<std::int64_t>(propias->size()) - 1)));
    }
    if (!archivo) {
        rechazar("falta el argumento archivo (el archivo de registros)");
    }
    // Equal means both given or neither.
    if (esquema_dado.has_value() == tamano.has_value()) {
        rechazar("hace falta esquema (el archivo del formato) o tamano (el tamaño del registro), uno de los dos");
    }
    definicion_tabla d;
    d.archivo = texto("archivo", *archivo);
    d.formato = std::make_shared<const esquema>(
        esquema_dado ? cargar_esquema(texto("esquema", *esquema_dado))
                     : solo_tamano(static_cast<std::int32_t>(numero("tamano", *tamano, 1, directo::tamano_maximo))));
    // Left out, it is false; given, only 0 or 1 pass.
    d.tolerante = tolerante && numero("tolerante", *tolerante, 0, 1) == 1;
    return d;
}

} // namespace comando::sql
