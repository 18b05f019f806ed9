#include "valores.hpp"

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

std::uint64_t leer_bits(const unsigned char* b, std::size_t n, orden_bytes orden) {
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

// An integer of any width and sign, without overflow: its sign and size.
struct entero_con_signo {
    bool negativo = false;
    std::uint64_t magnitud = 0;
};

entero_con_signo valor_entero(const campo& c, const unsigned char* registro) {
    const std::size_t n = largo(c);
    const std::uint64_t bits = leer_bits(bytes_de(c, registro), n, c.orden);
    const std::size_t ancho = 8 * n;
    const std::uint64_t mascara = ancho == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << ancho) - 1;
    if (c.signo && ((bits >> (ancho - 1)) & 1U) != 0) {
        return {true, (~bits + 1) & mascara};
    }
    return {false, bits};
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
    char* const fin = std::to_chars(cifras.data(), cifras.data() + cifras.size(), magnitud).ptr;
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

template <typename T> void agregar_real(std::string& salida, T valor) {
    if (std::isnan(valor)) {
        salida += "nan"; // whatever its sign and payload
        return;
    }
    std::array<char, 64> texto{};
    char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), valor).ptr; // shortest round trip
    salida.append(texto.data(), static_cast<std::size_t>(fin - texto.data()));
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

bool leer_decimal(const campo& c, const unsigned char* registro, cifras_decimal& d) {
    d.cifras.clear();
    d.negativo = false;
    const unsigned char* b = bytes_de(c, registro);
    const std::size_t n = largo(c);
    switch (c.formato) {
    case formato_decimal::binario: {
        const entero_con_signo e = valor_entero(c, registro);
        d.negativo = e.negativo;
        agregar_magnitud(d.cifras, e.magnitud);
        return true;
    }
    case formato_decimal::empaquetado:
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned alto = b[i] >> 4U;
            const unsigned bajo = b[i] & 0x0FU;
            if (alto > 9) {
                return false;
            }
            d.cifras += static_cast<char>('0' + alto);
            if (i + 1 < n) {
                if (bajo > 9) {
                    return false;
                }
                d.cifras += static_cast<char>('0' + bajo);
            } else if (bajo == 0xD) {
                d.negativo = true;
            } else if (bajo != 0xC && bajo != 0xF) {
                return false;
            }
        }
        return true;
    case formato_decimal::texto: {
        std::string_view t = como_texto(b, n);
        t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            d.negativo = t[0] == '-';
            t.remove_prefix(1);
        }
        if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        d.cifras.assign(t);
        return true;
    }
    }
    return false;
}

