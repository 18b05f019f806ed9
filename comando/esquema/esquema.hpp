// The record layout of a slot file, read from a TOML file:
//
//     tamano = 208
//     [[campo]]
//     nombre = "codigo"
//     tipo = "entero"          # signed 32-bit little-endian, 4 bytes
//     desplazamiento = 4
//     [[campo]]
//     nombre = "apellido"
//     tipo = "texto"           # `largo` bytes of zero-terminated text
//     largo = 100
//     desplazamiento = 8
//
// With `estado = "byte"` (the default) byte 0 is the status byte and belongs
// to no field; with `estado = "ninguno"` every slot is a record and any byte
// may belong to a field; a table [estado] makes the status a field of the
// slot, of any type, with its values for ocupado, borrado and (optionally)
// vacio (estados.hpp reads and writes it). `primer_registro = 1` numbers the
// slots from 1 wherever a number is shown or taken. Fields lie inside the slot, do not overlap, have
// names that differ regardless of ASCII case, and none is named "registro"
// or "estado" (the listing's own columns) in any case. A field of `repeticiones = N` stands for N fields one after
// another, named nombre_1 to nombre_N.
#ifndef COMANDO_ESQUEMA_HPP
#define COMANDO_ESQUEMA_HPP

#include "codigos.hpp"
#include "tipo.hpp"

#include <directo/formato.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace comando {

enum class orden_bytes { little, big };

// How a decimal holds its digits.
enum class formato_decimal {
    binario,     // an integer of `largo` bytes, `signo` and `orden`
    empaquetado, // two digits a byte, the last nibble the sign
    texto,       // digits with an optional leading sign, or a trailing one
    zonado,      // a digit a byte, the sign overpunched on the last digit (or the first)
};

// Where a digit decimal has its sign: a separate sign before or after the
// digits ("texto"), or the digit that carries it ("zonado").
enum class lugar_signo { inicial, final };

// The characters of numbers and dates (ASCII digits, signs, blank, point and
// the separators of a date pattern) in a one-byte code page that writes them
// otherwise (EBCDIC): each file byte's ASCII character (0 for none) and each
// character's byte.
struct cifras_pagina {
    std::array<unsigned char, 256> a_ascii{};
    std::array<unsigned char, 128> desde_ascii{};
};

// How a text fills its bytes.
enum class relleno_texto {
    cero,     // zero-terminated: at most largo - 1 bytes
    ceros,    // zero-padded: all largo bytes usable
    espacios, // blank-padded: trailing blanks are padding
};

struct campo {
    std::string nombre;               // the column's name: nombre_i for a repetition
    const tipo_campo* tipo = nullptr; // its type's record (tipo.hpp)
    std::int32_t desplazamiento = 0;
    std::int32_t largo = 4; // bytes of the field (of one repetition)

    // entero, decimal binario, fecha unix: a two's complement or unsigned
    // integer of `largo` bytes. real: IEEE 754 of `largo` bytes.
    bool signo = true;
    orden_bytes orden = orden_bytes::little;

    // decimal
    std::int32_t escala = 0;
    formato_decimal formato = formato_decimal::binario;
    lugar_signo signo_en = lugar_signo::inicial; // texto and zonado
    bool punto = false; // texto: the point written before the scale's digits, blanks in front (dBASE's N)
    // texto and zonado decimals, pattern dates: their characters in the
    // field's code page; null when it writes them as ASCII does.
    std::shared_ptr<const cifras_pagina> cifras;

    // fecha: a pattern of %Y %m %d %H %M %S and literal bytes, `largo` bytes
    // long; empty for seconds since 1970 (unix).
    std::string patron;
    // fecha: the parts shown: 3 (the date), 4 (and the hour), 5 (and the
    // minutes) or 6 (and the seconds, as a unix date always has).
    std::int32_t partes = 6;
    // fecha with a pattern, as read from it once: the offset in the field of
    // the digits of %Y %m %d %H %M %S, in that order (-1 for a part the
    // pattern lacks), and each literal byte with its offset.
    std::array<std::int32_t, 6> donde_partes{-1, -1, -1, -1, -1, -1};
    std::vector<std::pair<std::int32_t, char>> literales;
    // fecha with %y: the first of the hundred years two digits name (1950:
    // 50 is 1950, 49 is 2049). With %j: the offset of the day of the year.
    bool anio_corto = false;
    std::int32_t pivote = 0;
    std::int32_t donde_dia_del_anio = -1;
    // fecha unix: the seconds that mean no date, or none (`sin_fecha =
    // false`: every value, 0 too, is a date).
    std::optional<std::int64_t> sin_fecha_unix = 0;

