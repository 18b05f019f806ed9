#include "valores.hpp"

#include "cadena_json.hpp"

#include "terminal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace comando {
namespace {

const unsigned char* bytes_de(const campo& c, const unsigned char* registro) { return registro + c.desplazamiento; }
unsigned char* bytes_de(const campo& c, unsigned char* registro) { return registro + c.desplazamiento; }
std::size_t largo(const campo& c) { return static_cast<std::size_t>(c.largo); }
std::string_view como_texto(const unsigned char* bytes, std::size_t n) {
    return {static_cast<const char*>(static_cast<const void*>(bytes)), n};
}

// ---------------------------------------------------------------- integers

// The bytes in the other order (the compiler makes it one instruction).
constexpr std::uint64_t invertidos(std::uint64_t x) {
    x = (x & 0x00000000FFFFFFFFU) << 32U | (x & 0xFFFFFFFF00000000U) >> 32U;
    x = (x & 0x0000FFFF0000FFFFU) << 16U | (x & 0xFFFF0000FFFF0000U) >> 16U;
    return (x & 0x00FF00FF00FF00FFU) << 8U | (x & 0xFF00FF00FF00FF00U) >> 8U;
}

// Whether the field's integer is in the order the machine does not use.
bool invertido(orden_bytes orden) {
    return (orden == orden_bytes::little) != (std::endian::native == std::endian::little);
}

// The unsigned integer type of `n` bytes.
template <std::size_t n>
using palabra = std::conditional_t<
    n == 1, std::uint8_t,
    std::conditional_t<n == 2, std::uint16_t, std::conditional_t<n == 4, std::uint32_t, std::uint64_t>>>;

// The widths a field's integer has, 1, 2, 4 or 8 bytes: one load each and,
// in the order the machine does not use, one swap.
template <std::size_t n, bool al_reves> std::uint64_t bits_fijos(const unsigned char* b) {
    palabra<n> x{};
    std::memcpy(&x, b, n);
    if constexpr (al_reves) {
        return invertidos(x) >> (64U - 8U * n);
    }
    return x;
}

std::uint64_t leer_bits(const unsigned char* b, std::size_t n, orden_bytes orden) {
    const bool al_reves = invertido(orden);
    switch (n) {
    case 1:
        return b[0];
    case 2:
        return al_reves ? bits_fijos<2, true>(b) : bits_fijos<2, false>(b);
    case 4:
        return al_reves ? bits_fijos<4, true>(b) : bits_fijos<4, false>(b);
    case 8:
        return al_reves ? bits_fijos<8, true>(b) : bits_fijos<8, false>(b);
    default:
        break;
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bits = bits << 8U | b[orden == orden_bytes::little ? n - 1 - i : i];
    }
    return bits;
}

void escribir_bits(unsigned char* b, std::size_t n, orden_bytes orden, std::uint64_t bits) {
    for (std::size_t i = 0; i < n; ++i) {
        b[orden == orden_bytes::little ? i : n - 1 - i] = static_cast<unsigned char>(bits >> (8U * i));
    }
}

// "00" to "99": two digits written at once.
constexpr std::array<char, 200> pares = [] {
    std::array<char, 200> p{};
    for (std::size_t i = 0; i < 100; ++i) {
        p[2 * i] = static_cast<char>('0' + i / 10);
        p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

// `valor`, from 0 to 99, as two digits at `en`.
void dos_cifras(char* en, int valor) { std::memcpy(en, pares.data() + 2 * static_cast<std::size_t>(valor), 2); }

// The decimal digits of `v` at `en`, which has room for 20: their end.
template <typename U> char* poner_cifras(char* en, U v) { return std::to_chars(en, en + 20, v).ptr; }

// An integer of any width and sign, without overflow: its sign and size.
struct entero_con_signo {
    bool negativo = false;
    std::uint64_t magnitud = 0;
};

// The `n` bytes' integer `bits`, two's complement when `signo`.
entero_con_signo con_signo(std::uint64_t bits, std::size_t n, bool signo) {
    const std::size_t ancho = 8 * n;
    const std::uint64_t mascara = ancho == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << ancho) - 1;
    if (signo && ((bits >> (ancho - 1)) & 1U) != 0) {
        return {true, (~bits + 1) & mascara};
    }
    return {false, bits};
}

entero_con_signo valor_entero(const campo& c, const unsigned char* registro) {
    return con_signo(leer_bits(bytes_de(c, registro), largo(c), c.orden), largo(c), c.signo);
}

// The integer of the field's bytes at `b`: with `n` of 1, 2, 4 or 8, of
// that width, order and sign, fixed as a listing chooses a field's writer;
// with `n` of 0, of the field's own.
template <std::size_t n, bool al_reves, bool signo> entero_con_signo entero_de(const campo& c, const unsigned char* b) {
    if constexpr (n == 0) {
        return con_signo(leer_bits(b, largo(c), c.orden), largo(c), c.signo);
    } else {
        return con_signo(bits_fijos<n, al_reves>(b), n, signo);
    }
}

// Whether `e` is a value of an integer of `n` bytes.
bool cabe(const entero_con_signo& e, std::size_t n, bool signo) {
    const std::size_t ancho = 8 * n;
    if (signo) {
        const std::uint64_t limite = std::uint64_t{1} << (ancho - 1);
        return e.negativo ? e.magnitud <= limite : e.magnitud < limite;
    }
    return (!e.negativo || e.magnitud == 0) && (ancho == 64 || e.magnitud < (std::uint64_t{1} << ancho));
}

std::uint64_t bits_de(const entero_con_signo& e) { return e.negativo ? ~e.magnitud + 1 : e.magnitud; }

// "-" and decimal digits, nothing else: std::from_chars on the digits.
std::optional<entero_con_signo> leer_entero(std::string_view texto) {
    entero_con_signo e;
    if (!texto.empty() && texto[0] == '-') {
        e.negativo = true;
        texto.remove_prefix(1);
    }
    const char* fin = texto.data() + texto.size();
    const auto [donde, error] = std::from_chars(texto.data(), fin, e.magnitud);
    if (texto.empty() || error != std::errc{} || donde != fin) {
        return std::nullopt;
    }
    return e;
}

void agregar_magnitud(std::string& salida, std::uint64_t magnitud) {
    std::array<char, 24> cifras{};
    char* const fin = poner_cifras(cifras.data(), magnitud);
    // Pointer and size: the iterator-pair append goes through replace().
    salida.append(cifras.data(), static_cast<std::size_t>(fin - cifras.data()));
}

void agregar_entero(std::string& salida, const entero_con_signo& e) {
    if (e.negativo) {
        salida += '-';
    }
    agregar_magnitud(salida, e.magnitud);
}

std::string bits_de_nombre(std::size_t n, bool signo) {
    return "de " + std::to_string(8 * n) + " bits" + (signo ? "" : " sin signo");
}

// ---------------------------------------------------------------- reals

// The shortest text that reads back to the same real (std::to_chars); nan
// whatever its sign and payload. At most 32 bytes at `en`.
template <typename T> char* poner_real(char* en, T valor) {
    if (std::isnan(valor)) {
        constexpr std::string_view nan = "nan";
        return std::copy(nan.begin(), nan.end(), en);
    }
    return std::to_chars(en, en + 32, valor).ptr;
}

double valor_real(const campo& c, const unsigned char* registro) {
    const std::uint64_t bits = leer_bits(bytes_de(c, registro), largo(c), c.orden);
    if (c.largo == 4) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    return std::bit_cast<double>(bits);
}

template <typename T> std::optional<T> leer_real(std::string_view texto, bool& fuera_de_rango) {
    T valor{};
    const char* fin = texto.data() + texto.size();
    const auto [donde, error] = std::from_chars(texto.data(), fin, valor);
    fuera_de_rango = error == std::errc::result_out_of_range;
    if (texto.empty() || error != std::errc{} || donde != fin) {
        return std::nullopt;
    }
    return valor;
}

// ---------------------------------------------------------------- decimals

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

// ASCII digits after blanks and a sign.
std::optional<decimal_leido> leer_en_cifras(const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && b[i] == ' ') {
        ++i;
    }
    bool negativo = false;
    if (i < n && (b[i] == '-' || b[i] == '+')) {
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
        return leer_en_cifras(b, n);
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
        return "no es un numero decimal";
    }
    const auto escala_u = static_cast<std::size_t>(escala);
    if (fraccion.size() > escala_u && fraccion.find_first_not_of('0', escala_u) != std::string_view::npos) {
        return "tiene mas decimales que su escala";
    }
    d.cifras += entera;
    d.cifras += fraccion.substr(0, std::min(fraccion.size(), escala_u));
    d.cifras.append(escala_u - std::min(fraccion.size(), escala_u), '0');
    d.cifras.erase(0, std::min(d.cifras.find_first_not_of('0'), d.cifras.size()));
    return nullptr;
}

// ---------------------------------------------------------------- dates

struct momento {
    int anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
};

enum class lectura_fecha { fecha, sin_fecha, invalida };

// For a year of 0 to 9999, as four digits hold it.
bool existe(const momento& m) {
    // Each month's days, February's of a leap year.
    static constexpr std::array<int, 13> dias = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m.mes < 1 || m.mes > 12 || m.dia < 1 || m.dia > dias[static_cast<std::size_t>(m.mes)] || m.hora >= 24 ||
        m.minuto >= 60 || m.segundo >= 60) {
        return false;
    }
    return m.mes != 2 || m.dia < 29 || std::chrono::year{m.anio}.is_leap();
}

