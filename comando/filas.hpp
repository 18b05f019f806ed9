// Rows to import, read from CSV (with a header row, or the columns given) or
// JSON Lines, the two formats `listar` writes, and turned into slot images:
// the status byte and the fields, every other byte zero. Every row is
// checked; nothing is written here, and nothing of a row is kept once it has
// been handed on: the input streams through a buffer of a fixed size, so
// that any number of rows reads in the same memory, and no value or line is
// kept past the most a row of the layout can take (a longer one is a
// problem, and a CSV input is read no further).
#ifndef COMANDO_FILAS_HPP
#define COMANDO_FILAS_HPP

#include "esquema.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace comando {

enum class formato_filas { csv, jsonl };

struct opciones_filas {
    formato_filas formato = formato_filas::csv;
    char separador = ',';              // CSV
    std::vector<std::string> columnas; // CSV without a header row: its columns, in order
    bool libres = false;               // a row may come without a slot number
};

// The slot of a row that came without one (under opciones_filas::libres).
inline constexpr std::int32_t sin_registro = -1;

// What the reader finds, in input order.
class receptor_filas {
public:
    receptor_filas() = default;
    receptor_filas(const receptor_filas&) = delete;
    receptor_filas& operator=(const receptor_filas&) = delete;
    receptor_filas(receptor_filas&&) = delete;
    receptor_filas& operator=(receptor_filas&&) = delete;
    virtual ~receptor_filas() = default;

    // A row without problems starting at `linea` (from 1): its slot (or
    // sin_registro) and its slot image, valid during the call.
    virtual void fila(std::int64_t linea, std::int32_t registro, const unsigned char* imagen) = 0;
    // A problem of the row starting at `linea`.
    virtual void problema(std::int64_t linea, const std::string& texto) = 0;
};

// Reads every row from the open file descriptor `fd` (from where it stands
// to its end) for a file of `registros` slots. A read that fails throws
// fallo{rechazo, "nombre: reason"}; columns given that are not the layout's
// throw fallo{uso, "--columnas: ..."}.
void leer_filas(const esquema& e, std::int32_t registros, int fd, const std::string& nombre, const opciones_filas& o,
                receptor_filas& r);

// Lays a row's image (as receptor_filas::fila hands it on) over the bytes
// of its slot, `registro`: the status byte, and each field whose value the
// row changes. A layout describes a slot, it does not own it: every byte no
// field describes, and every field the row gives the value it holds already
// (in whatever bytes), stays as it was.
void poner_fila(const esquema& e, const unsigned char* imagen, unsigned char* registro);

// The byte that --separador names: one byte, or "tab". Anything else, a
// quote or a line end throws fallo{uso, "--separador: ..."}.
char separador_de(const std::string& texto);

} // namespace comando

#endif
