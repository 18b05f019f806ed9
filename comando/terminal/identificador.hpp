// A name as a SQLite identifier: any name, quoted, so that no name of a
// table, a file's layout or a user's option ever reads as SQL.
#ifndef COMANDO_IDENTIFICADOR_HPP
#define COMANDO_IDENTIFICADOR_HPP

#include <string>
#include <string_view>

namespace comando {

// "name" with every quote doubled.
inline std::string identificador(std::string_view nombre) {
    std::string citado = "\"";
    for (const char c : nombre) {
        citado += c;
        if (c == '"') {
            citado += '"';
        }
    }
    return citado + "\"";
}

} // namespace comando

#endif