bool tiene(const campo& c, char directiva) {
    const std::array<char, 2> buscada{'%', directiva};
    return c.patron.find(std::string_view(buscada.data(), buscada.size())) != std::string::npos;
}

// Digits at b[0..n): their value, or -1.
int numero(const char* b, std::size_t n) {
    int valor = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] < '0' || b[i] > '9') {
            return -1;
        }
        valor = valor * 10 + (b[i] - '0');
    }
    return valor;
}

// The part of a date that directive `d` stands for.
// The part of a date that directive `d` stands for: looked up, not
// branched on, as reading a pattern does for each of its parts.
int& parte(momento& m, char d) {
    static constexpr std::array<int momento::*, 6> partes = {&momento::segundo, &momento::anio, &momento::mes,
                                                             &momento::dia,     &momento::hora, &momento::minuto};
    static constexpr std::array<unsigned char, 128> indice = [] {
        std::array<unsigned char, 128> i{}; // 0, the seconds, for S and anything else
        i['Y'] = 1;
        i['m'] = 2;
        i['d'] = 3;
        i['H'] = 4;
        i['M'] = 5;
        return i;
    }();
    return m.*partes[indice[static_cast<unsigned char>(d) & 0x7FU]];
}

bool sin_fecha(std::string_view t) {
    return t.find_first_not_of(' ') == std::string_view::npos || t.find_first_not_of('\0') == std::string_view::npos;
}

// The date of the field's bytes at `b`, read by its pattern.
lectura_fecha leer_patron(const campo& c, const unsigned char* b, momento& m) {
    const std::string_view t = como_texto(b, largo(c));
    // A first byte that is neither a blank nor a zero tells at once.
    if ((t[0] == ' ' || t[0] == '\0') && sin_fecha(t)) {
        return lectura_fecha::sin_fecha;
    }
    for (const auto& [en, literal] : c.literales) {
        if (b[en] != static_cast<unsigned char>(literal)) {
            return lectura_fecha::invalida;
        }
    }
    // Each part's digits where the pattern puts them; a part it lacks is 0.
    const auto parte_en = [&](std::size_t i, std::size_t ancho) {
        const std::int32_t donde = c.donde_partes[i];
        return donde < 0 ? 0 : numero(t.data() + donde, ancho);
    };
    m.anio = parte_en(0, 4);
    m.mes = parte_en(1, 2);
    m.dia = parte_en(2, 2);
    m.hora = parte_en(3, 2);
    m.minuto = parte_en(4, 2);
    m.segundo = parte_en(5, 2);
    // The parts' values or'ed: 0 when all are zeros, negative when one is no number.
    const int todas = m.anio | m.mes | m.dia | m.hora | m.minuto | m.segundo;
    if (todas <= 0) {
        return todas == 0 ? lectura_fecha::sin_fecha : lectura_fecha::invalida;
    }
    return existe(m) ? lectura_fecha::fecha : lectura_fecha::invalida;
}

// Whether the field's bytes at `b` hold no date, in any of its forms.
bool sin_fecha_patron(const campo& c, const unsigned char* b) {
    momento m;
    return leer_patron(c, b, m) == lectura_fecha::sin_fecha;
}

// Years 1 to 9999, the range ISO 8601 writes with four digits.
constexpr std::int64_t primer_segundo = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t ultimo_segundo = 253402300799; // 9999-12-31T23:59:59Z

// The seconds since 1970 `e`; 0 is no date.
lectura_fecha leer_unix(const entero_con_signo& e, momento& m) {
    if (e.magnitud == 0) {
        return lectura_fecha::sin_fecha;
    }
    if (e.negativo ? e.magnitud > static_cast<std::uint64_t>(-primer_segundo)
                   : e.magnitud > static_cast<std::uint64_t>(ultimo_segundo)) {
        return lectura_fecha::invalida;
    }
    const auto magnitud = static_cast<std::int64_t>(e.magnitud);
    const std::chrono::sys_seconds s{std::chrono::seconds{e.negativo ? -magnitud : magnitud}};
    const auto dias = std::chrono::floor<std::chrono::days>(s);
    const std::chrono::year_month_day ymd{dias};
    // Less than 86400 seconds into the day: divided in 32 bits.
    const auto del_dia = static_cast<std::uint32_t>((s - dias).count());
    m.anio = static_cast<int>(ymd.year());
    m.mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
    m.dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
    m.hora = static_cast<int>(del_dia / 3600);
    m.minuto = static_cast<int>(del_dia / 60 % 60);
    m.segundo = static_cast<int>(del_dia % 60);
    return lectura_fecha::fecha;
}

lectura_fecha leer_fecha(const campo& c, const unsigned char* registro, momento& m) {
    return c.patron.empty() ? leer_unix(valor_entero(c, registro), m) : leer_patron(c, bytes_de(c, registro), m);
}

// `valor` as `ancho` digits at `en`.
void cifras_fijas(char* en, int valor, std::size_t ancho) {
    for (std::size_t i = ancho; i-- > 0;) {
        en[i] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    }
}

// 2026-12-23, then T11, :47 and :25 as far as the field holds a time; a Z
// for seconds since 1970. Written whole (20 bytes at `en`), then cut to the
// field's parts.
char* poner_fecha(char* en, const campo& c, const momento& m) {
    dos_cifras(en, m.anio / 100);
    dos_cifras(en + 2, m.anio % 100);
    en[4] = '-';
    dos_cifras(en + 5, m.mes);
    en[7] = '-';
    dos_cifras(en + 8, m.dia);
    en[10] = 'T';
    dos_cifras(en + 11, m.hora);
    en[13] = ':';
    dos_cifras(en + 14, m.minuto);
    en[16] = ':';
    dos_cifras(en + 17, m.segundo);
    en[19] = 'Z';
    const bool unix = c.patron.empty();
    return en + (unix ? 20 : 10 + 3 * (c.partes - 3));
}

void agregar_fecha(std::string& salida, const campo& c, const momento& m) {
    std::array<char, 20> t{};
    const char* const fin = poner_fecha(t.data(), c, m);
    salida.append(t.data(), static_cast<std::size_t>(fin - t.data()));
}

