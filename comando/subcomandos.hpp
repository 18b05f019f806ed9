// The subcommands of `directo`, one file each; main.cpp parses the command
// line into `opciones` and calls one of them. Each returns the exit status,
// or throws fallo.
#ifndef COMANDO_SUBCOMANDOS_HPP
#define COMANDO_SUBCOMANDOS_HPP

#include "esquema.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace comando {

struct opciones {
    std::string archivo;
    std::string esquema;     // the layout file, or empty when --tamano is given
    std::int32_t tamano = 0; // --tamano
    std::int32_t cantidad = 0;
    bool reemplazar = false;
    std::string estado = "todos"; // listar: ocupado, borrado, todos
    std::string formato;          // listar: tabla, csv, jsonl; importar: csv, jsonl
    std::string entrada = "-";    // importar: the input file, or standard input
    std::string sqlite;           // exportar: the database
    std::string tabla;            // exportar: the table, or the layout's name
    std::FILE* avisos = stderr;   // where a subcommand's own problem lines go
    bool lineas = false;          // editar: the line mode even on a terminal
};

// The layout the options name: the layout file, or bare slots of --tamano.
inline esquema esquema_de(const opciones& o) {
    return o.esquema.empty() ? solo_tamano(o.tamano) : cargar_esquema(o.esquema);
}

int crear(const opciones& o);
int info(const opciones& o);
int listar(const opciones& o);
int verificar(const opciones& o);
int purgar(const opciones& o);
int importar(const opciones& o);
int exportar(const opciones& o);
int editar(const opciones& o);

} // namespace comando

#endif
