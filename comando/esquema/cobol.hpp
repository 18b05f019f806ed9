// A layout from a COBOL copybook: the record its 01 level describes, as the
// TOML text a user can read and edit, one field per elementary item with a
// comment naming its line. A small, strict reader of the data description
// entries a copybook holds (levels 01 to 49 and 77, PICTURE, USAGE, SIGN,
// OCCURS, REDEFINES, VALUE, FILLER); anything else is refused naming its
// line, never guessed at.
#ifndef COMANDO_COBOL_HPP
#define COMANDO_COBOL_HPP

#include <string>
#include <string_view>

namespace comando {

// How GnuCOBOL lays the records of a file out in its slots.
enum class organizacion_cobol {
    secuencial, // ORGANIZATION SEQUENTIAL: the records one after another
    relativo,   // ORGANIZATION RELATIVE: each record after its 8-byte length
    lineas,     // LINE SEQUENTIAL written fixed (COB_LS_FIXED): each record and a line feed
};

struct opciones_cobol {
    std::string nombre; // the copybook as messages name it
    organizacion_cobol organizacion = organizacion_cobol::secuencial;
    std::string codificacion; // the texts' and digits' code page; empty: ASCII
};

// The layout's TOML text for the first 01 level of `texto`. Throws
// fallo{uso, "NOMBRE:L: reason"} for what it cannot describe.
std::string esquema_de_cobol(std::string_view texto, const opciones_cobol& o);

} // namespace comando

#endif
