/*
 * Replaces the system calls that directo makes with wrappers, so that a test can have a chosen
 * call fail, transfer less, or end or stop the process. A wrapper that can fail first asks buscar,
 * which counts the call and looks for a planned fault; otherwise the real call is made through
 * sistema_posix, and its result passes through hecho when it writes and through tras when it
 * transfers bytes. The wrappers are plain functions without an object, so they find the plans and
 * counts through `activo`, which the constructor sets and the destructor clears.
 */
#include "sistema_prueba.hpp"

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace prueba {
namespace {

// Not owned. While it is null, the wrappers pass their calls on unchanged.
sistema_prueba* activo = nullptr;

// Looking also counts, so each wrapper must call this exactly once per call.
const sistema_prueba::falla* buscar(llamada que, std::size_t bytes = 0) {
    return activo == nullptr ? nullptr : activo->buscar(que, bytes);
}

// A writing call has been made (whatever its result): counted, and maybe the
// moment to die.
template <typename valor> valor hecho(valor resultado) {
    // The real call is this function's argument, so it is over by now and a death here leaves its
    // effect in place. A call that a planned fault makes fail returns earlier and is not counted
    // as a write.
    if (activo != nullptr) {
        activo->escrito();
    }
    return resultado;
}

// A call of kind `que` has been made: maybe the moment to die or stop.
template <typename valor> valor tras(llamada que, valor resultado) {
    // Only leer and escribir come through here, so the plans of morir_en and detener_en act on
    // those two kinds.
    if (activo != nullptr) {
        activo->hecha(que);
    }
    return resultado;
}

// The failure asked for a call that only fails or works.
int falla_simple(const sistema_prueba::falla* f) {
    errno = f->error;
    return -1;
}

// Each call asks for its fault first: a failure sets errno and returns -1,
// a short transfer passes the call on with fewer bytes.
ssize_t leer(int fd, void* datos, std::size_t cantidad, off_t desde) {
    if (const auto* f = buscar(llamada::leer, cantidad)) {
        if (f->error != 0) {
            errno = f->error;
            return -1;
        }
        // A limit of 10 turns a request for 100 bytes into 10 and leaves one for 4 as it is. A
        // limit of 0 makes the read return 0, as at the end of a file.
        cantidad = std::min(cantidad, f->maximo);
    }
    return tras(llamada::leer, directo::sistema_posix().leer(fd, datos, cantidad, desde));
}

ssize_t escribir(int fd, const void* datos, std::size_t cantidad, off_t desde) {
    if (const auto* f = buscar(llamada::escribir, cantidad)) {
        if (f->error != 0) {
            errno = f->error;
            return -1;
        }
        cantidad = std::min(cantidad, f->maximo);
        // Nothing reaches the system, so this counts as a call of its kind but not as a write, and
        // no planned death or stop is checked.
        if (cantidad == 0) {
            return 0;
        }
    }
    return tras(llamada::escribir, hecho(directo::sistema_posix().escribir(fd, datos, cantidad, desde)));
}

// Locks are counted by kind but are not writes, so they do not bring morir_tras closer.
int bloquear(int fd, short tipo, off_t desde, off_t largo) {
    if (const auto* f = buscar(llamada::bloquear)) {
        errno = f->error;
        return -1;
    }
    return directo::sistema_posix().bloquear(fd, tipo, desde, largo);
}

int truncar(int fd, off_t largo) {
    if (const auto* f = buscar(llamada::truncar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().truncar(fd, largo));
}

// Opening, closing and describing are neither counted nor made to fail.
int abrir(const char* nombre, int banderas, mode_t permisos) {
    return directo::sistema_posix().abrir(nombre, banderas, permisos);
}
int cerrar(int fd) { return directo::sistema_posix().cerrar(fd); }
int describir(int fd, struct stat* datos) { return directo::sistema_posix().describir(fd, datos); }

// Shares its count and its faults with bloquear: a lock followed by a probe are calls 1 and 2 of
// the same kind.
int probar(int fd, short tipo, off_t desde, off_t largo, short* hallado) {
    if (const auto* f = buscar(llamada::bloquear)) {
        errno = f->error;
        return -1;
    }
    return directo::sistema_posix().probar(fd, tipo, desde, largo, hallado);
}

int sincronizar(int fd) {
    if (const auto* f = buscar(llamada::sincronizar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().sincronizar(fd));
}

// Counted together with sincronizar, as renombrar_nuevo is with renombrar, so a plan for that kind
// may fall on either function.
int sincronizar_todo(int fd) {
    if (const auto* f = buscar(llamada::sincronizar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().sincronizar_todo(fd));
}

int renombrar(const char* de, const char* a) {
    if (const auto* f = buscar(llamada::renombrar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().renombrar(de, a));
}

int renombrar_nuevo(const char* de, const char* a) {
    if (const auto* f = buscar(llamada::renombrar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().renombrar_nuevo(de, a));
}

int borrar(const char* nombre) {
    if (const auto* f = buscar(llamada::borrar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().borrar(nombre));
}

// No fault can be planned for a change of mode or owner, but both count as writes for morir_tras.
int cambiar_permisos(int fd, mode_t permisos) { return hecho(directo::sistema_posix().cambiar_permisos(fd, permisos)); }

int cambiar_dueno(int fd, uid_t dueno, gid_t grupo) {
    return hecho(directo::sistema_posix().cambiar_dueno(fd, dueno, grupo));
}

int describir_nombre(const char* nombre, struct stat* datos) {
    return directo::sistema_posix().describir_nombre(nombre, datos);
}

int describir_enlace(const char* nombre, struct stat* datos) {
    return directo::sistema_posix().describir_enlace(nombre, datos);
}

void identificar(int fd, directo::huella* datos) {
    directo::sistema_posix().identificar(fd, datos);
    // Makes the same file look like another: generation 7 becomes 8 and its birth moves one second
    // on. The flags are set even where the real call gave no such data. The shift is the same each
    // time, so it does not add up over calls.
    if (activo != nullptr && activo->con_otra_huella()) {
        datos->con_generacion = true;
        datos->generacion += 1;
        datos->con_nacimiento = true;
        datos->nacimiento_segundos += 1;
    }
}

int perforar(int fd, off_t desde, off_t largo) {
    if (const auto* f = buscar(llamada::perforar)) {
        return falla_simple(f);
    }
    return hecho(directo::sistema_posix().perforar(fd, desde, largo));
}

// Filled by position, so the order must be that of the fields of directo::sistema. Some neighbours
// have the same type, such as describir_nombre's relatives or the two flushes, and the compiler
// would not notice them swapped.
constexpr directo::sistema registro{abrir,
                                    cerrar,
                                    leer,
                                    escribir,
                                    bloquear,
                                    truncar,
                                    describir,
                                    probar,
                                    sincronizar,
                                    renombrar,
                                    borrar,
                                    sincronizar_todo,
                                    cambiar_permisos,
                                    describir_nombre,
                                    renombrar_nuevo,
                                    cambiar_dueno,
                                    describir_enlace,
                                    identificar,
                                    perforar};

// The kind is the index into cuentas_ and bytes_, which need a place for each value of `llamada`.
std::size_t posicion(llamada que) { return static_cast<std::size_t>(que); }

} // namespace

sistema_prueba::sistema_prueba() {
    // Set before the table is installed, so that the first call through it is already counted.
    activo = this;
    directo::usar_sistema(registro);
}

sistema_prueba::~sistema_prueba() {
    activo = nullptr;
    directo::usar_sistema(directo::sistema_posix());
}

void sistema_prueba::fallar(llamada que, int numero, int error) {
    // `numero` counts from now: after 5 calls of this kind, 1 means the sixth. `error` must not be
    // 0, which leer and escribir take as a short transfer.
    fallas_.push_back({que, cuentas_[posicion(que)] + numero, error, 0});
}

void sistema_prueba::acortar(llamada que, int numero, std::size_t maximo) {
    fallas_.push_back({que, cuentas_[posicion(que)] + numero, 0, maximo});
}

// Number 0 matches every call, since real calls are numbered from 1.
void sistema_prueba::fallar_siempre(llamada que, int error) { fallas_.push_back({que, 0, error, 0}); }

// Counts writing calls of all kinds together: with 4 made, morir_tras(2) ends the process right
// after the sixth.
void sistema_prueba::morir_tras(int numero) { muerte_ = escrituras_ + numero; }

void sistema_prueba::morir_en(llamada que, int numero) {
    paradas_.push_back({que, cuentas_[posicion(que)] + numero, true});
}

void sistema_prueba::detener_en(llamada que, int numero) {
    paradas_.push_back({que, cuentas_[posicion(que)] + numero, false});
}

void sistema_prueba::hecha(llamada que) {
    for (const parada& p : paradas_) {
        // buscar has already counted the call in progress, so the count is this call's own number.
        if (p.que == que && p.numero == cuentas_[posicion(que)]) {
            if (p.morir) {
                // Ends as a crash would, with no destructors run and no buffers flushed, though
                // with status 0.
                _exit(0);
            }
            // The process freezes with its files and locks still held, until another one sends
            // SIGCONT.
            raise(SIGSTOP);
        }
    }
}

void sistema_prueba::escrito() {
    if (++escrituras_ == muerte_) {
        _exit(0);
    }
}

int sistema_prueba::llamadas(llamada que) const { return cuentas_[posicion(que)]; }

// One entry per call, failed ones included, with the size asked for before any shortening; 0 for
// kinds that transfer no bytes.
const std::vector<std::size_t>& sistema_prueba::pedidos(llamada que) const { return bytes_[posicion(que)]; }

const sistema_prueba::falla* sistema_prueba::buscar(llamada que, std::size_t bytes) {
    const int numero = ++cuentas_[posicion(que)];
    bytes_[posicion(que)].push_back(bytes);
    // The first matching plan wins, in the order they were added. Plans are not removed, but a
    // numbered one matches just once because the count only grows.
    for (const falla& f : fallas_) {
        if (f.que == que && (f.numero == 0 || f.numero == numero)) {
            // Points into fallas_, so it must be used before another fault is planned, which may
            // move the elements.
            return &f;
        }
    }
    return nullptr;
}

} // namespace prueba
