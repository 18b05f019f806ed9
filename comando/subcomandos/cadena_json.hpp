// JSON strings as the listings write them: through nlohmann-json's own
// serializer, into the caller's buffer.
#ifndef COMANDO_CADENA_JSON_HPP
#define COMANDO_CADENA_JSON_HPP

#include <string>
#include <string_view>

namespace comando {

// Appends `texto` to `salida` as a JSON string: quoted, with the quote, the
// backslash and the control characters escaped, and every other character
// as it is. False, with `salida` as it was, when `texto` is not valid UTF-8.
// Safe on many threads at once; allocates nothing once its buffers have
// grown.
bool agregar_cadena_json(std::string& salida, std::string_view texto);

} // namespace comando

#endif
