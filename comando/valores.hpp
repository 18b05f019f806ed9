// The value of one field in a slot's bytes, for every type of the layout:
// its text (CSV and the table), its JSON value, its SQLite value, the bytes
// of a value given as text or JSON, and the check of its bytes.
//
// The writers append to a caller's string, so that a listing reuses one
// buffer for every row and allocates nothing per row once it has grown.
#ifndef COMANDO_VALORES_HPP
#define COMANDO_VALORES_HPP

#include "esquema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// Appends the field's text form to `salida`: integers and reals as
// std::to_chars writes them (the shortest text that reads back the same
// real; nan, inf, -inf), decimals exactly with all their scale digits,
// dates in ISO 8601 (empty for no date), true or false, bytes in lowercase
// hexadecimal, texts in UTF-8 (a UTF-8 text that is not valid is appended
// byte for byte). False, with `salida` in any state, when the bytes are no
// value of the field; revisar() says why.
bool agregar_texto(std::string& salida, const campo& c, const unsigned char* registro);

// The same text as a CSV value: quoted, with quotes doubled, exactly when
// it holds a comma, a quote, a CR or an LF (RFC 4180).
bool agregar_valor_csv(std::string& salida, const campo& c, const unsigned char* registro);

// Appends `valor` to `salida` as a CSV value, quoted as above, with
// `separador` in place of the comma.
void agregar_cadena_csv(std::string& salida, std::string_view valor, char separador = ',');

// The rows of a CSV listing. Each field's way of writing and the most bytes
// its value takes are found once, so that a row is written by pointer into
// room made for all of it at once: one resize of the caller's buffer a row,
// no call into std::string a value.
class fila_csv {
public:
    // The fields to list, in their order, with `separador` between values;
    // a value holding it, a quote, a CR or an LF is quoted.
    explicit fila_csv(const std::vector<const campo*>& campos, char separador = ',');

    // Appends one row to `salida`: `indice`, `estado` and each field's
    // value, then a line end. nullptr when the row is whole; else the first
    // field whose bytes are no value, with `salida` holding what it held and
    // then anything.
    const campo* agregar(std::string& salida, std::int32_t indice, std::string_view estado,
                         const unsigned char* registro) const;

private:
    // 1 for the bytes that make a value quoted.
    using bytes_especiales = std::array<unsigned char, 256>;
    // Writes a field's text at `en` from the field's bytes at `b`: its end,
    // or nullptr when they are no value of the field. A text's writer given
    // `especial` quotes the value as it writes it.
    using escritor = char* (*)(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial);
    struct paso {
        const campo* c;
        escritor poner; // chosen for the field's type and options; nullptr for a text iconv converts
        std::size_t desplazamiento;
        bool citar;        // whether the writer is given especial_, and quotes the value itself
        bool comillas;     // whether the value, once written, is looked at for a byte that makes it quoted
        std::size_t resto; // room for the values after this one and the line end
    };
    std::vector<paso> pasos_;
    std::size_t ancho_ = 0; // room for a row, but its status and texts iconv converts
    char separador_;
    bytes_especiales especial_;
};

// Appends the field's JSON value to `salida`: numbers with the same digits
// as the text form, nan and the infinities as strings, no date as null,
// booleans, strings. False when the bytes are no value of the field or a
// text is not valid UTF-8.
bool agregar_json(std::string& salida, const campo& c, const unsigned char* registro);

// A value as it is bound to a SQLite statement.
struct valor_sql {
    enum class clase { nulo, entero, real, texto, blob, numerico, ninguno };
    clase tipo = clase::nulo;
    std::int64_t entero = 0;
    double real = 0;
    std::string_view datos; // texto, blob, numerico (exact digits); ninguno: why there is no value
};

// The field's SQLite value. Texts and numerics are written into `apoyo`,
// blobs point into `registro`: both must outlive the binding.
valor_sql valor_sqlite(const campo& c, const unsigned char* registro, std::string& apoyo);

// The SQLite column type of a field: INTEGER, REAL, NUMERIC, TEXT or BLOB.
const char* tipo_sqlite(const campo& c);

// Whether the field's values are numbers, aligned to the right in a table.
bool es_numero(const campo& c);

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

// The same for a value of a JSON object. A JSON reader holds a number as
// an integer or the nearest double; `crudo`, when the caller has it (from
// a SAX reader), is the number as written, which a decimal or a real then
// takes exactly (-0 included).
std::optional<std::string> escribir_json(const campo& c, const nlohmann::json& valor, unsigned char* registro,
                                         std::string_view crudo = {});

// Whether the field holds the same value in the slots `a` and `b`, as
// listar shows it: the same bytes, or bytes that list as the same text and
// pass revisar() (a packed decimal's sign F or C, a date of blanks or of
// zeros, a text with bytes after its terminator).
bool mismo_valor(const campo& c, const unsigned char* a, const unsigned char* b);

// The most bytes of text a value of the field can take as import reads it
// (UTF-8 for a text): a longer one can be no value of the field.
std::size_t largo_entrada(const campo& c);

// The problem of a value longer than largo_entrada(): "campo NOMBRE: ...".
std::string demasiado_largo(const campo& c);

// What verificar finds in the field's bytes: "el campo NOMBRE ...", or
// nothing when they hold a value of the field.
std::optional<std::string> revisar(const campo& c, const unsigned char* registro);

} // namespace comando

#endif
