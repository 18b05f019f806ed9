/*
 * Results of opening, locking and journaling a slot file become either a value the caller acts on
 * or a thrown fallo with the text for the user. abrir_datos gives the open file that the checks
 * for partial slots, the lock and the journal messages then query. Two path checks at the end need
 * no open file and compare names or file identity on disk. Nothing is kept between calls.
 */
#include "resultados.hpp"

#include "fallo.hpp"
#include "palabras.hpp"
#include "terminal.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace comando {

void fallar(const directo::archivo_registros& a, const std::string& que, const directo::resultado& r,
            const std::string& luego) {
    throw fallo{rechazo, a.nombre() + ": " + que + " (" + razon_resultado(r) + ")" + luego};
}

directo::archivo_registros abrir_datos(const std::string& ruta, std::int32_t tamano, directo::apertura modo,
                                       const directo::marco& m) {
    directo::archivo_registros a;
    const directo::resultado r = directo::archivo_registros::abrir(ruta, tamano, modo, a, m);
    // The least size the frame allows. The trailer counts only when cola_resto is off: a header of
    // 16 and a cola of 8 ask for 24 bytes, or just 16 with cola_resto on.
    const std::int64_t marco = m.cabecera + (m.cola_resto ? 0 : m.cola);
    switch (r.que) {
    case directo::desenlace::hecho:
        if (a.largo() < marco) {
            throw fallo{rechazo, ruta + ": tiene " + con_numero(a.largo(), "byte", "bytes") +
                                     ", menos que su cabecera y su cola (" + con_numero(marco, "byte", "bytes") + ")"};
        }
        return a;
    case directo::desenlace::fuera_del_archivo:
        throw fallo{rechazo, ruta + ": tiene más registros de " + std::to_string(tamano) +
                                 " bytes de los que un archivo de registros alcanza"};
    case directo::desenlace::en_uso:
        throw fallo{rechazo, ruta + ": otro programa lo está creando o reponiendo"};
    case directo::desenlace::con_diario:
        throw fallo{rechazo, ""}; // the library's own line said which journal, and why
    default:
        throw fallo{rechazo, ruta + ": " + razon_resultado(r)};
    }
}

void exigir_salida() {
    // A stream closed by the caller is held by /dev/null opened for reading
    // only (main's tapar_cerrados): output cannot go there.
    const int banderas = ::fcntl(STDOUT_FILENO, F_GETFL);
    // fcntl gives -1 for a descriptor that is not open. The access mode is masked out and compared
    // whole because O_RDONLY is zero on Linux, so no single bit could show it.
    if (banderas == -1 || (banderas & O_ACCMODE) == O_RDONLY) {
        throw fallo{rechazo, "salida estándar: está cerrada; no se escribe nada"};
    }
}

std::string incompleto(const directo::archivo_registros& a, std::int64_t primero) {
    if (a.sobrantes() == 0) {
        return "";
    }
    // The partial slot comes right after the whole ones, so its index equals their count: with 10
    // whole slots and `primero` 1 it is registro 11.
    return "registro " + std::to_string(a.cantidad() + primero) +
           " incompleto: " + con_numero(a.sobrantes(), "byte", "bytes") + " de " + std::to_string(a.tamano());
}

void exigir_registros_enteros(const directo::archivo_registros& a, std::int64_t primero) {
    if (a.sobrantes() == 0) {
        return;
    }
    // Slots and leftovers only, without header or trailer, since the message sets this size
    // against the slot size: 3 slots of 10 bytes and 4 left over give 34. The count is widened
    // first so that the product is made in 64 bits.
    const std::int64_t bytes = std::int64_t{a.cantidad()} * a.tamano() + a.sobrantes();
    throw fallo{rechazo, a.nombre() + ": tiene " + con_numero(bytes, "byte", "bytes") +
                             (bytes == 1 ? ", que no es" : ", que no son") +
                             std::string(" un número entero de registros de ") + std::to_string(a.tamano()) +
                             " bytes (" + incompleto(a, primero) + "); no se modifica"};
}

void avisar_sin_valor(const std::string& archivo, std::int64_t indice, const std::string& razon) {
    std::fprintf(stderr, "directo: %s\n",
                 mensaje_para_terminal(archivo + ": registro " + std::to_string(indice) + ": " + razon).c_str());
}

void senalar_incompleto(const directo::archivo_registros& a, std::int64_t primero) {
    if (a.sobrantes() != 0) {
        throw fallo{rechazo, a.nombre() + ": " + incompleto(a, primero)};
    }
}

directo::desenlace bloquear(directo::archivo_registros& a, std::int64_t indice, std::int64_t cantidad,
                            std::FILE* avisos) {
    const directo::resultado r = a.bloquear(indice, cantidad);
    // Only this outcome prints a warning. `en_uso` goes back to the caller without a message, so
    // the caller must check the returned value before it treats the slots as held.
    if (r.que == directo::desenlace::sin_bloqueos) {
        std::fprintf(avisos, "directo: %s: %s; se trabaja sin ellos\n", para_terminal(a.nombre()).c_str(),
                     razon_resultado(r).c_str());
    } else if (r.que != directo::desenlace::hecho && r.que != directo::desenlace::en_uso) {
        fallar(a, "no se pudo bloquear", r);
    }
    return r.que;
}

void sin_diario(const directo::archivo_registros& a, const directo::resultado& r, const std::string& luego) {
    switch (r.que) {
    case directo::desenlace::en_uso:
        throw fallo{rechazo, a.nombre() + ": otro programa está escribiendo en bloque en el" + luego};
    case directo::desenlace::en_lectura:
        throw fallo{rechazo,
                    a.nombre() + ": otro programa lo está leyendo entero (listar, exportar, verificar o info)" + luego};
    case directo::desenlace::varios_nombres:
        throw fallo{rechazo, a.nombre() +
                                 ": tiene más de un nombre (enlaces duros), y su diario solo se hallaría por uno" +
                                 luego};
    case directo::desenlace::con_diario:
        throw fallo{rechazo, ""}; // the library's own line said which journal, and why
    default:
        // fallar never returns, so every path of this switch throws, as the [[noreturn]]
        // declaration requires.
        fallar(a, "no se pudo empezar el diario " + a.nombre_diario(), r, luego);
    }
}

bool es_el_mismo(const std::string& datos, const std::string& base) {
    struct stat de_datos {};
    struct stat de_base {};
    // stat follows symbolic links, and device plus inode identify a file whatever name leads to
    // it, hard links included. When either path cannot be examined, as with a base not yet
    // created, the answer is false.
    return ::stat(datos.c_str(), &de_datos) == 0 && ::stat(base.c_str(), &de_base) == 0 &&
           de_datos.st_dev == de_base.st_dev && de_datos.st_ino == de_base.st_ino;
}

bool es_su_diario(const std::string& datos, const std::string& base) {
    // Absolute first: a name none of whose parts exists stays relative.
    const auto completo = [](const std::filesystem::path& p) {
        std::error_code e;
        const std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e);
        // A path that could not be resolved becomes empty. The comparison below tests for that, so
        // that two failures do not pass for equal names.
        return e ? std::filesystem::path() : r;
    };
    const std::filesystem::path destino = completo(base);
    const std::filesystem::path real = completo(datos);
    // Names are compared, not inodes, because the journal need not exist yet. The suffix is added
    // both before and after links are resolved: if d.dat links to /x/r.dat, then d.dat-diario
    // matches the first test and /x/r.dat-diario the second.
    return !destino.empty() && (destino == completo(datos + "-diario") ||
                                (!real.empty() && destino == completo(real.string() + "-diario")));
}

} // namespace comando
