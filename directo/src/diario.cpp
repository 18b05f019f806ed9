// The rollback journal of bulk writes, and its replay when a file is opened.
//
// NAME-diario holds a header and entries. Header (48 bytes, this machine's
// byte order): the magic "DIRDIAR1", the slot size (int32), 0 (int32), the
// data file's size before the bulk write (int64), the count of entries
// (int64), the bytes of entries after the header (int64), and a checksum
// (FNV-1a, 64 bits) of the entries and then of the header's first 40 bytes.
// Entry: offset (int64), length (int64), kind (int64: 0, the earlier bytes
// follow; 1, they were all zero and are not stored). The header is written
// last and synced with the rest, so a journal cut anywhere fails its checksum.
#include "flujo.hpp"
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
namespace {

constexpr std::array<unsigned char, 8> magia{'D', 'I', 'R', 'D', 'I', 'A', 'R', '1'};
constexpr std::size_t largo_cabecera = 48;
constexpr std::size_t largo_entrada = 24;

// Where each field of the header and of an entry lies: the format a later
// run, perhaps of another program, reads back after a kill.
namespace en_cabecera {
constexpr std::size_t tamano = 8;
constexpr std::size_t cero = 12;
constexpr std::size_t largo_original = 16;
constexpr std::size_t entradas = 24;
constexpr std::size_t cuerpo = 32;
constexpr std::size_t suma = 40;
} // namespace en_cabecera
static_assert(en_cabecera::tamano == magia.size() && en_cabecera::cero == en_cabecera::tamano + sizeof(std::int32_t) &&
              en_cabecera::largo_original == en_cabecera::cero + sizeof(std::int32_t) &&
              en_cabecera::entradas == en_cabecera::largo_original + sizeof(std::int64_t) &&
              en_cabecera::cuerpo == en_cabecera::entradas + sizeof(std::int64_t) &&
              en_cabecera::suma == en_cabecera::cuerpo + sizeof(std::int64_t) &&
              largo_cabecera == en_cabecera::suma + sizeof(std::uint64_t));
namespace en_entrada {
constexpr std::size_t desde = 0;
constexpr std::size_t largo = 8;
constexpr std::size_t tipo = 16;
} // namespace en_entrada
static_assert(en_entrada::largo == en_entrada::desde + sizeof(std::int64_t) &&
              en_entrada::tipo == en_entrada::largo + sizeof(std::int64_t) &&
              largo_entrada == en_entrada::tipo + sizeof(std::int64_t));
constexpr std::int64_t tipo_bytes = 0;
constexpr std::int64_t tipo_ceros = 1;
constexpr std::uint64_t base_suma = 0xcbf29ce484222325ULL;

std::uint64_t sumar(std::uint64_t suma, const unsigned char* bytes, std::size_t largo) {
    for (std::size_t i = 0; i < largo; ++i) {
        suma = (suma ^ bytes[i]) * 0x100000001b3ULL;
    }
    return suma;
}

template <typename entero> void poner(unsigned char* destino, entero valor) {
    std::memcpy(destino, &valor, sizeof valor);
}

template <typename entero> entero sacar(const unsigned char* origen) {
    entero valor{};
    std::memcpy(&valor, origen, sizeof valor);
    return valor;
}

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

// pread until `largo` bytes or the end of the file: the bytes read, or -1.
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

// pwrite of all `largo` bytes.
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

resultado cero_o_fallo(int devuelto) { return devuelto == 0 ? resultado{} : fallo_sistema(); }

struct cabecera {
    std::int64_t largo_original = 0;
    std::int64_t entradas = 0;
    std::int64_t cuerpo = 0;
};

// The header, when the journal has a sound one.
resultado leer_cabecera(int diario, std::array<unsigned char, largo_cabecera>& cab, cabecera& c, bool& sana) {
    sana = false;
    const std::int64_t leidos = leer_todo(diario, cab.data(), cab.size(), 0);
    if (leidos < 0) {
        return fallo_sistema();
    }
    if (leidos < static_cast<std::int64_t>(cab.size()) || !std::equal(magia.begin(), magia.end(), cab.begin())) {
        return {};
    }
    c.largo_original = sacar<std::int64_t>(cab.data() + en_cabecera::largo_original);
    c.entradas = sacar<std::int64_t>(cab.data() + en_cabecera::entradas);
    c.cuerpo = sacar<std::int64_t>(cab.data() + en_cabecera::cuerpo);
    sana = c.largo_original >= 0 && c.entradas >= 0 && c.cuerpo >= 0;
    return {};
}

// Writes one entry's earlier bytes back: `bytes`, or zeros from the zero
// block, one block at a time.
resultado poner_entrada(int datos, const unsigned char* bytes, std::size_t largo, std::int64_t desde) {
    if (bytes != nullptr) {
        return escribir_todo(datos, bytes, largo, desde);
    }
    for (std::size_t hecho = 0; hecho < largo;) {
        const std::size_t paso = std::min<std::size_t>(largo - hecho, static_cast<std::size_t>(tamano_maximo));
        const resultado r = escribir_todo(datos, registro_cero(), paso, desde + static_cast<std::int64_t>(hecho));
        if (!r) {
            return r;
        }
        hecho += paso;
    }
    return {};
}

// Walks the journal's entries; with `datos` >= 0 also writes each one back
// into that file. `entero` tells whether the journal is whole (checked on a
// walk without writing).
resultado recorrer_diario(int diario, int datos, std::vector<unsigned char>& bloque, cabecera& c, bool& entero) {
    entero = false;
    std::array<unsigned char, largo_cabecera> cab{};
    bool sana = false;
    const resultado leida = leer_cabecera(diario, cab, c, sana);
    if (!leida || !sana) {
        return leida;
    }
    std::uint64_t suma = base_suma;
    std::int64_t posicion = largo_cabecera;
    const std::int64_t fin = posicion + c.cuerpo;
    for (std::int64_t e = 0; e < c.entradas; ++e) {
        std::array<unsigned char, largo_entrada> ent{};
        if (fin - posicion < static_cast<std::int64_t>(ent.size()) ||
            leer_todo(diario, ent.data(), ent.size(), posicion) != static_cast<std::int64_t>(ent.size())) {
            return {};
        }
        suma = sumar(suma, ent.data(), ent.size());
        posicion += static_cast<std::int64_t>(ent.size());
        const auto desde = sacar<std::int64_t>(ent.data() + en_entrada::desde);
        const auto largo = sacar<std::int64_t>(ent.data() + en_entrada::largo);
        const auto tipo = sacar<std::int64_t>(ent.data() + en_entrada::tipo);
        if (desde < 0 || largo < 0 || largo > static_cast<std::int64_t>(bloque.size()) ||
            (tipo != tipo_bytes && tipo != tipo_ceros) || (tipo == tipo_bytes && fin - posicion < largo)) {
            return {};
        }
        const auto n = static_cast<std::size_t>(largo);
        const unsigned char* bytes = nullptr; // all zero
        if (tipo == tipo_bytes) {
            if (leer_todo(diario, bloque.data(), n, posicion) != largo) {
                return {};
            }
            suma = sumar(suma, bloque.data(), n);
            posicion += largo;
            bytes = bloque.data();
        }
        if (datos >= 0) {
            const resultado r = poner_entrada(datos, bytes, n, desde);
            if (!r) {
                return r;
            }
        }
    }
    if (posicion != fin) {
        return {};
    }
    suma = sumar(suma, cab.data(), en_cabecera::suma);
    entero = suma == sacar<std::uint64_t>(cab.data() + en_cabecera::suma);
    return {};
}

// Puts a journal back into the data file open (for writing) at `datos`,
// whose lock byte the caller holds exclusive, or only removes it when it is
// not whole; then removes it. On failure the journal stays for the next try.
resultado reponer(int diario, int datos, const std::string& nombre, const std::string& carpeta) {
    const sistema& so = sistema_actual();
    std::vector<unsigned char> bloque;
    try {
        bloque.resize(static_cast<std::size_t>(tamano_tanda));
    } catch (const std::bad_alloc&) {
        return {desenlace::error_sistema, ENOMEM};
    }
    cabecera c;
    bool entero = false;
    resultado r = recorrer_diario(diario, -1, bloque, c, entero);
    if (r && entero) {
        r = recorrer_diario(diario, datos, bloque, c, entero);
        if (r) {
            r = cero_o_fallo(so.truncar(datos, c.largo_original));
        }
        if (r) {
            r = cero_o_fallo(so.sincronizar(datos));
        }
    }
    if (r && so.borrar(nombre.c_str()) != 0 && errno != ENOENT) {
        r = fallo_sistema();
    }
    if (r) {
        r = sincronizar_carpeta(carpeta);
    }
    return r;
}

} // namespace

