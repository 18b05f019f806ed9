// The stream beneath the slot operations: a file descriptor read and written
// at explicit offsets, so no seek is ever made, plus a read-ahead buffer for
// reads in slot order.
//
// Every write is one write call of exactly the bytes asked for, made before
// the operation reports success: there is no write buffer to lose, and a
// record never leaves in two pieces. Reads in slot order come from the
// read-ahead buffer; any other read is one read call of exactly the slot's
// bytes. Writes through the same flujo keep the buffer true; bytes changed by
// another program are never seen through it under a lock, because taking a
// lock drops it (bloqueo.cpp).
#include "interno.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <utility>

namespace directo {

descriptor::descriptor(descriptor&& otro) noexcept
    : fd(std::exchange(otro.fd, -1)), so(std::exchange(otro.so, nullptr)) {}

descriptor& descriptor::operator=(descriptor&& otro) noexcept {
    if (this != &otro) {
        reset();
        fd = std::exchange(otro.fd, -1);
        so = std::exchange(otro.so, nullptr);
    }
    return *this;
}

descriptor::~descriptor() { reset(); }

void descriptor::reset() {
    if (fd >= 0) {
        // Every write was made and checked when it was reported; a failed
        // close has nothing left to lose.
        so->cerrar(fd);
    }
    fd = -1;
    so = nullptr;
}

flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo) {
    using std::ios_base;
    struct equivalencia {
        ios_base::openmode modo;
        int banderas;
    };
    // The modes of std::filebuf::open that fit a file written at offsets.
    const std::array<equivalencia, 5> equivalencias{{
        {ios_base::in, O_RDONLY},
        {ios_base::out, O_WRONLY | O_CREAT | O_TRUNC},
        {ios_base::out | ios_base::trunc, O_WRONLY | O_CREAT | O_TRUNC},
        {ios_base::in | ios_base::out, O_RDWR},
        {ios_base::in | ios_base::out | ios_base::trunc, O_RDWR | O_CREAT | O_TRUNC},
    }};
    const ios_base::openmode pedido = modo & ~ios_base::binary;
    flujo resultado;
    for (const equivalencia& e : equivalencias) {
        if (e.modo == pedido) {
            resultado.archivo = interno::abrir_descriptor(nombre, e.banderas);
            break;
        }
    }
    return resultado;
}

namespace interno {
namespace {

// The read-ahead buffer, allocated on first use. Without memory, reads are
// made one slot at a time instead.
bool reservar_lectura(flujo& archivo) {
    if (!archivo.lectura) {
        try {
            archivo.lectura = std::make_unique_for_overwrite<std::array<unsigned char, tamano_lectura>>();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

} // namespace

descriptor abrir_descriptor(const char* nombre, int banderas) {
    const sistema& so = sistema_actual();
    const int fd = so.abrir(nombre, banderas | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {};
    }
    return {fd, so};
}

bool leer_en(flujo& archivo, void* datos, std::size_t cantidad, std::int64_t desde) {
    if (!archivo.archivo) {
        return false;
    }
    const descriptor& d = archivo.archivo;
    const auto fin = desde + static_cast<std::int64_t>(cantidad);
    if (desde != archivo.fin_lectura || cantidad > tamano_lectura || !reservar_lectura(archivo)) {
        if (d.so->leer(d.fd, datos, cantidad, desde) != static_cast<ssize_t>(cantidad)) {
            return false;
        }
        archivo.fin_lectura = fin;
        return true;
    }
    const auto fin_buffer = archivo.lectura_desde + static_cast<std::int64_t>(archivo.lectura_largo);
    if (desde < archivo.lectura_desde || fin > fin_buffer) {
        archivo.lectura_largo = 0;
        const ssize_t leidos = d.so->leer(d.fd, archivo.lectura->data(), tamano_lectura, desde);
        if (leidos < 0) {
            return false;
        }
        archivo.lectura_desde = desde;
        archivo.lectura_largo = static_cast<std::size_t>(leidos);
        if (archivo.lectura_largo < cantidad) {
            return false; // the slot runs past the end of the file
        }
    }
    std::memcpy(datos, archivo.lectura->data() + (desde - archivo.lectura_desde), cantidad);
    archivo.fin_lectura = fin;
    return true;
}

std::int64_t escribir_en(flujo& archivo, const void* datos, std::size_t cantidad, std::int64_t desde) {
    if (!archivo.archivo) {
        return -1;
    }
    const descriptor& d = archivo.archivo;
    const ssize_t escritos = d.so->escribir(d.fd, datos, cantidad, desde);
    if (escritos <= 0) {
        return escritos < 0 ? -1 : 0;
    }
    // The bytes that reached the file replace their copies in the read-ahead.
    const std::int64_t desde_comun = std::max(desde, archivo.lectura_desde);
    const std::int64_t hasta_comun =
        std::min(desde + escritos, archivo.lectura_desde + static_cast<std::int64_t>(archivo.lectura_largo));
    if (desde_comun < hasta_comun) {
        std::memcpy(archivo.lectura->data() + (desde_comun - archivo.lectura_desde),
                    static_cast<const unsigned char*>(datos) + (desde_comun - desde),
                    static_cast<std::size_t>(hasta_comun - desde_comun));
    }
    return escritos;
}

bool truncar(flujo& archivo, std::int64_t largo) {
    archivo.lectura_largo = 0;
    const descriptor& d = archivo.archivo;
    return d && d.so->truncar(d.fd, largo) == 0;
}

} // namespace interno
} // namespace directo