// -1234.50: every digit of the scale, a leading 0 before the point.
void agregar_decimal(std::string& salida, const cifras_decimal& d, std::int32_t escala) {
    std::string_view cifras = d.cifras;
    cifras.remove_prefix(std::min(cifras.find_first_not_of('0'), cifras.size()));
    const auto fraccion = static_cast<std::size_t>(escala);
    if (d.negativo) {
        salida += '-';
    }
    if (cifras.size() <= fraccion) {
        salida += '0';
        if (fraccion > 0) {
            salida += '.';
            salida.append(fraccion - cifras.size(), '0');
            salida += cifras;
        }
        return;
    }
    salida += cifras.substr(0, cifras.size() - fraccion);
    if (fraccion > 0) {
        salida += '.';
        salida += cifras.substr(cifras.size() - fraccion);
    }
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

bool existe(const momento& m) {
    const std::chrono::year_month_day ymd{std::chrono::year{m.anio}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                          std::chrono::day{static_cast<unsigned>(m.dia)}};
    return m.mes >= 1 && m.dia >= 1 && ymd.ok() && m.hora < 24 && m.minuto < 60 && m.segundo < 60;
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
int& parte(momento& m, char d) {
    switch (d) {
    case 'Y':
        return m.anio;
    case 'm':
        return m.mes;
    case 'd':
        return m.dia;
    case 'H':
        return m.hora;
    case 'M':
        return m.minuto;
    default:
        return m.segundo;
    }
}

bool sin_fecha(std::string_view t) {
    return t.find_first_not_of(' ') == std::string_view::npos || t.find_first_not_of('\0') == std::string_view::npos;
}

lectura_fecha leer_patron(const campo& c, const unsigned char* registro, momento& m) {
    const std::string_view t = como_texto(bytes_de(c, registro), largo(c));
    if (sin_fecha(t)) {
        return lectura_fecha::sin_fecha;
    }
    bool ceros = true;
    std::size_t en = 0;
    for (std::size_t i = 0; i < c.patron.size(); ++i) {
        if (c.patron[i] != '%') {
            if (t[en++] != c.patron[i]) {
                return lectura_fecha::invalida;
            }
            continue;
        }
        const char d = c.patron[++i];
        const std::size_t ancho = d == 'Y' ? 4 : 2;
        const int v = numero(t.data() + en, ancho);
        if (v < 0) {
            return lectura_fecha::invalida;
        }
        ceros = ceros && v == 0;
        parte(m, d) = v;
        en += ancho;
    }
    if (ceros) {
        return lectura_fecha::sin_fecha;
    }
    return existe(m) ? lectura_fecha::fecha : lectura_fecha::invalida;
}

// Years 1 to 9999, the range ISO 8601 writes with four digits.
constexpr std::int64_t primer_segundo = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t ultimo_segundo = 253402300799; // 9999-12-31T23:59:59Z

lectura_fecha leer_unix(const campo& c, const unsigned char* registro, momento& m) {
    const entero_con_signo e = valor_entero(c, registro);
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
    const std::chrono::hh_mm_ss hms{s - dias};
    m.anio = static_cast<int>(ymd.year());
    m.mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
    m.dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
    m.hora = static_cast<int>(hms.hours().count());
    m.minuto = static_cast<int>(hms.minutes().count());
    m.segundo = static_cast<int>(hms.seconds().count());
    return lectura_fecha::fecha;
}

lectura_fecha leer_fecha(const campo& c, const unsigned char* registro, momento& m) {
    return c.patron.empty() ? leer_unix(c, registro, m) : leer_patron(c, registro, m);
}

// `valor` as `ancho` digits at `en`.
void cifras_fijas(char* en, int valor, std::size_t ancho) {
    for (std::size_t i = ancho; i-- > 0;) {
        en[i] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    }
}

// 2026-12-23, then T11, :47 and :25 as far as the field holds a time; a Z
// for seconds since 1970. Written whole, then cut to the field's parts.
void agregar_fecha(std::string& salida, const campo& c, const momento& m) {
    std::array<char, 20> t = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                              'T', '0', '0', ':', '0', '0', ':', '0', '0', 'Z'};
    cifras_fijas(t.data(), m.anio, 4);
    cifras_fijas(t.data() + 5, m.mes, 2);
    cifras_fijas(t.data() + 8, m.dia, 2);
    cifras_fijas(t.data() + 11, m.hora, 2);
    cifras_fijas(t.data() + 14, m.minuto, 2);
    cifras_fijas(t.data() + 17, m.segundo, 2);
    const bool unix = c.patron.empty();
    salida.append(t.data(), unix ? t.size() : static_cast<std::size_t>(10 + 3 * (c.partes - 3)));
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

std::string_view contenido(const campo& c, const unsigned char* registro) {
    const std::string_view t = como_texto(bytes_de(c, registro), largo(c));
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

const pagina_codigos& utf8() {
    static const std::shared_ptr<pagina_codigos> pagina = pagina_codigos::abrir("UTF-8");
    return *pagina;
}

// ---------------------------------------------------------------- messages

// A value as messages show it: on one line, escaped for a terminal, and
// not too long. Only its first bytes are looked at, however long it is.
std::string mostrado(std::string_view valor) {
    constexpr std::size_t limite = 40;
    const std::string visible = para_terminal(valor.substr(0, limite + 1));
    return visible.size() <= limite ? visible : visible.substr(0, limite) + "...";
}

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
        return "\"" + valor.get_ref<const std::string&>().substr(0, limite) + "...";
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

} // namespace

// ---------------------------------------------------------------- public

bool agregar_texto(std::string& salida, const campo& c, const unsigned char* registro) {
    switch (c.tipo) {
    case tipo_campo::entero:
        agregar_entero(salida, valor_entero(c, registro));
        return true;
    case tipo_campo::real:
        if (c.largo == 4) {
            agregar_real(salida, static_cast<float>(valor_real(c, registro)));
        } else {
            agregar_real(salida, valor_real(c, registro));
        }
        return true;
    case tipo_campo::decimal:
        if (!leer_decimal(c, registro, decimal_de_apoyo())) {
            return false;
        }
        agregar_decimal(salida, decimal_de_apoyo(), c.escala);
        return true;
    case tipo_campo::fecha: {
        momento m;
        const lectura_fecha l = leer_fecha(c, registro, m);
        if (l == lectura_fecha::fecha) {
            agregar_fecha(salida, c, m);
        }
        return l != lectura_fecha::invalida;
    }
    case tipo_campo::logico: {
        const unsigned char b = *bytes_de(c, registro);
        if (b != c.verdadero && b != c.falso) {
            return false;
        }
        salida += b == c.verdadero ? "true" : "false";
        return true;
    }
    case tipo_campo::bytes: {
        constexpr std::string_view hexadecimal = "0123456789abcdef";
        const unsigned char* b = bytes_de(c, registro);
        const std::size_t desde = salida.size();
        salida.resize(desde + 2 * largo(c));
        char* en = salida.data() + desde;
        for (std::size_t i = 0; i < largo(c); ++i) {
            *en++ = hexadecimal[b[i] >> 4U];
            *en++ = hexadecimal[b[i] & 0x0FU];
        }
        return true;
    }
    case tipo_campo::texto: {
        const std::string_view t = contenido(c, registro);
        if (!c.pagina || c.pagina->a_utf8(t, salida)) {
            if (!c.pagina) {
                salida += t;
            }
            return true;
        }
        if (c.pagina->utf8()) {
            salida += t; // not valid UTF-8: the bytes as they are
            return true;
        }
        return false;
    }
    }
    return false;
}

namespace {

// Whether any of the eight bytes in `ocho` is `b`: the zero-byte test on
// ocho ^ bbbbbbbb, exact for whether there is one.
bool hay_byte(std::uint64_t ocho, unsigned char b) {
    constexpr std::uint64_t unos = 0x0101010101010101U;
    const std::uint64_t x = ocho ^ (unos * b);
    return ((x - unos) & ~x & 0x8080808080808080U) != 0;
}

// Whether eight bytes are all printable ASCII but a comma and a quote: the
// common case, which a CSV value takes as it is. A byte under 0x20 shows
// as a borrow into its high bit (exact below 0x80, which the high-bit test
// covers).
bool ocho_llanos(std::uint64_t ocho) {
    constexpr std::uint64_t altos = 0x8080808080808080U;
    constexpr std::uint64_t espacios = 0x2020202020202020U;
    return ((ocho | ((ocho - espacios) & ~ocho)) & altos) == 0 && !hay_byte(ocho, ',') && !hay_byte(ocho, '"');
}

bool llano(std::string_view t) {
    const auto ocho_desde = [&](std::size_t i) {
        std::uint64_t ocho = 0;
        std::memcpy(&ocho, t.data() + i, sizeof ocho);
        return ocho;
    };
    if (t.size() < 8) {
        return std::all_of(t.begin(), t.end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch);
            return b >= 0x20 && b < 0x80 && ch != ',' && ch != '"';
        });
    }
    for (std::size_t i = 0; i + 8 <= t.size(); i += 8) {
        if (!ocho_llanos(ocho_desde(i))) {
            return false;
        }
    }
    return ocho_llanos(ocho_desde(t.size() - 8)); // the last eight, overlapping
}

bool pide_comillas(std::string_view valor) {
    return std::any_of(valor.begin(), valor.end(),
                       [](char ch) { return ch == ',' || ch == '"' || ch == '\r' || ch == '\n'; });
}

} // namespace

