// A field type as one record of functions, as the library's `sistema` is one
// record of the system calls: all that the command does with a field of the
// type, in one place. Each family of types fills its record in a file of its
// own (enteros.cpp, reales.cpp, decimales.cpp, fechas.cpp, logicos.cpp,
// bytes.cpp, textos.cpp); tipos.cpp registers them in one table, by the name a
// layout gives; the layout reader (esquema.cpp) reads each type's own keys.
// The rest of the command reaches a type through its record alone
// (valores.hpp), and never asks which type a field is.
//
// What goes out and comes in is plain data of the standard library: a SQLite
// value to bind, a PostgreSQL value as text, a JSON value as its reader hands
// it. The layers above bind, send and parse them with the library each needs.
#ifndef COMANDO_TIPO_HPP
#define COMANDO_TIPO_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comando {

struct campo;

// A SQLite value: as it is bound to a statement, or as a statement gives it
// to be written into a field.
struct valor_sql {
    enum class clase { nulo, entero, real, texto, blob, numerico, ninguno };
    clase tipo = clase::nulo;
    std::int64_t entero = 0;
    double real = 0;
    std::string_view datos; // texto, blob, numerico (exact digits); ninguno: why there is no value
};

// How a field's value goes to its PostgreSQL column.
enum class forma_postgres {
    valor,   // as text in the column type's input form
    nulo,    // NULL (a date field without a date)
    ninguno, // none of the column's values: the export is refused
};

// Where a JSON value came from, for a message that quotes it: the value as
// the input wrote it (its first bytes), which only its reader knows, asked
// for only when a message needs it.
class origen_json {
public:
    virtual ~origen_json() = default;
    virtual std::string como_vino() const = 0;

protected:
    origen_json() = default;
    origen_json(const origen_json&) = default;
    origen_json& operator=(const origen_json&) = default;
    origen_json(origen_json&&) = default;
    origen_json& operator=(origen_json&&) = default;
};

// A member of a JSON object as its reader hands it to a field.
struct valor_json {
    enum class clase { cadena, numero, logico, nulo, arreglo, objeto };
    clase tipo = clase::nulo;
    std::string_view texto; // cadena: the text; numero: the number as written (a minus sign on -0 too)
    bool logico = false;
    const origen_json* origen = nullptr;

    std::string citado() const { return origen->como_vino(); }
};

// Writes `texto` at the end of `salida` as a JSON string, quoted and
// escaped; false, with `salida` as it was, when it is not valid UTF-8. Given
// by the listing, whose layer has a JSON library to escape with.
using escritor_cadena_json = bool (*)(std::string& salida, std::string_view texto);

// Appends `texto` folded as a search folds it (no case, no accents). Given
// by the editor, whose searches and sorts fold texts.
using plegador = void (*)(std::string& destino, std::string_view texto);

// 1 for each byte that makes a CSV value quoted.
using bytes_especiales = std::array<unsigned char, 256>;

// A field's writer: its text at `en`, within the field's escritura::ancho
// bytes, from the field's own bytes at `b`; its end, or nullptr when the
// bytes are no value of the field. A text's writer given `especial` (else
// nullptr) writes it as a CSV value, quoted when it holds one of those bytes.
// Each type, width, order and sign has its own writer, chosen once a field,
// so that a value costs no decision its layout already made.
using escritor = char* (*)(char* en, const campo& c, const unsigned char* b, const bytes_especiales* especial);

// How a CSV value of a field comes to be quoted.
enum class cita_csv : unsigned char {
    nunca,             // numbers, dates, flags, hexadecimal: no quote, CR or LF; only a separator other
                       // than the comma may be among its bytes
    al_escribir,       // a text written as its bytes: its writer quotes it, given the special bytes (room:
                       // twice its width)
    al_escribir_ascii, // a text through a page's table: its writer sees the first byte of each
                       // character, and quotes it for special bytes that are ASCII
    despues,           // a text iconv converts: looked at once written
};

// The listing's way of writing a field's text, chosen once a field.
struct escritura {
    escritor poner = nullptr; // nullptr: a text iconv converts, whose width is not known before
    std::size_t ancho = 0;    // the most bytes its text takes
    cita_csv cita = cita_csv::nunca;
};

