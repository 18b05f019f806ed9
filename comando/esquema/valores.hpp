// The value of one field in a slot's bytes, for every type of the layout:
// its text (CSV and the table), its JSON value, its SQLite and PostgreSQL
// values, the bytes of a value given as text or JSON, and the check of its
// bytes. Each goes through the record of the field's type (tipo.hpp).
//
// The writers append to a caller's string, so that a listing reuses one
// buffer for every row and allocates nothing per row once it has grown.
#ifndef COMANDO_VALORES_HPP
#define COMANDO_VALORES_HPP

#include "esquema.hpp"
#include "tipo.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace comando {

// Appends the field's text form to `salida`: integers and reals as
// std::to_chars writes them (the shortest text that reads back the same
// real; nan, inf, -inf), decimals exactly with all their scale digits,
// dates in ISO 8601 (empty for no date), true or false, bytes in lowercase
// hexadecimal, texts in UTF-8 (a UTF-8 text that is not valid is appended
// byte for byte). False, with `salida` in any state, when the bytes are no
// value of the field; revisar() says why.
inline bool agregar_texto(std::string& salida, const campo& c, const unsigned char* registro) {
    return c.tipo->texto(salida, c, registro);
}

// Appends the field's JSON value to `salida`: numbers with the same digits
// as the text form, nan and the infinities as strings, no date as null,
// booleans, strings (through `cadena`). False when the bytes are no value
// of the field or a text is not valid UTF-8.
inline bool agregar_json(std::string& salida, const campo& c, const unsigned char* registro,
                         escritor_cadena_json cadena) {
    return c.tipo->json(salida, c, registro, cadena);
}

// The field's SQLite value. Texts and numerics are written into `apoyo`,
// blobs point into `registro`: both must outlive the binding.
inline valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo) {
    return c.tipo->valor_sqlite(c, registro, apoyo);
}

// The SQLite column type of a field: INTEGER, REAL, NUMERIC, TEXT or BLOB.
inline const char* tipo_sqlite(const campo& c) { return c.tipo->tipo_sqlite(c); }

// The PostgreSQL type of a field's column: integers by width (smallint,
// integer, bigint, numeric(20,0) for an unsigned 64-bit one), real or
// double precision, numeric(p,s) holding every value of the decimal, date
// for a date without a time and timestamp for one with it (seconds since
// 1970 in UTC), boolean, bytea, text.
inline std::string tipo_postgres(const campo& c) { return c.tipo->tipo_postgres(c); }

// Appends the field's value in the text form its PostgreSQL column reads.
inline forma_postgres agregar_postgres(std::string& salida, const campo& c, const unsigned char* registro) {
    return c.tipo->valor_postgres(salida, c, registro);
}

// Why the field's bytes hold no value of its PostgreSQL column ("el campo
// NOMBRE ..."), or nothing when they hold one. `apoyo` is working space.
std::optional<std::string> sin_valor_postgres(const campo& c, const unsigned char* registro, std::string& apoyo);

// Whether the field's values are numbers, aligned to the right in a table.
inline bool es_numero(const campo& c) { return c.tipo->numero; }

// The display columns of the field's widest value.
inline int ancho_de_valores(const campo& c) { return c.tipo->ancho(c); }

// Writes the value given as text (as import reads it from CSV) into the
// field's bytes of `registro`. On a value that does not fit, the bytes are
// left as they were and the result is the problem: "campo NOMBRE: reason".
// Every value it accepts reads back as itself: the bytes it writes pass
// revisar() and list as the text given (a text; a space-padded one less its
// trailing blanks) or as one that writes the same bytes again (any other
// type: "1.5" reads back as "1.50" at a scale of 2). A value that would not
// ("a\x1b" in ISO-2022-JP, "a\0" padded with blanks, "\\" in Shift_JIS,
// which reads back as a yen sign) is a problem of the value.
std::optional<std::string> escribir_texto(const campo& c, std::string_view valor, unsigned char* registro);

// The same for a value of a JSON object, as its reader hands it over: a
// number as written, which a decimal or a real takes exactly (-0 included).
inline std::optional<std::string> escribir_json(const campo& c, const valor_json& valor, unsigned char* registro) {
    return c.tipo->escribir_json(c, valor, registro);
}

// A SQL value written into the field as escribir_texto writes its text: a
// blob is a bytes field's bytes, NULL a date field's no date.
inline std::optional<std::string> escribir_sql(const campo& c, const valor_sql& valor, unsigned char* registro) {
    return c.tipo->escribir_sql(c, valor, registro);
}

// Appends `largo` bytes to `salida` in lowercase hexadecimal, as the listing
// writes a bytes field.
void agregar_hexadecimal(std::string& salida, const void* bytes, std::size_t largo);

// The bytes of a text of two hexadecimal digits a byte, as std::from_chars
// reads them (either case); nullopt for anything else.
std::optional<std::string> de_hexadecimal(std::string_view texto);

// Whether the field holds the same value in the slots `a` and `b`, as
// listar shows it: the same bytes, or bytes that list as the same text and
// pass revisar() (a packed decimal's sign F or C, a date of blanks or of
// zeros, a text with bytes after its terminator).
inline bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b) {
    return c.tipo->mismo_valor(c, a, b);
}

// The most bytes of text a value of the field can take as import reads it
// (UTF-8 for a text): a longer one can be no value of the field.
inline std::size_t largo_entrada(const campo& c) { return c.tipo->largo_entrada(c); }

// The problem of a value longer than largo_entrada(): "campo NOMBRE: ...".
inline std::string demasiado_largo(const campo& c) { return c.tipo->demasiado_largo(c); }

// What verificar finds in the field's bytes: "el campo NOMBRE ...", or
// nothing when they hold a value of the field.
inline std::optional<std::string> revisar(const campo& c, const unsigned char* registro) {
    return c.tipo->revisar(c, registro);
}

// Lays a row's image (a slot's bytes as a source of rows makes them: the
// status byte and the fields) over the bytes of its slot, `registro`: the
// status byte, and each field whose value the row changes. A layout
// describes a slot, it does not own it: every byte no field describes, and
// every field the row gives the value it holds already (in whatever bytes),
// stays as it was.
void poner_fila(const esquema& e, const unsigned char* imagen, unsigned char* registro);

} // namespace comando

#endif
