// Inside the editor (editar_modelo*.cpp): its work in the background, and
// the words of a failed result.
#ifndef COMANDO_EDITAR_TRABAJO_HPP
#define COMANDO_EDITAR_TRABAJO_HPP

#include "editar_modelo.hpp"
#include "frecuencias.hpp"
#include "orden_externo.hpp"

#include <directo/resultado.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace comando {

// A failed result as the status line says it: the refusal every program of
// the suite gives for a slot in use, the command's reasons otherwise.
std::string por_que(const directo::resultado& r);

// A pass over every slot in slot order, a block at a time, done a little at
// a time: counting the rows that pass the filter, gathering a sort's keys,
// counting a column's values.
struct editor::trabajo {
    enum class clase { conteo, orden, frecuencia };
    clase tipo;
    int campo = columna_registro; // the column sorted or counted
    bool descendente = false;
    std::int64_t siguiente = 0; // the next slot to read
    std::int64_t hasta = 0;     // the slots to go through
    std::vector<unsigned char> bloque;
    std::int64_t cuenta = 0; // the rows that passed
    std::unique_ptr<ordenador> orden;
    std::unique_ptr<frecuencias> valores;
    bool mezclando = false; // the sort's keys are all in: merging
    std::string clave;
    std::string apoyo;

    trabajo(clase t, std::int64_t cantidad) : tipo(t), hasta(cantidad) {}
};

} // namespace comando

#endif
