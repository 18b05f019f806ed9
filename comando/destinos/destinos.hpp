// Inside the destinations: each one's maker, for the factory.
#ifndef COMANDO_DESTINOS_HPP
#define COMANDO_DESTINOS_HPP

#include "destino.hpp"

#include <memory>

namespace comando::destinos {

std::unique_ptr<destino_filas> destino_sqlite(const opciones_destino& o);
std::unique_ptr<destino_filas> destino_postgres(const opciones_destino& o);
std::unique_ptr<destino_filas> destino_xlsx(const opciones_destino& o);

} // namespace comando::destinos

#endif
