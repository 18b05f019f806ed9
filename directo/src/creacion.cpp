// Creation of a slot file: the new file is written whole beside the name,
// made durable, and renamed over it. Whoever looks at the name sees the old
// file or the whole new one; a failed or killed creation leaves the old file
// as it was, and only a temporary file that the next creation removes.
#include "flujo.hpp"
#include "registros.hpp"
#include "traza.hpp"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace directo::interno {
namespace {

constexpr resultado tamano_invalido{desenlace::error_sistema, EINVAL};

// Temporary names: ".NAME.nuevo-" and six letters or digits, in the folder of
// NAME (a rename never crosses file systems).
constexpr std::string_view marca_temporal = ".nuevo-";
constexpr std::size_t letras_temporal = 6;

std::string prefijo_temporal(const std::string& base) { return "." + base + std::string(marca_temporal); }

// Six letters or digits that no other creation is likely to pick at once:
// from the kernel's random bytes, else the clock, mixed with a count of this
// process's tries.
std::string sufijo() {
    static std::uint64_t cuenta = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    std::uint64_t x = 0;
    if (getrandom(&x, sizeof x, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof x)) {
        timespec ahora{};
        clock_gettime(CLOCK_REALTIME, &ahora);
        x = static_cast<std::uint64_t>(ahora.tv_nsec) ^ (static_cast<std::uint64_t>(ahora.tv_sec) << 30U);
    }
    x ^= ++cuenta * 0x9E3779B97F4A7C15ULL;
    // splitmix64's finaliser spreads every input bit over the output.
    x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27U)) * 0x94D049BB133111EBULL;
    x ^= x >> 31U;
    constexpr std::string_view alfabeto = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (std::size_t i = 0; i < letras_temporal; ++i) {
        s += alfabeto[x % alfabeto.size()];
        x /= alfabeto.size();
    }
    return s;
}

// The lock byte of a file just opened, exclusive: false when another open
// file holds it. Without record locks it cannot be told, and counts as free.
bool libre(flujo& f) {
    const resultado r = acceso::bloquear(f, F_WRLCK, desplazamiento_marca, 1);
    return r || r.que == desenlace::sin_bloqueos;
}

// Removes the temporary files of creations of `base` that were killed or
// failed before they could remove their own: those whose lock byte nobody
// holds (a creation at work holds its temporary file's exclusive).
void quitar_restos(const std::string& carpeta, const std::string& base) {
    const std::string prefijo = prefijo_temporal(base);
    std::error_code error;
    std::filesystem::directory_iterator entrada(carpeta, error);
    const std::filesystem::directory_iterator fin;
    for (; !error && entrada != fin; entrada.increment(error)) {
        const std::string hoja = entrada->path().filename().string();
        if (hoja.size() != prefijo.size() + letras_temporal || hoja.compare(0, prefijo.size(), prefijo) != 0) {
            continue;
        }
        const std::string ruta = entrada->path().string();
        flujo resto;
        struct stat datos {};
        if (abrir_descriptor(ruta.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, resto.archivo) &&
            acceso::describir(resto, datos) && S_ISREG(datos.st_mode) && libre(resto)) {
            sistema_actual().borrar(ruta.c_str());
        }
    }
}

// A new temporary file for `base` in `carpeta`, open for update with its
// lock byte held exclusive, with the owner, group and permission bits of
// `viejo`, the file it is to replace (none: a new file's, 0666 less the
// umask). An owner this process may not give (a user who is not root
// replacing another's file) is left as the system makes it, as an editor's
// save does; the permission bits are always the old file's.
resultado crear_temporal(const std::string& carpeta, const std::string& base, const struct stat* viejo, flujo& f,
                         std::string& ruta) {
    constexpr int intentos = 100;
    const sistema& so = sistema_actual();
    resultado r;
    for (int i = 0; i < intentos; ++i) {
        ruta = carpeta + "/" + prefijo_temporal(base) + sufijo();
        r = abrir_descriptor(ruta.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, f.archivo,
                             viejo != nullptr ? 0600 : 0666);
        if (!r) {
            if (r.error == EEXIST) {
                continue;
            }
            return r;
        }
        // Between the open and the lock another creation may have taken it
        // for a leftover and removed it: then it is no good.
        struct stat datos {};
        if (!libre(f) || !acceso::describir(f, datos) || datos.st_nlink == 0) {
            f.archivo.reset();
            continue;
        }
        // The owner first: changing it may clear the set-user-ID bits.
        if (viejo != nullptr && (viejo->st_uid != datos.st_uid || viejo->st_gid != datos.st_gid)) {
            if (so.cambiar_dueno(acceso::fd(f.archivo), viejo->st_uid, viejo->st_gid) != 0) {
                (void)so.cambiar_dueno(acceso::fd(f.archivo), static_cast<uid_t>(-1),
                                       viejo->st_gid); // the group, at least
            }
        }
        if (viejo != nullptr && so.cambiar_permisos(acceso::fd(f.archivo), viejo->st_mode & 07777) != 0) {
            r = fallo_sistema();
            f.archivo.reset();
            so.borrar(ruta.c_str());
            return r;
        }
        return {};
    }
    return r ? resultado{desenlace::error_sistema, EEXIST} : r;
}

