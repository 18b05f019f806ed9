// decimal: a fixed-point number of `escala` digits after the point, held as
// a binary integer (`formato = "binario"`: `bytes`, `signo`, `orden`), packed
// two digits a byte with the sign in the last nibble ("empaquetado"), as
// digits with a separate sign ("texto") or as digits one of which carries
// the sign in its zone ("zonado", COBOL's DISPLAY), and shown exactly, with
// every digit of its scale. Digits may be in a code page that writes them
// otherwise than ASCII (EBCDIC's F0 to F9): they are read through it. A
// dBASE number (texto with `punto`) of blanks alone is none, as dBASE writes
// one never given: empty, JSON null, SQL NULL.
#include "binario.hpp"
#include "piezas.hpp"
#include "valores.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace comando::decimales {
namespace {

using namespace binario;

// A decimal's digits, the value times 10^escala, and its sign.
struct cifras_decimal {
    bool negativo = false;
    std::string cifras; // reused between values
};

// A decimal's digits as its bytes hold them, the value times 10^escala
// (perhaps with leading zeros), and its sign.
struct decimal_leido {
    bool negativo = false;
    std::string_view cifras;
};

// Room for the digits of a binary or packed decimal: on the stack for any
// width such numbers have, else a buffer reused between values.
class lugar_cifras {
public:
    char* para(std::size_t n) {
        if (n <= corto_.size()) {
            return corto_.data();
        }
        thread_local std::string largo;
        largo.resize(n);
        return largo.data();
    }

private:
    std::array<char, 40> corto_{};
};

// A dBASE number of blanks alone: no value.
bool sin_numero(const campo& c, const unsigned char* registro) {
    if (!c.punto) {
        return false;
    }
    const unsigned char* b = bytes_de(c, registro);
    const unsigned char blanco = c.cifras ? c.cifras->desde_ascii.at(' ') : ' ';
    return std::all_of(b, b + largo(c), [blanco](unsigned char x) { return x == blanco; });
}

// Two digits a byte, the last nibble the sign; the 2n - 1 digits written
// at `cifras`.
std::optional<decimal_leido> leer_empaquetado(const unsigned char* b, std::size_t n, char* cifras) {
    // A nibble past 9 plus 6 reaches 16: the bits 16 of all of them or'ed
    // tell whether one is no digit, with no branch a nibble.
    unsigned malos = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const unsigned alto = b[i] >> 4U;
        const unsigned bajo = b[i] & 0x0FU;
        cifras[2 * i] = static_cast<char>('0' + alto);
        cifras[2 * i + 1] = static_cast<char>('0' + bajo);
        malos |= (alto + 6U) | (bajo + 6U);
    }
    const unsigned alto = b[n - 1] >> 4U;
    const unsigned signo = b[n - 1] & 0x0FU;
    cifras[2 * n - 2] = static_cast<char>('0' + alto);
    malos |= alto + 6U;
    if ((malos & 0x10U) != 0 || (signo != 0xC && signo != 0xD && signo != 0xF)) {
        return std::nullopt;
    }
    return decimal_leido{signo == 0xD, std::string_view(cifras, 2 * n - 1)};
}

// ASCII digits after blanks and a sign, or followed by a sign (`final`).
std::optional<decimal_leido> leer_en_cifras(const unsigned char* b, std::size_t n, bool final) {
    std::size_t i = 0;
    while (i < n && b[i] == ' ') {
        ++i;
    }
    bool negativo = false;
    if (final) {
        if (n == 0 || (b[n - 1] != '-' && b[n - 1] != '+')) {
            return std::nullopt;
        }
        negativo = b[--n] == '-';
    } else if (i < n && (b[i] == '-' || b[i] == '+')) {
        negativo = b[i] == '-';
        ++i;
    }
    // All of them looked at, with no branch a byte: they are digits in the common value.
    bool malos = i == n;
    for (std::size_t k = i; k < n; ++k) {
        malos |= static_cast<unsigned>(b[k] - '0') > 9U;
    }
    if (malos) {
        return std::nullopt;
    }
    return decimal_leido{negativo, como_texto(b + i, n - i)};
}

