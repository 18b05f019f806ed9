/*
 * Turns the chosen class of destination into its object; sqlite leaves the switch and is made by
 * the last return.
 */
#include "destino.hpp"

#include "destinos.hpp"

namespace comando {

std::unique_ptr<destino_filas> elegir_destino(const opciones_destino& o) {
    switch (o.clase) {
    case clase_destino::postgres:
        return destinos::destino_postgres(o);
    case clase_destino::xlsx:
        return destinos::destino_xlsx(o);
    case clase_destino::sqlite:
        break;
    }
    return destinos::destino_sqlite(o);
}

} // namespace comando
