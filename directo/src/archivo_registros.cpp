// archivo_registros: an open slot file that knows its slot size and count.
#include "flujo.hpp"
#include "registros.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace directo {
namespace interno {
namespace {

constexpr resultado tamano_invalido{desenlace::error_sistema, EINVAL};

// Anything but a regular file is refused: a folder opens but is no slot
// file, a device or socket is not one either.
resultado solo_regular(flujo& f, struct stat& datos) {
    const resultado r = acceso::describir(f, datos);
    if (!r) {
        return r;
    }
    if (S_ISDIR(datos.st_mode)) {
        return {desenlace::error_sistema, EISDIR};
    }
    if (!S_ISREG(datos.st_mode)) {
        return {desenlace::no_es_regular, 0};
    }
    return {};
}

} // namespace

resultado crear_reemplazando(const char* nombre, std::int32_t cantidad, std::int32_t tamano) {
    if (registros_alcanzables(tamano) == 0) {
        return tamano_invalido;
    }
    // Opened without truncating, and without waiting for a reader should the
    // name be a FIFO: the file is emptied only once nobody has it open (each
    // holder keeps the lock byte shared).
    flujo f;
    resultado r = abrir_descriptor(nombre, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, f.archivo);
    struct stat datos {};
    if (r) {
        r = solo_regular(f, datos);
    }
    if (r) {
        r = acceso::bloquear(f, F_WRLCK, desplazamiento_marca, 1);
        if (r.que == desenlace::sin_bloqueos) {
            r = {}; // nothing can tell here whether the file is in use
        }
    }
    if (r) {
        r = acceso::truncar(f, 0);
    }
    if (r) {
        std::int32_t escritos = 0;
        r = escribir_vacios(f, cantidad, tamano, escritos);
    }
    return r;
}

} // namespace interno

resultado archivo_registros::abrir(const std::string& nombre, std::int32_t tamano, apertura modo,
                                   archivo_registros& destino) {
    destino = archivo_registros{};
    if (registros_alcanzables(tamano) == 0) {
        return interno::tamano_invalido;
    }
    // O_NONBLOCK: a FIFO must not hold the open waiting for a writer; it is
    // refused just after. On a regular file the flag changes nothing.
    const int banderas = (modo == apertura::escritura ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY;
    flujo& f = interno::acceso::flujo_de(destino);
    resultado r = interno::abrir_descriptor(nombre.c_str(), banderas, f.archivo);
    struct stat datos {};
    if (r) {
        r = interno::solo_regular(f, datos);
    }
    // The lock byte, shared, for as long as the file is open: no creation
    // empties it meanwhile, and a file being created is left alone.
    bool con_bloqueos = true;
    if (r) {
        r = interno::acceso::bloquear(f, F_RDLCK, desplazamiento_marca, 1);
        if (r.que == desenlace::sin_bloqueos) {
            con_bloqueos = false;
            r = {};
        }
    }
    const std::int64_t registros = datos.st_size / tamano;
    if (r && registros > registros_alcanzables(tamano)) {
        r = interno::fuera;
    }
    if (!r) {
        f.archivo.reset();
        return r;
    }
    interno::acceso::datos(destino, nombre, tamano, static_cast<std::int32_t>(registros), datos.st_size % tamano,
                           con_bloqueos);
    return {};
}

resultado archivo_registros::crear(const std::string& nombre, std::int32_t cantidad, std::int32_t tamano,
                                   creacion modo) {
    if (registros_alcanzables(tamano) == 0) {
        return interno::tamano_invalido;
    }
    if (cantidad > registros_alcanzables(tamano)) {
        return interno::fuera;
    }
    if (modo == creacion::reemplazar) {
        return interno::crear_reemplazando(nombre.c_str(), cantidad, tamano);
    }
    // Made here, exclusively: an existing file is never touched, even one
    // that appears between a check and the creation.
    flujo f;
    resultado r = interno::abrir_descriptor(nombre.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, f.archivo);
    if (!r) {
        return r;
    }
    // Held exclusive while the slots are written: whoever opens the file
    // meanwhile is told it is being created.
    r = interno::acceso::bloquear(f, F_WRLCK, desplazamiento_marca, 1);
    if (r || r.que == desenlace::sin_bloqueos) {
        std::int32_t escritos = 0;
        r = interno::escribir_vacios(f, cantidad, tamano, escritos);
    }
    if (!r) {
        // Only this call made the file: a partial one goes.
        sistema_actual().borrar(nombre.c_str());
    }
    return r;
}

resultado archivo_registros::leer(std::int32_t indice, void* registro) {
    return interno::leer(flujo_, tamano_, indice, registro);
}

resultado archivo_registros::ver(std::int32_t indice, const unsigned char*& registro) {
    return interno::ver(flujo_, tamano_, indice, registro);
}

resultado archivo_registros::grabar(std::int32_t indice, const void* registro, std::int64_t* escritos) {
    return interno::grabar(flujo_, tamano_, indice, registro, escritos);
}

resultado archivo_registros::grabar_tramo(std::int32_t indice, std::int32_t cantidad, const void* registros,
                                          std::int32_t* escritos) {
    return interno::grabar_tramo(flujo_, tamano_, indice, cantidad, registros, escritos);
}

resultado archivo_registros::cambiar_estado(std::int32_t indice, unsigned char nuevo) {
    return interno::cambiar_estado(flujo_, tamano_, indice, nuevo);
}

resultado archivo_registros::inicializar(std::int32_t indice) { return interno::inicializar(flujo_, tamano_, indice); }

resultado archivo_registros::bloquear(std::int32_t indice, std::int32_t cantidad) {
    return interno::bloquear(flujo_, tamano_, indice, cantidad, F_WRLCK);
}

resultado archivo_registros::desbloquear(std::int32_t indice, std::int32_t cantidad) {
    return interno::bloquear(flujo_, tamano_, indice, cantidad, F_UNLCK);
}

resultado archivo_registros::probar_bloqueo(std::int32_t indice, bool& tomado) {
    const std::int64_t desde = interno::desplazamiento(indice, tamano_);
    if (desde == interno::sin_desplazamiento) {
        return interno::fuera;
    }
    return interno::acceso::probar(flujo_, desde, tamano_, tomado);
}

resultado archivo_registros::sincronizar() { return interno::acceso::sincronizar(flujo_); }

} // namespace directo
