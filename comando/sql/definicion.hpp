// What a directo table stands on: the slot file, its layout, and how a field
// whose bytes hold no value of its type is read; as the arguments of CREATE
// VIRTUAL TABLE give them.
#ifndef COMANDO_SQL_DEFINICION_HPP
#define COMANDO_SQL_DEFINICION_HPP

#include "esquema.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace comando::sql {

struct definicion_tabla {
    std::string archivo;
    std::shared_ptr<const esquema> formato;
    bool tolerante = false; // such a field reads as NULL, rather than failing the statement
};

// The arguments of CREATE VIRTUAL TABLE t USING directo(...), each as SQLite
// hands it over (the text between the commas): `archivo = 'F'`, then
// `esquema = 'L'` (a layout file) or `tamano = N` (bare slots), and
// optionally `tolerante = 1`. A value is a string in single or double
// quotes (a quote doubled inside it), or for a number its digits. With
// `propias` (the tables the command made for its own options), the one
// argument `definicion = N` stands for the Nth of them. Anything else throws
// fallo{uso, reason}; so does a layout that cannot be read.
definicion_tabla leer_definicion(const std::vector<std::string_view>& argumentos,
                                 const std::vector<definicion_tabla>* propias);

} // namespace comando::sql

#endif
