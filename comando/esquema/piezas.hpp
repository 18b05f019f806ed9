// Inside the field types: the pieces several families' records share, so
// that each family's file holds only what is its own.
#ifndef COMANDO_PIEZAS_HPP
#define COMANDO_PIEZAS_HPP

#include "esquema.hpp"
#include "tipo.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace comando::piezas {

// The width of a text whose width is not known before it is made.
inline constexpr std::size_t sin_limite = std::numeric_limits<std::size_t>::max();

// "campo NOMBRE: razon", and ": valor" after it as a message quotes a value.
std::string problema(const campo& c, const std::string& razon);
std::string problema(const campo& c, const std::string& razon, std::string_view valor);

// ---------------------------------------------------------------- text

// The text through the field's writer, into room made for its widest.
bool texto_por_escritor(std::string& salida, const campo& c, const unsigned char* registro);

// The value at [inicio, fin), which holds a byte that makes it quoted:
// quoted in place with its quotes doubled (RFC 4180); there is room for that
// after it.
char* citar(char* inicio, char* fin);

// The value at [inicio, fin), quoted in place when it holds a byte of
// `especial` (with room for that after it).
char* entre_comillas(char* inicio, char* fin, const bytes_especiales& especial);

// No byte makes the value quoted: a text's writer asked for no CSV.
inline constexpr bytes_especiales ninguno{};

// ---------------------------------------------------------------- JSON

// The text as JSON has it already: a number, true or false.
bool json_tal_cual(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena);
// The text between quotes: one JSON needs no escape in (digits, letters).
bool json_entre_comillas(std::string& salida, const campo& c, const unsigned char* registro,
                         escritor_cadena_json cadena);

// A JSON value the field takes by its text, or by the text it came as:
// a number as written, anything else refused with the type's own reason.
std::optional<std::string> json_por_numero(const campo& c, const valor_json& v, unsigned char* registro);
// Anything but a number or a string, refused as above; a string by its text.
std::optional<std::string> json_por_cadena(const campo& c, const valor_json& v, unsigned char* registro);
// A value refused by the field's reason for the text it came as.
std::optional<std::string> json_rechazado(const campo& c, const valor_json& v, unsigned char* registro);

// ---------------------------------------------------------------- taken back

bool siempre_exacto(const campo& c);
std::optional<std::string> nada_que_volver(const campo& c, std::string_view valor, const unsigned char* registro);

// Whether the value just written reads back as itself: its bytes pass the
// field's check, and their text writes the same bytes again ("1.5" is
// "1.50" at a scale of 2).
std::optional<std::string> vuelta_por_reescritura(const campo& c, std::string_view valor,
                                                  const unsigned char* registro);

// The most bytes a value importar reads may take beyond the widest text the
// field writes: leading zeros, a decimal's zeros past its scale, a real's
// digits past the shortest that reads back.
std::size_t largo_por_escritor(const campo& c);
std::string valor_demasiado_largo(const campo& c);

// ---------------------------------------------------------------- compared

// Every set of bytes of the field's width is a value of it.
std::optional<std::string> siempre_valido(const campo& c, const unsigned char* registro);

// One set of bytes a value: the same bytes or another value.
bool mismos_bytes(const campo& c, const unsigned char* a, const unsigned char* b);
// The general way: the same bytes, or bytes that show as the same text and
// pass the check.
bool mismo_por_texto(const campo& c, const unsigned char* a, const unsigned char* b);
// A key that is the text itself, whose order as bytes is its values'.
bool clave_tal_cual(std::string& clave, const campo& c, std::string_view texto, plegador plegar);

// ---------------------------------------------------------------- databases

// A SQL value as the text a CSV would give for it: an integer by its
// digits, a real by the shortest text that reads back to it (inf, -inf), a
// text or a blob as it is. NULL is no value.
std::optional<std::string> sql_por_texto(const campo& c, const valor_sql& v, unsigned char* registro);

// A value SQLite takes as the text the field shows, bound as `como`
// (numerico or texto); none, and verificar's words, when there is none.
valor_sql sqlite_por_texto(const campo& c, const unsigned char* registro, std::string& apoyo, valor_sql::clase como);
// The field's value as its listed text (a number's digits).
forma_postgres postgres_por_texto(std::string& salida, const campo& c, const unsigned char* registro);
// No value of the column because there is none of the field: verificar's words.
std::string sin_postgres_por_revisar(const campo& c, const unsigned char* registro);
// A field that holds no dates.
bool sin_fecha_iso(const campo& c, std::string& texto, bool solo_fecha);

} // namespace comando::piezas

#endif
