// Each type and option of the layout against bytes written out here: the
// text and JSON a listing shows, the bytes the same value imports back to,
// the values import refuses and why, and what verificar finds.
#include "cadena_json.hpp"
#include "codigos.hpp"
#include "esquema.hpp"
#include "fallo.hpp"
#include "fila_csv.hpp"
#include "soporte.hpp"
#include "valores.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>

namespace {

// A one-field layout, without a status byte, whose field takes all of the
// `tamano` bytes of the slot at offset 0.
comando::esquema un_campo(const std::string& opciones, std::size_t tamano) {
    // The directory goes out of scope when this function returns, so the layout file is needed
    // only while `cargar_esquema` reads it. Callers go on using the returned esquema, and pointers
    // to its fields, for as long as they keep that object.
    const soporte::directorio_temporal dir;
    // TOML puts a key in the table opened last, so `tamano` and `estado` have to come before
    // `[[campo]]`, and `opciones` has to come last for its lines to describe the field. The name v
    // given here is the one the expected messages below contain, as in "campo v: ..." or "el campo
    // v ...".
    soporte::escribir_bytes(dir / "v.toml", "tamano = " + std::to_string(tamano) +
                                                "\nestado = \"ninguno\"\n[[campo]]\nnombre = \"v\"\n"
                                                "desplazamiento = 0\n" +
                                                opciones);
    try {
        return comando::cargar_esquema((dir / "v.toml").string());
    } catch (const comando::fallo& f) {
        // The reason a layout was refused is recorded as a test failure before the exception goes
        // on. The rethrow then ends the calling test, since there is no esquema to hand back.
        ADD_FAILURE() << f.mensaje;
        throw;
    }
}

// Going through `void*` lets two static_casts do the conversion, and unsigned char may read the
// bytes of any object. The pointer borrows the string's buffer: with a temporary argument it is
// valid only to the end of the full expression, which is enough for the calls below that pass one
// straight to the function under test.
const unsigned char* sin_signo(const std::string& bytes) {
    return static_cast<const unsigned char*>(static_cast<const void*>(bytes.data()));
}
// Overload resolution picks this one for a string that can be modified, so output buffers get a
// writable pointer. Const strings and temporaries cannot bind here and take the const overload.
// Writing goes into the string's present size, so a buffer must be created with the length of the
// slot first.
unsigned char* sin_signo(std::string& bytes) { return static_cast<unsigned char*>(static_cast<void*>(bytes.data())); }

// A JSON value as its reader hands it to a field: parsed by nlohmann-json,
// a number by its text as written, quoted by that text.
class leido final : public comando::origen_json {
public:
    // Text that is not JSON makes `parse` throw here, so a mistyped fixture ends the test before
    // any field is asked to take it.
    explicit leido(std::string json) : json_(std::move(json)), arbol_(nlohmann::json::parse(json_)) {}
    // The whole text with its quotes, unlike the decoded `texto` of a string. Refusals quote this
    // form: the JSON string "5" given to an integer field is reported as `"5"`, quotes included.
    std::string como_vino() const override { return json_; }

