// The stream beneath the slot operations: a file descriptor read and written
// at explicit offsets, so no seek is ever made, plus a read-ahead buffer for
// reads in slot order.
//
// A write that takes all its bytes is one write call, made before the
// operation reports success: there is no write buffer to lose. Reads in slot
// order come from the read-ahead buffer; any other read is one read call of
// exactly the slot's bytes. Writes through the same flujo keep the buffer
// true; bytes changed by another program are never seen through it under a
// lock, because taking a lock drops it.
#include "flujo.hpp"
#include "registros.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <utility>

namespace directo {

descriptor::descriptor(descriptor&& otro) noexcept
    : fd_(std::exchange(otro.fd_, -1)), so_(std::exchange(otro.so_, nullptr)) {}

descriptor& descriptor::operator=(descriptor&& otro) noexcept {
    if (this != &otro) {
        reset();
        fd_ = std::exchange(otro.fd_, -1);
        so_ = std::exchange(otro.so_, nullptr);
    }
    return *this;
}

descriptor::~descriptor() { reset(); }

void descriptor::reset() {
    if (fd_ >= 0) {
        // Every write was made and checked when it was reported; a failed
        // close has nothing left to lose.
        so_->cerrar(fd_);
    }
    fd_ = -1;
    so_ = nullptr;
}

flujo abrir_flujo(const char* nombre, std::ios_base::openmode modo) {
    using std::ios_base;
    struct equivalencia {
        ios_base::openmode modo;
        int banderas;
        bool vaciar;
    };
    // The modes of std::filebuf::open that fit a file written at offsets. A
    // truncating mode opens without O_TRUNC: the file is emptied only once
    // its lock byte shows nobody else holds it.
    const std::array<equivalencia, 5> equivalencias{{
        {ios_base::in, O_RDONLY, false},
        {ios_base::out, O_RDWR | O_CREAT, true},
        {ios_base::out | ios_base::trunc, O_RDWR | O_CREAT, true},
        {ios_base::in | ios_base::out, O_RDWR, false},
        {ios_base::in | ios_base::out | ios_base::trunc, O_RDWR | O_CREAT, true},
    }};
    const ios_base::openmode pedido = modo & ~ios_base::binary;
    flujo abierto;
    const auto* e = std::find_if(equivalencias.begin(), equivalencias.end(),
                                 [&](const equivalencia& x) { return x.modo == pedido; });
    if (e == equivalencias.end()) {
        errno = EINVAL;
        return abierto;
    }
    const bool solo_salida = (pedido & ios_base::in) == 0;
    struct stat datos {};
    bool con_bloqueos = true;
    resultado r = interno::abrir_retenido(nombre, e->banderas, e->vaciar ? F_WRLCK : F_RDLCK, false, abierto, datos,
                                          con_bloqueos);
    // A file this process may write but not read: open for writing only, and
    // hold the lock byte exclusive, as a shared lock needs a readable file.
    bool exclusivo = false;
    if (!r && solo_salida && r.error == EACCES) {
        r = interno::abrir_retenido(nombre, (e->banderas & ~O_RDWR) | O_WRONLY, F_WRLCK, false, abierto, datos,
                                    con_bloqueos);
        exclusivo = true;
    }
    if (r && e->vaciar) {
        r = interno::acceso::truncar(abierto, 0);
        if (r && con_bloqueos && !exclusivo) {
            // Emptied: from now on a holder like any other.
            r = interno::acceso::bloquear(abierto, F_RDLCK, desplazamiento_marca, 1);
        }
    }
    if (!r) {
        abierto.archivo.reset();
        errno = r.que == desenlace::en_uso          ? EBUSY
                : r.que == desenlace::con_diario    ? EUCLEAN // after the library's line on standard error
                : r.que == desenlace::error_sistema ? r.error
                                                    : EINVAL;
    }
    return abierto;
}

namespace interno {
namespace {

// The read-ahead buffer, allocated on first use. Without memory, reads are
// made one slot at a time instead.
bool reservar_lectura(std::unique_ptr<std::array<unsigned char, tamano_lectura>>& lectura) {
    if (!lectura) {
        try {
            lectura = std::make_unique_for_overwrite<std::array<unsigned char, tamano_lectura>>();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

constexpr resultado no_abierto{desenlace::error_sistema, EBADF};

} // namespace

resultado fallo_sistema() { return {desenlace::error_sistema, errno}; }

resultado abrir_descriptor(const char* nombre, int banderas, descriptor& destino, mode_t permisos) {
    const sistema& so = sistema_actual();
    const int fd = so.abrir(nombre, banderas | O_CLOEXEC, permisos);
    if (fd < 0) {
        destino.reset();
        return fallo_sistema();
    }
    destino = acceso::de(fd, so);
    return {};
}

resultado acceso::ver_en(flujo& f, const unsigned char*& datos, std::size_t cantidad, std::int64_t desde) {
    if (!f.archivo) {
        return no_abierto;
    }
    if (cantidad > tamano_lectura) {
        return {desenlace::error_sistema, EINVAL};
    }
    if (!reservar_lectura(f.lectura_)) {
        return {desenlace::error_sistema, ENOMEM};
    }
    const auto fin = desde + static_cast<std::int64_t>(cantidad);
    const auto fin_buffer = f.lectura_desde_ + static_cast<std::int64_t>(f.lectura_largo_);
    if (desde < f.lectura_desde_ || fin > fin_buffer) {
        f.lectura_largo_ = 0;
        const descriptor& d = f.archivo;
        const ssize_t leidos = d.so_->leer(d.fd_, f.lectura_->data(), tamano_lectura, desde);
        if (leidos < 0) {
            return fallo_sistema();
        }
        f.lectura_desde_ = desde;
        f.lectura_largo_ = static_cast<std::size_t>(leidos);
        if (f.lectura_largo_ < cantidad) {
            return {desenlace::fuera_del_archivo, 0}; // the slot runs past the end of the file
        }
    }
    datos = f.lectura_->data() + (desde - f.lectura_desde_);
    f.fin_lectura_ = fin;
    return {};
}

resultado acceso::leer_en(flujo& f, void* datos, std::size_t cantidad, std::int64_t desde) {
    if (!f.archivo) {
        return no_abierto;
    }
    if (desde == f.fin_lectura_ && cantidad <= tamano_lectura && reservar_lectura(f.lectura_)) {
        const unsigned char* visto = nullptr;
        const resultado r = ver_en(f, visto, cantidad, desde);
        if (r) {
            std::memcpy(datos, visto, cantidad);
        }
        return r;
    }
    const descriptor& d = f.archivo;
    const ssize_t leidos = d.so_->leer(d.fd_, datos, cantidad, desde);
    if (leidos < 0) {
        return fallo_sistema();
    }
    if (static_cast<std::size_t>(leidos) != cantidad) {
        return {desenlace::fuera_del_archivo, 0};
    }
    f.fin_lectura_ = desde + static_cast<std::int64_t>(cantidad);
    return {};
}

resultado acceso::leer_parte(flujo& f, void* datos, std::size_t cantidad, std::int64_t desde, std::int64_t& leidos) {
    leidos = 0;
    if (!f.archivo) {
        return no_abierto;
    }
    const descriptor& d = f.archivo;
    const ssize_t n = d.so_->leer(d.fd_, datos, cantidad, desde);
    if (n < 0) {
        return fallo_sistema();
    }
    leidos = n;
    return {};
}

resultado acceso::escribir_en(flujo& f, const void* datos, std::size_t cantidad, std::int64_t desde,
                              std::int64_t& escritos) {
    escritos = 0;
    if (!f.archivo) {
        return no_abierto;
    }
    const descriptor& d = f.archivo;
    const auto* bytes = static_cast<const unsigned char*>(datos);
    resultado r;
    while (static_cast<std::size_t>(escritos) < cantidad) {
        const ssize_t hechos =
            d.so_->escribir(d.fd_, bytes + escritos, cantidad - static_cast<std::size_t>(escritos), desde + escritos);
        if (hechos < 0) {
            r = fallo_sistema();
            break;
        }
        if (hechos == 0) {
            // No progress on a regular file: nowhere left to put the bytes.
            r = {desenlace::error_sistema, ENOSPC};
            break;
        }
        escritos += hechos;
    }
    // The bytes that reached the file replace their copies in the read-ahead.
    const std::int64_t desde_comun = std::max(desde, f.lectura_desde_);
    const std::int64_t hasta_comun =
        std::min(desde + escritos, f.lectura_desde_ + static_cast<std::int64_t>(f.lectura_largo_));
    if (desde_comun < hasta_comun) {
        std::memcpy(f.lectura_->data() + (desde_comun - f.lectura_desde_), bytes + (desde_comun - desde),
                    static_cast<std::size_t>(hasta_comun - desde_comun));
    }
    return r;
}

resultado acceso::truncar(flujo& f, std::int64_t largo) {
    f.lectura_largo_ = 0;
    const descriptor& d = f.archivo;
    if (!d) {
        return no_abierto;
    }
    return d.so_->truncar(d.fd_, largo) == 0 ? resultado{} : fallo_sistema();
}

resultado acceso::sincronizar(flujo& f) {
    const descriptor& d = f.archivo;
    if (!d) {
        return no_abierto;
    }
    return d.so_->sincronizar(d.fd_) == 0 ? resultado{} : fallo_sistema();
}

resultado acceso::describir(flujo& f, struct stat& datos) {
    const descriptor& d = f.archivo;
    if (!d) {
        return no_abierto;
    }
    return d.so_->describir(d.fd_, &datos) == 0 ? resultado{} : fallo_sistema();
}

} // namespace interno
} // namespace directo