// Blanks, a sign, digits, a point and the scale's digits (dBASE's N); the
// digits without the point written at `cifras`.
std::optional<decimal_leido> leer_con_punto(const unsigned char* b, std::size_t n, std::int32_t escala, char* cifras) {
    std::size_t i = 0;
    while (i < n && b[i] == ' ') {
        ++i;
    }
    bool negativo = false;
    if (i < n && (b[i] == '-' || b[i] == '+')) {
        negativo = b[i] == '-';
        ++i;
    }
    const auto fraccion = static_cast<std::size_t>(escala);
    const std::size_t con_punto = fraccion > 0 ? fraccion + 1 : 0;
    if (i + con_punto >= n || (fraccion > 0 && b[n - con_punto] != '.')) {
        return std::nullopt;
    }
    std::size_t k = 0;
    for (std::size_t j = i; j < n; ++j) {
        if (fraccion > 0 && j == n - con_punto) {
            continue;
        }
        if (static_cast<unsigned>(b[j] - '0') > 9U) {
            return std::nullopt;
        }
        cifras[k++] = static_cast<char>(b[j]);
    }
    return decimal_leido{negativo, std::string_view(cifras, k)};
}

// A digit with its sign in its zone, as COBOL writes it: GnuCOBOL's ASCII
// 0-9 (plus) and p-y (minus), or EBCDIC's zones C and F (plus) and D (minus)
// seen through the page as {A-I and }J-R.
struct cifra_con_signo {
    int cifra = -1; // -1: none
    bool negativo = false;
};

constexpr std::array<cifra_con_signo, 128> cifras_zonadas = [] {
    std::array<cifra_con_signo, 128> t{};
    constexpr std::string_view mas = "{ABCDEFGHI";
    constexpr std::string_view menos = "}JKLMNOPQR";
    for (std::size_t d = 0; d < 10; ++d) {
        const int cifra = static_cast<int>(d);
        t.at('0' + d) = {cifra, false};
        t.at('p' + d) = {cifra, true};
        t.at(static_cast<unsigned char>(mas[d])) = {cifra, false};
        t.at(static_cast<unsigned char>(menos[d])) = {cifra, true};
    }
    return t;
}();

// Digits one of which (the first or the last) carries the sign; the digits
// written at `cifras`.
std::optional<decimal_leido> leer_zonado(const unsigned char* b, std::size_t n, bool final, char* cifras) {
    const std::size_t en = final ? n - 1 : 0;
    bool malos = false;
    for (std::size_t i = 0; i < n; ++i) {
        cifras[i] = static_cast<char>(b[i]);
        malos |= i != en && static_cast<unsigned>(b[i] - '0') > 9U;
    }
    const cifra_con_signo s = b[en] < 0x80 ? cifras_zonadas.at(b[en]) : cifra_con_signo{};
    if (malos || s.cifra < 0) {
        return std::nullopt;
    }
    cifras[en] = static_cast<char>('0' + s.cifra);
    return decimal_leido{s.negativo, std::string_view(cifras, n)};
}

std::optional<decimal_leido> leer_decimal(const campo& c, const unsigned char* registro, lugar_cifras& lugar) {
    const unsigned char* b = bytes_de(c, registro);
    const std::size_t n = largo(c);
    switch (c.formato) {
    case formato_decimal::binario: {
        const entero_con_signo e = valor_entero(c, registro);
        char* const cifras = lugar.para(20);
        const char* const fin = std::to_chars(cifras, cifras + 20, e.magnitud).ptr;
        return decimal_leido{e.negativo, std::string_view(cifras, static_cast<std::size_t>(fin - cifras))};
    }
    case formato_decimal::empaquetado:
        return leer_empaquetado(b, n, lugar.para(2 * n - 1));
    case formato_decimal::texto:
        if (c.punto) {
            char* const cifras = lugar.para(n);
            return leer_con_punto(en_ascii(c, b, n, cifras), n, c.escala, cifras);
        }
        return leer_en_cifras(en_ascii(c, b, n, lugar.para(n)), n, c.signo_en == lugar_signo::final);
    case formato_decimal::zonado: {
        char* const cifras = lugar.para(n);
        return leer_zonado(en_ascii(c, b, n, cifras), n, c.signo_en == lugar_signo::final, cifras);
    }
    }
    return std::nullopt;
}

