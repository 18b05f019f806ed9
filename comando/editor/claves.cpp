/*
 * Builds a key in two steps: the field's text, then its type's key from that text, folded unless
 * exacta.
 */
#include "claves.hpp"

#include "plegado.hpp"
#include "valores.hpp"

namespace comando {

bool agregar_clave(std::string& clave, const campo& c, const unsigned char* registro, std::string& apoyo, bool exacta) {
    apoyo.clear();
    return agregar_texto(apoyo, c, registro) && c.tipo->clave(clave, c, apoyo, exacta ? nullptr : plegar);
}

bool de_magnitud(const campo& c) { return c.tipo->de_magnitud; }

} // namespace comando