std::string nombre_diario(const char* nombre) { return std::string(nombre) + "-diario"; }

resultado recuperar(const char* nombre) {
    const std::string diario = nombre_diario(nombre);
    flujo j;
    resultado r = abrir_descriptor(diario.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo);
    if (!r) {
        return r.error == ENOENT || r.error == ENOTDIR ? resultado{} : r;
    }
    // A bulk write at work holds its journal's lock byte: its journal is
    // its own business.
    bool tomado = false;
    r = acceso::probar(j, desplazamiento_marca, 1, tomado);
    if (r && tomado) {
        return {};
    }
    flujo d;
    r = abrir_descriptor(nombre, O_RDWR | O_NONBLOCK | O_NOCTTY, d.archivo);
    if (!r) {
        // No data file: the journal goes with the next creation of the name.
        return r.error == ENOENT ? resultado{} : r;
    }
    // Exclusive: nobody else has the file open, so nobody reads it half
    // put back, and no writer is still at work on it.
    r = acceso::bloquear(d, F_WRLCK, desplazamiento_marca, 1);
    if (!r && r.que != desenlace::sin_bloqueos) {
        return r;
    }
    return reponer(acceso::fd(j.archivo), acceso::fd(d.archivo), diario, carpeta_de(nombre));
}

} // namespace interno