// -1234.50: every digit of the scale, a leading 0 before the point. At most
// 3 + escala + the digits' count bytes at `en`.
char* poner_decimal(char* en, const decimal_leido& d, std::int32_t escala) {
    std::string_view cifras = d.cifras;
    while (!cifras.empty() && cifras.front() == '0') {
        cifras.remove_prefix(1);
    }
    const auto fraccion = static_cast<std::size_t>(escala);
    *en = '-';
    en += d.negativo ? 1 : 0;
    const auto copiar = [&en](std::string_view parte) {
        std::memcpy(en, parte.data(), parte.size());
        en += parte.size();
    };
    if (cifras.size() <= fraccion) {
        *en++ = '0';
        if (fraccion > 0) {
            *en++ = '.';
            std::memset(en, '0', fraccion - cifras.size());
            en += fraccion - cifras.size();
            copiar(cifras);
        }
        return en;
    }
    copiar(cifras.substr(0, cifras.size() - fraccion));
    if (fraccion > 0) {
        *en++ = '.';
        copiar(cifras.substr(cifras.size() - fraccion));
    }
    return en;
}

// "-12.5" for a scale of 2: the digits 1250, without leading zeros. Digits
// past the scale must be zeros, which changes no value.
const char* leer_texto_decimal(std::string_view texto, std::int32_t escala, cifras_decimal& d) {
    d.cifras.clear();
    d.negativo = !texto.empty() && texto[0] == '-';
    if (d.negativo) {
        texto.remove_prefix(1);
    }
    const std::size_t punto = texto.find('.');
    const std::string_view entera = texto.substr(0, punto);
    const std::string_view fraccion = punto == std::string_view::npos ? std::string_view{} : texto.substr(punto + 1);
    const auto son_cifras = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!son_cifras(entera) || (punto != std::string_view::npos && !son_cifras(fraccion))) {
        return "no es un número decimal";
    }
    const auto escala_u = static_cast<std::size_t>(escala);
    if (fraccion.size() > escala_u && fraccion.find_first_not_of('0', escala_u) != std::string_view::npos) {
        return "tiene más decimales que su escala";
    }
    d.cifras += entera;
    d.cifras += fraccion.substr(0, std::min(fraccion.size(), escala_u));
    d.cifras.append(escala_u - std::min(fraccion.size(), escala_u), '0');
    d.cifras.erase(0, std::min(d.cifras.find_first_not_of('0'), d.cifras.size()));
    return nullptr;
}

// Reused between values: no allocation per value once it has grown.
cifras_decimal& decimal_de_apoyo() {
    thread_local cifras_decimal d;
    return d;
}

std::optional<std::string> en_binario(const campo& c, const cifras_decimal& d, std::string_view valor,
                                      unsigned char* b) {
    const std::size_t n = largo(c);
    entero_con_signo e{d.negativo, 0};
    const char* fin = d.cifras.data() + d.cifras.size();
    const auto [donde, error] = std::from_chars(d.cifras.data(), fin, e.magnitud);
    const bool leido = d.cifras.empty() || (error == std::errc{} && donde == fin);
    if (!leido || !cabe(e, n, c.signo)) {
        return piezas::problema(c, "no cabe en un entero " + bits_de_nombre(n, c.signo), valor);
    }
    escribir_bits(b, n, c.orden, bits_de(e));
    return std::nullopt;
}

