// fecha: a date, and perhaps a time of day, by a pattern of %Y %m %d %H %M
// %S and literal bytes over `largo` ASCII bytes, or (`formato = "unix"`)
// the seconds since 1970 in `bytes` 4 or 8; shown in ISO 8601, no date
// (all blanks, all zeros, second 0) as empty.
#include "binario.hpp"
#include "piezas.hpp"
#include "valores.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace comando::fechas {
namespace {

using namespace binario;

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

// The field's bytes at `b` as ASCII: through its code page (EBCDIC digits)
// into a copy the thread reuses.
const unsigned char* patron_en_ascii(const campo& c, const unsigned char* b) {
    if (!c.cifras) {
        return b;
    }
    thread_local std::string copia;
    copia.resize(largo(c));
    return en_ascii(c, b, largo(c), copia.data());
}

// The date of the field's bytes at `b`, as ASCII, read by its pattern.
lectura_fecha leer_patron_ascii(const campo& c, const unsigned char* b, momento& m) {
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
    m.anio = parte_en(0, c.anio_corto ? 2 : 4);
    m.mes = parte_en(1, 2);
    m.dia = parte_en(2, 2);
    m.hora = parte_en(3, 2);
    m.minuto = parte_en(4, 2);
    m.segundo = parte_en(5, 2);
    const int dia_del_anio = c.donde_dia_del_anio < 0 ? 0 : numero(t.data() + c.donde_dia_del_anio, 3);
    // The parts' values or'ed: 0 when all are zeros, negative when one is no number.
    const int todas = m.anio | m.mes | m.dia | m.hora | m.minuto | m.segundo | dia_del_anio;
    if (todas <= 0) {
        return todas == 0 ? lectura_fecha::sin_fecha : lectura_fecha::invalida;
    }
    if (c.anio_corto) {
        // The year of the pivot's hundred that ends in these two digits.
        m.anio += c.pivote - c.pivote % 100;
        m.anio += m.anio < c.pivote ? 100 : 0;
    }
    if (c.donde_dia_del_anio >= 0) {
        const std::chrono::year anio{m.anio};
        if (dia_del_anio < 1 || dia_del_anio > (anio.is_leap() ? 366 : 365)) {
            return lectura_fecha::invalida;
        }
        const std::chrono::year_month_day ymd{std::chrono::sys_days{anio / std::chrono::January / 1} +
                                              std::chrono::days{dia_del_anio - 1}};
        m.mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
        m.dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
    }
    return existe(m) ? lectura_fecha::fecha : lectura_fecha::invalida;
}

// The date of the field's bytes at `b`, read by its pattern.
lectura_fecha leer_patron(const campo& c, const unsigned char* b, momento& m) {
    return leer_patron_ascii(c, patron_en_ascii(c, b), m);
}

// Years 1 to 9999, the range ISO 8601 writes with four digits.
constexpr std::int64_t primer_segundo = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t ultimo_segundo = 253402300799; // 9999-12-31T23:59:59Z

// Whether the seconds `e` are those the field takes for no date.
bool es_sin_fecha(const campo& c, const entero_con_signo& e) {
    if (!c.sin_fecha_unix) {
        return false;
    }
    const std::int64_t s = *c.sin_fecha_unix;
    return e.magnitud == (s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s)) &&
           (e.negativo == (s < 0) || e.magnitud == 0);
}

// The seconds since 1970 `e`; the field's no date (0 unless it says).
lectura_fecha leer_unix(const campo& c, const entero_con_signo& e, momento& m) {
    if (es_sin_fecha(c, e)) {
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
    return c.patron.empty() ? leer_unix(c, valor_entero(c, registro), m) : leer_patron(c, bytes_de(c, registro), m);
}

// `valor` as `ancho` digits at `en`.
void cifras_fijas(char* en, int valor, std::size_t ancho) {
    for (std::size_t i = ancho; i-- > 0;) {
        en[i] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    }
}

// The ISO 8601 text's length: 2026-12-23, then T11, :47 and :25 as far as
// the field holds a time; a Z for seconds since 1970.
std::size_t largo_iso(const campo& c) {
    return c.patron.empty() ? 20 : 10 + 3 * static_cast<std::size_t>(c.partes - 3);
}

// Written whole (20 bytes at `en`), then cut to the field's parts.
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
    return en + largo_iso(c);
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
        const lectura_fecha l = leer_unix(c, entero_de<n, al_reves, signo>(c, b), m);
        return poner_leida(en, c, l, m);
    }
};

