// A slot's status as the layout has it, and the slots a subcommand takes by
// it: one reading and one filter for listar, exportar, info, verificar and
// the editor.
#ifndef COMANDO_ESTADOS_HPP
#define COMANDO_ESTADOS_HPP

#include "esquema.hpp"

#include <directo/formato.hpp>

namespace comando {

// The slot's status byte; without one (estado = "ninguno") every slot is a
// record: occupied.
inline unsigned char estado_de(const esquema& e, const unsigned char* registro) {
    return e.estado == estado_registro::ninguno ? directo::estado::ocupado : registro[0];
}

// Which slots by their status.
enum class filtro_estado {
    todos,     // every slot, empty ones too
    no_vacios, // what listar and exportar take without --estado
    ocupados,
    borrados,
    vacios,
};

inline bool pasa(filtro_estado f, unsigned char estado) {
    switch (f) {
    case filtro_estado::todos:
        return true;
    case filtro_estado::no_vacios:
        return estado != directo::estado::vacio;
    case filtro_estado::ocupados:
        return estado == directo::estado::ocupado;
    case filtro_estado::borrados:
        return estado == directo::estado::borrado;
    case filtro_estado::vacios:
        break;
    }
    return estado == directo::estado::vacio;
}

} // namespace comando

#endif