diario::diario(diario&& otro) noexcept
    : archivo_(std::move(otro.archivo_)), datos_(std::exchange(otro.datos_, nullptr)), nombre_(std::move(otro.nombre_)),
      bloque_(std::move(otro.bloque_)), largo_original_(otro.largo_original_), posicion_(otro.posicion_),
      entradas_(otro.entradas_), suma_(otro.suma_), sellado_(otro.sellado_) {}

diario& diario::operator=(diario&& otro) noexcept {
    if (this != &otro) {
        if (activo()) {
            deshacer();
        }
        archivo_ = std::move(otro.archivo_);
        datos_ = std::exchange(otro.datos_, nullptr);
        nombre_ = std::move(otro.nombre_);
        bloque_ = std::move(otro.bloque_);
        largo_original_ = otro.largo_original_;
        posicion_ = otro.posicion_;
        entradas_ = otro.entradas_;
        suma_ = otro.suma_;
        sellado_ = otro.sellado_;
    }
    return *this;
}

diario::~diario() {
    if (activo()) {
        deshacer(); // nothing to tell a failure to: the next opening puts the bytes back
    }
}

void diario::terminar() {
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
    diario d;
    d.nombre_ = interno::nombre_diario(archivo.nombre().c_str());
    try {
        d.bloque_.resize(interno::largo_entrada + static_cast<std::size_t>(tamano_tanda));
    } catch (const std::bad_alloc&) {
        return {desenlace::error_sistema, ENOMEM};
    }
    flujo j;
    r = interno::abrir_descriptor(d.nombre_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, j.archivo);
    if (!r) {
        return r.error == EEXIST ? resultado{desenlace::en_uso, 0} : r;
    }
    r = acceso::bloquear(j, F_WRLCK, desplazamiento_marca, 1);
    if (!r && r.que != desenlace::sin_bloqueos) {
        sistema_actual().borrar(d.nombre_.c_str());
        return r;
    }
    d.archivo_ = std::move(j.archivo);
    d.datos_ = &archivo;
    d.largo_original_ = estado_datos.st_size;
    d.posicion_ = interno::largo_cabecera;
    d.suma_ = interno::base_suma;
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
    suma_ = interno::sumar(suma_, cabeza, total);
    const resultado r = interno::escribir_todo(interno::acceso::fd(archivo_), cabeza, total, posicion_);
    if (r) {
        posicion_ += static_cast<std::int64_t>(total);
        ++entradas_;
    }
    return r;
}