    // The result refers back to this object through `origen`, so it must not outlive it. The tests
    // call `leido(...).valor()` inside the argument list of `escribir_json`, where the temporary
    // lives until the whole expression is done.
    comando::valor_json valor() const {
        comando::valor_json v;
        v.origen = this;
        if (arbol_.is_string()) {
            v.tipo = comando::valor_json::clase::cadena;
            // The string after parsing, without its quotes and with its escapes undone: `a\"b` in
            // the JSON text arrives as `a"b`. This is what has to match the bytes of a text field.
            v.texto = arbol_.get_ref<const std::string&>();
        } else if (arbol_.is_number()) {
            v.tipo = comando::valor_json::clase::numero;
            // The number's own characters, not the parsed value, because a number that went
            // through the tree would lose how it was written. That is how 1.0 can be refused by an
            // integer field although it equals 1, and how -1234.50 reaches a decimal with both
            // decimals. It works because the fixture's JSON is the number and nothing else.
            v.texto = json_;
        } else if (arbol_.is_boolean()) {
            v.tipo = comando::valor_json::clase::logico;
            v.logico = arbol_.get<bool>();
        } else if (arbol_.is_array()) {
            v.tipo = comando::valor_json::clase::arreglo;
        } else if (arbol_.is_object()) {
            v.tipo = comando::valor_json::clase::objeto;
        }
        // A JSON null enters none of the branches, so it leaves with the kind a new `valor_json`
        // starts with. Blank dates and blank decimals in `casos` rely on this: their JSON is null,
        // and importing it has to write the blanks back.
        return v;
    }

private:
    // Declared before `arbol_` because members are initialised in order of declaration. `arbol_`
    // parses `json_`, which by then holds the text moved out of the constructor's parameter;
    // swapping the two would parse a string not yet constructed.
    std::string json_;
    nlohmann::json arbol_;
};

// One entry serves two tests: the round trip through text and JSON, and the CSV rows. An entry
// added to `casos` therefore has to hold a valid value for its field, since both tests expect it
// to be shown without complaint.
struct caso {
    // TOML lines for the `[[campo]]` table, each ended by a newline, placed after the name and the
    // offset that `un_campo` writes.
    const char* opciones;
    // Its size becomes the size of the slot, so it has to be exactly as long as the field. Entries
    // with zero bytes give the length to the string constructor, because a plain literal would be
    // cut at its first zero.
    std::string bytes;
    const char* texto; // CSV and the table
    // Compared character by character, so quoting counts: numbers are bare, dates and hexadecimal
    // are quoted, a real that is not finite is a quoted word, and a value that was never given is
    // null.
    const char* json;
    // False where several byte forms read as one value and import writes just one of them. Packed
    // 12 34 5f and 12 34 5c both read 123.45, but writing 123.45 gives the one ending in c. In the
    // same way "  -125" reads -1.25 and is written back as "-00125".
    bool vuelta = true; // the value writes these same bytes back
};

// Byte fixtures worked out by hand or by other tools (Python's struct,
// iconv(1)), never by the code under test.
const caso casos[] = {
    {"tipo = \"entero\"\n", std::string("\x2a\x00\x00\x00", 4), "42", "42"},
    {"tipo = \"entero\"\n", "\xff\xff\xff\xff", "-1", "-1"},
    {"tipo = \"entero\"\n", std::string("\x00\x00\x00\x80", 4), "-2147483648", "-2147483648"},
    {"tipo = \"entero\"\nbytes = 1\nsigno = false\n", "\xff", "255", "255"},
    {"tipo = \"entero\"\nbytes = 1\n", "\x80", "-128", "-128"},
    {"tipo = \"entero\"\nbytes = 2\norden = \"big\"\n", "\x01\x02", "258", "258"},
    {"tipo = \"entero\"\nbytes = 2\n", "\x01\x02", "513", "513"},
    {"tipo = \"entero\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), "-9223372036854775808",
     "-9223372036854775808"},
    {"tipo = \"entero\"\nbytes = 8\norden = \"big\"\n", "\x7f\xff\xff\xff\xff\xff\xff\xff", "9223372036854775807",
     "9223372036854775807"},
    {"tipo = \"entero\"\nbytes = 8\nsigno = false\n", "\xff\xff\xff\xff\xff\xff\xff\xff", "18446744073709551615",
     "18446744073709551615"},
    {"tipo = \"entero\"\nbytes = 8\n", std::string("\x01\x00\x00\x00\x00\x00\x20\x00", 8), "9007199254740993",
     "9007199254740993"},
    {"tipo = \"real\"\nbytes = 8\n", "\x9a\x99\x99\x99\x99\x99\xb9\x3f", "0.1", "0.1"},
    {"tipo = \"real\"\nbytes = 4\n", "\xcd\xcc\xcc\x3d", "0.1", "0.1"},
    {"tipo = \"real\"\nbytes = 4\norden = \"big\"\n", std::string("\x3f\xc0\x00\x00", 4), "1.5", "1.5"},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x9c\x75\x00\x88\x3c\xe4\x37\x7e", 8), "1e+300", "1e+300"},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), "-0", "-0"},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8), "nan", "\"nan\""},
    {"tipo = \"real\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\xf0\xff", 8), "-inf", "\"-inf\""},
    {"tipo = \"real\"\nbytes = 4\n", std::string("\x00\x00\x80\x7f", 4), "inf", "\"inf\""},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", "\xc6\x1d\xfe\xff", "-1234.50", "-1234.50"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 2\nsigno = false\norden = \"big\"\n",
     std::string("\x00\x05", 2), "0.05", "0.05"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"binario\"\nbytes = 1\n", "\xfb", "-5", "-5"},
    {"tipo = \"decimal\"\nescala = 4\nformato = \"binario\"\nbytes = 8\n",
     std::string("\x87\x4b\x6b\x5d\x54\xdc\x2b\x00", 8), "1234567890123.4567", "1234567890123.4567"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n", "\x12\x34\x5c", "123.45", "123.45"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n", std::string("\x00\x12\x3d", 3), "-1.23",
     "-1.23"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\n", "\x12\x34\x5f", "123.45", "123.45",
     false},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 1\n", "\x0c", "0", "0"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 6\n", "001250", "12.50", "12.50"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 6\n", "-00125", "-1.25", "-1.25"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 6\n", "  -125", "-1.25", "-1.25", false},
    {"tipo = \"decimal\"\nescala = 3\nformato = \"texto\"\nlargo = 4\n", "0007", "0.007", "0.007"},
    // Zoned: GnuCOBOL's ASCII overpunch (p-y minus), EBCDIC's zones C, D and F through ibm037.
    {"tipo = \"decimal\"\nescala = 1\nformato = \"zonado\"\nlargo = 3\n", "12s", "-12.3", "-12.3"},
    {"tipo = \"decimal\"\nescala = 1\nformato = \"zonado\"\nlargo = 3\n", "123", "12.3", "12.3"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"zonado\"\nlargo = 3\nlugar_signo = \"inicial\"\n", "q23", "-123",
     "-123"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"zonado\"\nlargo = 3\n", "12C", "123", "123", false},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"zonado\"\nlargo = 3\n", "12L", "-123", "-123", false},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"zonado\"\nlargo = 4\ncodificacion = \"ibm037\"\n", "\xf0\xf1\xf2\xd5",
     "-1.25", "-1.25"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"zonado\"\nlargo = 4\ncodificacion = \"ibm037\"\n", "\xf0\xf1\xf2\xc5",
     "1.25", "1.25"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"zonado\"\nlargo = 4\ncodificacion = \"ibm037\"\n", "\xf0\xf1\xf2\xf5",
     "1.25", "1.25", false},
    // A separate sign after the digits, always written; digits in EBCDIC.
    {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 4\nlugar_signo = \"final\"\n", "123-", "-123",
     "-123"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 4\nlugar_signo = \"final\"\n", "007+", "7", "7"},
    {"tipo = \"decimal\"\nescala = 1\nformato = \"texto\"\nlargo = 4\ncodificacion = \"ibm037\"\n", "\x60\xf1\xf2\xf3",
     "-12.3", "-12.3"},
    // dBASE's N: blanks in front, the point written.
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\npunto = true\nlargo = 8\n", "  -12.50", "-12.50", "-12.50"},
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\npunto = true\nlargo = 6\n", "  0.05", "0.05", "0.05"},
    {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\npunto = true\nlargo = 4\n", "  42", "42", "42"},
    // Blanks alone: a number never given, none.
    {"tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\npunto = true\nlargo = 6\n", "      ", "", "null"},
    {"tipo = \"decimal\"\nescala = 1\nformato = \"texto\"\npunto = true\nlargo = 4\ncodificacion = \"ibm037\"\n",
     "\x40\x40\x40\x40", "", "null"},
    {"tipo = \"fecha\"\nformato = \"%Y-%m-%d\"\nlargo = 10\ncodificacion = \"ibm037\"\n",
     "\xf2\xf0\xf2\xf6\x60\xf1\xf2\x60\xf2\xf5", "2026-12-25", "\"2026-12-25\""},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\ncodificacion = \"ibm037\"\n", std::string(8, '\x40'), "",
     "null"},
    // Two digits of the year in the pivot's hundred; the day of the year.
    {"tipo = \"fecha\"\nformato = \"%y%m%d\"\npivote = 1950\nlargo = 6\n", "491231", "2049-12-31", "\"2049-12-31\""},
    {"tipo = \"fecha\"\nformato = \"%y%m%d\"\npivote = 1950\nlargo = 6\n", "500101", "1950-01-01", "\"1950-01-01\""},
    {"tipo = \"fecha\"\nformato = \"%Y%j\"\nlargo = 7\n", "2024366", "2024-12-31", "\"2024-12-31\""},
    {"tipo = \"fecha\"\nformato = \"%y%j\"\npivote = 1930\nlargo = 5\n", "26359", "2026-12-25", "\"2026-12-25\""},
    // Unsigned unix seconds; a no date of the layout's choosing, or none.
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\nsigno = false\n", "\xff\xff\xff\xff", "2106-02-07T06:28:15Z",
     "\"2106-02-07T06:28:15Z\""},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\nsin_fecha = false\n", std::string(4, '\0'),
     "1970-01-01T00:00:00Z", "\"1970-01-01T00:00:00Z\""},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\nsin_fecha = -1\n", "\xff\xff\xff\xff", "", "null"},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\nsin_fecha = -1\n", std::string(4, '\0'), "1970-01-01T00:00:00Z",
     "\"1970-01-01T00:00:00Z\""},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261223", "2026-12-23", "\"2026-12-23\""},
    {"tipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\nlargo = 19\n", "23/12/2026 11:47:25", "2026-12-23T11:47:25",
     "\"2026-12-23T11:47:25\""},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d%H%M\"\nlargo = 12\n", "202402291159", "2024-02-29T11:59",
     "\"2024-02-29T11:59\""},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "        ", "", "null"},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "00000000", "", "null", false},
    {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", std::string(8, '\0'), "", "null", false},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n", "\xcd\xb4\x2b\x6b", "2026-12-23T11:47:25Z",
     "\"2026-12-23T11:47:25Z\""},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\norden = \"big\"\n", "\xff\xff\xff\xff\xff\xff\xff\xff",
     "1969-12-31T23:59:59Z", "\"1969-12-31T23:59:59Z\""},
    {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n", std::string(4, '\0'), "", "null"},
    {"tipo = \"lógico\"\n", "\x01", "true", "true"},
    {"tipo = \"lógico\"\n", std::string(1, '\0'), "false", "false"},
    {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "S", "true", "true"},
    {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "N", "false", "false"},
    {"tipo = \"lógico\"\nverdadero = \"T\"\nfalso = \"F\"\ndesconocido = \"?\"\n", "?", "", "null"},
    {"tipo = \"lógico\"\nverdadero = \"T\"\nfalso = \"F\"\ndesconocido = \"?\"\n", "T", "true", "true"},
    {"tipo = \"bytes\"\nlargo = 4\n", "\xde\xad\xbe\xef", "deadbeef", "\"deadbeef\""},
    {"tipo = \"bytes\"\nlargo = 2\n", std::string("\x00\x0a", 2), "000a", "\"000a\""},
    {"tipo = \"texto\"\nlargo = 6\n", std::string("Perez\0", 6), "Perez", "\"Perez\""},
    {"tipo = \"texto\"\nlargo = 6\n", std::string("\0\0\0\0\0\0", 6), "", "\"\""},
    {"tipo = \"texto\"\nlargo = 8\n",
     std::string("Nu\xc3\xb1"
                 "ez\0\0",
                 8),
     "Nu\xc3\xb1"
     "ez",
     "\"Nu\xc3\xb1"
     "ez\""},
    {"tipo = \"texto\"\nlargo = 12\n", std::string("a\"b\\c\n\x01\x7f\0\0\0\0", 12), "a\"b\\c\n\x01\x7f",
     "\"a\\\"b\\\\c\\n\\u0001\x7f\""},
    {"tipo = \"texto\"\nlargo = 5\nrelleno = \"ceros\"\n", "Perez", "Perez", "\"Perez\""},
    {"tipo = \"texto\"\nlargo = 5\nrelleno = \"ceros\"\n", std::string("Paz\0\0", 5), "Paz", "\"Paz\""},
    {"tipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n", "Paz     ", "Paz", "\"Paz\""},
    {"tipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n", "De La   ", "De La", "\"De La\""},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n", std::string("P\xe9rez\0", 6), "P\xc3\xa9rez",
     "\"P\xc3\xa9rez\""},
    {"tipo = \"texto\"\nlargo = 2\ncodificacion = \"cp1252\"\n", std::string("\x80\0", 2), "\xe2\x82\xac",
     "\"\xe2\x82\xac\""},
    {"tipo = \"texto\"\nlargo = 2\ncodificacion = \"cp850\"\n", std::string("\xa4\0", 2), "\xc3\xb1", "\"\xc3\xb1\""},
    {"tipo = \"texto\"\nlargo = 6\ncodificacion = \"ibm037\"\nrelleno = \"espacios\"\n", "\xd7\x85\x99\x85\xa9\x40",
     "Perez", "\"Perez\""},
    {"tipo = \"texto\"\nlargo = 3\ncodificacion = \"ibm037\"\nrelleno = \"ceros\"\n", "\x81\xba\x82", "a[b", "\"a[b\""},
    {"tipo = \"texto\"\nlargo = 3\ncodificacion = \"ibm1047\"\nrelleno = \"ceros\"\n", "\x81\xad\x82", "a[b",
     "\"a[b\""},
    {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"binario\"\n", std::string("ab\x01\0", 4), "ab\x01",
     "\"ab\\u0001\""},
};

