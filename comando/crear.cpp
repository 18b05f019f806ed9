// directo crear: a new file of empty slots.
#include "castellano.hpp"
#include "fallo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace comando {
namespace {

struct opciones_crear {
    std::int32_t cantidad = 0;
    bool reemplazar = false;
};

// Makes the file in one call and turns its outcome into a printed count or a thrown fallo: `uso`
// for a count that cannot fit, `rechazo` when the file could not be made.
void crear(const comunes& c, const opciones_crear& o) {
    const esquema e = esquema_de(c);
    // Tested before the file is touched, so that with --reemplazar a count too large for the
    // record size leaves the old file as it was.
    if (o.cantidad > directo::registros_alcanzables(e.tamano)) {
        throw fallo{uso, "--cantidad: " + std::to_string(o.cantidad) + " registros de " + std::to_string(e.tamano) +
                             " bytes no caben en un archivo de registros"};
    }
    // Without --reemplazar the file is made exclusively: an existing file is
    // never touched, even one that appears meanwhile.
    const directo::resultado r = directo::archivo_registros::crear(
        c.archivo, o.cantidad, e.tamano, o.reemplazar ? directo::creacion::reemplazar : directo::creacion::nuevo);
    switch (r.que) {
    case directo::desenlace::hecho:
        std::printf("%s\n", con_numero(o.cantidad, "registro creado", "registros creados").c_str());
        return;
    case directo::desenlace::en_uso:
        throw fallo{rechazo, c.archivo + ": otro programa lo tiene abierto; no se modifica"};
    case directo::desenlace::no_es_regular:
        throw fallo{rechazo, c.archivo + ": " + no_es_regular + "; no se modifica"};
    default:
        // Only an exclusive creation that met an existing file gets the hint about --reemplazar;
        // other failures, EEXIST under --reemplazar among them, go on to the general reason below.
        if (r.que == directo::desenlace::error_sistema && r.error == EEXIST && !o.reemplazar) {
            throw fallo{rechazo, c.archivo + ": ya existe; no se modifica (--reemplazar lo rehace)"};
        }
        throw fallo{rechazo, c.archivo + ": " + razon(r)};
    }
}

} // namespace

void preparar_crear(CLI::App& sub, const comunes& c) {
    sub.description("crea un archivo de --cantidad registros vacios, del tamano que dan --esquema o --tamano; "
                    "un archivo que existe, solo con --reemplazar");
    // CLI11 fills these fields while parsing, after this function has returned. The callback's
    // copy of the pointer keeps them alive until then; `c` is held by reference, so it must
    // outlive `sub`.
    const auto o = std::make_shared<opciones_crear>();
    sub.add_option("--cantidad", o->cantidad, "cantidad de registros, desde 0")
        ->required()
        ->transform(entero_decimal(0, INT32_MAX));
    sub.add_flag("--reemplazar", o->reemplazar,
                 "rehace un archivo que existe (nunca uno que otro programa tiene abierto)");
    sub.callback([&c, o] { crear(c, *o); });
}

} // namespace comando
