// The registered field types, one record each (tipo.hpp), in the order the
// layout's messages name them. A new type is a file of its own that defines
// its record, one line here, and its keys in the layout reader (esquema.cpp).
#include "tipo.hpp"

#include <array>

namespace comando {

// Each defined in its family's file.
extern const tipo_campo tipo_entero;
extern const tipo_campo tipo_real;
extern const tipo_campo tipo_decimal;
extern const tipo_campo tipo_fecha;
extern const tipo_campo tipo_logico;
extern const tipo_campo tipo_bytes;
extern const tipo_campo tipo_texto;

namespace {

constexpr std::array registrados{
    &tipo_entero, &tipo_real, &tipo_decimal, &tipo_fecha, &tipo_logico, &tipo_bytes, &tipo_texto,
};

} // namespace

const tipo_campo* tipo_llamado(std::string_view nombre) {
    for (const tipo_campo* t : registrados) {
        if (t->nombre == nombre) {
            return t;
        }
    }
    return nullptr;
}

std::string nombres_de_tipos() {
    std::string nombres;
    for (std::size_t i = 0; i < registrados.size(); ++i) {
        if (i > 0) {
            nombres += i + 1 == registrados.size() ? " o " : ", ";
        }
        nombres += registrados[i]->nombre;
    }
    return nombres;
}

} // namespace comando