// The shape agregar_fecha writes for the field, as messages name it.
std::string forma_fecha(const campo& c) {
    const bool unix = c.patron.empty();
    std::string forma = "AAAA-MM-DD";
    forma += unix || tiene(c, 'H') ? "THH" : "";
    forma += unix || tiene(c, 'M') ? ":MM" : "";
    forma += unix || tiene(c, 'S') ? ":SS" : "";
    forma += unix ? "Z" : "";
    return forma;
}

// The text agregar_fecha writes, read back.
std::optional<momento> leer_iso(const campo& c, std::string_view texto) {
    const std::string forma = forma_fecha(c);
    if (texto.size() != forma.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < forma.size(); ++i) {
        const bool cifra = std::string_view("AMDHS").find(forma[i]) != std::string_view::npos;
        if (cifra ? (texto[i] < '0' || texto[i] > '9') : texto[i] != forma[i]) {
            return std::nullopt;
        }
    }
    momento m;
    m.anio = numero(texto.data(), 4);
    m.mes = numero(texto.data() + 5, 2);
    m.dia = numero(texto.data() + 8, 2);
    m.hora = forma.size() > 10 ? numero(texto.data() + 11, 2) : 0;
    m.minuto = forma.size() > 13 ? numero(texto.data() + 14, 2) : 0;
    m.segundo = forma.size() > 16 ? numero(texto.data() + 17, 2) : 0;
    return m;
}

// ---------------------------------------------------------------- texts

// The text of the field's bytes at `b`, without its padding.
std::string_view contenido_en(const campo& c, const unsigned char* b) {
    const std::string_view t = como_texto(b, largo(c));
    if (c.relleno != relleno_texto::espacios) {
        return t.substr(0, t.find('\0'));
    }
    const char blanco = static_cast<char>(c.pagina ? c.pagina->espacio() : ' ');
    std::size_t fin = t.size();
    while (fin > 0 && (t[fin - 1] == blanco || t[fin - 1] == '\0')) {
        --fin;
    }
    return t.substr(0, fin);
}

std::string_view contenido(const campo& c, const unsigned char* registro) {
    return contenido_en(c, bytes_de(c, registro));
}

// ---------------------------------------------------------------- messages

// Whether a value holds at most `limite` values in all, none of them a
// text longer than `limite` bytes: counted without recursion, so that its
// serialization is short and shallow.
bool pequeno(const nlohmann::json& valor, std::size_t limite) {
    std::vector<const nlohmann::json*> pendientes{&valor};
    std::size_t vistos = 0;
    while (!pendientes.empty()) {
        const nlohmann::json* actual = pendientes.back();
        pendientes.pop_back();
        if (++vistos + pendientes.size() + actual->size() > limite + 1 ||
            (actual->is_string() && actual->get_ref<const std::string&>().size() > limite)) {
            return false;
        }
        if (actual->is_structured()) {
            for (const nlohmann::json& dentro : *actual) {
                pendientes.push_back(&dentro);
            }
        }
    }
    return true;
}

// A JSON value as a message quotes it, never serialized whole: a long text
// by its first bytes, a large array or object by its brackets alone (it may
// nest deeper than the serializer's stack).
std::string citado_json(const nlohmann::json& valor) {
    constexpr std::size_t limite = 64;
    if (valor.is_string() && valor.get_ref<const std::string&>().size() > limite) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a literal plus a temporary string.
        std::string citado = "\"";
        citado.append(valor.get_ref<const std::string&>(), 0, limite);
        citado += "...";
        return citado;
    }
    if (valor.is_structured() && !pequeno(valor, limite)) {
        return valor.is_array() ? "[...]" : "{...}";
    }
    return valor.dump();
}

std::string problema(const campo& c, const std::string& razon) { return "campo " + c.nombre + ": " + razon; }
std::string problema(const campo& c, const std::string& razon, std::string_view valor) {
    return problema(c, razon + ": " + mostrado(valor));
}

// Reused between values: no allocation per value once they have grown.
cifras_decimal& decimal_de_apoyo() {
    thread_local cifras_decimal d;
    return d;
}
std::string& texto_de_apoyo() {
    thread_local std::string t;
    return t;
}

std::optional<std::string> decimal_binario(const campo& c, const cifras_decimal& d, std::string_view valor,
                                           unsigned char* b) {
    const std::size_t n = largo(c);
    entero_con_signo e{d.negativo, 0};
    const char* fin = d.cifras.data() + d.cifras.size();
    const auto [donde, error] = std::from_chars(d.cifras.data(), fin, e.magnitud);
    const bool leido = d.cifras.empty() || (error == std::errc{} && donde == fin);
    if (!leido || !cabe(e, n, c.signo)) {
        return problema(c, "no cabe en un entero " + bits_de_nombre(n, c.signo), valor);
    }
    escribir_bits(b, n, c.orden, bits_de(e));
    return std::nullopt;
}

