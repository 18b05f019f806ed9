// What became of an operation on a slot file, and its words for the user.
#ifndef DIRECTO_RESULTADO_HPP
#define DIRECTO_RESULTADO_HPP

#include <string>

namespace directo {

// What became of an operation.
enum class desenlace : unsigned char {
    hecho,             // done
    en_uso,            // another open file holds a conflicting lock (or the file is being created)
    sin_bloqueos,      // this file system has no record locks
    fuera_del_archivo, // the slot lies past the end of the file, or has no valid offset
    no_es_regular,     // the name is not a regular file (a FIFO, a device, ...)
    error_sistema,     // a system call failed; `error` holds its errno
    con_diario,        // a journal beside the file could not be put back or set aside (a line on
                       // standard error tells which and why): nothing was read or written
    varios_nombres,    // the file has more than one name (hard links): no bulk write is made on it
    en_lectura,        // another program reads the whole file: no bulk write starts meanwhile
    reemplazado,       // the name no longer leads to the open file (another was renamed over it, or it was
                       // removed): what is written now would reach a file no program opens again
};

// Every operation's result. [[nodiscard]]: a result left unlooked-at is a
// failure no one is told of.
struct [[nodiscard]] resultado {
    desenlace que = desenlace::hecho;
    int error = 0; // errno, for error_sistema

    constexpr bool bien() const { return que == desenlace::hecho; }
    explicit constexpr operator bool() const { return bien(); }
};

// What a result tells the user, in Spanish: "otro programa lo tiene en
// uso", "fuera del archivo", ..., and for a failed system call its errno's
// words (razon_sistema).
std::string razon_resultado(const resultado& r);

// The cause of a failed system call (an errno value) in the user's words,
// as the programs' messages give it: "no queda espacio en el disco",
// "sistema de archivos de solo lectura", "permiso denegado", ..., and for a
// cause without words of its own "error del sistema: " and the system's text.
std::string razon_sistema(int error);

} // namespace directo

#endif