void agregar_cadena_csv(std::string& salida, std::string_view valor) {
    if (!pide_comillas(valor)) {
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
    if (c.tipo != tipo_campo::texto) {
        return agregar_texto(salida, c, registro); // numbers, dates, flags and hexadecimal need no quotes
    }
    // One pass for the common text: ASCII that stands for itself, with
    // nothing to quote.
    const std::string_view t = contenido(c, registro);
    if ((!c.pagina || c.pagina->ascii()) && llano(t)) {
        salida += t;
        return true;
    }
    const std::size_t desde = salida.size();
    if (!agregar_texto(salida, c, registro)) {
        return false;
    }
    if (pide_comillas(std::string_view(salida).substr(desde))) {
        const std::string valor = salida.substr(desde);
        salida.resize(desde);
        agregar_cadena_csv(salida, valor);
    }
    return true;
}

void agregar_cadena_json(std::string& salida, std::string_view texto) {
    salida += '"';
    for (const char ch : texto) {
        switch (ch) {
        case '"':
            salida += "\\\"";
            break;
        case '\\':
            salida += "\\\\";
            break;
        case '\b':
            salida += "\\b";
            break;
        case '\f':
            salida += "\\f";
            break;
        case '\n':
            salida += "\\n";
            break;
        case '\r':
            salida += "\\r";
            break;
        case '\t':
            salida += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                std::array<char, 7> escape{};
                std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(ch));
                salida += escape.data();
            } else {
                salida += ch;
            }
        }
    }
    salida += '"';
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
        if ((!c.pagina || c.pagina->utf8()) && utf8().valido(t)) {
            agregar_cadena_json(salida, t);
            return true;
        }
        if (!c.pagina) {
            return false;
        }
        texto_de_apoyo().clear();
        if (!c.pagina->a_utf8(t, texto_de_apoyo())) {
            return false;
        }
        agregar_cadena_json(salida, texto_de_apoyo());
        return true;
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