// Labels a failing entry by its options and bytes, since the loops give no other sign of which one
// failed. PrintToString shows unprintable bytes as escapes.
std::string nombre_de(const caso& c) { return std::string(c.opciones) + "bytes: " + testing::PrintToString(c.bytes); }

TEST(Tipos, EachTypeShowsItsBytesAndWritesThemBack) {
    for (const caso& c : casos) {
        // A fresh layout per entry. `f` refers into `e`, so both stay in the same scope of the
        // loop.
        const comando::esquema e = un_campo(c.opciones, c.bytes.size());
        const comando::campo& f = e.campos.at(0);
        // The buffer starts with something in it, which shows that the value is appended and that
        // what came before is kept.
        std::string texto = "previo,";
        EXPECT_TRUE(comando::agregar_texto(texto, f, sin_signo(c.bytes))) << nombre_de(c);
        EXPECT_EQ(texto, std::string("previo,") + c.texto) << nombre_de(c);
        // The opening of an object, for two purposes: it checks appending as above, and with the
        // brace added below it makes a complete document that a JSON parser can judge.
        std::string json = "{\"v\":";
        EXPECT_TRUE(comando::agregar_json(json, f, sin_signo(c.bytes), comando::agregar_cadena_json)) << nombre_de(c);
        EXPECT_EQ(json, std::string("{\"v\":") + c.json) << nombre_de(c);
        // A second opinion on the syntax, independent of the expected text. A bare nan or inf
        // would be no JSON, which is why those entries expect the quoted words.
        EXPECT_TRUE(nlohmann::json::accept(json + "}")) << json;
        // Forms that import would never write, such as packed digits ending in f or a date of
        // zeros, still count as valid bytes here. Only the writing back is skipped for them.
        EXPECT_EQ(comando::revisar(f, sin_signo(c.bytes)), std::nullopt) << nombre_de(c);
        if (!c.vuelta) {
            continue;
        }
        // Over bytes that are all something else: every byte is written.
        std::string escrito(c.bytes.size(), '\x5a');
        // What a listing shows is what import takes, the empty text included: for a decimal with
        // `punto` it writes a field of blanks, and for a unix date without other options it writes
        // zeros.
        EXPECT_EQ(comando::escribir_texto(f, c.texto, sin_signo(escrito)), std::nullopt) << nombre_de(c);
        EXPECT_EQ(escrito, c.bytes) << nombre_de(c);
        // A number as written in the JSON text, as a SAX reader hands it.
        std::string desde_json(c.bytes.size(), '\x5a');
        // Starts from its own buffer, so a JSON import that left some byte alone could not pass on
        // what the text import wrote.
        EXPECT_EQ(comando::escribir_json(f, leido(c.json).valor(), sin_signo(desde_json)), std::nullopt)
            << nombre_de(c);
        EXPECT_EQ(desde_json, c.bytes) << nombre_de(c);
    }
}

