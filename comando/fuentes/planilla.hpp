// A spreadsheet's CSV, as importar is told it was saved: in another code
// page (Latin-1, Windows-1252, through iconv), with a decimal comma, with
// dates in a pattern of their own (28/02/2024). Each value is brought to
// the command's own form (UTF-8, a point, ISO 8601) before its field reads
// it, so that every field type reads it as it reads any input.
#ifndef COMANDO_PLANILLA_HPP
#define COMANDO_PLANILLA_HPP

#include "codigos.hpp"
#include "esquema.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace comando {

struct planilla {
    std::shared_ptr<pagina_codigos> pagina; // the input's code page; nullptr: UTF-8
    bool coma_decimal = false;              // "3,5" is three and a half in a real or decimal field
    std::string formato_fecha;              // "%d/%m/%Y": the dates' pattern; empty: ISO 8601
};

// The code page `nombre` for the input, or fallo{uso, "--codificación: ..."}
// when iconv does not know it or it does not write ASCII as itself (the
// separators and quotes of CSV must be the bytes they are).
std::shared_ptr<pagina_codigos> pagina_de_entrada(const std::string& nombre);

// A name of the header in UTF-8: `nombre` itself, or its conversion in
// `tampon`; nullopt when it is no text of the code page.
std::optional<std::string_view> nombre_en_utf8(const planilla& p, std::string_view nombre, std::string& tampon);

// The value `v` of field `c` in the command's own form: `v` itself, or what
// `tampon` holds; or the reason it cannot be (`porque`) and nullopt. A date
// without the pattern's option is read by the field's own pattern when it
// is not ISO 8601 ("20240228" for formato = "%Y%m%d").
std::optional<std::string_view> en_forma_propia(const planilla& p, const campo& c, std::string_view v,
                                                std::string& tampon, std::string& porque);

} // namespace comando

#endif
