/*
 * Tells a slot's status from a field by comparing its bytes with the layout's values for occupied,
 * deleted and empty, and writes that status back. The comparisons that leave the status aside
 * share one byte range, which comes from the layout: the field, byte 0, or nothing. Marking a slot
 * touches its status bytes alone, while emptying it rewrites the whole slot.
 */
#include "estados.hpp"

#include "valores.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace comando {
namespace {

// The status field's bytes in the slot hold the value `valor` (its bytes as
// the field's type writes it), as the listing shows it.
bool es_valor(const estado_en_campo& en, const unsigned char* registro, const std::string& valor) {
    const unsigned char* propios = registro + en.c.desplazamiento;
    if (std::memcmp(propios, valor.data(), valor.size()) == 0) {
        return true;
    }
    // Another form of the same value (a text's padding, a packed sign):
    // compared as the field's type compares, the value laid over a copy.
    thread_local std::string copia;
    // The copy keeps the slot's bytes up to the end of the value, so the field lies at the same
    // offset in both buffers given to mismo_valor. Being thread_local, it reuses its storage from
    // slot to slot.
    copia.assign(static_cast<const char*>(static_cast<const void*>(registro)),
                 static_cast<std::size_t>(en.c.desplazamiento) + valor.size());
    copia.replace(static_cast<std::size_t>(en.c.desplazamiento), valor.size(), valor);
    return mismo_valor(en.c, registro, static_cast<const unsigned char*>(static_cast<const void*>(copia.data())));
}

} // namespace

unsigned char estado_en_su_campo(const estado_en_campo& en, const unsigned char* registro, std::int32_t tamano) {
    if (es_valor(en, registro, en.ocupado)) {
        return directo::estado::ocupado;
    }
    if (es_valor(en, registro, en.borrado)) {
        if (!en.vacio_es_borrado) {
            return directo::estado::borrado;
        }
        // Empty and deleted share a value here, so the other bytes decide. With a 1-byte field at
        // offset 4 of a 16-byte slot, bytes 0 to 3 and 5 to 15 must all be zero for empty; one
        // nonzero byte makes it deleted.
        const unsigned char* const desde = registro + en.c.desplazamiento;
        const unsigned char* const hasta = desde + en.c.largo;
        const auto cero = [](unsigned char b) { return b == 0; };
        return std::all_of(registro, desde, cero) && std::all_of(hasta, registro + tamano, cero)
                   ? directo::estado::vacio
                   : directo::estado::borrado;
    }
    if (en.vacio && es_valor(en, registro, *en.vacio)) {
        return directo::estado::vacio;
    }
    return estado_desconocido;
}

void poner_estado(const esquema& e, unsigned char* registro, unsigned char estado) {
    if (e.estado == estado_registro::byte) {
        registro[0] = estado;
    } else if (const auto& en = e.estado_campo) {
        // Any status but deleted writes the occupied value, even vacio: an empty slot is made by
        // vaciar.
        const std::string& valor = estado == directo::estado::borrado ? en->borrado : en->ocupado;
        std::copy(valor.begin(), valor.end(), registro + en->c.desplazamiento);
    }
}

namespace {

// The status bytes of the layout's slots: [desde, hasta).
std::pair<std::size_t, std::size_t> bytes_de_estado(const esquema& e) {
    if (!e.estado_campo) {
        // Without a status the range is empty, so callers compare the whole slot as data.
        return {0, e.estado == estado_registro::byte ? 1 : 0};
    }
    const auto desde = static_cast<std::size_t>(e.estado_campo->c.desplazamiento);
    return {desde, desde + static_cast<std::size_t>(e.estado_campo->c.largo)};
}

} // namespace

void vaciar(const esquema& e, unsigned char* registro) {
    const auto tamano = static_cast<std::size_t>(e.tamano);
    if (e.vaciado.size() == tamano) {
        std::copy(e.vaciado.begin(), e.vaciado.end(), registro);
    } else {
        std::memset(registro, 0, tamano);
    }
}

bool vacio_sin_datos(const esquema& e, const unsigned char* registro) {
    const auto [desde, hasta] = bytes_de_estado(e);
    const auto fin = static_cast<std::size_t>(e.tamano);
    const auto* const vaciado = static_cast<const unsigned char*>(static_cast<const void*>(e.vaciado.data()));
    const auto cero = [](unsigned char b) { return b == 0; };
    // One form must hold throughout: zeros before the status and the template's bytes after it do
    // not pass, unless those agree.
    return (std::all_of(registro, registro + desde, cero) && std::all_of(registro + hasta, registro + fin, cero)) ||
           (e.vaciado.size() == fin && std::equal(registro, registro + desde, vaciado) &&
            std::equal(registro + hasta, registro + fin, vaciado + hasta));
}

bool solo_cambia_estado(const esquema& e, const unsigned char* a, const unsigned char* b) {
    const auto [desde, hasta] = bytes_de_estado(e);
    const auto tamano = static_cast<std::size_t>(e.tamano);
    // Identical slots give false, and so does any pair in a layout without a status, whose last
    // comparison covers 0 bytes.
    return std::memcmp(a, b, desde) == 0 && std::memcmp(a + hasta, b + hasta, tamano - hasta) == 0 &&
           std::memcmp(a + desde, b + desde, hasta - desde) != 0;
}

} // namespace comando