std::optional<std::string> empaquetado(const campo& c, const cifras_decimal& d, std::string_view valor,
                                       unsigned char* b) {
    const std::size_t n = largo(c);
    const std::size_t caben = 2 * n - 1;
    if (d.cifras.size() > caben) {
        return piezas::problema(c, "no cabe en " + std::to_string(caben) + " cifras", valor);
    }
    const std::string_view cifras = d.cifras;
    const auto cifra = [&](std::size_t i) {
        const std::size_t ceros = caben - cifras.size();
        return i < ceros ? 0U : static_cast<unsigned>(cifras[i - ceros] - '0');
    };
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned bajo = i + 1 < n ? cifra(2 * i + 1) : (d.negativo ? 0xDU : 0xCU);
        b[i] = static_cast<unsigned char>(cifra(2 * i) << 4U | bajo);
    }
    return std::nullopt;
}

// Right-aligned after blanks: a minus, the integer digits (0 at least), the
// point and the scale's digits.
std::optional<std::string> con_punto(const campo& c, const cifras_decimal& d, std::string_view valor,
                                     unsigned char* b) {
    const std::size_t n = largo(c);
    const auto fraccion = static_cast<std::size_t>(c.escala);
    std::string texto(d.negativo ? "-" : "");
    const std::string_view cifras = d.cifras;
    const std::size_t enteras = cifras.size() > fraccion ? cifras.size() - fraccion : 0;
    texto += enteras == 0 ? std::string_view("0") : cifras.substr(0, enteras);
    if (fraccion > 0) {
        texto += '.';
        texto.append(fraccion - (cifras.size() - enteras), '0');
        texto += cifras.substr(enteras);
    }
    if (texto.size() > n) {
        return piezas::problema(c, "no cabe en " + std::to_string(n) + " caracteres", valor);
    }
    std::fill_n(b, n - texto.size(), static_cast<unsigned char>(' '));
    std::copy(texto.begin(), texto.end(), b + n - texto.size());
    a_la_pagina(c, b, n);
    return std::nullopt;
}

std::optional<std::string> en_cifras(const campo& c, const cifras_decimal& d, std::string_view valor,
                                     unsigned char* b) {
    if (c.punto) {
        return con_punto(c, d, valor, b);
    }
    const std::size_t n = largo(c);
    // A trailing sign is always written, as COBOL does.
    const bool final = c.signo_en == lugar_signo::final;
    const bool con_signo = d.negativo || final;
    const std::size_t caben = con_signo ? n - 1 : n;
    if (d.cifras.size() > caben || (con_signo && n < 2)) {
        return piezas::problema(c, "no cabe en " + std::to_string(n) + " caracteres", valor);
    }
    std::size_t en = 0;
    if (con_signo && !final) {
        b[en++] = '-';
    }
    std::fill_n(b + en, caben - d.cifras.size(), static_cast<unsigned char>('0'));
    std::copy(d.cifras.begin(), d.cifras.end(), b + en + caben - d.cifras.size());
    if (final) {
        b[n - 1] = d.negativo ? '-' : '+';
    }
    a_la_pagina(c, b, n);
    return std::nullopt;
}

// The digits zero-padded, the sign in the zone of the last (or the first):
// GnuCOBOL's p-y for a minus in ASCII, the zones C and D through a code page
// that writes digits otherwise (EBCDIC).
std::optional<std::string> zonado(const campo& c, const cifras_decimal& d, std::string_view valor, unsigned char* b) {
    const std::size_t n = largo(c);
    if (d.cifras.size() > n) {
        return piezas::problema(c, "no cabe en " + std::to_string(n) + " cifras", valor);
    }
    std::fill_n(b, n - d.cifras.size(), static_cast<unsigned char>('0'));
    std::copy(d.cifras.begin(), d.cifras.end(), b + n - d.cifras.size());
    const std::size_t en = c.signo_en == lugar_signo::final ? n - 1 : 0;
    const auto cifra = static_cast<std::size_t>(b[en] - '0');
    // A zero has no sign: -0 is 0.
    const bool negativo = d.negativo && !d.cifras.empty();
    if (c.cifras) {
        b[en] = static_cast<unsigned char>((negativo ? "}JKLMNOPQR" : "{ABCDEFGHI")[cifra]);
    } else if (negativo) {
        b[en] = static_cast<unsigned char>('p' + cifra);
    }
    a_la_pagina(c, b, n);
    return std::nullopt;
}

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    if (valor.empty() && c.punto) {
        unsigned char* b = bytes_de(c, registro);
        std::fill_n(b, largo(c), static_cast<unsigned char>(' '));
        a_la_pagina(c, b, largo(c));
        return std::nullopt;
    }
    cifras_decimal& d = decimal_de_apoyo();
    if (const char* razon = leer_texto_decimal(valor, c.escala, d)) {
        return piezas::problema(c, razon, valor);
    }
    unsigned char* b = bytes_de(c, registro);
    switch (c.formato) {
    case formato_decimal::binario:
        return en_binario(c, d, valor, b);
    case formato_decimal::empaquetado:
        return empaquetado(c, d, valor, b);
    case formato_decimal::texto:
        return en_cifras(c, d, valor, b);
    case formato_decimal::zonado:
        return zonado(c, d, valor, b);
    }
    return std::nullopt;
}

