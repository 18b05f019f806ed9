// Spanish words the command's messages share at every layer.
#ifndef COMANDO_PALABRAS_HPP
#define COMANDO_PALABRAS_HPP

#include <cstdint>
#include <string>

namespace comando {

// "1 registro importado", "0 registros importados": the count and the
// words for one or for any other count.
std::string con_numero(std::int64_t n, const char* singular, const char* plural);

// The reason for something that exists but is neither a file nor a folder.
inline constexpr const char* no_es_regular = "no es un archivo regular";

} // namespace comando

#endif
