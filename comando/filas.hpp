// Rows to import, read from CSV (with a header row) or JSON Lines, the two
// formats `listar` writes, and turned into whole slot images: the status
// byte, the fields, every other byte zero. Every row is checked; nothing is
// written here.
#ifndef COMANDO_FILAS_HPP
#define COMANDO_FILAS_HPP

#include "esquema.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

struct problema {
    std::int64_t linea; // where the row starts in the input, from 1
    std::string texto;
};

struct fila {
    std::int32_t registro;
    std::int64_t linea;
    std::size_t imagen; // index of its slot image in lote::imagenes
};

struct lote {
    std::vector<fila> filas;             // the rows without problems, in slot order
    std::vector<unsigned char> imagenes; // tamano bytes per row
    std::vector<problema> problemas;     // by line
};

enum class formato_filas { csv, jsonl };

// Reads every row of `texto` for a file of `registros` slots. A row is kept
// only when it has no problem; a slot named twice is a problem of the later
// row.
lote leer_filas(const esquema& e, std::int32_t registros, std::string_view texto, formato_filas formato);

} // namespace comando

#endif