resultado lleno_o_fallo(int devuelto) { return devuelto == 0 ? resultado{} : fallo_sistema(); }

// The old file: what a killed bulk write left is put back first, so that a
// failure from here on leaves it as its last whole write did. Its lock byte
// is held exclusive until the new file has replaced it, so no program opens
// it meanwhile and loses its work to the rename.
resultado retener_viejo(const std::string& destino, flujo& viejo, struct stat& datos) {
    resultado r = recuperar(destino.c_str());
    if (r) {
        r = abrir_descriptor(destino.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY, viejo.archivo);
        // Opened for writing without waiting, a FIFO with no reader (or a
        // device with no driver) answers ENXIO: no regular file either way.
        if (r.que == desenlace::error_sistema && r.error == ENXIO) {
            r = {desenlace::no_es_regular, 0};
        }
    }
    if (r) {
        r = solo_regular(viejo, datos);
    }
    if (r) {
        r = acceso::bloquear(viejo, F_WRLCK, desplazamiento_marca, 1);
        if (r.que == desenlace::sin_bloqueos) {
            r = {}; // nothing can tell here whether the file is in use
        }
    }
    return r;
}

// The new file takes the name: over the old one, or where nothing stands.
resultado colocar(const std::string& temporal, const std::string& destino, bool existe) {
    const sistema& so = sistema_actual();
    if (existe) {
        return lleno_o_fallo(so.renombrar(temporal.c_str(), destino.c_str()));
    }
    if (so.renombrar_nuevo(temporal.c_str(), destino.c_str()) == 0) {
        return {};
    }
    // Something stands at the name that did not lead to a file (a dangling
    // link), or appeared meanwhile: never replaced.
    return fallo_sistema();
}

} // namespace

std::string carpeta_de(const char* nombre) {
    const std::filesystem::path carpeta = std::filesystem::path(nombre).parent_path();
    return carpeta.empty() ? std::string(".") : carpeta.string();
}

resultado sincronizar_carpeta(const std::string& carpeta) {
    const sistema& so = sistema_actual();
    flujo f;
    resultado r = abrir_descriptor(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY, f.archivo);
    if (r) {
        r = lleno_o_fallo(so.sincronizar_todo(acceso::fd(f.archivo)));
    }
    return r;
}

resultado crear_por_renombre(const char* nombre, std::int64_t cantidad, std::int32_t tamano, std::int64_t limite,
                             creacion modo, espacio como, const marco& m) {
    if (registros_alcanzables(tamano) == 0) {
        return tamano_invalido;
    }
    const sistema& so = sistema_actual();
    // A link is followed: the file it leads to is the one made anew, in its
    // own folder.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(nombre, error);
    const bool existe = !error;
    if (existe && modo == creacion::nuevo) {
        return {desenlace::error_sistema, EEXIST};
    }
    const std::string destino = existe ? real.string() : std::string(nombre);
    const std::string carpeta = carpeta_de(destino.c_str());
    const std::string base = std::filesystem::path(destino).filename().string();

    flujo viejo;
    struct stat datos_viejo {};
    if (existe) {
        const resultado r = retener_viejo(destino, viejo, datos_viejo);
        if (!r) {
            return r;
        }
    } else {
        // A journal with no data file is left from a file removed since: it
        // must not be put back into the new one.
        so.borrar(nombre_diario(destino.c_str()).c_str());
    }
    quitar_restos(carpeta, base);

    flujo nuevo;
    std::string temporal;
    resultado r = crear_temporal(carpeta, base, existe ? &datos_viejo : nullptr, nuevo, temporal);
    if (!r) {
        return r;
    }
    std::int64_t escritos = 0;
    r = escribir_vacios(nuevo, cantidad, tamano, limite, como, escritos, m);
    if (r) {
        r = acceso::sincronizar(nuevo);
    }
    if (r) {
        r = colocar(temporal, destino, existe);
    }
    if (!r) {
        so.borrar(temporal.c_str());
        return r;
    }
    r = sincronizar_carpeta(carpeta);
    nuevo.archivo.reset();
    viejo.archivo.reset();
    if (r) {
        for (std::int64_t i = 0; i < escritos && hay_traza(); ++i) {
            traza_grabado(i);
        }
    }
    return r;
}

} // namespace directo::interno
