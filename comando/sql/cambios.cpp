/*
 * Holds the new images of changed slots until they are read back or dropped, with an undo log for
 * going back to a numbered point. Images start in memory, found through a map; the first one that
 * would pass the limit moves them all to a temporary file, each at its slot's own offset, with
 * runs of consecutive slots gathered in tanda_ before they are written. The bit marks tell which
 * slots have an image, whatever bytes remain elsewhere. While a point is open, poner logs a slot's
 * earlier state before guardar replaces it, and volver_a replays that log backwards.
 */
#include "cambios.hpp"

#include "fallo.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace comando::sql {
namespace {

// A run of consecutive images is written to the file in one call of at most
// this many bytes.
constexpr std::size_t tanda_maxima = std::size_t{1} << 20;

[[noreturn]] void sin_copia(int error) {
    throw fallo{rechazo, "copia temporal de los registros cambiados: " + directo::razon_sistema(error)};
}

off_t desplazamiento(std::uint64_t desde) {
    // An offset that off_t cannot hold is refused as EFBIG; the cast alone would yield a
    // different, perhaps negative, offset.
    if (desde > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        sin_copia(EFBIG);
    }
    return static_cast<off_t>(desde);
}

// An undo record's end: the slot number (8 bytes) and whether it had an
// image, which comes before them.
constexpr std::size_t cola = 9;

} // namespace

// ---------------------------------------------------------------- derrame

void derrame::escribir(std::uint64_t desde, const unsigned char* datos, std::size_t largo) {
    // The temporary file is made at the first write, so changes that fit in memory need none.
    if (!archivo_) {
        archivo_abierto nuevo;
        std::string nombre;
        if (const int error = crear_temporal(carpeta_temporal(), "sql", nuevo, &nombre); error != 0) {
            throw fallo{rechazo, nombre + ": " + directo::razon_sistema(error)};
        }
        archivo_.emplace(std::move(nuevo));
    }
    // pwrite may take only part of the bytes, so each turn goes on from where the last one
    // stopped. An interrupted call is repeated, and one that writes nothing counts as a full disk,
    // or the loop would not end.
    for (std::size_t hecho = 0; hecho < largo;) {
        const ssize_t n = ::pwrite(archivo_->fd(), datos + hecho, largo - hecho, desplazamiento(desde + hecho));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            sin_copia(n < 0 ? errno : ENOSPC);
        }
        hecho += static_cast<std::size_t>(n);
    }
}

void derrame::leer(std::uint64_t desde, unsigned char* datos, std::size_t largo) const {
    if (!archivo_) {
        throw std::logic_error("a read of a temporary copy never written");
    }
    for (std::size_t hecho = 0; hecho < largo;) {
        const ssize_t n = ::pread(archivo_->fd(), datos + hecho, largo - hecho, desplazamiento(desde + hecho));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            sin_copia(n < 0 ? errno : EIO); // it ends before what was written to it
        }
        hecho += static_cast<std::size_t>(n);
    }
}

// ---------------------------------------------------------------- bitacora

void bitacora::agregar(const unsigned char* datos, std::size_t largo) {
    memoria_.insert(memoria_.end(), datos, datos + largo);
    // The whole tail moves at once, so log positions below en_archivo_ are in the file and the
    // rest in memoria_. The tail is cleared only after the write, which throws if it fails.
    if (memoria_.size() > limite_) {
        archivo_.escribir(en_archivo_, memoria_.data(), memoria_.size());
        en_archivo_ += memoria_.size();
        memoria_.clear();
    }
}

void bitacora::leer(std::uint64_t desde, unsigned char* datos, std::size_t largo) const {
    // A read may straddle both places: with 100 bytes in the file, 20 bytes from 95 take 5 from
    // the file and 15 from the start of memoria_.
    if (desde < en_archivo_) {
        const auto del_archivo = static_cast<std::size_t>(std::min<std::uint64_t>(largo, en_archivo_ - desde));
        archivo_.leer(desde, datos, del_archivo);
        datos += del_archivo;
        largo -= del_archivo;
        desde += del_archivo;
    }
    if (largo > 0) {
        std::memcpy(datos, memoria_.data() + (desde - en_archivo_), largo);
    }
}

void bitacora::recortar(std::uint64_t largo) {
    // The new length must not exceed the log's present one, since resize would pad it with zeros.
    if (largo >= en_archivo_) {
        memoria_.resize(static_cast<std::size_t>(largo - en_archivo_));
        return;
    }
    // The file's bytes past `largo` are written over by what comes next.
    memoria_.clear();
    en_archivo_ = largo;
}

