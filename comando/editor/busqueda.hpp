// What `directo editar` searches and filters by: a text in any column, or a
// comparison of one field ("codigo = 42", "apellido=perez", "alta >
// 2024-01-01"), read from what the user typed.
#ifndef COMANDO_BUSQUEDA_HPP
#define COMANDO_BUSQUEDA_HPP

#include "columnas.hpp"
#include "esquema.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace comando {

enum class comparacion { contiene, igual, distinto, menor, menor_o_igual, mayor, mayor_o_igual };

// Every column a search looks in: the status and every field, as the table
// shows them.
inline constexpr int todas_las_columnas = -1;
static_assert(todas_las_columnas != columna_estado);

// A search as read. `campo` is todas_las_columnas, columna_estado for the
// status alone, or the index of a field.
struct busqueda {
    std::string texto; // as typed
    bool exacta = false;
    int campo = todas_las_columnas;
    comparacion como = comparacion::contiene;
    std::string buscado; // the text looked for, folded unless exacta; a comparison's value as its key (claves.hpp)
};

// Reads a search: "CAMPO OP VALOR" when the text before its first <, >, =
// or != (blanks around it are dropped) names a field of the layout or
// "estado", with OP one of = != < <= > >=; any other text is looked for in
// every column. = and != compare texts folded (unless `exacta`), and other
// values by what they are (42 = 042, 1.5 = 1.50); < and > only numbers and
// dates. The problem when the value is none of its field ("campo codigo: no
// es un entero de 32 bits: x"), when the comparison does not apply to it,
// or when there is nothing to look for.
std::variant<busqueda, std::string> leer_busqueda(const esquema& e, std::string_view texto, bool exacta);

// The comparison of field `campo` (or columna_estado) with `valor`, taken as it is
// (no blanks dropped), as leer_busqueda reads "CAMPO OP VALOR".
std::variant<busqueda, std::string> leer_comparacion(const esquema& e, int campo, comparacion como,
                                                     std::string_view valor, bool exacta);

// Looks for a search in slots (whole slots of the layout). Empty slots hold
// only their status: a text is found in its name, nothing in their fields.
class buscador {
public:
    buscador(const esquema& e, busqueda b);

    bool coincide(const unsigned char* registro);
    const busqueda& que() const { return b_; }

private:
    bool en_campo(const campo& c, const unsigned char* registro);

    const esquema& e_;
    busqueda b_;
    bool con_estado_;
    std::string valor_; // reused from slot to slot
    std::string clave_;
    std::string apoyo_;
};

} // namespace comando

#endif
