/*
 * Brings one CSV value at a time to the form its field reads: UTF-8, a decimal point, an ISO 8601
 * date. The code page is converted first, because the number and date steps work on the converted
 * text; a real or decimal then goes through the comma step and a date through the patterns. A
 * result is a view of either the caller's own bytes or the caller's buffer, so it lasts only as
 * long as they do. A refusal is nullopt with its reason in Spanish.
 */
#include "planilla.hpp"

#include "fallo.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace comando {
namespace {

// `v` read by `patron` (%Y four digits; %m, %d, %H, %M and %S one or two,
// as spreadsheets write 1/3/2024; any other byte itself): "AAAA-MM-DD", and
// "THH:MM[:SS]" when the pattern has the hour.
std::optional<std::string> fecha_por_patron(std::string_view v, std::string_view patron) {
    // -1 marks a part the pattern never read, so that a 0 that was read still counts as present.
    std::array<int, 6> partes{-1, -1, -1, -1, -1, -1};
    constexpr std::string_view directivas = "YmdHMS";
    std::size_t en = 0;
    for (std::size_t i = 0; i < patron.size(); ++i) {
        // A lone % at the end of the pattern has no directive after it and is matched as an
        // ordinary byte.
        if (patron[i] != '%' || i + 1 == patron.size()) {
            if (en >= v.size() || v[en] != patron[i]) {
                return std::nullopt;
            }
            ++en;
            continue;
        }
        const std::size_t cual = directivas.find(patron[++i]);
        if (cual == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t maximo = cual == 0 ? 4 : 2;
        const std::size_t minimo = cual == 0 ? 4 : 1;
        int valor = 0;
        std::size_t cifras = 0;
        // Takes as many digits as the directive allows, which lets patterns without separators
        // work: %Y%m%d splits 20240228 into 2024, 02 and 28. The limit of four digits also keeps
        // the int from overflowing.
        while (cifras < maximo && en < v.size() && v[en] >= '0' && v[en] <= '9') {
            valor = valor * 10 + (v[en++] - '0');
            ++cifras;
        }
        if (cifras < minimo) {
            return std::nullopt;
        }
        partes.at(cual) = valor;
    }
    // The whole value must be used up, and year, month and day must all have been read. Ranges are
    // not checked here: 31/02/2024 by %d/%m/%Y gives 2024-02-31.
    if (en != v.size() || partes[0] < 0 || partes[1] < 0 || partes[2] < 0) {
        return std::nullopt;
    }
    std::array<char, 32> texto{};
    int n = std::snprintf(texto.data(), texto.size(), "%04d-%02d-%02d", partes[0], partes[1], partes[2]);
    // Minutes and seconds are written only when the hour was read; an hour without minutes gets
    // :00.
    if (partes[3] >= 0) {
        n += std::snprintf(texto.data() + n, texto.size() - static_cast<std::size_t>(n), "T%02d:%02d", partes[3],
                           std::max(partes[4], 0));
        if (partes[5] >= 0) {
            n += std::snprintf(texto.data() + n, texto.size() - static_cast<std::size_t>(n), ":%02d", partes[5]);
        }
    }
    return std::string(texto.data(), static_cast<std::size_t>(n));
}

bool es(const campo& c, std::string_view tipo) { return c.tipo != nullptr && c.tipo->nombre == tipo; }

// "3,5" as "3.5" in `tampon`; a point too is refused (it would be a
// thousands' separator, or a mistake: not guessed).
std::optional<std::string_view> con_punto(const campo& c, std::string_view valor, std::string& tampon,
                                          std::string& porque) {
    if (valor.find('.') != std::string_view::npos) {
        porque = "campo " + c.nombre + ": con --coma-decimal, un número lleva coma y no punto: " + mostrado(valor);
        return std::nullopt;
    }
    std::string cambiado(valor);
    std::replace(cambiado.begin(), cambiado.end(), ',', '.');
    tampon = std::move(cambiado);
    return std::string_view(tampon);
}

// A date by the option's pattern, or by the field's own when it is not
// ISO 8601; nullopt with `porque` empty when neither applies.
std::optional<std::string_view> por_patron(const planilla& p, const campo& c, std::string_view valor,
                                           std::string& tampon, std::string& porque) {
    // The length is tested first, so that positions 4 and 7 exist.
    const bool iso = valor.size() >= 10 && valor[4] == '-' && valor[7] == '-';
    const std::string& patron = !p.formato_fecha.empty() ? p.formato_fecha : c.patron;
    // With the option given, even an ISO value must match its pattern; the field's own pattern
    // leaves ISO values alone.
    if (patron.empty() || (p.formato_fecha.empty() && iso)) {
        return std::nullopt;
    }
    if (std::optional<std::string> fecha = fecha_por_patron(valor, patron)) {
        tampon = std::move(*fecha);
        return std::string_view(tampon);
    }
    // Only a mismatch with the option's pattern is an error. One with the field's pattern leaves
    // the reason empty, and the value goes on as it came.
    if (!p.formato_fecha.empty()) {
        porque = "campo " + c.nombre + ": no es una fecha " + para_terminal(patron) + ": " + mostrado(valor);
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<pagina_codigos> pagina_de_entrada(const std::string& nombre) {
    auto pagina = pagina_codigos::abrir(nombre);
    if (!pagina) {
        throw fallo{uso, "--codificación: iconv no conoce la codificación " + para_terminal(nombre)};
    }
    if (!pagina->ascii()) {
        throw fallo{uso, "--codificación: " + para_terminal(nombre) +
                             " no escribe el ASCII como tal, y el CSV lo necesita (sus comas y comillas)"};
    }
    // UTF-8 becomes nullptr, the mark by which the functions below skip conversion.
    return pagina->utf8() ? nullptr : pagina;
}

std::optional<std::string_view> nombre_en_utf8(const planilla& p, std::string_view nombre, std::string& tampon) {
    if (!p.pagina) {
        return nombre;
    }
    tampon.clear();
    if (!p.pagina->a_utf8(nombre, tampon)) {
        return std::nullopt;
    }
    return std::string_view(tampon);
}

std::optional<std::string_view> en_forma_propia(const planilla& p, const campo& c, std::string_view v,
                                                std::string& tampon, std::string& porque) {
    std::string_view valor = v;
    // Kept apart from the caller's buffer, which the number and date steps write while still
    // reading from this text.
    std::string convertido;
    if (p.pagina) {
        if (!p.pagina->a_utf8(v, convertido)) {
            porque = "campo " + c.nombre + ": no es texto válido en " + p.pagina->nombre() + ": " + mostrado(v);
            return std::nullopt;
        }
        valor = convertido;
    }
    if (p.coma_decimal && (es(c, "real") || es(c, "decimal"))) {
        return con_punto(c, valor, tampon, porque);
    }
    // An empty date skips the patterns, which would refuse it, and passes on empty.
    if (es(c, "fecha") && !valor.empty()) {
        if (std::optional<std::string_view> fecha = por_patron(p, c, valor, tampon, porque)) {
            return fecha;
        }
        // Tells a refused date from one that no pattern applied to, so the caller must hand in an
        // empty reason: nothing here clears it.
        if (!porque.empty()) {
            return std::nullopt;
        }
    }
    if (p.pagina) {
        // The converted text moves to the caller's buffer because a view of the local string would
        // dangle after the return.
        tampon = std::move(convertido);
        return std::string_view(tampon);
    }
    return v;
}

} // namespace comando