// A date by its pattern. Its digits, once read and checked, are the digits
// its text shows: copied to their places ("00" for a part the pattern
// lacks), not written again from their values.
char* poner_patron(char* en, const campo& c, const unsigned char* b, const bytes_especiales* /*especial*/) {
    momento m;
    b = patron_en_ascii(c, b);
    const lectura_fecha l = leer_patron_ascii(c, b, m);
    if (l != lectura_fecha::fecha) {
        return l == lectura_fecha::sin_fecha ? en : nullptr;
    }
    // Two digits of the year or a day of the year are not the ISO text's digits.
    if (c.anio_corto || c.donde_dia_del_anio >= 0) {
        return poner_fecha(en, c, m);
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
    return en + largo_iso(c); // the parts the field shows
}

escritura escritor(const campo& c) {
    return {c.patron.empty() ? por_ancho<de_unix>(c) : &poner_patron, 20, cita_csv::nunca};
}

// No date is null.
bool json(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json /*cadena*/) {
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

int ancho(const campo& c) { return static_cast<int>(largo_iso(c)); }

std::optional<std::string> en_unix(const campo& c, const momento& m, std::string_view valor, unsigned char* b) {
    const std::chrono::year_month_day ymd{std::chrono::year{m.anio}, std::chrono::month{static_cast<unsigned>(m.mes)},
                                          std::chrono::day{static_cast<unsigned>(m.dia)}};
    const std::int64_t segundos = std::int64_t{std::chrono::sys_days{ymd}.time_since_epoch().count()} * 86400 +
                                  std::int64_t{m.hora} * 3600 + std::int64_t{m.minuto} * 60 + m.segundo;
    // The year 0 a text may name is no date the check takes back.
    if (segundos < primer_segundo || segundos > ultimo_segundo) {
        return piezas::problema(c, "no es una fecha de 0001-01-01 a 9999-12-31", valor);
    }
    if (c.sin_fecha_unix && segundos == *c.sin_fecha_unix) {
        return piezas::problema(c, "es el segundo " + std::to_string(segundos) + ", que en el archivo es sin fecha",
                                valor);
    }
    const entero_con_signo e{segundos < 0, segundos < 0 ? 0 - static_cast<std::uint64_t>(segundos)
                                                        : static_cast<std::uint64_t>(segundos)};
    if (!cabe(e, largo(c), c.signo)) {
        return piezas::problema(c, "no cabe en segundos " + bits_de_nombre(largo(c), c.signo), valor);
    }
    escribir_bits(b, largo(c), c.orden, bits_de(e));
    return std::nullopt;
}

void con_patron(const campo& c, momento m, unsigned char* b) {
    std::size_t en = 0;
    std::array<char, 4> cifras{};
    for (std::size_t i = 0; i < c.patron.size(); ++i) {
        if (c.patron[i] != '%') {
            b[en++] = static_cast<unsigned char>(c.patron[i]);
            continue;
        }
        const char d = c.patron[++i];
        const std::size_t ancho = d == 'Y' ? 4 : d == 'j' ? 3 : 2;
        int valor = 0;
        if (d == 'y') {
            valor = m.anio % 100;
        } else if (d == 'j') {
            const std::chrono::year_month_day ymd{std::chrono::year{m.anio},
                                                  std::chrono::month{static_cast<unsigned>(m.mes)},
                                                  std::chrono::day{static_cast<unsigned>(m.dia)}};
            const std::chrono::sys_days primero{ymd.year() / std::chrono::January / 1};
            valor = static_cast<int>((std::chrono::sys_days{ymd} - primero).count()) + 1;
        } else {
            valor = parte(m, d);
        }
        cifras_fijas(cifras.data(), valor, ancho);
        std::copy(cifras.begin(), cifras.begin() + static_cast<std::ptrdiff_t>(ancho), b + en);
        en += ancho;
    }
}

std::optional<std::string> escribir(const campo& c, std::string_view valor, unsigned char* registro) {
    unsigned char* b = bytes_de(c, registro);
    const bool unix = c.patron.empty();
    if (valor.empty()) {
        if (!unix) {
            std::fill_n(b, largo(c), static_cast<unsigned char>(' '));
            a_la_pagina(c, b, largo(c));
            return std::nullopt;
        }
        if (!c.sin_fecha_unix) {
            return piezas::problema(c, "no puede quedar sin fecha (su formato no tiene sin_fecha)", valor);
        }
        const std::int64_t s = *c.sin_fecha_unix;
        escribir_bits(b, largo(c), c.orden,
                      bits_de({s < 0, s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s)}));
        return std::nullopt;
    }
    const std::optional<momento> m = leer_iso(c, valor);
    if (!m) {
        return piezas::problema(c, "no es una fecha " + forma_fecha(c), valor);
    }
    if (!existe(*m)) {
        return piezas::problema(c, "no es una fecha que exista", valor);
    }
    if (unix) {
        return en_unix(c, *m, valor, b);
    }
    if (c.anio_corto && (m->anio < c.pivote || m->anio > c.pivote + 99)) {
        return piezas::problema(c,
                                "no es de los años " + std::to_string(c.pivote) + " a " +
                                    std::to_string(c.pivote + 99) + ", los que nombran las dos cifras de su año",
                                valor);
    }
    con_patron(c, *m, b);
    a_la_pagina(c, b, largo(c));
    return std::nullopt;
}

// A string, or null for no date.
std::optional<std::string> escribir_json(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::nulo) {
        return piezas::json_por_cadena(c, valor_json{valor_json::clase::cadena, "", false, v.origen}, registro);
    }
    return piezas::json_por_cadena(c, v, registro);
}

