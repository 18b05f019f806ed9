// The rollback journal of bulk writes, as its writer makes it (the format:
// diario.hpp; putting a dead writer's journal back: reposicion.cpp).
#include "formato_diario.hpp"
#include "registros.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace directo {
namespace interno {

void suma_diario::sumar(const unsigned char* bytes, std::size_t largo) {
    if (!por_palabras_) {
        for (std::size_t i = 0; i < largo; ++i) {
            v_ = (v_ ^ bytes[i]) * 0x100000001b3ULL;
        }
        return;
    }
    std::size_t i = 0;
    if (en_pendiente_ > 0) {
        const std::size_t n = std::min(largo, pendiente_.size() - en_pendiente_);
        std::memcpy(pendiente_.data() + en_pendiente_, bytes, n);
        en_pendiente_ += n;
        i = n;
        if (en_pendiente_ < pendiente_.size()) {
            return;
        }
        v_ = mezclar(v_, sacar<std::uint64_t>(pendiente_.data()));
        en_pendiente_ = 0;
    }
    for (; i + sizeof(std::uint64_t) <= largo; i += sizeof(std::uint64_t)) {
        v_ = mezclar(v_, sacar<std::uint64_t>(bytes + i));
    }
    en_pendiente_ = largo - i;
    std::memcpy(pendiente_.data(), bytes + i, en_pendiente_);
}

std::uint64_t suma_diario::valor() const {
    if (!por_palabras_ || en_pendiente_ == 0) {
        return v_;
    }
    std::array<unsigned char, 8> ultima{};
    std::memcpy(ultima.data(), pendiente_.data(), en_pendiente_);
    ultima[7] = static_cast<unsigned char>(en_pendiente_);
    return mezclar(v_, sacar<std::uint64_t>(ultima.data()));
}

std::int64_t leer_todo(int fd, unsigned char* datos, std::size_t largo, std::int64_t desde) {
    const sistema& so = sistema_actual();
    std::size_t hecho = 0;
    while (hecho < largo) {
        const ssize_t n = so.leer(fd, datos + hecho, largo - hecho, desde + static_cast<std::int64_t>(hecho));
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        hecho += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(hecho);
}

resultado escribir_todo(int fd, const unsigned char* datos, std::size_t largo, std::int64_t desde) {
    const sistema& so = sistema_actual();
    std::size_t hecho = 0;
    while (hecho < largo) {
        const ssize_t n = so.escribir(fd, datos + hecho, largo - hecho, desde + static_cast<std::int64_t>(hecho));
        if (n < 0) {
            return fallo_sistema();
        }
        if (n == 0) {
            return {desenlace::error_sistema, ENOSPC};
        }
        hecho += static_cast<std::size_t>(n);
    }
    return {};
}

bool cabecera_inerte(const unsigned char* magia_leida) {
    return magia_leida[0] == 0 && (std::equal(magia.begin() + 1, magia.end(), magia_leida + 1) ||
                                   std::equal(magia_sin_huella.begin() + 1, magia_sin_huella.end(), magia_leida + 1));
}

int borrar_propio(const std::string& nombre, int fd) {
    const sistema& so = sistema_actual();
    struct stat propio {};
    struct stat ahora {};
    if (so.describir(fd, &propio) != 0 || so.describir_enlace(nombre.c_str(), &ahora) != 0) {
        return -1;
    }
    if (propio.st_dev != ahora.st_dev || propio.st_ino != ahora.st_ino) {
        errno = ENOENT; // this one's file is gone from the name; what stands there is another's
        return -1;
    }
    return so.borrar(nombre.c_str());
}

resultado cero_o_fallo(int devuelto) { return devuelto == 0 ? resultado{} : fallo_sistema(); }

namespace {

bool todo_cero(const unsigned char* bytes, std::size_t largo) {
    const unsigned char* cero = registro_cero();
    for (std::size_t hecho = 0; hecho < largo;) {
        const std::size_t n = std::min<std::size_t>(largo - hecho, static_cast<std::size_t>(tamano_maximo));
        if (std::memcmp(bytes + hecho, cero, n) != 0) {
            return false;
        }
        hecho += n;
    }
    return true;
}

// Lock results that let the work go on: granted, or a file system without
// record locks, where nothing can be kept apart.
bool tomado_o_sin_bloqueos(const resultado& r) { return r || r.que == desenlace::sin_bloqueos; }

} // namespace
} // namespace interno

diario::diario(diario&& otro) noexcept
    : archivo_(std::move(otro.archivo_)), datos_(std::exchange(otro.datos_, nullptr)), nombre_(std::move(otro.nombre_)),
      bloque_(std::move(otro.bloque_)), largo_original_(otro.largo_original_), largo_maximo_(otro.largo_maximo_),
      dispositivo_(otro.dispositivo_), nodo_(otro.nodo_), huella_(otro.huella_), posicion_(otro.posicion_),
      entradas_(otro.entradas_), suma_(otro.suma_), sellado_(otro.sellado_) {}

diario& diario::operator=(diario&& otro) noexcept {
    if (this != &otro) {
        if (activo()) {
            (void)deshacer(); // nothing to tell a failure to: the next opening puts the bytes back
        }
        archivo_ = std::move(otro.archivo_);
        datos_ = std::exchange(otro.datos_, nullptr);
        nombre_ = std::move(otro.nombre_);
        bloque_ = std::move(otro.bloque_);
        largo_original_ = otro.largo_original_;
        largo_maximo_ = otro.largo_maximo_;
        dispositivo_ = otro.dispositivo_;
        nodo_ = otro.nodo_;
        huella_ = otro.huella_;
        posicion_ = otro.posicion_;
        entradas_ = otro.entradas_;
        suma_ = otro.suma_;
        sellado_ = otro.sellado_;
    }
    return *this;
}

diario::~diario() {
    if (activo()) {
        (void)deshacer(); // nothing to tell a failure to: the next opening puts the bytes back
    }
}

void diario::terminar() {
    // The journal is gone (or left for the next opening to put back): a
    // reader of the whole file may go on, and another bulk write start.
    if (datos_ != nullptr) {
        (void)interno::acceso::bloquear(interno::acceso::flujo_de(*datos_), F_UNLCK, desplazamiento_masiva, 1);
    }
    archivo_.reset();
    datos_ = nullptr;
    bloque_ = {};
    sellado_ = false;
}

resultado diario::empezar(archivo_registros& archivo, diario& destino) {
    using interno::acceso;
    destino = diario{};
    flujo& datos = acceso::flujo_de(archivo);
    if (!datos.archivo) {
        return {desenlace::error_sistema, EBADF};
    }
    struct stat estado_datos {};
    resultado r = acceso::describir(datos, estado_datos);
    if (!r) {
        return r;
    }
    // The journal stands beside the file one name leads to: a program that
    // reaches the file by another hard link would never find it.
    if (estado_datos.st_nlink > 1) {
        return {desenlace::varios_nombres, 0};
    }
    // A dead writer's journal first, while this open does not hold the bulk
    // byte: putting it back takes that byte through another open.
    interno::hallado que = interno::hallado::nada;
    r = interno::revisar_diario(datos, interno::momento::bloqueo, {}, &que);
    if (!r) {
        return r;
    }
    if (que == interno::hallado::vivo || interno::escribiendose(interno::nombre_nuevo(acceso::diario(datos)))) {
        return {desenlace::en_uso, 0}; // another bulk write is at work, perhaps through this very open
    }
    // From now until the journal is gone no reader of the whole file starts,
    // and none is at work: they would see the write half done.
    r = acceso::bloquear(datos, F_WRLCK, desplazamiento_masiva, 1);
    if (r.que == desenlace::en_uso) {
        // Whoever holds it: readers hold it shared, a bulk writer exclusive.
        short tipo = F_UNLCK;
        const descriptor& d = datos.archivo;
        if (acceso::so(d).probar(acceso::fd(d), F_RDLCK, desplazamiento_masiva, 1, &tipo) == 0 && tipo != F_WRLCK) {
            return {desenlace::en_lectura, 0};
        }
        return r;
    }
    if (!interno::tomado_o_sin_bloqueos(r)) {
        return r;
    }
    diario d;
    d.datos_ = &archivo; // from here on terminar lets the bulk byte go
    d.nombre_ = acceso::diario(datos);
    const std::string nuevo = interno::nombre_nuevo(d.nombre_);
    flujo j;
    try {
        d.bloque_.resize(interno::largo_entrada + static_cast<std::size_t>(tamano_tanda));
        // One left by a writer that died before sealing it: this one holds
        // the bulk byte, so that writer is gone. Anything else there stays.
        r = interno::despejar_nuevo(datos, nuevo);
        if (r) {
            r = interno::abrir_descriptor(nuevo.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, j.archivo);
        }
    } catch (const std::bad_alloc&) {
        r = {desenlace::error_sistema, ENOMEM};
    }
    if (r) {
        r = acceso::bloquear(j, F_WRLCK, desplazamiento_marca, 1);
        if (!interno::tomado_o_sin_bloqueos(r)) {
            (void)interno::borrar_propio(nuevo, interno::acceso::fd(j.archivo));
        } else {
            r = {};
        }
    }
    if (!r) {
        d.terminar();
        return r;
    }
    d.archivo_ = std::move(j.archivo);
    d.largo_original_ = estado_datos.st_size;
    d.largo_maximo_ = estado_datos.st_size;
    d.dispositivo_ = static_cast<std::uint64_t>(estado_datos.st_dev);
    d.nodo_ = static_cast<std::uint64_t>(estado_datos.st_ino);
    sistema_actual().identificar(acceso::fd(datos.archivo), &d.huella_);
    d.posicion_ = interno::largo_cabecera;
    d.suma_ = interno::suma_diario{};
    destino = std::move(d);
    return {};
}

resultado diario::escribir_entrada(std::int64_t desde, std::int64_t largo, bool ceros) {
    // The entry's head goes just before its bytes, which anotar read into
    // the block after room for it: one write for both.
    unsigned char* cabeza = bloque_.data();
    interno::poner(cabeza + interno::en_entrada::desde, desde);
    interno::poner(cabeza + interno::en_entrada::largo, largo);
    interno::poner(cabeza + interno::en_entrada::tipo, ceros ? interno::tipo_ceros : interno::tipo_bytes);
    const std::size_t total = interno::largo_entrada + (ceros ? 0 : static_cast<std::size_t>(largo));
    suma_.sumar(cabeza, total);
    const resultado r = interno::escribir_todo(interno::acceso::fd(archivo_), cabeza, total, posicion_);
    if (r) {
        posicion_ += static_cast<std::int64_t>(total);
        ++entradas_;
    }
    return r;
}

resultado diario::anotar(std::int64_t indice, std::int64_t cantidad) {
    if (!activo() || sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    const std::int32_t tamano = datos_->tamano();
    const std::int64_t inicio = interno::desplazamiento_tramo(indice, cantidad, tamano, datos_->cabecera());
    if (inicio == interno::sin_desplazamiento) {
        return interno::fuera;
    }
    return anotar_bytes(inicio, cantidad * tamano);
}

resultado diario::anotar_bytes(std::int64_t desde, std::int64_t largo) {
    if (!activo() || sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    if (desde < 0 || largo < 0 || desde > desplazamiento_maximo ||
        largo > desplazamiento_maximo - desde + tamano_maximo) {
        return interno::fuera;
    }
    const std::int64_t final = desde + largo;
    largo_maximo_ = std::max(largo_maximo_, final);
    // Past the file's end there is nothing to keep: the size is kept.
    const std::int64_t fin = std::min(final, largo_original_);
    const int fd = interno::acceso::fd(interno::acceso::flujo_de(*datos_).archivo);
    const std::size_t capacidad = bloque_.size() - interno::largo_entrada;
    for (std::int64_t en = desde; en < fin;) {
        const auto pedido =
            static_cast<std::size_t>(std::min<std::int64_t>(fin - en, static_cast<std::int64_t>(capacidad)));
        unsigned char* bytes = bloque_.data() + interno::largo_entrada;
        const std::int64_t leidos = interno::leer_todo(fd, bytes, pedido, en);
        if (leidos < 0) {
            return interno::fallo_sistema();
        }
        if (leidos == 0) {
            break; // the file is shorter than it was: nothing more to keep
        }
        const resultado r = escribir_entrada(en, leidos, interno::todo_cero(bytes, static_cast<std::size_t>(leidos)));
        if (!r) {
            return r;
        }
        en += leidos;
    }
    return {};
}

resultado diario::sellar() {
    if (!activo() || sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    namespace en = interno::en_cabecera;
    std::array<unsigned char, interno::largo_cabecera> cab{};
    std::copy(interno::magia.begin(), interno::magia.end(), cab.begin());
    interno::poner(cab.data() + en::tamano, datos_->tamano());
    const std::uint32_t partes = (huella_.con_generacion ? interno::con_generacion : 0U) |
                                 (huella_.con_nacimiento ? interno::con_nacimiento : 0U);
    interno::poner(cab.data() + en::partes, partes);
    interno::poner(cab.data() + en::largo_original, largo_original_);
    interno::poner(cab.data() + en::largo_maximo, largo_maximo_);
    interno::poner(cab.data() + en::dispositivo, dispositivo_);
    interno::poner(cab.data() + en::nodo, nodo_);
    interno::poner(cab.data() + en::entradas, entradas_);
    interno::poner(cab.data() + en::generacion, huella_.con_generacion ? huella_.generacion : std::uint64_t{0});
    interno::poner(cab.data() + en::nacimiento_segundos,
                   huella_.con_nacimiento ? huella_.nacimiento_segundos : std::int64_t{0});
    interno::poner(cab.data() + en::nacimiento_nanos, huella_.con_nacimiento ? huella_.nacimiento_nanos : 0U);
    interno::poner(cab.data() + en::cero, std::uint32_t{0});
    interno::poner(cab.data() + en::cuerpo, posicion_ - static_cast<std::int64_t>(interno::largo_cabecera));
    interno::suma_diario suma = suma_;
    suma.sumar(cab.data(), en::suma);
    interno::poner(cab.data() + en::suma, suma.valor());
    // Whole and durable under its temporary name, then renamed to its own,
    // never over anything: a journal at its name is always a sealed one.
    const sistema& so = sistema_actual();
    const int fd = interno::acceso::fd(archivo_);
    const std::string nuevo = interno::nombre_nuevo(nombre_);
    resultado r = interno::escribir_todo(fd, cab.data(), cab.size(), 0);
    if (r) {
        r = interno::cero_o_fallo(so.sincronizar(fd));
    }
    if (r) {
        r = interno::cero_o_fallo(so.renombrar_nuevo(nuevo.c_str(), nombre_.c_str()));
    }
    if (r) {
        r = interno::sincronizar_carpeta(interno::carpeta_de(nombre_.c_str()));
        if (!r) {
            // Not surely there after a power cut: no slot may be written.
            (void)interno::borrar_propio(nombre_, fd);
        }
    }
    sellado_ = r.bien();
    return r;
}

resultado diario::confirmar() {
    if (!activo() || !sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    resultado r = datos_->sincronizar();
    if (!r) {
        return r; // the journal stays: deshacer, or the next opening, puts the bytes back
    }
    if (interno::borrar_propio(nombre_, interno::acceso::fd(archivo_)) != 0) {
        return interno::fallo_sistema();
    }
    terminar();
    return interno::sincronizar_carpeta(interno::carpeta_de(nombre_.c_str()));
}

resultado diario::deshacer() {
    if (!activo()) {
        return {};
    }
    if (!sellado_) {
        // Nothing was written to the data file yet.
        const resultado r =
            interno::borrar_propio(interno::nombre_nuevo(nombre_), interno::acceso::fd(archivo_)) == 0 ||
                    errno == ENOENT
                ? resultado{}
                : interno::fallo_sistema();
        terminar();
        return r;
    }
    flujo& datos = interno::acceso::flujo_de(*datos_);
    interno::acceso::olvidar(datos); // what the read-ahead holds is about to change
    std::int64_t registros = 0;
    const int fd = interno::acceso::fd(archivo_);
    resultado r = interno::aplicar_diario(fd, interno::acceso::fd(datos.archivo), registros);
    int queda = 0;
    if (r) {
        r = interno::retirar_diario(fd, nombre_, queda);
    }
    if (r && queda != 0) {
        interno::avisar_inerte(nombre_, queda);
    }
    terminar();
    return r;
}

} // namespace directo
