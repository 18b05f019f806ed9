/*
 * Changes a slot's bytes only where a value is accepted and differs. escribir_texto writes first
 * and then checks that the value reads back, while poner_fila compares each field before copying
 * it. Both leave type-specific work to the record behind campo::tipo.
 */
#include "valores.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace comando {

std::optional<std::string> escribir_texto(const campo& c, std::string_view valor, unsigned char* registro) {
    const tipo_campo& t = *c.tipo;
    if (t.exacto(c)) {
        return t.escribir(c, valor, registro);
    }
    unsigned char* const b = registro + c.desplazamiento;
    const auto largo = static_cast<std::size_t>(c.largo);
    // Being thread_local, the buffer keeps its capacity between calls, so saving the old bytes
    // stops allocating once it has grown.
    thread_local std::vector<unsigned char> antes;
    antes.assign(b, b + largo);
    if (std::optional<std::string> mal = t.escribir(c, valor, registro)) {
        return mal;
    }
    if (std::optional<std::string> mal = t.vuelta(c, valor, registro)) {
        // The new bytes are already in the slot when vuelta refuses them, so the saved ones go
        // back.
        std::copy(antes.begin(), antes.end(), b);
        return mal;
    }
    return std::nullopt;
}

std::optional<std::string> sin_valor_postgres(const campo& c, const unsigned char* registro, std::string& apoyo) {
    apoyo.clear();
    // Only the returned form matters here; the text left in apoyo is scratch.
    if (agregar_postgres(apoyo, c, registro) != forma_postgres::ninguno) {
        return std::nullopt;
    }
    return c.tipo->sin_postgres(c, registro);
}

void poner_fila(const esquema& e, const unsigned char* imagen, unsigned char* registro) {
    if (e.estado == estado_registro::byte) {
        registro[0] = imagen[0];
    } else if (e.estado == estado_registro::campo && !mismo_valor(e.estado_campo->c, registro, imagen)) {
        const campo& c = e.estado_campo->c;
        std::memcpy(registro + c.desplazamiento, imagen + c.desplazamiento, static_cast<std::size_t>(c.largo));
    }
    for (const campo& c : e.campos) {
        if (!mismo_valor(c, registro, imagen)) {
            std::memcpy(registro + c.desplazamiento, imagen + c.desplazamiento, static_cast<std::size_t>(c.largo));
        }
    }
}

} // namespace comando
