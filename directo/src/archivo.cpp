// Slot operations on a flujo, given the slot size, and the classic calls
// built on them.
//
// Each operation works at its slot's offset through the stream (flujo.cpp):
// a write is one write call of exactly its bytes, made before its trace
// line, so a reported write has reached the operating system.
#include "flujo.hpp"
#include "formato_diario.hpp"
#include "registros.hpp"
#include "traza.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>

namespace directo {
namespace interno {
namespace {

// The zero record of inicializar_registro, and the block a file's empty
// slots are written from. C++ has no variable-length arrays, and the library
// makes no heap allocation while it creates a file, so one constant block of
// the largest supported slot size serves every call.
constexpr std::array<unsigned char, static_cast<std::size_t>(tamano_maximo)> cero{};
static_assert(cero.size() == tamano_lectura, "creation writes blocks of the read-ahead's size");

resultado bien_o_fuera(std::int64_t desde) { return desde == sin_desplazamiento ? fuera : resultado{}; }

} // namespace

const unsigned char* registro_cero() { return cero.data(); }

resultado leer(flujo& f, medida m, std::int64_t indice, void* registro) {
    const std::int32_t tamano = m.tamano;
    const std::int64_t desde = desplazamiento(indice, m.tamano, m.inicio);
    resultado r = bien_o_fuera(desde);
    if (r) {
        r = acceso::leer_en(f, registro, static_cast<std::size_t>(tamano), desde);
    }
    if (r) {
        traza_leido(indice);
    }
    return r;
}

resultado ver(flujo& f, medida m, std::int64_t indice, const unsigned char*& registro) {
    const std::int32_t tamano = m.tamano;
    const std::int64_t desde = desplazamiento(indice, m.tamano, m.inicio);
    resultado r = bien_o_fuera(desde);
    if (r) {
        r = acceso::ver_en(f, registro, static_cast<std::size_t>(tamano), desde);
    }
    if (r) {
        traza_leido(indice);
    }
    return r;
}

resultado leer_tramo(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, void* registros,
                     std::int64_t* leidos) {
    const std::int32_t tamano = m.tamano;
    if (leidos != nullptr) {
        *leidos = 0;
    }
    const std::int64_t desde = desplazamiento_tramo(indice, cantidad, m.tamano, m.inicio);
    if (desde == sin_desplazamiento) {
        return fuera;
    }
    auto* bytes = static_cast<unsigned char*>(registros);
    const std::int64_t total = cantidad * tamano;
    std::int64_t hecho = 0;
    resultado r;
    while (hecho < total) {
        std::int64_t n = 0;
        r = acceso::leer_parte(f, bytes + hecho, static_cast<std::size_t>(total - hecho), desde + hecho, n);
        if (r && n == 0) {
            r = fuera; // the file ends first
        }
        if (!r) {
            break;
        }
        hecho += n;
    }
    const std::int64_t enteros = hecho / tamano;
    for (std::int64_t i = 0; i < enteros; ++i) {
        traza_leido(indice + i);
    }
    if (leidos != nullptr) {
        *leidos = enteros;
    }
    return r;
}

resultado grabar(flujo& f, medida m, std::int64_t indice, const void* registro, std::int64_t* escritos) {
    const std::int32_t tamano = m.tamano;
    const std::int64_t desde = desplazamiento(indice, m.tamano, m.inicio);
    std::int64_t hechos = 0;
    resultado r = bien_o_fuera(desde);
    if (r) {
        r = acceso::escribir_en(f, registro, static_cast<std::size_t>(tamano), desde, hechos);
    }
    if (escritos != nullptr) {
        *escritos = hechos;
    }
    if (r) {
        traza_grabado(indice);
    }
    return r;
}

resultado grabar_tramo(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, const void* registros,
                       std::int64_t* escritos) {
    const std::int32_t tamano = m.tamano;
    if (escritos != nullptr) {
        *escritos = 0;
    }
    const std::int64_t desde = desplazamiento_tramo(indice, cantidad, m.tamano, m.inicio);
    if (desde == sin_desplazamiento) {
        return fuera;
    }
    // At most tamano_tanda bytes a write: whole slots, at least one.
    const std::int64_t por_tanda = std::max(1, tamano_tanda / tamano);
    const auto* bytes = static_cast<const unsigned char*>(registros);
    std::int64_t hechos = 0;
    while (hechos < cantidad) {
        const std::int64_t n = std::min(por_tanda, cantidad - hechos);
        std::int64_t escritos_bytes = 0;
        const resultado r = acceso::escribir_en(f, bytes + hechos * tamano, static_cast<std::size_t>(n * tamano),
                                                desde + hechos * tamano, escritos_bytes);
        const std::int64_t enteros = escritos_bytes / tamano;
        for (std::int64_t i = 0; i < enteros; ++i) {
            traza_grabado(indice + hechos + i);
        }
        hechos += enteros;
        if (escritos != nullptr) {
            *escritos = hechos;
        }
        if (!r) {
            return r;
        }
    }
    return {};
}

resultado cambiar_estado(flujo& f, medida m, std::int64_t indice, unsigned char nuevo) {
    const std::int64_t desde = desplazamiento(indice, m.tamano, m.inicio);
    resultado r = bien_o_fuera(desde);
    std::int64_t hechos = 0;
    if (r) {
        r = acceso::escribir_en(f, &nuevo, 1, desde, hechos);
    }
    if (r) {
        traza_estado(indice, nuevo);
    }
    return r;
}

resultado inicializar(flujo& f, medida m, std::int64_t indice) {
    // Sizes above tamano_maximo have no offset, so the write never reaches
    // past the zero block.
    return grabar(f, m, indice, cero.data(), nullptr);
}

resultado bloquear(flujo& f, medida m, std::int64_t indice, std::int64_t cantidad, short tipo) {
    const std::int32_t tamano = m.tamano;
    const std::int64_t desde = desplazamiento_tramo(indice, cantidad, m.tamano, m.inicio);
    if (desde == sin_desplazamiento) {
        return fuera;
    }
    const std::int64_t largo = cantidad * tamano;
    resultado r = acceso::bloquear(f, tipo, desde, largo);
    if (!r || tipo == F_UNLCK || !hay_diario(f)) {
        return r;
    }
    // The slots may be written now: never while a dead bulk writer's journal
    // stands beside the file. Putting it back takes these slots through
    // another open of the file, so they are let go meanwhile and taken again
    // after (en_uso if another program took them in between).
    bool sueltos = false;
    r = revisar_diario(f, momento::bloqueo, [&] {
        (void)acceso::bloquear(f, F_UNLCK, desde, largo);
        sueltos = true;
    });
    if (r && sueltos) {
        r = acceso::bloquear(f, F_WRLCK, desde, largo);
    } else if (!r && !sueltos) {
        (void)acceso::bloquear(f, F_UNLCK, desde, largo);
    }
    return r;
}

namespace {

// Zeros over [desde, desde + largo), a zero block at a time.
resultado escribir_ceros(flujo& f, std::int64_t desde, std::int64_t largo) {
    for (std::int64_t hecho = 0; hecho < largo;) {
        const auto bloque = static_cast<std::size_t>(std::min<std::int64_t>(largo - hecho, cero.size()));
        std::int64_t hechos = 0;
        const resultado r = acceso::escribir_en(f, cero.data(), bloque, desde + hecho, hechos);
        if (!r) {
            return r;
        }
        hecho += hechos;
    }
    return {};
}

} // namespace

// Written in blocks of the zero record's size (a block may end inside a
// slot). After a failed block, each slot not yet wholly written is tried on
// its own, as inicializar_registro does, and the next is tried after one
// that fails; so is the trailer. The result is the first failure, if any.
resultado escribir_vacios(flujo& f, std::int64_t cantidad, std::int32_t tamano, std::int64_t limite, espacio como,
                          std::int64_t& escritos, const marco& m) {
    // Slots whose offset lies past the largest one cannot be written at all.
    const std::int64_t alcanzables = std::clamp<std::int64_t>(cantidad, 0, limite);
    const std::int64_t fin_registros = m.cabecera + alcanzables * tamano;
    const std::int64_t total = fin_registros + m.cola;
    std::int64_t hecho = 0;
    resultado primero = alcanzables < cantidad ? fuera : resultado{};
    escritos = 0;
    if (total > 0) {
        // The file is new and empty: its size alone makes the slots of a
        // sparse file, and a reservation makes zeroed space without writing
        // it. Only a file system that cannot reserve has the zeros written.
        const sistema& so = acceso::so(f.archivo);
        const int fd = acceso::fd(f.archivo);
        const int dado = como == espacio::disperso ? so.truncar(fd, total) : so.reservar(fd, 0, total);
        if (dado == 0) {
            escritos = alcanzables;
            return primero;
        }
        if (como == espacio::disperso || (errno != EOPNOTSUPP && errno != ENOSYS)) {
            return fallo_sistema(); // a full disk, a size limit: the creation fails whole
        }
    }
    while (hecho < total) {
        const auto bloque = static_cast<std::size_t>(std::min<std::int64_t>(total - hecho, cero.size()));
        std::int64_t hechos = 0;
        const resultado r = acceso::escribir_en(f, cero.data(), bloque, hecho, hechos);
        hecho += hechos;
        if (!r) {
            primero = r;
            break;
        }
    }
    if (hecho < m.cabecera) {
        return primero; // not even the header: nothing of the file stands
    }
    escritos = std::min((hecho - m.cabecera) / tamano, alcanzables); // the slots wholly written
    for (std::int64_t siguiente = escritos; siguiente < alcanzables; ++siguiente) {
        if (escribir_ceros(f, m.cabecera + siguiente * tamano, tamano)) {
            ++escritos;
        }
    }
    const bool con_cola = hecho >= total || escribir_ceros(f, fin_registros, m.cola);
    // Every slot asked for was written in the end, whatever failed on the way.
    return escritos == std::max<std::int64_t>(cantidad, 0) && con_cola ? resultado{} : primero;
}

} // namespace interno

namespace {

// The classic calls answer 1 or 0, with errno telling why.
int uno_o_cero(const resultado& r) {
    switch (r.que) {
    case desenlace::hecho:
        return 1;
    case desenlace::en_uso:
    case desenlace::en_lectura:
        errno = EAGAIN;
        break;
    case desenlace::con_diario:
        errno = EUCLEAN; // the file needs its journal dealt with
        break;
    case desenlace::varios_nombres:
        errno = EMLINK;
        break;
    case desenlace::reemplazado:
        errno = ESTALE;
        break;
    case desenlace::fuera_del_archivo:
    case desenlace::no_es_regular:
        errno = EINVAL;
        break;
    case desenlace::sin_bloqueos:
    case desenlace::error_sistema:
        errno = r.error;
        break;
    }
    return 0;
}

} // namespace

// The classic calls keep their 32-bit numbers: a slot whose offset passes
// the largest 32-bit value is outside their file, as it always was.
template <typename operacion>
int clasica(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, operacion hacer) {
    return uno_o_cero(interno::alcance_clasico(indice, cantidad, tamano) ? hacer() : interno::fuera);
}

int crear_archivo(const char* nombre, std::int32_t cantidad, std::int32_t tamano) {
    const resultado r = interno::crear_por_renombre(nombre, cantidad, tamano, registros_alcanzables_clasicos(tamano),
                                                    creacion::reemplazar);
    if (r.que == desenlace::en_uso) {
        errno = EBUSY;
        return 0;
    }
    return uno_o_cero(r);
}

int posiciono_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return interno::alcance_clasico(indice, 1, tamano) && archivo.archivo ? 1 : 0;
}