void bitacora::vaciar() {
    archivo_.cerrar();
    en_archivo_ = 0;
    // The swap gives the memory back, where clear would keep its capacity.
    std::vector<unsigned char>().swap(memoria_);
}

// ---------------------------------------------------------------- cambios

cambios::cambios(std::int32_t tamano, std::int64_t cantidad, std::size_t en_memoria)
    : tamano_(static_cast<std::size_t>(tamano)), cantidad_(cantidad), limite_(en_memoria), deshacer_(en_memoria) {
    if (cantidad < 0) {
        throw std::length_error("a negative count of slots");
    }
}

// The slot must have an image: in memory, at() throws for one that has none, but after the move to
// the file nothing here checks the mark.
void cambios::leer(std::int64_t indice, unsigned char* destino) const {
    if (!derramado_) {
        std::memcpy(destino, memoria_.data() + en_memoria_.at(indice), tamano_);
        return;
    }
    // The pending run is looked at first, because its images are newer than whatever the file has
    // at those offsets.
    const std::int64_t en_tanda = static_cast<std::int64_t>(tanda_.size() / tamano_);
    if (indice >= tanda_desde_ && indice < tanda_desde_ + en_tanda) {
        std::memcpy(destino, tanda_.data() + static_cast<std::size_t>(indice - tanda_desde_) * tamano_, tamano_);
        return;
    }
    archivo_.leer(static_cast<std::uint64_t>(indice) * tamano_, destino, tamano_);
}

void cambios::leer_tramo(std::int64_t desde, std::int64_t cantidad, unsigned char* destino) const {
    if (!derramado_) {
        for (std::int64_t i = 0; i < cantidad; ++i) {
            leer(desde + i, destino + static_cast<std::size_t>(i) * tamano_);
        }
        return;
    }
    // The pending run goes out first, so that one read of the file sees the newest images.
    vaciar_tanda();
    archivo_.leer(static_cast<std::uint64_t>(desde) * tamano_, destino, static_cast<std::size_t>(cantidad) * tamano_);
}