// CSV quotes a text exactly when it holds a comma, a quote, a CR or an LF,
// wherever in the text it is (the common case is checked eight bytes at a
// time, with an overlapping last word).
TEST(Tipos, CsvQuotesExactlyTheTextsThatNeedIt) {
    // Padded with zeros and 32 bytes long, so the field needs no terminator and holds the longest
    // text below, 21 bytes, with room to spare.
    const comando::esquema e = un_campo("tipo = \"texto\"\nlargo = 32\nrelleno = \"ceros\"\n", 32);
    // Lengths 1 to 20 lie below, on and above 8 and 16, and the inner loop puts the character at
    // each position. So it falls in whole words, in the remainder and in the bytes that two
    // overlapping words share. With 13 bytes, for example, a last word of eight starts at byte 5
    // and shares bytes 5 to 7 with the first.
    for (std::size_t largo = 1; largo <= 20; ++largo) {
        for (std::size_t en = 0; en < largo; ++en) {
            // The first four must cause quoting. The tab, 0x7f and the two bytes of é must not,
            // which catches a check that takes control characters or bytes with the high bit set
            // for special ones.
            for (const std::string especial : {",", "\"", "\r", "\n", "\t", "\x7f", "\xc3\xa9"}) {
                std::string texto(largo, 'a');
                texto.replace(en, 1, especial);
                // The padding is worked out from the text as it now is, because é replaces one
                // byte by two and makes the text one longer than `largo`.
                std::string bytes = texto + std::string(32 - texto.size(), '\0');
                std::string esperado = texto;
                if (especial == "\"") {
                    // A quote inside is doubled as well as enclosed: with `largo` 3 and `en` 1 the
                    // text a"a becomes "a""a". The other special characters only need the
                    // enclosing quotes.
                    esperado = "\"" + texto.substr(0, en) + "\"\"" + texto.substr(en + 1) + "\"";
                } else if (especial == "," || especial == "\r" || especial == "\n") {
                    esperado = "\"" + texto + "\"";
                }
                std::string csv = "x,";
                EXPECT_TRUE(comando::agregar_valor_csv(csv, e.campos[0], sin_signo(bytes)));
                EXPECT_EQ(csv, "x," + esperado) << testing::PrintToString(texto);
            }
        }
    }
}

// A listing's row holds each value as agregar_valor_csv writes it, and
// takes a value holding its separator quoted.
TEST(Tipos, CsvRowsHoldEachValueAsItIsWrittenAlone) {
    for (const caso& c : casos) {
        const comando::esquema e = un_campo(c.opciones, c.bytes.size());
        const comando::campo& f = e.campos.at(0);
        std::string solo;
        // An ASSERT and not an EXPECT, because the row checked below is built from `solo`; without
        // it the comparison would say nothing.
        ASSERT_TRUE(comando::agregar_valor_csv(solo, f, sin_signo(c.bytes))) << nombre_de(c);
        // The same field twice, so that one value is followed by a separator and the other by the
        // end of the line. The row writer is given pointers to the field, so `e` has to outlive
        // it.
        const comando::fila_csv filas({&f, &f});
        std::string fila = "previo\n";
        // A null result means that the row was written whole; otherwise the result is the field
        // that has no value to show. For the first entry the buffer ends as "previo", a newline,
        // and then 7,ocupado,42,42 with its own newline.
        EXPECT_EQ(filas.agregar(fila, 7, "ocupado", sin_signo(c.bytes)), nullptr) << nombre_de(c);
        EXPECT_EQ(fila, "previo\n7,ocupado," + solo + "," + solo + "\n") << nombre_de(c);
    }
    const comando::esquema e = un_campo("tipo = \"real\"\nbytes = 8\n", 8);
    // With a point as separator even a plain number needs quotes: 0.1 holds the separator and
    // becomes "0.1", while -1 and borrado stay bare. Quoting has to follow the separator chosen,
    // not a fixed comma.
    const comando::fila_csv punto({&e.campos[0]}, '.');
    std::string fila;
    EXPECT_EQ(punto.agregar(fila, -1, "borrado", sin_signo(std::string("\x9a\x99\x99\x99\x99\x99\xb9\x3f", 8))),
              nullptr);
    EXPECT_EQ(fila, "-1.borrado.\"0.1\"\n");
    const comando::esquema malo = un_campo("tipo = \"lógico\"\n", 1);
    // Byte 7 is neither the true nor the false of this field, so the row is refused. The result is
    // compared by address: it is the very field passed in, from which a caller can tell which
    // value failed.
    EXPECT_EQ(comando::fila_csv({&malo.campos[0]}).agregar(fila, 0, "ocupado", sin_signo(std::string("\x07"))),
              &malo.campos[0]);
}