struct tipo_campo {
    std::string_view nombre; // as a layout names it: "entero"
    bool numero;             // its values are numbers: a table aligns them to the right
    bool de_magnitud;        // < and > compare its values (numbers, dates)
    bool libre;              // its values are any text the data holds: escaped for a terminal, quoted
                             // in CSV, folded by a search

    // ---- shown: CSV and the table; JSON

    // Appends the value's text to `salida`; false, with `salida` in any
    // state, when the bytes are no value of the field (revisar says why).
    bool (*texto)(std::string& salida, const campo& c, const unsigned char* registro);
    // The listing's writer of the field.
    escritura (*escritor)(const campo& c);
    // Appends the value's JSON (a string through `cadena`); false when the
    // bytes are no value of the field, or its text is no JSON string.
    bool (*json)(std::string& salida, const campo& c, const unsigned char* registro, escritor_cadena_json cadena);
    // The display columns of its widest value.
    int (*ancho)(const campo& c);

    // ---- taken: the text importar reads, a JSON value

    // The value's bytes in the field; the problem ("campo NOMBRE: ...") when
    // it is none of the field's, the bytes then as they were.
    std::optional<std::string> (*escribir)(const campo& c, std::string_view valor, unsigned char* registro);
    // Whether every value escribir takes writes the one form its text reads
    // back from, so that nothing needs reading back.
    bool (*exacto)(const campo& c);
    // For a field that is not exacto: the problem of a value just written
    // that would not read back as itself.
    std::optional<std::string> (*vuelta)(const campo& c, std::string_view valor, const unsigned char* registro);
    std::optional<std::string> (*escribir_json)(const campo& c, const valor_json& valor, unsigned char* registro);
    // A SQL value written into the field, through the checks escribir makes
    // for the same value in a CSV; the problem, or nothing.
    std::optional<std::string> (*escribir_sql)(const campo& c, const valor_sql& valor, unsigned char* registro);
    // The most bytes of text a value of the field can take as importar reads
    // it, and the problem of a longer one.
    std::size_t (*largo_entrada)(const campo& c);
    std::string (*demasiado_largo)(const campo& c);

    // ---- checked and compared

    // What verificar finds in the field's bytes: "el campo NOMBRE ...".
    std::optional<std::string> (*revisar)(const campo& c, const unsigned char* registro);
    // Whether the field holds the same value in the slots `a` and `b`.
    bool (*mismo_valor)(const campo& c, const unsigned char* a, const unsigned char* b);
    // Appends the sort key of a value given by its text (as `texto` writes
    // it): bytes whose order is the values' order; a free text folded by
    // `plegar` first, unless it is null (an exact search).
    bool (*clave)(std::string& clave, const campo& c, std::string_view texto, plegador plegar);

    // ---- databases

    const char* (*tipo_sqlite)(const campo& c);
    // Texts and numerics are written into `apoyo`, blobs point into
    // `registro`: both must outlive the binding.
    valor_sql (*valor_sqlite)(const campo& c, const unsigned char* registro, std::string& apoyo);
    std::string (*tipo_postgres)(const campo& c);
    // Appends the value in the text form its column reads (COPY's).
    forma_postgres (*valor_postgres)(std::string& salida, const campo& c, const unsigned char* registro);
    // Why valor_postgres found no value of the column: "el campo NOMBRE ...".
    std::string (*sin_postgres)(const campo& c, const unsigned char* registro);
    // A date and time a server wrote as "AAAA-MM-DDTHH:MM:SS" (in UTC;
    // "AAAA-MM-DD" when `solo_fecha`) rewritten as the field's text shows
    // it, when the field holds dates; false, and `texto` untouched, for a
    // field that holds none.
    bool (*fecha_iso)(const campo& c, std::string& texto, bool solo_fecha);
};

// The registered type a layout names `nombre`, or nullptr.
const tipo_campo* tipo_llamado(std::string_view nombre);

// Every registered type's name, as a message lists them: "entero, real, ... o texto".
std::string nombres_de_tipos();

} // namespace comando

#endif
