// A layout from a dBASE file's own header: its record of a deletion flag
// and the fields its descriptors name (C, N, F, D, L), the header kept as
// it is but for the record count, which the layout says where to keep
// true, and the end mark after the records. What a layout cannot hold
// (memo fields, a header of another shape, one that lies about the sizes)
// is refused naming its descriptor or the header's bytes, never guessed at.
#ifndef COMANDO_DBASE_HPP
#define COMANDO_DBASE_HPP

#include <cstdint>
#include <istream>
#include <string>

namespace comando {

struct opciones_dbase {
    std::string nombre;       // the file as messages name it
    std::string codificacion; // the texts' code page; empty: the one the header names
};

// The layout's TOML text for the dBASE file read from `archivo` (positioned
// anywhere: it is read from its start), of `tamano` bytes. Throws fallo{uso,
// "NOMBRE: reason"} for what it cannot describe, fallo{rechazo, ...} when it
// cannot be read.
std::string esquema_de_dbase(std::istream& archivo, std::int64_t tamano, const opciones_dbase& o);

} // namespace comando

#endif