// -1234.50 for the integer -123450 and a scale of 2: every digit of the
// scale, a 0 before the point. The digits are written where they would go
// without a point, and the scale's moved one byte on (or all of them past
// "0." and the zeros before them): at most 23 + escala bytes at `en`.
char* poner_escalado(char* en, const entero_con_signo& e, std::int32_t escala) {
    *en = '-';
    en += e.negativo ? 1 : 0;
    char* const fin = poner_cifras(en, e.magnitud);
    const auto cifras = static_cast<std::size_t>(fin - en);
    const auto fraccion = static_cast<std::size_t>(escala);
    if (cifras > fraccion) {
        if (fraccion == 0) {
            return fin;
        }
        char* const punto = fin - fraccion;
        std::memmove(punto + 1, punto, fraccion);
        *punto = '.';
        return fin + 1;
    }
    // "0" itself is no digit here: it is the 0 before the point.
    const std::size_t ceros = e.magnitud == 0 ? fraccion : fraccion - cifras;
    const std::size_t propias = e.magnitud == 0 ? 0 : cifras;
    std::memmove(en + 2 + ceros, en, propias);
    en[0] = '0';
    en[1] = '.';
    std::memset(en + 2, '0', ceros);
    return en + 2 + fraccion;
}

struct de_binario {
    template <std::size_t n, bool al_reves, bool signo>
    static char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
        return poner_escalado(en, entero_de<n, al_reves, signo>(c, b), c.escala);
    }
};

// A packed, digit or zoned decimal, read as verificar reads it.
char* poner_leido(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    if (sin_numero(c, b - c.desplazamiento)) {
        return en;
    }
    lugar_cifras lugar;
    const std::optional<decimal_leido> d = leer_decimal(c, b - c.desplazamiento, lugar);
    return d ? poner_decimal(en, *d, c.escala) : nullptr;
}

// The most digits the field's bytes hold, for its text's width.
std::size_t cifras_de_ancho(const campo& c) {
    switch (c.formato) {
    case formato_decimal::binario:
        return 20;
    case formato_decimal::empaquetado:
        return 2 * largo(c) - 1;
    case formato_decimal::texto:
    case formato_decimal::zonado:
        break;
    }
    return largo(c);
}

escritura escritor(const campo& c) {
    const comando::escritor poner = c.formato == formato_decimal::binario ? por_ancho<de_binario>(c) : &poner_leido;
    // A sign, and "0." before the scale's digits.
    return {poner, cifras_de_ancho(c) + static_cast<std::size_t>(c.escala) + 3, cita_csv::nunca};
}

// The digits of the largest magnitude the field's bytes hold.
std::int32_t cifras_de(const campo& c) {
    switch (c.formato) {
    case formato_decimal::binario:
        return binario::cifras_de(largo(c), c.signo);
    case formato_decimal::empaquetado:
        return 2 * c.largo - 1;
    case formato_decimal::texto:
    case formato_decimal::zonado:
        break;
    }
    return c.largo;
}

// Its digits, a sign and a point; "0." and the scale's digits when the
// scale takes them all.
int ancho(const campo& c) { return 2 + std::max(cifras_de(c), c.escala + 1); }