std::optional<std::string> decimal_empaquetado(const campo& c, const cifras_decimal& d, std::string_view valor,
                                               unsigned char* b) {
    const std::size_t n = largo(c);
    const std::size_t caben = 2 * n - 1;
    if (d.cifras.size() > caben) {
        return problema(c, "no cabe en " + std::to_string(caben) + " cifras", valor);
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

std::optional<std::string> decimal_en_cifras(const campo& c, const cifras_decimal& d, std::string_view valor,
                                             unsigned char* b) {
    const std::size_t n = largo(c);
    const std::size_t caben = d.negativo ? n - 1 : n;
    if (d.cifras.size() > caben || (d.negativo && n < 2)) {
        return problema(c, "no cabe en " + std::to_string(n) + " caracteres", valor);
    }
    std::size_t en = 0;
    if (d.negativo) {
        b[en++] = '-';
    }
    std::fill_n(b + en, caben - d.cifras.size(), static_cast<unsigned char>('0'));
    std::copy(d.cifras.begin(), d.cifras.end(), b + n - d.cifras.size());
    return std::nullopt;
}

std::optional<std::string> escribir_decimal(const campo& c, std::string_view valor, unsigned char* registro) {
    cifras_decimal& d = decimal_de_apoyo();
    if (const char* razon = leer_texto_decimal(valor, c.escala, d)) {
        return problema(c, razon, valor);
    }
    unsigned char* b = bytes_de(c, registro);
    switch (c.formato) {
    case formato_decimal::binario:
        return decimal_binario(c, d, valor, b);
    case formato_decimal::empaquetado:
        return decimal_empaquetado(c, d, valor, b);
    case formato_decimal::texto:
        return decimal_en_cifras(c, d, valor, b);
    }
    return std::nullopt;
}

std::optional<std::string> fecha_unix(const campo& c, const momento& m, std::string_view valor, unsigned char* b) {
    const std::chrono::year_month_day ymd{std::chrono::year{m.anio}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                          std::chrono::day{static_cast<unsigned>(m.dia)}};
    const std::int64_t segundos = std::int64_t{std::chrono::sys_days{ymd}.time_since_epoch().count()} * 86400 +
                                  std::int64_t{m.hora} * 3600 + std::int64_t{m.minuto} * 60 + m.segundo;
    if (segundos == 0) {
        return problema(c, "es el segundo 0, que en el archivo es sin fecha", valor);
    }
    if (c.largo == 4 && (segundos < INT32_MIN || segundos > INT32_MAX)) {
        return problema(c, "no cabe en segundos de 32 bits", valor);
    }
    escribir_bits(b, largo(c), c.orden, static_cast<std::uint64_t>(segundos));
    return std::nullopt;
}

void fecha_con_patron(const campo& c, momento m, unsigned char* b) {
    std::size_t en = 0;
    std::array<char, 4> cifras{};
    for (std::size_t i = 0; i < c.patron.size(); ++i) {
        if (c.patron[i] != '%') {
            b[en++] = static_cast<unsigned char>(c.patron[i]);
            continue;
        }
        const char d = c.patron[++i];
        const std::size_t ancho = d == 'Y' ? 4 : 2;
        cifras_fijas(cifras.data(), parte(m, d), ancho);
        std::copy(cifras.begin(), cifras.begin() + static_cast<std::ptrdiff_t>(ancho), b + en);
        en += ancho;
    }
}

std::optional<std::string> escribir_fecha(const campo& c, std::string_view valor, unsigned char* registro) {
    unsigned char* b = bytes_de(c, registro);
    const bool unix = c.patron.empty();
    if (valor.empty()) {
        std::fill_n(b, largo(c), static_cast<unsigned char>(unix ? '\0' : ' '));
        return std::nullopt;
    }
    const std::optional<momento> m = leer_iso(c, valor);
    if (!m) {
        return problema(c, "no es una fecha " + forma_fecha(c), valor);
    }
    if (!existe(*m)) {
        return problema(c, "no es una fecha que exista", valor);
    }
    if (unix) {
        return fecha_unix(c, *m, valor, b);
    }
    fecha_con_patron(c, *m, b);
    return std::nullopt;
}

std::optional<std::string> escribir_cadena(const campo& c, std::string_view valor, unsigned char* registro) {
    std::string_view bytes = valor;
    if (c.pagina) {
        texto_de_apoyo().clear();
        if (const auto donde = c.pagina->desde_utf8(valor, texto_de_apoyo())) {
            const std::string caracter = nombre_caracter(valor.substr(*donde));
            if (caracter.starts_with("U+") && !c.pagina->utf8()) {
                return problema(c, "el caracter " + caracter + " no existe en la codificacion " + c.pagina->nombre());
            }
            return problema(c, "el texto no es UTF-8 valido");
        }
        bytes = texto_de_apoyo();
    }
    const std::size_t n = largo(c);
    const std::size_t caben = c.relleno == relleno_texto::cero ? n - 1 : n;
    if (bytes.size() > caben) {
        return problema(c, "texto de " + std::to_string(bytes.size()) + " bytes; caben " + std::to_string(caben));
    }
    if (c.relleno != relleno_texto::espacios && bytes.find('\0') != std::string_view::npos) {
        return problema(c, "el texto tiene un byte cero");
    }
    unsigned char* b = bytes_de(c, registro);
    std::copy(bytes.begin(), bytes.end(), b);
    const unsigned char relleno =
        c.relleno == relleno_texto::espacios ? (c.pagina ? c.pagina->espacio() : static_cast<unsigned char>(' ')) : 0;
    std::memset(b + bytes.size(), relleno, n - bytes.size());
    return std::nullopt;
}

std::optional<std::string> escribir_real(const campo& c, std::string_view valor, unsigned char* b) {
    bool fuera = false;
    std::uint64_t bits = 0;
    if (c.largo == 4) {
        const std::optional<float> r = leer_real<float>(valor, fuera);
        if (!r) {
            return problema(c, fuera ? "no cabe en un real de 32 bits" : "no es un numero real", valor);
        }
        bits = std::bit_cast<std::uint32_t>(*r);
    } else {
        const std::optional<double> r = leer_real<double>(valor, fuera);
        if (!r) {
            return problema(c, fuera ? "no cabe en un real de 64 bits" : "no es un numero real", valor);
        }
        bits = std::bit_cast<std::uint64_t>(*r);
    }
    escribir_bits(b, largo(c), c.orden, bits);
    return std::nullopt;
}

// Two hexadecimal digits a byte, as std::from_chars reads them (either case).
std::optional<std::string> escribir_hexadecimal(const campo& c, std::string_view valor, unsigned char* b) {
    const std::size_t n = largo(c);
    const auto byte = [&](std::size_t i) -> std::optional<unsigned char> {
        unsigned leido = 0;
        const char* desde = valor.data() + 2 * i;
        const auto [donde, error] = std::from_chars(desde, desde + 2, leido, 16);
        if (error != std::errc{} || donde != desde + 2) {
            return std::nullopt;
        }
        return static_cast<unsigned char>(leido);
    };
    bool bien = valor.size() == 2 * n;
    for (std::size_t i = 0; bien && i < n; ++i) {
        bien = byte(i).has_value();
    }
    if (!bien) {
        return problema(c, "se esperaban " + std::to_string(2 * n) + " cifras hexadecimales", valor);
    }
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = *byte(i);
    }
    return std::nullopt;
}

// A JSON number as the text escribir_texto reads.
std::optional<std::string> numero_json(const campo& c, const nlohmann::json& valor, unsigned char* registro) {
    std::array<char, 400> cifras{};
    char* fin = cifras.data();
    if (valor.is_number_unsigned()) {
        fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), valor.get<std::uint64_t>()).ptr;
    } else if (valor.is_number_integer()) {
        fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), valor.get<std::int64_t>()).ptr;
    } else {
        // The JSON reader holds the number as the nearest double; its
        // shortest text is the number as written, up to 17 digits.
        const auto formato = c.tipo == tipo_campo::decimal ? std::chars_format::fixed : std::chars_format::general;
        fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), valor.get<double>(), formato).ptr;
    }
    return escribir_texto(c, std::string_view(cifras.data(), static_cast<std::size_t>(fin - cifras.data())), registro);
}

// ---------------------------------------------------------------- written in place
//
// A value's text is written by pointer into room its caller has made for
// the widest text of the field, so that a listing's row costs one resize of
// its buffer and no call into std::string a value.

constexpr std::size_t sin_limite = std::numeric_limits<std::size_t>::max();

// What decides how a field's text is written, found once a field.
enum class clase_valor : unsigned char {
    entero,
    real4,
    real8,
    decimal,
    fecha,
    logico,
    bytes,
    texto_tal_cual, // no code page or UTF-8: the bytes as they are
    texto_tabla,    // a page of one byte a character: through its table
    texto_iconv,    // any other page: through iconv, of no width known before
};

clase_valor clase_de(const campo& c) {
    switch (c.tipo) {
    case tipo_campo::entero:
        return clase_valor::entero;
    case tipo_campo::real:
        return c.largo == 4 ? clase_valor::real4 : clase_valor::real8;
    case tipo_campo::decimal:
        return clase_valor::decimal;
    case tipo_campo::fecha:
        return clase_valor::fecha;
    case tipo_campo::logico:
        return clase_valor::logico;
    case tipo_campo::bytes:
        return clase_valor::bytes;
    case tipo_campo::texto:
        break;
    }
    if (!c.pagina || c.pagina->utf8()) {
        return clase_valor::texto_tal_cual;
    }
    return c.pagina->un_byte() ? clase_valor::texto_tabla : clase_valor::texto_iconv;
}

// The most bytes the field's text takes; sin_limite through iconv.
std::size_t ancho_texto(const campo& c, clase_valor k) {
    const std::size_t n = largo(c);
    const auto escala = static_cast<std::size_t>(c.escala);
    switch (k) {
    case clase_valor::entero:
        return 20; // -9223372036854775808, 18446744073709551615
    case clase_valor::real4:
    case clase_valor::real8:
        return 32; // the shortest texts take at most 24 (-2.2250738585072014e-308)
    case clase_valor::decimal: {
        const std::size_t cifras = c.formato == formato_decimal::binario       ? 20
                                   : c.formato == formato_decimal::empaquetado ? 2 * n - 1
                                                                               : n;
        return cifras + escala + 3; // a sign, "0." before the scale's digits
    }
    case clase_valor::fecha:
        return 20;
    case clase_valor::logico:
        return 5;
    case clase_valor::bytes:
        return 2 * n;
    case clase_valor::texto_tal_cual:
        return n;
    case clase_valor::texto_tabla:
        return 4 * n;
    case clase_valor::texto_iconv:
        break;
    }
    return sin_limite;
}

// The most bytes the field's CSV value takes: quotes around it, and each
// quote of a text doubled (a quote is one byte, in every page's UTF-8 too).
std::size_t ancho_csv(const campo& c, clase_valor k) {
    const std::size_t ancho = ancho_texto(c, k);
    if (ancho == sin_limite) {
        return sin_limite;
    }
    return (k == clase_valor::texto_tal_cual ? 2 * ancho : ancho) + 2;
}