// A text of no code page that is not UTF-8 has no JSON value; a UTF-8 text
// that is not valid shows its bytes as they are.
TEST(Tipos, TextsJsonCannotCarry) {
    const comando::esquema binario = un_campo("tipo = \"texto\"\nlargo = 4\ncodificacion = \"binario\"\n", 4);
    // 0xe9 is é in latin1, but in UTF-8 it opens a sequence of three bytes and z cannot continue
    // it. The bytes are thus a fair text for CSV and impossible in a JSON string.
    const std::string latin1("P\xe9z\0", 4);
    std::string salida;
    EXPECT_FALSE(comando::agregar_json(salida, binario.campos[0], sin_signo(latin1), comando::agregar_cadena_json));
    // Emptied before the next call, so the test depends on nothing that a refused value may have
    // left in the buffer.
    salida.clear();
    EXPECT_TRUE(comando::agregar_texto(salida, binario.campos[0], sin_signo(latin1)));
    EXPECT_EQ(salida, "P\xe9z");
    // The same bytes with no `codificacion` given. Declared binary or not, the outcome is the
    // same: no JSON, and the raw bytes as text.
    const comando::esquema utf8 = un_campo("tipo = \"texto\"\nlargo = 4\n", 4);
    salida.clear();
    EXPECT_FALSE(comando::agregar_json(salida, utf8.campos[0], sin_signo(latin1), comando::agregar_cadena_json));
    salida.clear();
    EXPECT_TRUE(comando::agregar_texto(salida, utf8.campos[0], sin_signo(latin1)));
    EXPECT_EQ(salida, "P\xe9z");
}

// A JSON string: the quote, the backslash and the controls below 0x20
// escaped, everything else as it is; bytes that are not UTF-8 (a lone
// continuation byte, an overlong form, a surrogate, past U+10FFFF, a
// character cut short) refused, the buffer as it was.
TEST(Tipos, JsonStringsEscapeWhatTheyMustAndRefuseWhatIsNotUtf8) {
    const struct {
        std::string texto;
        std::string json;
    } bien[] = {
        {"", "\"\""},
        {"Perez, Juan 12 ~\x7f", "\"Perez, Juan 12 ~\x7f\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"\xc3\xb1\xe4\xb8\xad\xf0\x9f\x98\x80\xc2\x85\xe2\x80\xae",
         "\"\xc3\xb1\xe4\xb8\xad\xf0\x9f\x98\x80\xc2\x85\xe2\x80\xae\""},
    };
    for (const auto& b : bien) {
        std::string salida = "x";
        EXPECT_TRUE(comando::agregar_cadena_json(salida, b.texto)) << b.json;
        EXPECT_EQ(salida, "x" + b.json);
    }
    for (const std::string malo : {"\x80", "a\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ab\xe2\x82", "\xff"}) {
        std::string salida = "x";
        // The long run of z puts the bad bytes first at the start and then at the end of a long
        // string. The position matters for a character cut short: here "ab\xe2\x82" is broken off
        // by a z, in the next call by the end of the text.
        EXPECT_FALSE(comando::agregar_cadena_json(salida, malo + std::string(600, 'z'))) << malo;
        EXPECT_FALSE(comando::agregar_cadena_json(salida, std::string(600, 'z') + malo)) << malo;
        // Still the single x after both refusals, even though in the second 600 good characters
        // came before the bad ones. Nothing already copied may stay in the buffer.
        EXPECT_EQ(salida, "x");
    }
}