    // logico
    unsigned char verdadero = 1;
    unsigned char falso = 0;
    std::optional<unsigned char> desconocido; // the byte of an unknown value (dBASE's ?), listed empty

    // texto
    relleno_texto relleno = relleno_texto::cero;
    std::shared_ptr<pagina_codigos> pagina; // null: bytes as they are ("binario")
};

// The slot count a header holds: an unsigned integer of `bytes` (1, 2, 4
// or 8) at `desplazamiento` in the header.
struct cuenta_cabecera {
    std::int32_t desplazamiento = 0;
    std::int32_t bytes = 4;
    orden_bytes orden = orden_bytes::little;
};

// The bytes around the slots ([cabecera] and [cola]): the header before
// slot 0, the trailer after the last slot, and what crear writes in them.
struct marco_esquema {
    std::int64_t cabecera = 0;
    std::string contenido_cabecera; // `cabecera` bytes: the given ones, the rest zeros
    std::optional<cuenta_cabecera> cuenta;
    bool con_cola = false;      // a [cola] table
    bool cola_resto = false;    // bytes = "resto": whatever follows the last whole slot
    std::string contenido_cola; // a fixed trailer's bytes (the given ones, the rest zeros), or resto's given ones
};

enum class estado_registro {
    byte,    // byte 0 is the status byte: 0 empty, 1 occupied, 2 deleted
    ninguno, // no status byte: every slot is an occupied record
    campo,   // a field of the slot holds the status, by a table of its values ([estado])
};

// A status held in a field of the slot: the bytes of each of its values, as
// the field's type writes them (compared as the listing shows them, so that
// another form of the same value is that value too).
struct estado_en_campo {
    campo c; // named "estado", at its offset in the slot
    std::string ocupado;
    std::string borrado;
    // Absent: no slot is ever empty (dBASE). Equal to borrado (a COBOL
    // relative record length of 0): a slot whose other bytes are all zero is
    // empty, else deleted.
    std::optional<std::string> vacio;
    bool vacio_es_borrado = false;
};

struct esquema {
    std::string nombre; // the layout file's name without ".toml"; empty for --tamaño or standard input
    std::int32_t tamano = 0;
    estado_registro estado = estado_registro::byte;
    std::optional<estado_en_campo> estado_campo; // with estado_registro::campo
    // The number the first slot is shown and taken by: 0, or 1 where the
    // format counts from 1 (COBOL relative keys).
    std::int64_t primer_registro = 0;
    std::vector<campo> campos; // in file order, repetitions one by one
    // Bytes no field describes that every record of the format holds (a
    // line sequential file's line end), by their offset: part of the empty
    // record, so that every record made new carries them.
    std::vector<std::pair<std::int32_t, std::string>> constantes;
    std::string ruta; // the layout file as it was named; empty for --tamano
    // An empty record: each field in its empty form (zeros where they are
    // a value of the field, else its empty value, 0 or false: a packed
    // zero, zero digits, blanks), every other byte zero. What an empty slot
    // lists, and what crear writes in a layout without a status byte.
    std::string vacio;
    // The bytes of a slot made empty (crear, wiping, purgar): zeros with a
    // status byte or a status that is empty when all else is zero; the empty
    // record with the empty value where the status field has one; the empty
    // record, an occupied one, where no slot is ever empty.
    std::string vaciado;
    marco_esquema marco;
};

// The frame the library opens and creates the file with.
directo::marco marco_de(const esquema& e);

// Whether slots are added past the last one (importar --libres, an INSERT
// without registro): a layout with no empty slot (no status, or a status
// field without an empty value), or a header that counts the slots.
bool crece_al_final(const esquema& e);

// The count `e`'s header holds in `cabecera` (its bytes as read).
std::uint64_t cuenta_en(const esquema& e, const std::string& cabecera);

// Sets the count in `cabecera` to `cantidad`: false (nothing changed) when
// the count's bytes cannot hold it.
bool poner_cuenta(const esquema& e, std::string& cabecera, std::uint64_t cantidad);

// Reads and checks a layout file (`ruta` "-": standard input). Throws
// fallo{uso, "F:L: rule"} naming the line where the fault shows, or
// fallo{uso, "F: reason"} when it cannot be read.
esquema cargar_esquema(const std::string& ruta);

// A layout of `tamano`-byte slots with no fields.
esquema solo_tamano(std::int32_t tamano);

// Whether `a` and `b` are the same name, regardless of ASCII case: as a CSV
// header names columns, so the layout's names differ otherwise too.
bool mismo_nombre(std::string_view a, std::string_view b);

} // namespace comando

#endif