bool es_texto(clase_valor k) {
    return k == clase_valor::texto_tal_cual || k == clase_valor::texto_tabla || k == clase_valor::texto_iconv;
}

// "00" to "ff" for each byte.
constexpr std::array<char, 512> hexadecimales = [] {
    constexpr std::string_view cifras = "0123456789abcdef";
    std::array<char, 512> h{};
    for (std::size_t i = 0; i < 256; ++i) {
        h[2 * i] = cifras[i >> 4U];
        h[2 * i + 1] = cifras[i & 0x0FU];
    }
    return h;
}();

// The bytes that make a CSV value quoted: 1 for the separator, the quote,
// CR and LF.
using bytes_especiales = std::array<unsigned char, 256>;

bytes_especiales especiales_con(char separador) {
    bytes_especiales e{};
    for (const char b : {separador, '"', '\r', '\n'}) {
        e[static_cast<unsigned char>(b)] = 1;
    }
    return e;
}

const bytes_especiales& especiales_coma() {
    static const bytes_especiales e = especiales_con(',');
    return e;
}

// No byte makes the value quoted: a text's writer asked for no CSV.
constexpr bytes_especiales ninguno{};

// The value at [inicio, fin), which holds a byte that makes it quoted:
// quoted in place with its quotes doubled (RFC 4180); there is room for
// that after it.
char* citar(char* inicio, char* fin) {
    const auto comillas = static_cast<std::size_t>(std::count(inicio, fin, '"'));
    // Backwards, each byte to its place: none is overwritten before it is read.
    char* const nuevo_fin = fin + comillas + 2;
    char* hacia = nuevo_fin;
    *--hacia = '"';
    for (const char* desde = fin; desde != inicio;) {
        const char b = *--desde;
        *--hacia = b;
        if (b == '"') {
            *--hacia = '"';
        }
    }
    *--hacia = '"';
    return nuevo_fin;
}

// The value at [inicio, fin), quoted in place when it holds a byte of
// `especial`.
char* entre_comillas(char* inicio, char* fin, const bytes_especiales& especial) {
    // No branch a byte: the common value has none.
    unsigned char hay = 0;
    for (const char* b = inicio; b != fin; ++b) {
        hay |= especial[static_cast<unsigned char>(*b)];
    }
    return hay == 0 ? fin : citar(inicio, fin);
}

// A field's writer: its text at `en`, within ancho_texto() bytes, from the
// field's own bytes at `b`; its end, or nullptr when the bytes are no value
// of the field. A text's writer given `especial` (else nullptr) writes it
// as a CSV value, quoted when it holds one of those bytes: within
// ancho_csv() bytes. Each type, width, order and sign has its own writer,
// chosen once a field, so that a value costs no decision its layout
// already made. The type of fila_csv's.
using escritor = char* (*)(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial);

// The writer F::poner<n, al_reves, signo> of the field's integer: one for
// each width an integer has (1, 2, 4 or 8 bytes), order and sign; any other
// width read as the field says, by F::poner<0, false, false>.
template <typename F, std::size_t n> escritor con_orden_y_signo(const campo& c) {
    if (invertido(c.orden)) {
        return c.signo ? &F::template poner<n, true, true> : &F::template poner<n, true, false>;
    }
    return c.signo ? &F::template poner<n, false, true> : &F::template poner<n, false, false>;
}

template <typename F> escritor por_ancho(const campo& c) {
    switch (c.largo) {
    case 1:
        return con_orden_y_signo<F, 1>(c);
    case 2:
        return con_orden_y_signo<F, 2>(c);
    case 4:
        return con_orden_y_signo<F, 4>(c);
    case 8:
        return con_orden_y_signo<F, 8>(c);
    default:
        break;
    }
    return &F::template poner<0, false, false>;
}

struct de_entero {
    template <std::size_t n, bool al_reves, bool signo>
    static char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
        const entero_con_signo e = entero_de<n, al_reves, signo>(c, b);
        *en = '-';
        en += e.negativo ? 1 : 0;
        if constexpr (n != 0 && n <= 4) {
            // Digits of 32 bits, found with 32-bit divisions.
            return poner_cifras(en, static_cast<std::uint32_t>(e.magnitud));
        }
        return poner_cifras(en, e.magnitud);
    }
};

// A real of 4 or 8 bytes (float, double) in the machine's order or not.
template <typename T, bool al_reves>
char* poner_real_fijo(char* en, const campo& /*c*/, const unsigned char* b, const bytes_especiales* /*especial*/) {
    return poner_real(en, std::bit_cast<T>(static_cast<palabra<sizeof(T)>>(bits_fijos<sizeof(T), al_reves>(b))));
}

escritor de_real(const campo& c) {
    const bool al_reves = invertido(c.orden);
    if (c.largo == 4) {
        return al_reves ? &poner_real_fijo<float, true> : &poner_real_fijo<float, false>;
    }
    return al_reves ? &poner_real_fijo<double, true> : &poner_real_fijo<double, false>;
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

struct de_decimal_binario {
    template <std::size_t n, bool al_reves, bool signo>
    static char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
        return poner_escalado(en, entero_de<n, al_reves, signo>(c, b), c.escala);
    }
};

char* poner_empaquetado(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    lugar_cifras lugar;
    const std::size_t n = largo(c);
    const std::optional<decimal_leido> d = leer_empaquetado(b, n, lugar.para(2 * n - 1));
    return d ? poner_decimal(en, *d, c.escala) : nullptr;
}

char* poner_en_cifras(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    const std::optional<decimal_leido> d = leer_en_cifras(b, largo(c));
    return d ? poner_decimal(en, *d, c.escala) : nullptr;
}

escritor de_decimal(const campo& c) {
    switch (c.formato) {
    case formato_decimal::binario:
        return por_ancho<de_decimal_binario>(c);
    case formato_decimal::empaquetado:
        return &poner_empaquetado;
    case formato_decimal::texto:
        break;
    }
    return &poner_en_cifras;
}

char* poner_leida(char* en, const campo& c, lectura_fecha l, const momento& m) {
    switch (l) {
    case lectura_fecha::fecha:
        return poner_fecha(en, c, m);
    case lectura_fecha::sin_fecha:
        return en;
    case lectura_fecha::invalida:
        break;
    }
    return nullptr;
}

struct de_unix {
    template <std::size_t n, bool al_reves, bool signo>
    static char* poner(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
        momento m;
        const lectura_fecha l = leer_unix(entero_de<n, al_reves, signo>(c, b), m);
        return poner_leida(en, c, l, m);
    }
};

// A date by its pattern. Its digits, once read and checked, are the digits
// its text shows: copied to their places ("00" for a part the pattern
// lacks), not written again from their values.
char* poner_patron(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    momento m;
    const lectura_fecha l = leer_patron(c, b, m);
    if (l != lectura_fecha::fecha) {
        return l == lectura_fecha::sin_fecha ? en : nullptr;
    }
    constexpr std::string_view vacia = "0000-00-00T00:00:00";
    std::memcpy(en, vacia.data(), vacia.size());
    constexpr std::array<std::size_t, 6> en_iso = {0, 5, 8, 11, 14, 17}; // %Y %m %d %H %M %S
    // Copies of a constant width each, which the compiler makes one load and one store.
    if (c.donde_partes[0] >= 0) {
        std::memcpy(en, b + c.donde_partes[0], 4);
    }
    for (std::size_t i = 1; i < en_iso.size(); ++i) {
        if (c.donde_partes[i] >= 0) {
            std::memcpy(en + en_iso[i], b + c.donde_partes[i], 2);
        }
    }
    return en + static_cast<std::size_t>(10 + 3 * (c.partes - 3)); // the parts the field shows
}

char* poner_logico(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    constexpr std::string_view verdadero = "true";
    constexpr std::string_view falso = "false";
    if (*b == c.verdadero) {
        return std::copy(verdadero.begin(), verdadero.end(), en);
    }
    if (*b == c.falso) {
        return std::copy(falso.begin(), falso.end(), en);
    }
    return nullptr;
}