int grabar_registro(const void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, 1, tamano, [&] { return interno::grabar(archivo, {tamano, 0}, indice, registro, nullptr); });
}

std::int32_t grabar_registros(const void* registros, std::int32_t indice, std::int32_t cantidad, std::int32_t tamano,
                              flujo& archivo) {
    // One write call: at most tamano_tanda bytes.
    if (!interno::alcance_clasico(indice, cantidad, tamano) || std::int64_t{cantidad} * tamano > tamano_tanda) {
        errno = EINVAL;
        return 0;
    }
    std::int64_t escritos = 0;
    // The count is the answer: fewer slots than asked for, with errno set, is the failure.
    (void)interno::grabar_tramo(archivo, {tamano, 0}, indice, cantidad, registros, &escritos);
    return static_cast<std::int32_t>(escritos); // at most cantidad
}

int leer_registro(void* registro, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, 1, tamano, [&] { return interno::leer(archivo, {tamano, 0}, indice, registro); });
}

int cambio_estado_registro(unsigned char nuevo_estado, std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, 1, tamano, [&] {
        return interno::cambiar_estado(archivo, {tamano, 0}, indice, nuevo_estado);
    });
}

int borrar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambio_estado_registro(estado::borrado, indice, tamano, archivo);
}

int recuperar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return cambio_estado_registro(estado::ocupado, indice, tamano, archivo);
}

int inicializar_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, 1, tamano, [&] { return interno::inicializar(archivo, {tamano, 0}, indice); });
}

int bloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return bloquear_registros(indice, 1, tamano, archivo);
}

int desbloquear_registro(std::int32_t indice, std::int32_t tamano, flujo& archivo) {
    return desbloquear_registros(indice, 1, tamano, archivo);
}

int bloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, cantidad, tamano, [&] {
        return interno::bloquear(archivo, {tamano, 0}, indice, cantidad, F_WRLCK);
    });
}

int desbloquear_registros(std::int32_t indice, std::int32_t cantidad, std::int32_t tamano, flujo& archivo) {
    return clasica(indice, cantidad, tamano, [&] {
        return interno::bloquear(archivo, {tamano, 0}, indice, cantidad, F_UNLCK);
    });
}

} // namespace directo