std::optional<std::string> escribir_texto(const campo& c, std::string_view valor, unsigned char* registro) {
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
    const std::string de = "el campo " + c.nombre;
    switch (c.tipo) {
    case tipo_campo::entero:
    case tipo_campo::real:
    case tipo_campo::bytes:
        return std::nullopt;
    case tipo_campo::decimal:
        if (leer_decimal(c, registro, decimal_de_apoyo())) {
            return std::nullopt;
        }
        return de + (c.formato == formato_decimal::empaquetado ? " no es un decimal empaquetado valido"
                                                               : " no es un decimal en cifras");
    case tipo_campo::fecha: {
        momento m;
        if (leer_fecha(c, registro, m) != lectura_fecha::invalida) {
            return std::nullopt;
        }
        return de +
               (c.patron.empty() ? " tiene una fecha fuera de 0001-01-01 a 9999-12-31" : " no tiene una fecha valida");
    }
    case tipo_campo::logico: {
        const unsigned char b = *bytes_de(c, registro);
        if (b == c.verdadero || b == c.falso) {
            return std::nullopt;
        }
        return de + " tiene el byte " + std::to_string(b) + ", que no es verdadero ni falso";
    }
    case tipo_campo::texto: {
        if (c.relleno == relleno_texto::cero && std::memchr(bytes_de(c, registro), '\0', largo(c)) == nullptr) {
            return de + " no tiene terminador";
        }
        if (c.pagina && !c.pagina->valido(contenido(c, registro))) {
            return de + " no es texto valido en " + c.pagina->nombre();
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace comando