// NULL is no date; any other value as its text.
std::optional<std::string> escribir_sql(const campo& c, const valor_sql& v, unsigned char* registro) {
    if (v.tipo == valor_sql::clase::nulo) {
        return escribir_texto(c, "", registro);
    }
    return piezas::sql_por_texto(c, v, registro);
}

std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    if (momento m; leer_fecha(c, registro, m) != lectura_fecha::invalida) {
        return std::nullopt;
    }
    return "el campo " + c.nombre +
           (c.patron.empty() ? " tiene una fecha fuera de 0001-01-01 a 9999-12-31" : " no tiene una fecha válida");
}

// Whether the field's bytes at `b` hold no date, in any of its forms.
bool sin_fecha_patron(const campo& c, const unsigned char* b) {
    momento m;
    return leer_patron(c, b, m) == lectura_fecha::sin_fecha;
}

// A date's text is the digits where its pattern puts them: only no date has
// more than one form (blanks, zero bytes, or zero digits between the
// pattern's own bytes); a unix date has one.
bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    return piezas::mismos_bytes(c, a, b) ||
           (!c.patron.empty() && sin_fecha_patron(c, bytes_de(c, a)) && sin_fecha_patron(c, bytes_de(c, b)));
}

const char* tipo_sqlite(const campo& /*c*/) { return "TEXT"; }

valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    valor_sql v = piezas::sqlite_por_texto(c, registro, apoyo, valor_sql::clase::texto);
    if (v.tipo == valor_sql::clase::texto && apoyo.empty()) {
        v.tipo = valor_sql::clase::nulo;
    }
    return v;
}

std::string tipo_postgres(const campo& c) { return c.patron.empty() || c.partes > 3 ? "timestamp" : "date"; }

// "2026-12-23", or "2026-12-23 11:47:25" whole (in UTC for seconds since
// 1970); no date is NULL.
forma_postgres valor_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    const std::size_t desde = salida.size();
    if (!piezas::texto_por_escritor(salida, c, registro)) {
        return forma_postgres::ninguno;
    }
    if (salida.size() == desde) {
        return forma_postgres::nulo;
    }
    if (std::string_view(salida).substr(desde, 4) == "0000") {
        return forma_postgres::ninguno; // a pattern's year 0, which PostgreSQL's calendar has not
    }
    if (c.patron.empty()) {
        salida.pop_back(); // the Z: the column holds UTC
    }
    if (salida.size() > desde + 10) {
        salida[desde + 10] = ' ';
    }
    for (std::int32_t p = c.partes; p > 3 && p < 6; ++p) {
        salida += ":00"; // the minutes and seconds a pattern leaves out
    }
    return forma_postgres::valor;
}

std::string sin_postgres(const campo& c, const unsigned char* registro) {
    std::string texto;
    if (!piezas::texto_por_escritor(texto, c, registro)) {
        return piezas::sin_postgres_por_revisar(c, registro);
    }
    return "el campo " + c.nombre + " tiene el año 0, que en PostgreSQL no existe";
}

// As the field shows it: cut to its parts, as long as the rest are zeros,
// with a Z for seconds since 1970. Anything else (fractions of a second,
// years past 9999, BC) is left for the field to refuse.
bool fecha_iso(const campo& c, std::string& texto, bool solo_fecha) {
    constexpr std::string_view medianoche = "T00:00:00";
    if (solo_fecha && texto.size() == 10) {
        texto += medianoche;
    }
    constexpr std::size_t entera = 19; // AAAA-MM-DDTHH:MM:SS
    if (texto.size() != entera) {
        return true;
    }
    if (c.patron.empty()) {
        texto += 'Z';
        return true;
    }
    const std::size_t largo = largo_iso(c);
    if (std::string_view(texto).substr(largo) == medianoche.substr(medianoche.size() - (entera - largo))) {
        texto.resize(largo);
    }
    return true;
}

} // namespace
} // namespace comando::fechas

namespace comando {

extern const tipo_campo tipo_fecha; // registered in tipos.cpp

const tipo_campo tipo_fecha{
    .nombre = "fecha",
    .numero = false,
    .de_magnitud = true,
    .libre = false,
    .texto = piezas::texto_por_escritor,
    .escritor = fechas::escritor,
    .json = fechas::json,
    .ancho = fechas::ancho,
    .escribir = fechas::escribir,
    .exacto = piezas::siempre_exacto,
    .vuelta = piezas::nada_que_volver,
    .escribir_json = fechas::escribir_json,
    .escribir_sql = fechas::escribir_sql,
    .largo_entrada = piezas::largo_por_escritor,
    .demasiado_largo = piezas::valor_demasiado_largo,
    .revisar = fechas::revisar,
    .mismo_valor = fechas::mismo_valor,
    .clave = piezas::clave_tal_cual, // ISO 8601 of four-digit years: in time; no date is empty
    .tipo_sqlite = fechas::tipo_sqlite,
    .valor_sqlite = fechas::valor_sqlite,
    .tipo_postgres = fechas::tipo_postgres,
    .valor_postgres = fechas::valor_postgres,
    .sin_postgres = fechas::sin_postgres,
    .fecha_iso = fechas::fecha_iso,
};

} // namespace comando
