// directo crear: a new file of empty slots, through crear_archivo.
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <directo/directo.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace comando {

int crear(const opciones& o) {
    const esquema e = esquema_de(o);
    if (o.cantidad > 0 && std::int64_t{o.cantidad - 1} * e.tamano > directo::desplazamiento_maximo) {
        throw fallo{uso, "--cantidad: " + std::to_string(o.cantidad) + " registros de " + std::to_string(e.tamano) +
                             " bytes no caben en un archivo de registros"};
    }
    const char* ruta = o.archivo.c_str();
    bool nuevo = false;
    if (!o.reemplazar) {
        // Made here, exclusively: an existing file is never touched, even one
        // that appears between a check and the creation.
        const int fd =
            ::open(ruta, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); // NOLINT(cppcoreguidelines-pro-type-vararg)
        if (fd < 0) {
            if (errno == EEXIST) {
                throw fallo{rechazo, o.archivo + ": ya existe; no se modifica (--reemplazar lo rehace)"};
            }
            throw fallo{rechazo, con_razon(o.archivo, errno)};
        }
        ::close(fd);
        nuevo = true;
    } else {
        std::error_code error;
        const auto tipo = std::filesystem::status(o.archivo, error).type();
        if (tipo != std::filesystem::file_type::regular && tipo != std::filesystem::file_type::not_found) {
            throw fallo{rechazo, o.archivo + ": no es un archivo regular; no se modifica"};
        }
    }
    if (directo::crear_archivo(ruta, o.cantidad, e.tamano) == 0) {
        const int razon = errno;
        if (razon == EBUSY) {
            throw fallo{rechazo, o.archivo + ": un programa de mantenimiento lo tiene abierto; no se modifica"};
        }
        if (nuevo) {
            std::error_code ignorado;
            std::filesystem::remove(o.archivo, ignorado); // only this run made it: a partial file goes
        }
        throw fallo{rechazo, con_razon(o.archivo, razon)};
    }
    return exito;
}

} // namespace comando