char* poner_hexadecimal(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    for (std::size_t i = 0; i < largo(c); ++i) {
        std::memcpy(en + 2 * i, hexadecimales.data() + 2 * std::size_t{b[i]}, 2);
    }
    return en + 2 * largo(c);
}

// How many of the `n` bytes at `b` a text padded with `blanco` holds: up
// to the last that is neither the blank nor zero.
std::size_t sin_relleno(const unsigned char* b, std::size_t n, unsigned char blanco) {
    while (n > 0 && (b[n - 1] == blanco || b[n - 1] == '\0')) {
        --n;
    }
    return n;
}

unsigned char blanco_de(const campo& c) { return c.pagina ? c.pagina->espacio() : static_cast<unsigned char>(' '); }

// The text as its bytes are: not valid UTF-8 is shown byte for byte too.
// Copied a byte at a time: texts are short, and their end (the first zero
// byte, else the padding), their copy and the look for bytes that make them
// quoted are one pass, where memchr, memcpy and a scan would be three.
template <bool hasta_cero>
char* poner_tal_cual(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial) {
    const std::size_t n = hasta_cero ? largo(c) : sin_relleno(b, largo(c), blanco_de(c));
    const bytes_especiales& e = especial != nullptr ? *especial : ninguno;
    unsigned char hay = 0;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const unsigned char x = b[i];
        if (hasta_cero && x == '\0') {
            break;
        }
        en[i] = static_cast<char>(x);
        hay |= e[x];
    }
    return hay == 0 ? en + i : citar(en, en + i);
}

// A text of a page of one byte a character, through its table. Only the
// first byte of each character's UTF-8 is looked at for those that make it
// quoted: enough when they are ASCII, each one a character of its own.
template <bool hasta_cero>
char* poner_por_tabla(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial) {
    const std::string_view t = hasta_cero ? contenido_en(c, b) : como_texto(b, sin_relleno(b, largo(c), blanco_de(c)));
    const bytes_especiales& e = especial != nullptr ? *especial : ninguno;
    unsigned char hay = 0;
    char* const fin = c.pagina->a_utf8_en(t, en, [&](char primero) { hay |= e[static_cast<unsigned char>(primero)]; });
    return fin == nullptr || hay == 0 ? fin : citar(en, fin);
}

// The field's writer; nullptr for a text iconv converts.
escritor escritor_de(const campo& c, clase_valor k) {
    switch (k) {
    case clase_valor::entero:
        return por_ancho<de_entero>(c);
    case clase_valor::real4:
    case clase_valor::real8:
        return de_real(c);
    case clase_valor::decimal:
        return de_decimal(c);
    case clase_valor::fecha:
        return c.patron.empty() ? por_ancho<de_unix>(c) : &poner_patron;
    case clase_valor::logico:
        return &poner_logico;
    case clase_valor::bytes:
        return &poner_hexadecimal;
    case clase_valor::texto_tal_cual:
        return c.relleno == relleno_texto::espacios ? &poner_tal_cual<false> : &poner_tal_cual<true>;
    case clase_valor::texto_tabla:
        return c.relleno == relleno_texto::espacios ? &poner_por_tabla<false> : &poner_por_tabla<true>;
    case clase_valor::texto_iconv:
        break;
    }
    return nullptr;
}

// A text of a page iconv converts, whose width is not known before: through
// a_utf8, appended to `salida`, then quoted in place there.
bool agregar_iconv_csv(std::string& salida, const campo& c, const unsigned char* registro,
                       const bytes_especiales& especial) {
    const std::size_t desde = salida.size();
    if (!c.pagina->a_utf8(contenido(c, registro), salida)) {
        return false;
    }
    const std::size_t fin = salida.size();
    const auto comillas =
        static_cast<std::size_t>(std::count(salida.begin() + static_cast<std::ptrdiff_t>(desde), salida.end(), '"'));
    salida.resize(fin + comillas + 2);
    char* const inicio = salida.data() + desde;
    salida.resize(static_cast<std::size_t>(entre_comillas(inicio, inicio + (fin - desde), especial) - salida.data()));
    return true;
}

} // namespace

// ---------------------------------------------------------------- public

bool agregar_texto(std::string& salida, const campo& c, const unsigned char* registro) {
    const clase_valor k = clase_de(c);
    if (k == clase_valor::texto_iconv) {
        return c.pagina->a_utf8(contenido(c, registro), salida);
    }
    const std::size_t antes = salida.size();
    salida.resize(antes + ancho_texto(c, k));
    const char* const fin = escritor_de(c, k)(salida.data() + antes, c, bytes_de(c, registro), nullptr);
    salida.resize(fin == nullptr ? antes : static_cast<std::size_t>(fin - salida.data()));
    return fin != nullptr;
}

namespace {

bool pide_comillas(std::string_view valor, char separador) {
    return std::any_of(valor.begin(), valor.end(),
                       [&](char ch) { return ch == separador || ch == '"' || ch == '\r' || ch == '\n'; });
}

} // namespace

void agregar_cadena_csv(std::string& salida, std::string_view valor, char separador) {
    if (!pide_comillas(valor, separador)) {
        salida += valor;
        return;
    }
    salida += '"';
    for (const char ch : valor) {
        salida += ch;
        if (ch == '"') {
            salida += '"';
        }
    }
    salida += '"';
}

bool agregar_valor_csv(std::string& salida, const campo& c, const unsigned char* registro) {
    const clase_valor k = clase_de(c);
    if (k == clase_valor::texto_iconv) {
        return agregar_iconv_csv(salida, c, registro, especiales_coma());
    }
    const std::size_t antes = salida.size();
    salida.resize(antes + ancho_csv(c, k));
    char* const inicio = salida.data() + antes;
    // Numbers, dates, flags and hexadecimal need no quotes.
    char* const fin = escritor_de(c, k)(inicio, c, bytes_de(c, registro), es_texto(k) ? &especiales_coma() : nullptr);
    salida.resize(fin == nullptr ? antes : static_cast<std::size_t>(fin - salida.data()));
    return fin != nullptr;
}

fila_csv::fila_csv(const std::vector<const campo*>& campos, char separador)
    : separador_(separador), especial_(especiales_con(separador)) {
    std::size_t resto = 1; // the line end
    for (auto c = campos.rbegin(); c != campos.rend(); ++c) {
        const clase_valor k = clase_de(**c);
        // A text's writer quotes it as it writes it; through a page's table
        // it sees the first byte of each character, which finds a separator
        // that is ASCII. Numbers and dates hold no quote, CR or LF: only a
        // separator that may be one of their bytes makes them quoted.
        const bool citar = k == clase_valor::texto_tal_cual ||
                           (k == clase_valor::texto_tabla && static_cast<unsigned char>(separador) < 0x80);
        const bool comillas = !citar && (es_texto(k) || separador != ',');
        const std::size_t ancho = ancho_csv(**c, k);
        pasos_.push_back(
            {*c, escritor_de(**c, k), static_cast<std::size_t>((*c)->desplazamiento), citar, comillas, resto});
        resto += 1 + (ancho == sin_limite ? 0 : ancho);
    }
    std::reverse(pasos_.begin(), pasos_.end());
    ancho_ = resto + 12; // the slot's number and its separator
}

