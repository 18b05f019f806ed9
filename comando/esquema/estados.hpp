// A slot's status as the layout has it: read, written, and the slots a
// subcommand takes by it. Every status feature goes through here: listar,
// exportar, info, verificar, purgar, importar, the editor and SQL. The
// status is the classic byte 0 (0 empty, 1 occupied, 2 deleted), none
// (estado = "ninguno": every slot a record), or a field of the slot with a
// table of its values ([estado]).
#ifndef COMANDO_ESTADOS_HPP
#define COMANDO_ESTADOS_HPP

#include "esquema.hpp"

#include <directo/formato.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace comando {

// The status of a slot whose status bytes hold none of the layout's values.
inline constexpr unsigned char estado_desconocido = 3;

// The status of a field's slot, by the table of its values.
unsigned char estado_en_su_campo(const estado_en_campo& en, const unsigned char* registro, std::int32_t tamano);

// The slot's status: directo::estado::vacio, ocupado, borrado, or
// estado_desconocido. Without a status every slot is a record: occupied.
inline unsigned char estado_de(const esquema& e, const unsigned char* registro) {
    switch (e.estado) {
    case estado_registro::byte:
        return std::min(registro[0], estado_desconocido);
    case estado_registro::ninguno:
        return directo::estado::ocupado;
    case estado_registro::campo:
        break;
    }
    return estado_en_su_campo(*e.estado_campo, registro, e.tamano);
}

// Whether the layout's slots have a status at all.
inline bool con_estado(const esquema& e) { return e.estado != estado_registro::ninguno; }

// Whether a slot of the layout can be empty: not without a status, nor with
// a status field that has no empty value (dBASE).
inline bool con_vacio(const esquema& e) {
    return e.estado == estado_registro::byte || (e.estado_campo && e.estado_campo->vacio);
}

// Whether the status lies in byte 0 and nowhere else (the library's own).
inline bool estado_clasico(const esquema& e) { return e.estado == estado_registro::byte; }

// Marks `registro` occupied or deleted, its data kept. Nothing without a
// status.
void poner_estado(const esquema& e, unsigned char* registro, unsigned char estado);

// Makes `registro` an empty slot of the layout: esquema::vaciado (zeros for
// a layout made without one).
void vaciar(const esquema& e, unsigned char* registro);

// Whether `a` and `b` differ in their status bytes and nowhere else.
bool solo_cambia_estado(const esquema& e, const unsigned char* a, const unsigned char* b);

// Whether an empty slot holds nothing but its status: zeros, or the
// layout's empty record, in every other byte.
bool vacio_sin_datos(const esquema& e, const unsigned char* registro);

// A slot's number as the user sees and gives it: its index from 0, plus the
// layout's first number.
inline std::int64_t numero_de(const esquema& e, std::int64_t indice) { return indice + e.primer_registro; }

// The index of the slot numbered `numero`; a negative one for a number below
// the first (0 where slots count from 1).
inline std::int64_t indice_de(const esquema& e, std::int64_t numero) { return numero - e.primer_registro; }

// Why a number below the first is no slot's: "los registros se numeran
// desde 1".
inline std::string numero_primero(const esquema& e) {
    return "los registros se numeran desde " + std::to_string(e.primer_registro);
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
