// archivo_registros: an open slot file that knows its slot size and count.
#include "flujo.hpp"
#include "formato_diario.hpp"
#include "registros.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace directo {
namespace interno {
namespace {

constexpr resultado tamano_invalido{desenlace::error_sistema, EINVAL};

// Whether [desde, desde + largo) may be a header's or a trailer's bytes: at
// most marco_maximo of them, ending where a slot could, below the lock bytes.
constexpr bool bytes_de_marco(std::int64_t desde, std::int64_t largo) {
    return desde >= 0 && largo >= 0 && largo <= marco_maximo && desde <= desplazamiento_maximo + tamano_maximo - largo;
}

} // namespace
} // namespace interno

resultado archivo_registros::abrir(const std::string& nombre, std::int32_t tamano, apertura modo,
                                   archivo_registros& destino, const marco& m) {
    destino = archivo_registros{};
    const std::int64_t cola_fija = m.cola_resto ? 0 : m.cola;
    if (registros_alcanzables(tamano, m.cabecera, cola_fija) == 0) {
        return interno::tamano_invalido;
    }
    // O_NONBLOCK: a FIFO must not hold the open waiting for a writer; it is
    // refused just after. On a regular file the flag changes nothing.
    const int banderas = (modo == apertura::escritura ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY;
    flujo& f = interno::acceso::flujo_de(destino);
    struct stat datos {};
    // The lock byte, shared, for as long as the file is open: no creation
    // replaces it meanwhile, and a file being created is left alone.
    bool con_bloqueos = true;
    resultado r = interno::abrir_retenido(nombre.c_str(), banderas, F_RDLCK, true, f, datos, con_bloqueos);
    // The bytes between the header and a trailer of fixed size.
    const std::int64_t cuerpo = std::max<std::int64_t>(datos.st_size - m.cabecera - cola_fija, 0);
    const std::int64_t registros = cuerpo / tamano;
    if (r && registros > registros_alcanzables(tamano, m.cabecera, cola_fija)) {
        r = interno::fuera;
    }
    if (!r) {
        f.archivo.reset();
        return r;
    }
    const std::int64_t resto = cuerpo % tamano;
    interno::acceso::datos(destino, nombre, tamano, registros, m.cola_resto ? 0 : resto, con_bloqueos);
    interno::acceso::enmarcar(destino, m.cabecera, m.cola_resto ? resto : m.cola, datos.st_size);
    return {};
}

resultado archivo_registros::crear(const std::string& nombre, std::int64_t cantidad, std::int32_t tamano, creacion modo,
                                   espacio como, const marco& m) {
    const std::int64_t limite = registros_alcanzables(tamano, m.cabecera, m.cola);
    if (limite == 0) {
        return interno::tamano_invalido;
    }
    if (cantidad > limite) {
        return interno::fuera;
    }
    return interno::crear_por_renombre(nombre.c_str(), cantidad, tamano, limite, modo, como, m);
}

resultado archivo_registros::leer(std::int64_t indice, void* registro) {
    return interno::leer(flujo_, interno::medida{tamano_, cabecera_}, indice, registro);
}

resultado archivo_registros::ver(std::int64_t indice, const unsigned char*& registro) {
    return interno::ver(flujo_, interno::medida{tamano_, cabecera_}, indice, registro);
}

resultado archivo_registros::grabar(std::int64_t indice, const void* registro, std::int64_t* escritos) {
    return interno::grabar(flujo_, interno::medida{tamano_, cabecera_}, indice, registro, escritos);
}

resultado archivo_registros::leer_tramo(std::int64_t indice, std::int64_t cantidad, void* registros,
                                        std::int64_t* leidos) {
    return interno::leer_tramo(flujo_, interno::medida{tamano_, cabecera_}, indice, cantidad, registros, leidos);
}

resultado archivo_registros::grabar_tramo(std::int64_t indice, std::int64_t cantidad, const void* registros,
                                          std::int64_t* escritos) {
    return interno::grabar_tramo(flujo_, interno::medida{tamano_, cabecera_}, indice, cantidad, registros, escritos);
}

resultado archivo_registros::leer_bytes(std::int64_t desde, std::int64_t largo, void* datos) {
    if (!interno::bytes_de_marco(desde, largo)) {
        return interno::fuera;
    }
    // From the file, not the read-ahead: the frame is read to be sure of it.
    interno::acceso::olvidar(flujo_);
    return interno::acceso::leer_en(flujo_, datos, static_cast<std::size_t>(largo), desde);
}

resultado archivo_registros::grabar_bytes(std::int64_t desde, std::int64_t largo, const void* datos) {
    if (!interno::bytes_de_marco(desde, largo)) {
        return interno::fuera;
    }
    std::int64_t escritos = 0;
    return interno::acceso::escribir_en(flujo_, datos, static_cast<std::size_t>(largo), desde, escritos);
}

resultado archivo_registros::cambiar_estado(std::int64_t indice, unsigned char nuevo) {
    return interno::cambiar_estado(flujo_, interno::medida{tamano_, cabecera_}, indice, nuevo);
}

resultado archivo_registros::inicializar(std::int64_t indice) {
    return interno::inicializar(flujo_, interno::medida{tamano_, cabecera_}, indice);
}

resultado archivo_registros::grabar_o_reponer(std::int64_t indice, const void* nuevo, const void* anterior) {
    std::int64_t escritos = 0;
    const resultado r = interno::grabar(flujo_, interno::medida{tamano_, cabecera_}, indice, nuevo, &escritos);
    if (!r && escritos > 0) {
        // Only the part that arrived is written back: the rest of the slot
        // still holds its earlier bytes.
        // The write's own result is the one returned; should the writing
        // back fail too, the slot may be torn, as the header says.
        std::int64_t repuestos = 0;
        (void)interno::acceso::escribir_en(flujo_, anterior, static_cast<std::size_t>(escritos),
                                           interno::desplazamiento(indice, tamano_, cabecera_), repuestos);
    }
    return r;
}

resultado archivo_registros::inicializar_o_reponer(std::int64_t indice, const void* anterior) {
    return grabar_o_reponer(indice, interno::registro_cero(), anterior);
}

resultado archivo_registros::bloquear(std::int64_t indice, std::int64_t cantidad) {
    return interno::bloquear(flujo_, interno::medida{tamano_, cabecera_}, indice, cantidad, F_WRLCK);
}

resultado archivo_registros::desbloquear(std::int64_t indice, std::int64_t cantidad) {
    return interno::bloquear(flujo_, interno::medida{tamano_, cabecera_}, indice, cantidad, F_UNLCK);
}

resultado archivo_registros::probar_bloqueo(std::int64_t indice, bool& tomado) {
    const std::int64_t desde = interno::desplazamiento(indice, tamano_, cabecera_);
    if (desde == interno::sin_desplazamiento) {
        return interno::fuera;
    }
    return interno::acceso::probar(flujo_, desde, tamano_, tomado);
}

resultado archivo_registros::tramo_de_datos(std::int64_t indice, std::int64_t& desde, std::int64_t& hasta) const {
    desde = std::clamp<std::int64_t>(indice, 0, cantidad_);
    hasta = cantidad_;
    if (desde == cantidad_) {
        return {};
    }
    const descriptor& d = flujo_.archivo;
    const sistema& so = interno::acceso::so(d);
    const int fd = interno::acceso::fd(d);
    const off_t dato = so.buscar(fd, cabecera_ + desde * tamano_, SEEK_DATA);
    if (dato < 0) {
        struct stat datos {};
        if (errno == ENXIO && so.describir(fd, &datos) == 0 && datos.st_size >= cabecera_ + cantidad_ * tamano_) {
            desde = cantidad_; // nothing but a hole up to the end
            return {};
        }
        if (errno == ENXIO) {
            return {}; // the file was cut short since: reads will say where it ends
        }
        if (errno == EINVAL || errno == EOPNOTSUPP) {
            return {}; // no word on holes: all of it is data
        }
        return interno::fallo_sistema();
    }
    const off_t hueco = so.buscar(fd, dato, SEEK_HOLE);
    if (hueco < 0) {
        return interno::fallo_sistema();
    }
    desde = std::min<std::int64_t>((dato - cabecera_) / tamano_, cantidad_);
    // A slot with any byte of data is data: the run ends with the last
    // slot the hole does not wholly hold.
    hasta = std::clamp<std::int64_t>((hueco - cabecera_ + tamano_ - 1) / tamano_, desde, cantidad_);
    return {};
}

resultado archivo_registros::sincronizar() { return interno::acceso::sincronizar(flujo_); }

resultado archivo_registros::comprobar_nombre() const {
    struct stat ahora {};
    if (sistema_actual().describir_nombre(nombre_.c_str(), &ahora) != 0) {
        return errno == ENOENT ? resultado{desenlace::reemplazado, 0} : interno::fallo_sistema();
    }
    return interno::acceso::es(flujo_, ahora) ? resultado{} : resultado{desenlace::reemplazado, 0};
}

resultado archivo_registros::revisar_diario() { return interno::revisar_diario(flujo_, interno::momento::bloqueo); }

const std::string& archivo_registros::nombre_diario() const { return interno::acceso::diario(flujo_); }

resultado archivo_registros::bloquear_lectura() {
    using interno::acceso;
    // A few rounds: each meets a journal that appeared since the last, which
    // only a writer that started and died in between can leave.
    constexpr int intentos = 4;
    for (int intento = 0; intento < intentos; ++intento) {
        resultado r = acceso::bloquear(flujo_, F_RDLCK, desplazamiento_masiva, 1);
        if (r.que == desenlace::sin_bloqueos) {
            return {};
        }
        if (!r) {
            return r; // en_uso: a bulk write is running
        }
        // No bulk write runs now, and none starts until this lets go: a
        // journal found now was left by one that died. Putting it back takes
        // the bulk byte through another open, so this one lets go first.
        if (!interno::hay_diario(flujo_)) {
            return {};
        }
        (void)acceso::bloquear(flujo_, F_UNLCK, desplazamiento_masiva, 1);
        interno::hallado que = interno::hallado::nada;
        r = interno::atender_diario(flujo_, interno::momento::apertura, {}, que);
        if (!r) {
            return r;
        }
        if (que == interno::hallado::inofensivo) {
            return acceso::bloquear(flujo_, F_RDLCK, desplazamiento_masiva, 1);
        }
    }
    return {desenlace::en_uso, 0};
}

} // namespace directo