std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    if (lugar_cifras lugar; sin_numero(c, registro) || leer_decimal(c, registro, lugar)) {
        return std::nullopt;
    }
    return "el campo " + c.nombre +
           (c.formato == formato_decimal::empaquetado ? " no es un decimal empaquetado válido"
            : c.formato == formato_decimal::zonado    ? " no es un decimal zonado válido"
                                                      : " no es un decimal en cifras");
}

// One set of bytes a binary decimal; packed and digit decimals have more
// (a sign F or C, leading blanks or zeros).
bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    return c.formato == formato_decimal::binario ? piezas::mismos_bytes(c, a, b) : piezas::mismo_por_texto(c, a, b);
}

// A decimal's text ("-123.45", all its scale digits): its sign, then its
// integer digits padded to a width no value of the field reaches and its
// scale digits, turned over (9 - d) for a negative value.
bool clave(std::string& clave, const campo& c, std::string_view t, plegador /*plegar*/) {
    if (t.empty() && c.punto) {
        return true; // no number: before every number
    }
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

// A real as the shortest digits that read back to it, with no exponent,
// which a decimal does not take (-6.5536e-07 as -0.00000065536): at most the
// 309 digits of the largest real, or 2 + 323 + 17 of the smallest. Anything
// else as any number's text.
std::optional<std::string> escribir_sql(const campo& c, const valor_sql& v, unsigned char* registro) {
    if (v.tipo == valor_sql::clase::nulo && c.punto) {
        return escribir(c, "", registro);
    }
    if (v.tipo != valor_sql::clase::real || !std::isfinite(v.real)) {
        return piezas::sql_por_texto(c, v, registro);
    }
    std::array<char, 352> fijas{};
    const char* fin = std::to_chars(fijas.data(), fijas.data() + fijas.size(), v.real, std::chars_format::fixed).ptr;
    return escribir_texto(c, std::string_view(fijas.data(), static_cast<std::size_t>(fin - fijas.data())), registro);
}

const char* tipo_sqlite(const campo& /*c*/) { return "NUMERIC"; }

// The exact digits: the column's NUMERIC affinity keeps what it can hold
// exactly and the text otherwise.
valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    if (sin_numero(c, registro)) {
        return {};
    }
    return piezas::sqlite_por_texto(c, registro, apoyo, valor_sql::clase::numerico);
}

forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    return sin_numero(c, registro) ? forma_postgres::nulo : piezas::postgres_por_texto(salida, c, registro);
}

bool json(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena) {
    if (sin_numero(c, registro)) {
        salida += "null";
        return true;
    }
    return piezas::json_tal_cual(salida, c, registro, cadena);
}

std::optional<std::string> escribir_json(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::nulo && c.punto) {
        return escribir(c, "", registro);
    }
    return piezas::json_por_numero(c, v, registro);
}

// numeric's precision goes up to 1000 digits; past that, a numeric with no
// limit still holds the value exactly.
std::string tipo_postgres(const campo& c) {
    const std::int32_t precision = std::max({cifras_de(c), c.escala, 1});
    return precision > 1000 ? "numeric" : "numeric(" + std::to_string(precision) + "," + std::to_string(c.escala) + ")";
}

} // namespace
} // namespace comando::decimales

namespace comando {

extern const tipo_campo tipo_decimal; // registered in tipos.cpp

const tipo_campo tipo_decimal{
    .nombre = "decimal",
    .numero = true,
    .de_magnitud = true,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = decimales::escritor,
    .json = decimales::json,
    .ancho = decimales::ancho,
    .escribir = decimales::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = decimales::escribir_json,
    .escribir_sql = decimales::escribir_sql,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = decimales::revisar,
    .mismo_valor = decimales::mismo_valor,
    .clave = decimales::clave,
    .tipo_sqlite = decimales::tipo_sqlite,
    .valor_sqlite = decimales::valor_sqlite,
    .tipo_postgres = decimales::tipo_postgres,
    .valor_postgres = decimales::valor_postgres,
    .sin_postgres = piezas::sin_postgres_por_revisar,
    .fecha_iso = piezas::sin_fecha_iso,
};

} // namespace comando