const campo* fila_csv::agregar(std::string& salida, std::int32_t indice, std::string_view estado,
                               const unsigned char* registro) const {
    std::size_t hecho = salida.size();
    salida.resize(hecho + ancho_ + estado.size());
    char* en = std::to_chars(salida.data() + hecho, salida.data() + hecho + 11, indice).ptr;
    *en++ = separador_;
    std::memcpy(en, estado.data(), estado.size());
    en += estado.size();
    for (const paso& p : pasos_) {
        *en++ = separador_;
        if (p.poner == nullptr) {
            salida.resize(static_cast<std::size_t>(en - salida.data()));
            if (!agregar_iconv_csv(salida, *p.c, registro, especial_)) {
                return p.c;
            }
            hecho = salida.size();
            salida.resize(hecho + p.resto);
            en = salida.data() + hecho;
            continue;
        }
        char* const inicio = en;
        en = p.poner(en, *p.c, registro + p.desplazamiento, p.citar ? &especial_ : nullptr);
        if (en == nullptr) {
            return p.c;
        }
        if (p.comillas) {
            en = entre_comillas(inicio, en, especial_);
        }
    }
    *en++ = '\n';
    salida.resize(static_cast<std::size_t>(en - salida.data()));
    return nullptr;
}

bool agregar_json(std::string& salida, const campo& c, const unsigned char* registro) {
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::decimal:
    case tipo_campo::logico:
        return agregar_texto(salida, c, registro);
    case tipo_campo::real: {
        const double v = valor_real(c, registro);
        if (!std::isfinite(v)) {
            salida += '"';
            agregar_texto(salida, c, registro);
            salida += '"';
            return true;
        }
        return agregar_texto(salida, c, registro);
    }
    case tipo_campo::fecha: {
        momento m;
        const lectura_fecha l = leer_fecha(c, registro, m);
        if (l == lectura_fecha::sin_fecha) {
            salida += "null";
        } else if (l == lectura_fecha::fecha) {
            salida += '"';
            agregar_fecha(salida, c, m);
            salida += '"';
        }
        return l != lectura_fecha::invalida;
    }
    case tipo_campo::bytes:
        salida += '"';
        agregar_texto(salida, c, registro);
        salida += '"';
        return true;
    case tipo_campo::texto: {
        const std::string_view t = contenido(c, registro);
        if (!c.pagina || c.pagina->utf8()) {
            return agregar_cadena_json(salida, t); // which refuses what is not UTF-8
        }
        texto_de_apoyo().clear();
        return c.pagina->a_utf8(t, texto_de_apoyo()) && agregar_cadena_json(salida, texto_de_apoyo());
    }
    }
    return false;
}

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    valor_sql v;
    apoyo.clear();
    const auto sin_valor = [&](const std::string& razon) {
        apoyo = razon;
        v.tipo = valor_sql::clase::ninguno;
        v.datos = apoyo;
        return v;
    };
    switch (c.tipo) {
    case tipo_campo::entero: {
        const entero_con_signo e = valor_entero(c, registro);
        constexpr auto maximo = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!e.negativo && e.magnitud > maximo) {
            apoyo.clear();
            agregar_entero(apoyo, e);
            return sin_valor("el campo " + c.nombre + " vale " + apoyo +
                             ", mas de lo que cabe en un INTEGER de SQLite");
        }
        v.tipo = valor_sql::clase::entero;
        // Two's complement: the magnitude of INT64_MIN wraps to itself.
        v.entero = e.negativo ? static_cast<std::int64_t>(~e.magnitud + 1) : static_cast<std::int64_t>(e.magnitud);
        return v;
    }
    case tipo_campo::real:
        v.tipo = valor_sql::clase::real;
        v.real = valor_real(c, registro);
        return v;
    case tipo_campo::logico: {
        const unsigned char b = *bytes_de(c, registro);
        if (b != c.verdadero && b != c.falso) {
            return sin_valor(*revisar(c, registro));
        }
        v.tipo = valor_sql::clase::entero;
        v.entero = b == c.verdadero ? 1 : 0;
        return v;
    }
    case tipo_campo::bytes:
        v.tipo = valor_sql::clase::blob;
        v.datos = como_texto(bytes_de(c, registro), largo(c));
        return v;
    case tipo_campo::decimal:
    case tipo_campo::fecha:
    case tipo_campo::texto:
        if (!agregar_texto(apoyo, c, registro)) {
            return sin_valor(*revisar(c, registro));
        }
        v.tipo = c.tipo == tipo_campo::decimal                  ? valor_sql::clase::numerico
                 : c.tipo == tipo_campo::fecha && apoyo.empty() ? valor_sql::clase::nulo
                                                                : valor_sql::clase::texto;
        v.datos = apoyo;
        return v;
    }
    return v;
}

const char* tipo_sqlite(const campo& c) {
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::logico:
        return "INTEGER";
    case tipo_campo::real:
        return "REAL";
    case tipo_campo::decimal:
        return "NUMERIC";
    case tipo_campo::bytes:
        return "BLOB";
    case tipo_campo::fecha:
    case tipo_campo::texto:
        return "TEXT";
    }
    return "TEXT";
}

bool es_numero(const campo& c) {
    return c.tipo == tipo_campo::entero || c.tipo == tipo_campo::real || c.tipo == tipo_campo::decimal;
}

namespace {

// The value's bytes in the field, unless it is no value of the field's type
// or does not fit: then the bytes are as they were and the result says why.
// Inlined into escribir_texto, where most values of an import go: the call
// would cost as much as an integer's conversion.
[[gnu::always_inline]] inline std::optional<std::string> escribir_valor(const campo& c, std::string_view valor,
                                                                        unsigned char* registro) {
    unsigned char* b = bytes_de(c, registro);
    const std::size_t n = largo(c);
    switch (c.tipo) {
    case tipo_campo::entero: {
        const std::optional<entero_con_signo> e = leer_entero(valor);
        if (!e || !cabe(*e, n, c.signo)) {
            return problema(c, "no es un entero " + bits_de_nombre(n, c.signo), valor);
        }
        escribir_bits(b, n, c.orden, bits_de(*e));
        return std::nullopt;
    }
    case tipo_campo::real:
        return escribir_real(c, valor, b);
    case tipo_campo::decimal:
        return escribir_decimal(c, valor, registro);
    case tipo_campo::fecha:
        return escribir_fecha(c, valor, registro);
    case tipo_campo::logico:
        if (valor == "true" || valor == "1") {
            *b = c.verdadero;
        } else if (valor == "false" || valor == "0") {
            *b = c.falso;
        } else {
            return problema(c, "no es true, false, 1 ni 0", valor);
        }
        return std::nullopt;
    case tipo_campo::bytes:
        return escribir_hexadecimal(c, valor, b);
    case tipo_campo::texto:
        return escribir_cadena(c, valor, registro);
    }
    return std::nullopt;
}

// A text as the field lists it once written: a space-padded text loses its
// trailing blanks, which are its padding.
std::string_view texto_esperado(const campo& c, std::string_view valor) {
    if (c.relleno == relleno_texto::espacios) {
        valor = valor.substr(0, valor.find_last_not_of(' ') + 1);
    }
    return valor;
}

// Whether the value just written into the field reads back as itself: the
// bytes pass the field's check, and their text is the text given (for a
// text) or one that writes the same bytes again (a number, a date: "1.5"
// is "1.50" at a scale of 2). What a code page, its shift sequences or a
// text's padding would make of it otherwise is a problem of the value.
std::optional<std::string> leido_de_vuelta(const campo& c, std::string_view valor, const unsigned char* registro) {
    thread_local std::string texto; // texto_de_apoyo() may hold the value itself
    texto.clear();
    if (revisar(c, registro) || !agregar_texto(texto, c, registro)) {
        return problema(c, "una vez escrito no se podría volver a leer", valor);
    }
    const auto leido_como = [&] { return problema(c, "una vez escrito se leería \"" + mostrado(texto) + "\"", valor); };
    if (c.tipo == tipo_campo::texto) {
        if (texto != texto_esperado(c, valor)) {
            return leido_como();
        }
        return std::nullopt;
    }
    thread_local std::vector<unsigned char> de_nuevo;
    de_nuevo.assign(static_cast<std::size_t>(c.desplazamiento) + largo(c), 0);
    const unsigned char* const b = bytes_de(c, registro);
    if (escribir_valor(c, texto, de_nuevo.data()) ||
        !std::equal(b, b + largo(c), de_nuevo.begin() + c.desplazamiento)) {
        return leido_como();
    }
    return std::nullopt;
}

// Whether every value escribir_valor takes is written in the one form its
// text reads back from, so that reading it back could find nothing: integers,
// decimals, dates, flags and bytes are; a UTF-8 or binario text padded with
// zeros is its own bytes. Not so a real ("-nan" is a NaN that lists as nan,
// which reads back as another) nor a text through a code page (its shift
// sequences, two characters it writes alike) or padded with blanks (a zero
// byte before them goes with them).
bool exacto(const campo& c) {
    if (c.tipo != tipo_campo::texto) {
        return c.tipo != tipo_campo::real;
    }
    return c.relleno != relleno_texto::espacios && (!c.pagina || c.pagina->utf8()); // texto_tal_cual
}

} // namespace