TEST(Tipos, ValuesThatDoNotFitAreRefusedWithTheirReason) {
    // `problema` leaves out the "campo v: " that the loop adds. `valor` is a std::string so that
    // one entry can carry a zero byte in the middle.
    struct malo {
        const char* opciones;
        std::size_t tamano;
        std::string valor;
        const char* problema;
    };
    // The limits follow from the storage. At scale 2, 327.68 is stored as 32768, one more than 16
    // signed bits hold. Two packed bytes are four half bytes, one of them the sign, so three
    // digits fit. A text of 4 bytes with the usual terminator holds 3, counted after conversion:
    // three é are six bytes of UTF-8 but three of latin1.
    const malo casos_malos[] = {
        {"tipo = \"entero\"\n", 4, "2147483648", "no es un entero de 32 bits: 2147483648"},
        {"tipo = \"entero\"\n", 4, "-2147483649", "no es un entero de 32 bits: -2147483649"},
        {"tipo = \"entero\"\n", 4, "", "no es un entero de 32 bits: "},
        {"tipo = \"entero\"\n", 4, "1.5", "no es un entero de 32 bits: 1.5"},
        {"tipo = \"entero\"\nbytes = 2\n", 2, "+5", "no es un entero de 16 bits: +5"},
        {"tipo = \"entero\"\nbytes = 2\n", 2, " 5", "no es un entero de 16 bits:  5"},
        {"tipo = \"entero\"\nbytes = 2\n", 2, "--5", "no es un entero de 16 bits: --5"},
        {"tipo = \"entero\"\nbytes = 1\nsigno = false\n", 1, "-1", "no es un entero de 8 bits sin signo: -1"},
        {"tipo = \"entero\"\nbytes = 1\nsigno = false\n", 1, "256", "no es un entero de 8 bits sin signo: 256"},
        {"tipo = \"entero\"\nbytes = 8\n", 8, "9223372036854775808", "no es un entero de 64 bits: 9223372036854775808"},
        {"tipo = \"entero\"\nbytes = 8\nsigno = false\n", 8, "18446744073709551616",
         "no es un entero de 64 bits sin signo: 18446744073709551616"},
        {"tipo = \"real\"\nbytes = 4\n", 4, "1e39", "no cabe en un real de 32 bits: 1e39"},
        {"tipo = \"real\"\nbytes = 8\n", 8, "1e999", "no cabe en un real de 64 bits: 1e999"},
        {"tipo = \"real\"\nbytes = 8\n", 8, "uno", "no es un número real: uno"},
        {"tipo = \"real\"\nbytes = 8\n", 8, " 1", "no es un número real:  1"},
        {"tipo = \"real\"\nbytes = 8\n", 8, "0x10", "no es un número real: 0x10"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 2\n", 2, "327.68",
         "no cabe en un entero de 16 bits: 327.68"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nsigno = false\n", 4, "-1",
         "no cabe en un entero de 32 bits sin signo: -1"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, "1.234",
         "tiene más decimales que su escala: 1.234"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, "1e5", "no es un número decimal: 1e5"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, ".5", "no es un número decimal: .5"},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, "5.", "no es un número decimal: 5."},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, "", "no es un número decimal: "},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nbytes = 8\n", 8, "99999999999999999999",
         "no cabe en un entero de 64 bits: 99999999999999999999"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 2\n", 2, "1234",
         "no cabe en 3 cifras: 1234"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 3\n", 3, "-123",
         "no cabe en 3 caracteres: -123"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", 8, "2026-02-30",
         "no es una fecha que exista: 2026-02-30"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", 8, "23/12/2026",
         "no es una fecha AAAA-MM-DD: 23/12/2026"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d %H:%M:%S\"\nlargo = 17\n", 17, "2026-12-23",
         "no es una fecha AAAA-MM-DDTHH:MM:SS: 2026-12-23"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d%H%M%S\"\nlargo = 14\n", 14, "2026-12-23T24:00:00",
         "no es una fecha que exista: 2026-12-23T24:00:00"},
        {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\n", 4, "2040-01-01T00:00:00Z",
         "no cabe en segundos de 32 bits: 2040-01-01T00:00:00Z"},
        {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\n", 8, "1970-01-01T00:00:00Z",
         "es el segundo 0, que en el archivo es sin fecha: 1970-01-01T00:00:00Z"},
        {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\n", 8, "2026-12-23T11:47:25",
         "no es una fecha AAAA-MM-DDTHH:MM:SSZ: 2026-12-23T11:47:25"},
        {"tipo = \"lógico\"\n", 1, "si", "no es true, false, 1 ni 0: si"},
        {"tipo = \"lógico\"\n", 1, "TRUE", "no es true, false, 1 ni 0: TRUE"},
        {"tipo = \"bytes\"\nlargo = 2\n", 2, "abc", "se esperaban 4 cifras hexadecimales: abc"},
        {"tipo = \"bytes\"\nlargo = 2\n", 2, "zz00", "se esperaban 4 cifras hexadecimales: zz00"},
        {"tipo = \"bytes\"\nlargo = 2\n", 2, "+f00", "se esperaban 4 cifras hexadecimales: +f00"},
        {"tipo = \"texto\"\nlargo = 4\n", 4, "abcd", "texto de 4 bytes; caben 3"},
        {"tipo = \"texto\"\nlargo = 4\nrelleno = \"ceros\"\n", 4, "abcde", "texto de 5 bytes; caben 4"},
        {"tipo = \"texto\"\nlargo = 4\nrelleno = \"ceros\"\n", 4, std::string("a\0b", 3),
         "el texto tiene un byte cero"},
        {"tipo = \"texto\"\nlargo = 4\n", 4, "\xff", "el texto no es UTF-8 válido"},
        {"tipo = \"texto\"\nlargo = 8\n", 8, "\xf4\x90\x80\x80", "el texto no es UTF-8 válido"},
        {"tipo = \"texto\"\nlargo = 8\n", 8, "\xed\xa0\x80", "el texto no es UTF-8 válido"},
        {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"latin1\"\n", 4, "\xe2\x82\xac",
         "el carácter U+20AC no existe en la codificación latin1"},
        {"tipo = \"texto\"\nlargo = 8\ncodificacion = \"ibm037\"\n", 8, "ab\xe2\x82\xac",
         "el carácter U+20AC no existe en la codificación ibm037"},
        {"tipo = \"texto\"\nlargo = 4\ncodificacion = \"latin1\"\n", 4, "\xe9", "el texto no es UTF-8 válido"},
        {"tipo = \"texto\"\nlargo = 3\ncodificacion = \"latin1\"\n", 3, "\xc3\xa9\xc3\xa9\xc3\xa9",
         "texto de 3 bytes; caben 2"},
    };
    for (const malo& m : casos_malos) {
        const comando::esquema e = un_campo(m.opciones, m.tamano);
        // Filled with 0x5a, so that any byte written before the value was refused shows in the
        // comparison below. A refusal has to come before the slot is touched.
        std::string bytes(m.tamano, '\x5a');
        // The result is an optional string: comparing it with a string fails both for another
        // message and for no message, that is, for a value that was wrongly accepted.
        EXPECT_EQ(comando::escribir_texto(e.campos.at(0), m.valor, sin_signo(bytes)),
                  std::string("campo v: ") + m.problema)
            << m.opciones << m.valor;
        EXPECT_EQ(bytes, std::string(m.tamano, '\x5a')) << "left as it was: " << m.opciones << m.valor;
    }
    // Digits past the scale that change nothing are taken.
    const comando::esquema e = un_campo("tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4);
    std::string bytes(4, '\0');
    // At scale 2 the value is stored as -123450, which in 32 bits is fffe1dc6 and in little-endian
    // order the bytes c6 1d fe ff. The last two zeros drop out without changing the number,
    // whereas 1.234 above is refused because its last digit would be lost.
    EXPECT_EQ(comando::escribir_texto(e.campos[0], "-1234.5000", sin_signo(bytes)), std::nullopt);
    EXPECT_EQ(bytes, "\xc6\x1d\xfe\xff");
}

TEST(Tipos, JsonValuesOfTheWrongKindAreRefused) {
    struct malo {
        const char* opciones;
        std::size_t tamano;
        const char* json;
        const char* problema;
    };
    // The kind counts, not just the characters: "5" in quotes is no integer, "true" in quotes no
    // flag, and 20261223 as a number no date, although the date field stores those very digits.
    // The message shows the value as the JSON wrote it.
    const malo casos_malos[] = {
        {"tipo = \"texto\"\nlargo = 4\n", 4, "7", "se esperaba un texto: 7"},
        {"tipo = \"texto\"\nlargo = 4\n", 4, "null", "se esperaba un texto: null"},
        {"tipo = \"entero\"\n", 4, "\"5\"", "no es un entero de 32 bits: \"5\""},
        {"tipo = \"entero\"\n", 4, "1.0", "no es un entero de 32 bits: 1.0"},
        {"tipo = \"entero\"\n", 4, "true", "no es un entero de 32 bits: true"},
        {"tipo = \"lógico\"\n", 1, "\"true\"", "no es true, false, 1 ni 0: \"true\""},
        {"tipo = \"lógico\"\n", 1, "2", "no es true, false, 1 ni 0: 2"},
        {"tipo = \"real\"\nbytes = 8\n", 8, "\"1.5\"", "no es un número real: \"1.5\""},
        {"tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4, "\"1.5\"", "no es un número decimal: \"1.5\""},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", 8, "20261223", "no es una fecha AAAA-MM-DD: 20261223"},
        {"tipo = \"bytes\"\nlargo = 1\n", 1, "[1]", "se esperaban 2 cifras hexadecimales: [1]"},
    };
    for (const malo& m : casos_malos) {
        const comando::esquema e = un_campo(m.opciones, m.tamano);
        std::string bytes(m.tamano, '\x5a');
        EXPECT_EQ(comando::escribir_json(e.campos.at(0), leido(m.json).valor(), sin_signo(bytes)),
                  std::string("campo v: ") + m.problema)
            << m.opciones << m.json;
        EXPECT_EQ(bytes, std::string(m.tamano, '\x5a')) << m.opciones << m.json;
    }
    // JSON numbers reach every numeric type, booleans the flags.
    const comando::esquema d = un_campo("tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", 4);
    std::string bytes(4, '\0');
    // One decimal where the scale has two: the value is scaled up to -123450, the same bytes as
    // -1234.50 gives.
    EXPECT_EQ(comando::escribir_json(d.campos[0], leido("-1234.5").valor(), sin_signo(bytes)), std::nullopt);
    EXPECT_EQ(bytes, "\xc6\x1d\xfe\xff");
    const comando::esquema l = un_campo("tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", 1);
    std::string flag(1, '\0');
    // The number 1 stands for true and is stored as the layout's own byte, S, not as 0x01. The 2
    // among the refusals above shows that other numbers are not taken for true.
    EXPECT_EQ(comando::escribir_json(l.campos[0], leido("1").valor(), sin_signo(flag)), std::nullopt);
    EXPECT_EQ(flag, "S");
}