resultado diario::anotar(std::int32_t indice, std::int32_t cantidad) {
    if (!activo() || sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    const std::int32_t tamano = datos_->tamano();
    const std::int64_t inicio = interno::desplazamiento_tramo(indice, cantidad, tamano);
    if (inicio == interno::sin_desplazamiento) {
        return interno::fuera;
    }
    // Past the file's end there is nothing to keep: the size is kept.
    const std::int64_t fin = std::min(inicio + std::int64_t{cantidad} * tamano, largo_original_);
    const int fd = interno::acceso::fd(interno::acceso::flujo_de(*datos_).archivo);
    const std::size_t capacidad = bloque_.size() - interno::largo_entrada;
    for (std::int64_t desde = inicio; desde < fin;) {
        const auto pedido =
            static_cast<std::size_t>(std::min<std::int64_t>(fin - desde, static_cast<std::int64_t>(capacidad)));
        unsigned char* bytes = bloque_.data() + interno::largo_entrada;
        const std::int64_t leidos = interno::leer_todo(fd, bytes, pedido, desde);
        if (leidos < 0) {
            return interno::fallo_sistema();
        }
        if (leidos == 0) {
            break; // the file is shorter than it was: nothing more to keep
        }
        const resultado r =
            escribir_entrada(desde, leidos, interno::todo_cero(bytes, static_cast<std::size_t>(leidos)));
        if (!r) {
            return r;
        }
        desde += leidos;
    }
    return {};
}

resultado diario::sellar() {
    if (!activo() || sellado_) {
        return {desenlace::error_sistema, EINVAL};
    }
    std::array<unsigned char, interno::largo_cabecera> cab{};
    std::copy(interno::magia.begin(), interno::magia.end(), cab.begin());
    interno::poner(cab.data() + interno::en_cabecera::tamano, datos_->tamano());
    interno::poner(cab.data() + interno::en_cabecera::cero, std::int32_t{0});
    interno::poner(cab.data() + interno::en_cabecera::largo_original, largo_original_);
    interno::poner(cab.data() + interno::en_cabecera::entradas, entradas_);
    interno::poner(cab.data() + interno::en_cabecera::cuerpo,
                   posicion_ - static_cast<std::int64_t>(interno::largo_cabecera));
    interno::poner(cab.data() + interno::en_cabecera::suma,
                   interno::sumar(suma_, cab.data(), interno::en_cabecera::suma));
    const int fd = interno::acceso::fd(archivo_);
    resultado r = interno::escribir_todo(fd, cab.data(), cab.size(), 0);
    if (r) {
        r = interno::cero_o_fallo(sistema_actual().sincronizar(fd));
    }
    if (r) {
        r = interno::sincronizar_carpeta(interno::carpeta_de(nombre_.c_str()));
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
    if (sistema_actual().borrar(nombre_.c_str()) != 0) {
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
        const resultado r = sistema_actual().borrar(nombre_.c_str()) == 0 ? resultado{} : interno::fallo_sistema();
        terminar();
        return r;
    }
    flujo& datos = interno::acceso::flujo_de(*datos_);
    interno::acceso::olvidar(datos); // what the read-ahead holds is about to change
    const resultado r = interno::reponer(interno::acceso::fd(archivo_), interno::acceso::fd(datos.archivo), nombre_,
                                         interno::carpeta_de(nombre_.c_str()));
    terminar();
    return r;
}

} // namespace directo