std::optional<std::string> escribir_texto(const campo& c, std::string_view valor, unsigned char* registro) {
    if (exacto(c)) {
        return escribir_valor(c, valor, registro);
    }
    unsigned char* const b = bytes_de(c, registro);
    thread_local std::vector<unsigned char> antes;
    antes.assign(b, b + largo(c));
    if (std::optional<std::string> mal = escribir_valor(c, valor, registro)) {
        return mal;
    }
    // The shortest text of a real reads back as that real, unless it is a NaN.
    if (c.tipo == tipo_campo::real && !std::isnan(valor_real(c, registro))) {
        return std::nullopt;
    }
    if (std::optional<std::string> mal = leido_de_vuelta(c, valor, registro)) {
        std::copy(antes.begin(), antes.end(), b);
        return mal;
    }
    return std::nullopt;
}

namespace {

// A text of UTF-8 or binario is its bytes: up to the first zero byte, or
// less its padding.
bool mismo_texto_tal_cual(const campo& c, const unsigned char* a, const unsigned char* b) {
    if (c.relleno == relleno_texto::espacios) {
        return contenido(c, a) == contenido(c, b);
    }
    // Up to the first zero byte, in one pass that stops at the first difference.
    const unsigned char* x = bytes_de(c, a);
    const unsigned char* y = bytes_de(c, b);
    for (std::size_t i = 0; i < largo(c); ++i) {
        if (x[i] != y[i]) {
            return false;
        }
        if (x[i] == '\0') {
            return true;
        }
    }
    return true;
}

} // namespace

bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    const std::string_view x = como_texto(bytes_de(c, a), largo(c));
    const std::string_view y = como_texto(bytes_de(c, b), largo(c));
    // What is known of each type spares the general way, its text, where it can.
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::logico:
    case tipo_campo::bytes:
        return x == y; // one set of bytes a value
    case tipo_campo::real:
        // The shortest text tells every real from another, but the NaNs: all are nan.
        return x == y || (std::isnan(valor_real(c, a)) && std::isnan(valor_real(c, b)));
    case tipo_campo::decimal:
        if (c.formato == formato_decimal::binario) {
            return x == y;
        }
        break;
    case tipo_campo::fecha:
        // A date's text is the digits where its pattern puts them: only no
        // date has more than one form (blanks, zero bytes, or zero digits
        // between the pattern's own bytes); a unix date has one.
        return x == y ||
               (!c.patron.empty() && sin_fecha_patron(c, bytes_de(c, a)) && sin_fecha_patron(c, bytes_de(c, b)));
    case tipo_campo::texto:
        if (!c.pagina || c.pagina->utf8()) {
            return mismo_texto_tal_cual(c, a, b);
        }
        break;
    }
    if (x == y) {
        return true;
    }
    thread_local std::string de_a;
    thread_local std::string de_b;
    de_a.clear();
    de_b.clear();
    return agregar_texto(de_a, c, a) && agregar_texto(de_b, c, b) && de_a == de_b && !revisar(c, a) && !revisar(c, b);
}

std::size_t largo_entrada(const campo& c) {
    const clase_valor k = clase_de(c);
    switch (k) {
    case clase_valor::texto_tal_cual:
        return largo(c);
    case clase_valor::texto_tabla:
        return 4 * largo(c); // a character of such a page is one byte, and at most 4 of UTF-8
    case clase_valor::texto_iconv:
        // At least a byte of the page for every few characters: a byte may
        // stand for a letter and its accents.
        return 16 * largo(c);
    default:
        break;
    }
    // Room for what a value may bring beyond its text as listed: leading
    // zeros, a decimal's zeros past its scale, a real's digits past the
    // shortest that reads back.
    return ancho_texto(c, k) + 128;
}

std::string demasiado_largo(const campo& c) {
    const std::string mas_de = "más de " + std::to_string(largo_entrada(c)) + " bytes";
    if (c.tipo == tipo_campo::texto) {
        return problema(c, "texto de " + mas_de + "; caben " +
                               std::to_string(c.relleno == relleno_texto::cero ? c.largo - 1 : c.largo));
    }
    return problema(c, "valor de " + mas_de + ", más de lo que escribe un valor del campo");
}

std::optional<std::string> escribir_json(const campo& c, const nlohmann::json& valor, unsigned char* registro,
                                         std::string_view crudo) {
    const bool textual = c.tipo == tipo_campo::texto || c.tipo == tipo_campo::fecha || c.tipo == tipo_campo::bytes;
    if (valor.is_number() && !crudo.empty() && !textual) {
        return escribir_texto(c, crudo, registro);
    }
    if (valor.is_string()) {
        const auto& texto = valor.get_ref<const std::string&>();
        const bool no_finito = texto == "nan" || texto == "inf" || texto == "-inf";
        if (textual || (c.tipo == tipo_campo::real && no_finito)) {
            return escribir_texto(c, texto, registro);
        }
    } else if (c.tipo == tipo_campo::fecha && valor.is_null()) {
        return escribir_texto(c, "", registro);
    } else if (c.tipo == tipo_campo::logico && valor.is_boolean()) {
        return escribir_texto(c, valor.get<bool>() ? "true" : "false", registro);
    } else if ((!textual && (valor.is_number_integer() || valor.is_number_unsigned())) ||
               (valor.is_number_float() && (c.tipo == tipo_campo::real || c.tipo == tipo_campo::decimal))) {
        return numero_json(c, valor, registro);
    }
    if (c.tipo == tipo_campo::texto) {
        return problema(c, "se esperaba un texto", citado_json(valor));
    }
    return escribir_texto(c, citado_json(valor), registro); // refused, with the type's own reason
}

std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    // Made only for a problem: the check of a value that is one allocates nothing.
    const auto de = [&c] { return "el campo " + c.nombre; };
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::real:
    case tipo_campo::bytes:
        return std::nullopt;
    case tipo_campo::decimal:
        if (lugar_cifras lugar; leer_decimal(c, registro, lugar)) {
            return std::nullopt;
        }
        return de() + (c.formato == formato_decimal::empaquetado ? " no es un decimal empaquetado valido"
                                                                 : " no es un decimal en cifras");
    case tipo_campo::fecha: {
        momento m;
        if (leer_fecha(c, registro, m) != lectura_fecha::invalida) {
            return std::nullopt;
        }
        return de() +
               (c.patron.empty() ? " tiene una fecha fuera de 0001-01-01 a 9999-12-31" : " no tiene una fecha valida");
    }
    case tipo_campo::logico: {
        const unsigned char b = *bytes_de(c, registro);
        if (b == c.verdadero || b == c.falso) {
            return std::nullopt;
        }
        return de() + " tiene el byte " + std::to_string(b) + ", que no es verdadero ni falso";
    }
    case tipo_campo::texto: {
        if (c.relleno == relleno_texto::cero && std::memchr(bytes_de(c, registro), '\0', largo(c)) == nullptr) {
            return de() + " no tiene terminador";
        }
        if (c.pagina && !c.pagina->valido(contenido(c, registro))) {
            return de() + " no es texto valido en " + c.pagina->nombre();
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace comando