TEST(Tipos, VerificarFindsBytesThatAreNoValue) {
    struct hallazgo {
        const char* opciones;
        std::string bytes;
        const char* problema;
    };
    // Some of these are wrong by a single step. In 1a 2c a digit is a, and in 12 3a the sign is.
    // 2025 has no February 29. The eight bytes of the unix date are 253402300800 seconds, which is
    // 10000-01-01T00:00:00Z, one second past the last date accepted.
    const hallazgo hallazgos[] = {
        {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 2\n", "\x1a\x2c",
         "el campo v no es un decimal empaquetado válido"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 2\n", "\x12\x3a",
         "el campo v no es un decimal empaquetado válido"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"empaquetado\"\nlargo = 2\n", std::string(2, '\0'),
         "el campo v no es un decimal empaquetado válido"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 4\n", "12a4",
         "el campo v no es un decimal en cifras"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 4\n", "    ",
         "el campo v no es un decimal en cifras"},
        {"tipo = \"decimal\"\nescala = 0\nformato = \"texto\"\nlargo = 4\n", "12- ",
         "el campo v no es un decimal en cifras"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261332", "el campo v no tiene una fecha válida"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20250229", "el campo v no tiene una fecha válida"},
        {"tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "2026-1-1", "el campo v no tiene una fecha válida"},
        {"tipo = \"fecha\"\nformato = \"%d/%m/%Y\"\nlargo = 10\n", "23-12-2026",
         "el campo v no tiene una fecha válida"},
        {"tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\n", std::string("\x80\x41\xf4\xff\x3a\x00\x00\x00", 8),
         "el campo v tiene una fecha fuera de 0001-01-01 a 9999-12-31"},
        {"tipo = \"lógico\"\n", "\x07", "el campo v tiene el byte 7, que no es verdadero ni falso"},
        {"tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "s",
         "el campo v tiene el byte 115, que no es verdadero ni falso"},
        {"tipo = \"texto\"\nlargo = 4\n", "abcd", "el campo v no tiene terminador"},
        {"tipo = \"texto\"\nlargo = 6\n", std::string("P\xe9rez\0", 6), "el campo v no es texto válido en UTF-8"},
        {"tipo = \"texto\"\nlargo = 6\n", std::string("\xf4\x90\x80\x80\0", 6),
         "el campo v no es texto válido en UTF-8"},
        {"tipo = \"texto\"\nlargo = 2\ncodificacion = \"cp1252\"\n", std::string("\x81\0", 2),
         "el campo v no es texto válido en cp1252"},
    };
    for (const hallazgo& h : hallazgos) {
        const comando::esquema e = un_campo(h.opciones, h.bytes.size());
        // These messages open with "el campo v", as statements about stored bytes, where the
        // refusals of import open with "campo v: ". `h.bytes.size()` sets the size of the slot, as
        // in the round trip.
        EXPECT_EQ(comando::revisar(e.campos.at(0), sin_signo(h.bytes)), std::string(h.problema))
            << nombre_de({h.opciones, h.bytes, "", ""});
        std::string salida;
        const bool mostrado = comando::agregar_texto(salida, e.campos[0], sin_signo(h.bytes));
        // A text shows even so (UTF-8 and zero-terminated texts as their
        // bytes); anything else has no value to show.
        const bool texto = std::string_view(h.opciones).starts_with("tipo = \"texto\"") &&
                           std::string_view(h.opciones).find("cp1252") == std::string_view::npos;
        // Being invalid and being impossible to show are different things. A text without
        // terminator or with bad UTF-8 still shows, but 0x81 has no character in cp1252 and so no
        // UTF-8 to show, which is why that text is left out of the exception.
        EXPECT_EQ(mostrado, texto) << h.opciones;
    }
    // Zero-padded and space-padded texts need no terminator; zero-padded
    // binary texts are never wrong.
    for (const char* opciones :
         {"tipo = \"texto\"\nlargo = 4\nrelleno = \"ceros\"\n", "tipo = \"texto\"\nlargo = 4\nrelleno = \"espacios\"\n",
          "tipo = \"texto\"\nlargo = 4\nrelleno = \"ceros\"\ncodificacion = \"binario\"\n"}) {
        // abcd fills the four bytes to the last, the case that the default padding reports above
        // as having no terminator.
        const comando::esquema e = un_campo(opciones, 4);
        EXPECT_EQ(comando::revisar(e.campos[0], sin_signo(std::string("abcd"))), std::nullopt) << opciones;
    }
    const comando::esquema b =
        un_campo("tipo = \"texto\"\nlargo = 4\nrelleno = \"ceros\"\ncodificacion = \"binario\"\n", 4);
    // Bytes that are no UTF-8, in a field without a terminator: with this padding and this
    // encoding neither is a ground for complaint.
    EXPECT_EQ(comando::revisar(b.campos[0], sin_signo(std::string("\xff\xfe\x01\x02"))), std::nullopt);
}

TEST(Tipos, SqliteValues) {
    // One support buffer, passed again with each conversion. A value whose `datos` refers to it is
    // good only until the next call, so the checks on `v` come before `v` is assigned again.
    std::string apoyo;
    const auto valor = [&](const char* opciones, const std::string& bytes) {
        static std::vector<comando::esquema> vivos; // the fields outlive the values that point into them
        vivos.push_back(un_campo(opciones, bytes.size()));
        // The field is taken from the vector and not from a local esquema, which would be gone
        // when the lambda returns.
        return comando::valor_sqlite(vivos.back().campos[0], sin_signo(bytes), apoyo);
    };
    using clase = comando::valor_sql::clase;
    auto v = valor("tipo = \"entero\"\nbytes = 8\n", std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8));
    EXPECT_EQ(v.tipo, clase::entero);
    EXPECT_EQ(v.entero, INT64_MIN);
    v = valor("tipo = \"entero\"\nbytes = 8\nsigno = false\n", "\xff\xff\xff\xff\xff\xff\xff\xff");
    // 18446744073709551615 is above the 9223372036854775807 that SQLite's signed 64-bit INTEGER
    // can hold. The value then has the kind `ninguno`, and `datos` carries the reason instead of
    // content.
    EXPECT_EQ(v.tipo, clase::ninguno);
    EXPECT_EQ(v.datos, "el campo v vale 18446744073709551615, más de lo que cabe en un INTEGER de SQLite");
    v = valor("tipo = \"real\"\nbytes = 4\n", "\xcd\xcc\xcc\x3d");
    EXPECT_EQ(v.tipo, clase::real);
    // Compared with 0.1F widened to double and not with 0.1: the four bytes hold the nearest
    // float, about 0.100000001, and widening keeps exactly that number.
    EXPECT_EQ(v.real, static_cast<double>(0.1F));
    v = valor("tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n", "\xc6\x1d\xfe\xff");
    EXPECT_EQ(v.tipo, clase::numerico);
    // The decimal travels as its digits and not as a double, so the final zero of its scale is
    // still there.
    EXPECT_EQ(v.datos, "-1234.50");
    v = valor("tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\npunto = true\nlargo = 6\n", "      ");
    EXPECT_EQ(v.tipo, clase::nulo);
    const std::string sin_fecha = "        ";
    v = valor("tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", sin_fecha);
    EXPECT_EQ(v.tipo, clase::nulo);
    v = valor("tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n", "20261223");
    EXPECT_EQ(v.tipo, clase::texto);
    EXPECT_EQ(v.datos, "2026-12-23");
    v = valor("tipo = \"lógico\"\nverdadero = \"S\"\nfalso = \"N\"\n", "S");
    EXPECT_EQ(v.tipo, clase::entero);
    // The stored S becomes the integer 1: the database gets the truth value, not the byte that the
    // layout chose for it.
    EXPECT_EQ(v.entero, 1);
    // A named string, so that the bytes still exist when `v.datos` is compared with them after the
    // call. The zero at the end has to count as data in a blob, so the length is given.
    const std::string crudo("\xde\x00", 2);
    v = valor("tipo = \"bytes\"\nlargo = 2\n", crudo);
    EXPECT_EQ(v.tipo, clase::blob);
    EXPECT_EQ(v.datos, crudo);
    v = valor("tipo = \"texto\"\nlargo = 6\ncodificacion = \"latin1\"\n", std::string("P\xe9rez\0", 6));
    EXPECT_EQ(v.tipo, clase::texto);
    EXPECT_EQ(v.datos, "P\xc3\xa9rez");
}

