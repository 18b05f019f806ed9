// The TOML reader's complaints in Spanish. toml++ tells a parse error only
// as an English text (and where it is): each of its fixed phrases has its
// Spanish here, the values it quotes kept as they came.
#ifndef COMANDO_RAZON_TOML_HPP
#define COMANDO_RAZON_TOML_HPP

#include <string>
#include <string_view>

namespace comando {

// The Spanish of toml++'s `descripcion` ("Error while parsing key-value
// pair: expected '=', saw 'ñ'"); a phrase it does not know is told as
// "texto que TOML no admite", never in English.
std::string razon_toml(std::string_view descripcion);

} // namespace comando

#endif