void cambios::poner(std::int64_t indice, const unsigned char* imagen) {
    // The earlier state must be read before guardar overwrites it. With no point open there is
    // nothing to go back to, and nothing is logged.
    if (!puntos_.empty()) {
        const bool tenia = tiene(indice);
        std::vector<unsigned char> registro(tenia ? tamano_ + cola : cola);
        if (tenia) {
            leer(indice, registro.data());
        }
        // The number is stored lowest byte first: slot 258 becomes 2, 1 and six zeros.
        const auto bits = static_cast<std::uint64_t>(indice);
        for (std::size_t i = 0; i < 8; ++i) {
            registro[registro.size() - cola + i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        registro.back() = tenia ? 1 : 0;
        deshacer_.agregar(registro.data(), registro.size());
    }
    guardar(indice, imagen);
}

void cambios::guardar(std::int64_t indice, const unsigned char* imagen) {
    if (marcas_.vacio()) {
        marcas_ = mapa_bits(static_cast<std::int64_t>(cantidad_));
    }
    if (!marcas_.tiene(posicion(indice))) {
        marcas_.poner(posicion(indice));
        ++cuantos_;
    }
    if (!derramado_) {
        // A slot written again reuses its place, so rewriting it takes no more of the limit.
        const auto donde = en_memoria_.find(indice);
        if (donde != en_memoria_.end()) {
            std::memcpy(memoria_.data() + donde->second, imagen, tamano_);
            return;
        }
        if (memoria_.size() + tamano_ <= limite_) {
            en_memoria_.emplace(indice, memoria_.size());
            memoria_.insert(memoria_.end(), imagen, imagen + tamano_);
            return;
        }
        derramar();
    }
    const std::int64_t en_tanda = static_cast<std::int64_t>(tanda_.size() / tamano_);
    if (indice >= tanda_desde_ && indice < tanda_desde_ + en_tanda) {
        std::memcpy(tanda_.data() + static_cast<std::size_t>(indice - tanda_desde_) * tamano_, imagen, tamano_);
        return;
    }
    // With slots 10 to 12 pending, 11 was replaced in place above and 13 is appended; 20 writes
    // the run out and starts another, as does a run that would pass tanda_maxima.
    if (indice != tanda_desde_ + en_tanda || tanda_.size() + tamano_ > tanda_maxima) {
        vaciar_tanda();
        tanda_desde_ = indice;
    }
    tanda_.insert(tanda_.end(), imagen, imagen + tamano_);
}

// From memory to the file: every image to its slot's offset, a run of
// consecutive slots in one write.
void cambios::derramar() {
    // Set before the loop, so that guardar sends each image to the pending run; otherwise it would
    // find the image in memory and copy it onto itself.
    derramado_ = true;
    tanda_.reserve(tanda_maxima);
    por_tramos([&](std::int64_t desde, std::int64_t n) {
        for (std::int64_t i = desde; i < desde + n; ++i) {
            if (const auto donde = en_memoria_.find(i); donde != en_memoria_.end()) {
                guardar(i, memoria_.data() + donde->second); // the one written now is not yet there
            }
        }
    });
    vaciar_tanda();
    std::unordered_map<std::int64_t, std::size_t>().swap(en_memoria_);
    std::vector<unsigned char>().swap(memoria_);
}

void cambios::vaciar_tanda() const {
    if (!tanda_.empty()) {
        archivo_.escribir(static_cast<std::uint64_t>(tanda_desde_) * tamano_, tanda_.data(), tanda_.size());
        // The start moves past what was written: after 10 to 12 it is 13, so slot 13 goes on from
        // there and no read matches the emptied run.
        tanda_desde_ += static_cast<std::int64_t>(tanda_.size() / tamano_);
        tanda_.clear();
    }
}

void cambios::quitar(std::int64_t indice) {
    // Its bytes stay where they were, unread: only the mark tells.
    if (marcas_.tiene(posicion(indice))) {
        marcas_.quitar(posicion(indice));
        --cuantos_;
    }
    // Without its entry, a later image of this slot is appended to memoria_ as new.
    en_memoria_.erase(indice);
}

// A point is the log's length when it was opened; whatever is logged after that belongs to it or
// to a later point.
void cambios::abrir_punto(int punto) { puntos_.emplace_back(punto, deshacer_.largo()); }

void cambios::volver_a(int punto) {
    // The search relies on points being opened in rising order. A number that was not recorded is
    // stood for by the next higher one.
    const auto p = std::find_if(puntos_.begin(), puntos_.end(), [&](const auto& x) { return x.first >= punto; });
    if (p == puntos_.end()) {
        return; // opened before the first write: nothing to put back
    }
    const std::uint64_t hasta = p->second;
    std::vector<unsigned char> registro(tamano_ + cola);
    // Newest first, so a slot written several times ends with its oldest state. With 64-byte
    // slots, a first write and a rewrite log 9 and 73 bytes: from 82, the end is read at 73 and
    // the image at 9, then the other end at 0.
    for (std::uint64_t fin = deshacer_.largo(); fin > hasta;) {
        deshacer_.leer(fin - cola, registro.data() + tamano_, cola);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            bits |= std::uint64_t{registro[tamano_ + i]} << (8 * i);
        }
        const auto indice = static_cast<std::int64_t>(bits);
        const bool tenia = registro[tamano_ + 8] != 0;
        fin -= cola;
        if (tenia) {
            fin -= tamano_;
            deshacer_.leer(fin, registro.data(), tamano_);
            // guardar rather than poner, so that putting an image back is not itself logged.
            guardar(indice, registro.data());
        } else {
            quitar(indice);
        }
    }
    deshacer_.recortar(hasta);
    // The point itself stays open and can be gone back to again; only later ones are dropped.
    puntos_.erase(p + 1, puntos_.end());
}

void cambios::soltar(int punto) {
    const auto p = std::find_if(puntos_.begin(), puntos_.end(), [&](const auto& x) { return x.first >= punto; });
    puntos_.erase(p, puntos_.end());
    // While an outer point remains, the log is kept whole, since going back to that point must
    // also undo what was written under the released one.
    if (puntos_.empty()) {
        deshacer_.recortar(0);
    }
}

void cambios::vaciar() {
    // Back to the state of a new object, with the same slot size, count and limit; the empty marks
    // make guardar build them again at the next write.
    marcas_ = mapa_bits();
    cuantos_ = 0;
    std::unordered_map<std::int64_t, std::size_t>().swap(en_memoria_);
    std::vector<unsigned char>().swap(memoria_);
    derramado_ = false;
    archivo_.cerrar();
    std::vector<unsigned char>().swap(tanda_);
    tanda_desde_ = 0;
    deshacer_.vaciar();
    puntos_.clear();
}

} // namespace comando::sql
