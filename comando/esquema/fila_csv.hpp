// Values and rows as CSV (RFC 4180): a value quoted, with its quotes
// doubled, exactly when it holds the separator, a quote, a CR or an LF.
#ifndef COMANDO_FILA_CSV_HPP
#define COMANDO_FILA_CSV_HPP

#include "esquema.hpp"
#include "tipo.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// The byte that --separador names: one byte, or "tab". Anything else, a
// quote or a line end throws fallo{uso, "--separador: ..."}.
char separador_de(const std::string& texto);

// The field's text as a CSV value, with a comma between values.
bool agregar_valor_csv(std::string& salida, const campo& c, const unsigned char* registro);

// Appends `valor` to `salida` as a CSV value, with `separador` in place of
// the comma.
void agregar_cadena_csv(std::string& salida, std::string_view valor, char separador = ',');

// The rows of a CSV listing. Each field's writer (its type's, chosen once a
// field) and the most bytes its value takes are found once, so that a row
// is written by pointer into room made for all of it at once: one resize of
// the caller's buffer a row, no call into std::string a value.
class fila_csv {
public:
    // The fields to list, in their order, with `separador` between values;
    // a value holding it, a quote, a CR or an LF is quoted.
    explicit fila_csv(const std::vector<const campo*>& campos, char separador = ',');

    // Appends one row to `salida`: `indice`, `estado` and each field's
    // value, then a line end. nullptr when the row is whole; else the first
    // field whose bytes are no value, with `salida` holding what it held and
    // then anything.
    const campo* agregar(std::string& salida, std::int64_t indice, std::string_view estado,
                         const unsigned char* registro) const;

private:
    struct paso {
        const campo* c;
        escritor poner; // nullptr for a text iconv converts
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

} // namespace comando

#endif