// A unix date takes the years the check takes back: 0001 to 9999.
TEST(Fechas, AUnixDateOfTheYearZeroIsRefused) {
    // Eight bytes, so that the number of seconds fits easily and the year is the only ground for
    // refusing the date.
    const comando::esquema e = un_campo("tipo = \"fecha\"\nformato = \"unix\"\nbytes = 8\n", 8);
    std::array<unsigned char, 8> b{};
    const std::optional<std::string> mal = comando::escribir_texto(e.campos.at(0), "0000-12-24T11:47:25Z", b.data());
    ASSERT_TRUE(mal.has_value());
    // Looks for the sentence inside the message, so the test does not depend on what stands around
    // it. The ASSERT before it keeps an empty optional from being dereferenced.
    EXPECT_NE(mal->find("no es una fecha de 0001-01-01 a 9999-12-31"), std::string::npos) << *mal;
    EXPECT_EQ(b, (std::array<unsigned char, 8>{}));
    // The first second of the year 1 is the lower limit itself and is accepted, which shows that
    // the limit belongs to the range.
    EXPECT_FALSE(comando::escribir_texto(e.campos.at(0), "0001-01-01T00:00:00Z", b.data()).has_value());
}

// A byte order mark in one value tells nothing of the next: the same bytes
// read the same wherever they come in a listing.
TEST(Codigos, AMarkInOneValueDoesNotChangeHowTheNextReads) {
    // Neither name says a byte order, so a mark at the start of a text may decide it. A converter
    // that kept that decision would read the next value differently.
    for (const char* nombre : {"utf-16", "utf-32"}) {
        SCOPED_TRACE(nombre);
        const auto pagina = comando::pagina_codigos::abrir(nombre);
        ASSERT_NE(pagina, nullptr);
        // Bytes that tell the two orders apart and carry no mark. In UTF-16 the last pair is
        // U+3055 read big-endian and U+5530 read little-endian. In UTF-32 the four bytes are
        // U+3055 in one order and past the last code point in the other.
        const std::string_view bytes("\x00\x00\x30\x55", 4);
        std::string sola;
        // The reading before any mark has been seen is the reference. No fixed text is expected,
        // only that later readings agree with this one.
        const bool valida = pagina->a_utf8(bytes, sola);
        // Marks of both orders in both widths, each followed by an A. They go to both encodings,
        // so some do not suit the one under test; whether they convert is ignored, since only
        // their effect on the next value matters.
        for (const std::string_view marca :
             {std::string_view("\xfe\xff\x00\x41", 4), std::string_view("\xff\xfe\x41\x00", 4),
              std::string_view("\x00\x00\xfe\xff\x00\x00\x00\x41", 8),
              std::string_view("\xff\xfe\x00\x00\x41\x00\x00\x00", 8)}) {
            std::string antes;
            (void)pagina->a_utf8(marca, antes);
            std::string despues;
            // Validity has to stay the same as well as the text, because a remembered order could
            // turn valid bytes into invalid ones without giving any output to compare.
            EXPECT_EQ(pagina->a_utf8(bytes, despues), valida);
            EXPECT_EQ(despues, sola);
            // `valido` judges the same bytes without producing text, and has to agree with
            // `a_utf8` after a mark too.
            EXPECT_EQ(pagina->valido(bytes), valida);
        }
    }
}

} // namespace
