// What a failed operation tells the user: a result, or the errno of a
// failed system call, in Spanish.
#include "directo/archivo.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace directo {

// Maps an errno to a lower-case Spanish phrase with no final stop, because callers set it inside a
// longer notice, as in "no se pudo apartar (ya existe)". The errno comes in as an argument, so the
// global one is not read here.
std::string razon_sistema(int error) {
    switch (error) {
    case ENOENT:
        return "no existe";
    case EACCES:
    case EPERM:
        return "permiso denegado";
    case EISDIR:
        return "es una carpeta";
    case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
    case ENOSPC:
        return "no queda espacio en el disco";
    case EDQUOT:
        return "se agoto la cuota de disco";
    case EROFS:
        return "sistema de archivos de solo lectura";
    case ELOOP:
        return "demasiados enlaces simbolicos";
    case EEXIST:
        return "ya existe";
    case EBUSY:
    case EAGAIN:
        return "esta en uso";
    case EIO:
        return "error de entrada y salida del dispositivo";
    case ENAMETOOLONG:
        return "nombre demasiado largo";
    case EFBIG:
        return "archivo demasiado grande";
    case EMFILE:
    case ENFILE:
        return "demasiados archivos abiertos";
    case ENOMEM:
        return "sin memoria";
    case ETXTBSY:
        return "es un programa en ejecucion";
    case ENXIO:
    case ENODEV:
        return "el dispositivo no existe";
    case EINVAL:
        return "operacion no valida para este archivo";
    // Worded like desenlace::sin_bloqueos below, so a file system without record locks reads the
    // same whichever way it is reported.
    case ENOLCK:
        return "este sistema de archivos no tiene bloqueos de registro";
    case EPIPE:
        return "el lector se cerro";
    default:
        // strerror's text follows the C locale, so this tail may not be in Spanish. It is copied
        // into the new string at once, so the result does not depend on strerror's buffer.
        return std::string("error del sistema: ") + std::strerror(error);
    }
}

// Only error_sistema consults r.error; the other outcomes have fixed texts, so {con_diario, 0}
// never shows its 0. With no default label, a compiler can warn when a new desenlace lacks a case.
std::string razon_resultado(const resultado& r) {
    switch (r.que) {
    case desenlace::hecho:
        return "hecho";
    case desenlace::en_uso:
        return "otro programa lo tiene en uso";
    case desenlace::sin_bloqueos:
        return "este sistema de archivos no tiene bloqueos de registro";
    case desenlace::fuera_del_archivo:
        return "fuera del archivo";
    case desenlace::no_es_regular:
        return "no es un archivo regular";
    case desenlace::con_diario:
        return "tiene un diario pendiente que no se pudo resolver";
    case desenlace::varios_nombres:
        return "tiene más de un nombre (enlaces duros)";
    case desenlace::en_lectura:
        return "otro programa lo está leyendo entero";
    case desenlace::reemplazado:
        return "su nombre lleva ahora a otro archivo (se lo reemplazó o borró mientras estaba abierto)";
    case desenlace::error_sistema:
        break;
    }
    // Reached through error_sistema: {error_sistema, EINVAL}, as aplicar_diario returns for a
    // journal that is not whole, gives "operacion no valida para este archivo".
    return razon_sistema(r.error);
}

} // namespace directo
