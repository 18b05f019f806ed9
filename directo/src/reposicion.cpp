// What a dead bulk writer left beside the file, dealt with before anything
// is read or written: found when the file is opened, or when a program that
// had it open locks a slot. A journal is put back only into the file it was
// written for; anything else at its place is set aside, removed or refused,
// each told in one line.
//
// Who may act: a running writer holds its journal's lock byte exclusive
// from just after creating it, and the data file's bulk byte exclusive from
// before. Whoever puts a journal back takes, through an open of its own, the
// bulk byte (so no writer is at work, and no other puts it back), then every
// slot the journal covers, and only then the journal's lock byte: a program
// that finds that byte held knows the slot it has just locked is none of
// the journal's. The journal is made inert, and removed, before those slots
// are let go, so no write made after they are is ever undone.
#include "formato_diario.hpp"
#include "registros.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace directo::interno {
namespace {

// Stretches of the file compared, and written back, as a whole or not at all.
constexpr std::int64_t pagina = 4096;

// At most this many record locks cover what a journal put back needs: the
// kernel walks a file's list of locks for each new one.
constexpr std::size_t bloqueos_maximos = 10000;

// How many names "-ajeno", "-ajeno.1", ... are tried for a journal set aside.
constexpr int nombres_apartados = 100;

bool tomado_o_sin_bloqueos(const resultado& r) { return r || r.que == desenlace::sin_bloqueos; }

bool mismo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string con_numero(std::int64_t n, const char* uno, const char* varios) {
    return std::to_string(n) + " " + (n == 1 ? uno : varios);
}

// ---------------------------------------------------------------- reading a journal

// What stands at the journal's place, by its header.
enum class clase {
    sin_sellar,  // made inert: it puts nothing back
    propio,      // a sealed journal of this file
    ajeno,       // a sealed journal of another file
    otra_medida, // of this file, of a size the bulk write could not have left it at
    anterior,    // the earlier format, which names no file
    no_diario,   // anything else
};

struct examen {
    clase que = clase::no_diario;
    cabecera c;
    std::array<unsigned char, largo_cabecera> bytes{};
    std::int64_t largo_datos = 0; // the data file's size when looked at
};

// Whether a part of the huella that the journal recorded and the file gives
// now tells another file: parts either side lacks are not compared.
bool otra_huella(const cabecera& c, const huella& ahora) {
    const huella& antes = c.datos;
    return (antes.con_generacion && ahora.con_generacion && antes.generacion != ahora.generacion) ||
           (antes.con_nacimiento && ahora.con_nacimiento &&
            (antes.nacimiento_segundos != ahora.nacimiento_segundos ||
             antes.nacimiento_nanos != ahora.nacimiento_nanos));
}

// The header of the journal open at `diario`, for the data file open at
// `fd_datos`, whose fstat is `datos`.
resultado examinar(int diario, int fd_datos, const struct stat& datos, examen& e) {
    e = {};
    e.largo_datos = datos.st_size;
    const std::int64_t leidos = leer_todo(diario, e.bytes.data(), e.bytes.size(), 0);
    if (leidos < 0) {
        return fallo_sistema();
    }
    const auto n = static_cast<std::size_t>(leidos);
    // Only a journal of this library made inert: a file of zeros (which no
    // writer leaves at this name) may be somebody's, and is set aside.
    if (n >= magia.size() && cabecera_inerte(e.bytes.data())) {
        e.que = clase::sin_sellar;
        return {};
    }
    if (n >= magia.size() && std::equal(magia_anterior.begin(), magia_anterior.end(), e.bytes.begin())) {
        e.que = clase::anterior;
        return {};
    }
    cabecera& c = e.c;
    const bool sin_huella =
        n >= magia.size() && std::equal(magia_sin_huella.begin(), magia_sin_huella.end(), e.bytes.begin());
    c.largo = sin_huella ? largo_cabecera_sin_huella : largo_cabecera;
    if (n < c.largo || (!sin_huella && !std::equal(magia.begin(), magia.end(), e.bytes.begin()))) {
        return {};
    }
    namespace en = en_cabecera;
    const unsigned char* b = e.bytes.data();
    c.tamano = sacar<std::int32_t>(b + en::tamano);
    c.partes = sacar<std::uint32_t>(b + en::partes);
    c.largo_original = sacar<std::int64_t>(b + en::largo_original);
    c.largo_maximo = sacar<std::int64_t>(b + en::largo_maximo);
    c.dispositivo = sacar<std::uint64_t>(b + en::dispositivo);
    c.nodo = sacar<std::uint64_t>(b + en::nodo);
    c.entradas = sacar<std::int64_t>(b + en::entradas);
    c.cuerpo = sacar<std::int64_t>(b + en::cuerpo);
    if (!sin_huella) {
        c.datos.con_generacion = (c.partes & con_generacion) != 0;
        c.datos.generacion = sacar<std::uint64_t>(b + en::generacion);
        c.datos.con_nacimiento = (c.partes & con_nacimiento) != 0;
        c.datos.nacimiento_segundos = sacar<std::int64_t>(b + en::nacimiento_segundos);
        c.datos.nacimiento_nanos = sacar<std::uint32_t>(b + en::nacimiento_nanos);
    }
    const std::uint32_t partes_validas = sin_huella ? 0U : con_generacion | con_nacimiento;
    // No bulk write reaches past the last slot an offset reaches: a size
    // beyond is no journal's, and the stretch it would cover reaches the
    // lock bytes every program holds.
    if (c.tamano < 1 || c.tamano > tamano_maximo || (c.partes & ~partes_validas) != 0 ||
        (!sin_huella && sacar<std::uint32_t>(b + en::cero) != 0) || c.largo_original < 0 ||
        c.largo_maximo < c.largo_original || c.largo_maximo > desplazamiento_maximo + tamano_maximo || c.entradas < 0 ||
        c.cuerpo < 0) {
        return {};
    }
    huella ahora;
    if (c.partes != 0) {
        sistema_actual().identificar(fd_datos, &ahora);
    }
    if (c.dispositivo != static_cast<std::uint64_t>(datos.st_dev) ||
        c.nodo != static_cast<std::uint64_t>(datos.st_ino) || otra_huella(c, ahora)) {
        e.que = clase::ajeno;
    } else if (datos.st_size < c.largo_original || datos.st_size > c.largo_maximo) {
        e.que = clase::otra_medida;
    } else {
        e.que = clase::propio;
    }
    return {};
}

// A journal's body read in order, every byte read summed: `leer` is false
// at the body's end or where the file ends first (the journal is then not
// whole), with `r` set when a read failed.
struct lectura_diario {
    int fd = -1;
    std::int64_t posicion = 0;
    std::int64_t fin = 0;
    std::uint64_t suma = base_suma;

    bool leer(unsigned char* destino, std::int64_t largo, resultado& r) {
        if (fin - posicion < largo) {
            return false;
        }
        const std::int64_t leidos = leer_todo(fd, destino, static_cast<std::size_t>(largo), posicion);
        if (leidos < 0) {
            r = fallo_sistema();
            return false;
        }
        suma = sumar(suma, destino, static_cast<std::size_t>(leidos));
        posicion += leidos;
        return leidos == largo;
    }

    bool saltar(std::int64_t largo) {
        if (fin - posicion < largo) {
            return false;
        }
        posicion += largo;
        return true;
    }
};

struct entrada {
    std::int64_t desde;
    std::int64_t largo;
    std::int64_t tipo;
};

// An entry lies within the file as it was, and fits the block it is read
// into.
bool entrada_valida(const entrada& x, const cabecera& c, std::size_t bloque) {
    return x.desde >= 0 && x.largo >= 0 && x.largo <= static_cast<std::int64_t>(bloque) &&
           x.desde <= c.largo_original - x.largo && (x.tipo == tipo_bytes || x.tipo == tipo_ceros);
}

// Walks a sealed journal's entries, hacer(desde, largo, bytes) for each
// (bytes null when they were all zero; only with `con_bytes` are they read,
// and the checksum checked). `entero`: the entries are as the header says
// (and, with `con_bytes`, the checksum matches).
template <typename funcion>
resultado recorrer_diario(int diario, const examen& e, std::vector<unsigned char>& bloque, bool con_bytes, bool& entero,
                          funcion&& hacer) {
    entero = false;
    const auto cabeza_largo = static_cast<std::int64_t>(e.c.largo);
    lectura_diario l{diario, cabeza_largo, cabeza_largo + e.c.cuerpo};
    resultado r;
    for (std::int64_t i = 0; i < e.c.entradas; ++i) {
        std::array<unsigned char, largo_entrada> cabeza{};
        if (!l.leer(cabeza.data(), largo_entrada, r)) {
            return r;
        }
        const entrada x{sacar<std::int64_t>(cabeza.data() + en_entrada::desde),
                        sacar<std::int64_t>(cabeza.data() + en_entrada::largo),
                        sacar<std::int64_t>(cabeza.data() + en_entrada::tipo)};
        if (!entrada_valida(x, e.c, bloque.size())) {
            return {};
        }
        const unsigned char* bytes = nullptr;
        if (x.tipo == tipo_bytes && con_bytes) {
            if (!l.leer(bloque.data(), x.largo, r)) {
                return r;
            }
            bytes = bloque.data();
        } else if (x.tipo == tipo_bytes && !l.saltar(x.largo)) {
            return {};
        }
        r = hacer(x.desde, x.largo, bytes);
        if (!r) {
            return r;
        }
    }
    const std::size_t en_suma = e.c.largo - sizeof(std::uint64_t);
    const std::uint64_t suma = sumar(l.suma, e.bytes.data(), en_suma);
    entero = l.posicion == l.fin && (!con_bytes || suma == sacar<std::uint64_t>(e.bytes.data() + en_suma));
    return {};
}

// ---------------------------------------------------------------- putting bytes back

// The stretch of a data file to be written from `antes` (null: zeros),
// [desde, hasta) of the entry, that ends in the page that ends at `pagina`.
struct pendiente {
    int datos = -1;
    const unsigned char* antes = nullptr;
    std::int64_t en_archivo = 0; // where the entry's byte 0 stands
    bool hay = false;
    std::size_t desde = 0;
    std::size_t hasta = 0;
    std::size_t pagina = 0;

    resultado escribir() {
        if (hay && antes == nullptr) {
            // Zeros: the stretch made a hole again, so that a sparse file
            // stays as sparse as it was; written as zeros where the file
            // system makes no holes.
            if (sistema_actual().perforar(datos, en_archivo + static_cast<std::int64_t>(desde),
                                          static_cast<std::int64_t>(hasta - desde)) == 0) {
                hay = false;
                return {};
            }
            if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
                return fallo_sistema();
            }
        }
        for (std::size_t k = desde; hay && k < hasta;) {
            const std::size_t paso =
                antes != nullptr ? hasta - k : std::min(hasta - k, static_cast<std::size_t>(tamano_maximo));
            const resultado r = escribir_todo(datos, antes != nullptr ? antes + k : registro_cero(), paso,
                                              en_archivo + static_cast<std::int64_t>(k));
            if (!r) {
                return r;
            }
            k += paso;
        }
        hay = false;
        return {};
    }

    // The page [inicio, fin) differs from its first to its last byte: a run
    // of differing pages goes in one write, so the page before it ends the
    // stretch unless it differed too.
    resultado agregar(std::size_t inicio, std::size_t fin, std::size_t primero, std::size_t ultimo) {
        if (!hay || pagina != inicio) {
            if (const resultado r = escribir(); !r) {
                return r;
            }
            hay = true;
            desde = primero;
        }
        hasta = ultimo + 1;
        pagina = fin;
        return {};
    }
};

// Writes `antes` (null: zeros) over [desde, desde + largo) of the data file
// only where the file holds other bytes: page by page, from a page's first
// differing byte to its last, a run of differing pages in one write. A page
// already as it was is never written, so a hole stays a hole and a full
// disk is no obstacle to what needs no new space.
resultado poner_diferencias(int datos, const unsigned char* antes, std::size_t largo, std::int64_t desde,
                            std::vector<unsigned char>& actual) {
    const std::int64_t leidos = leer_todo(datos, actual.data(), largo, desde);
    if (leidos < 0) {
        return fallo_sistema();
    }
    const auto presentes = static_cast<std::size_t>(leidos); // bytes past the end differ from any
    const auto difiere = [&](std::size_t k) {
        return k >= presentes || actual[k] != (antes != nullptr ? antes[k] : 0);
    };
    pendiente p{datos, antes, desde};
    for (std::size_t k = 0; k < largo;) {
        const std::int64_t en_archivo = desde + static_cast<std::int64_t>(k);
        const std::size_t fin = std::min(largo, k + static_cast<std::size_t>(pagina - en_archivo % pagina));
        const bool igual = fin <= presentes &&
                           std::memcmp(actual.data() + k, antes != nullptr ? antes + k : registro_cero(), fin - k) == 0;
        resultado r;
        if (igual) {
            r = p.escribir();
        } else {
            std::size_t primero = k;
            std::size_t ultimo = fin - 1;
            while (!difiere(primero)) {
                ++primero;
            }
            while (!difiere(ultimo)) {
                --ultimo;
            }
            r = p.agregar(k, fin, primero, ultimo);
        }
        if (!r) {
            return r;
        }
        k = fin;
    }
    return p.escribir();
}

// The stretches of the file a journal covers, joined where they touch, and
// where there are more than bloqueos_maximos of them, across the smallest
// gaps that bring them down to that many.
struct tramo_bytes {
    std::int64_t desde, hasta;
};

std::vector<tramo_bytes> unir(std::vector<tramo_bytes> tramos) {
    std::sort(tramos.begin(), tramos.end(),
              [](const tramo_bytes& a, const tramo_bytes& b) { return a.desde < b.desde; });
    std::int64_t hueco = 0;
    for (;;) {
        std::vector<tramo_bytes> unidos;
        for (const tramo_bytes& t : tramos) {
            if (!unidos.empty() && t.desde - unidos.back().hasta <= hueco) {
                unidos.back().hasta = std::max(unidos.back().hasta, t.hasta);
            } else {
                unidos.push_back(t);
            }
        }
        if (unidos.size() <= bloqueos_maximos) {
            return unidos;
        }
        hueco = hueco == 0 ? pagina : 2 * hueco;
    }
}

// ---------------------------------------------------------------- what the user is told

std::string sufijo(const flujo& f, momento m) {
    const std::string datos = visible(acceso::nombre(f));
    return m == momento::apertura ? datos + " no se abre" : "no se escribe en " + datos;
}

// The journal's place holds what this program cannot deal with: one line,
// and nothing is read or written.
resultado rechazar(const flujo& f, momento m, const std::string& que) {
    avisar(visible(acceso::diario(f)) + ": " + que + "; " + sufijo(f, m));
    return {desenlace::con_diario, 0};
}

std::string que_es(const struct stat& e) {
    if (S_ISLNK(e.st_mode)) {
        return "es un enlace simbólico";
    }
    if (S_ISDIR(e.st_mode)) {
        return "es una carpeta";
    }
    if (S_ISFIFO(e.st_mode)) {
        return "es una tubería (FIFO)";
    }
    if (S_ISSOCK(e.st_mode)) {
        return "es un socket";
    }
    if (S_ISCHR(e.st_mode) || S_ISBLK(e.st_mode)) {
        return "es un dispositivo";
    }
    return "no es un archivo regular";
}

std::string por_que_no(const flujo& f, const examen& e) {
    const std::string datos = visible(acceso::nombre(f));
    switch (e.que) {
    case clase::ajeno:
        return "es el diario de otro archivo, no de " + datos;
    case clase::otra_medida:
        return "no corresponde a " + datos + " (tiene " + std::to_string(e.largo_datos) +
               " bytes; el diario espera de " + std::to_string(e.c.largo_original) + " a " +
               std::to_string(e.c.largo_maximo) + ")";
    case clase::anterior:
        return "es un diario de una versión anterior, que no dice de qué archivo es";
    default:
        return "no es un diario";
    }
}

// ---------------------------------------------------------------- acting on it

// Another open of the data file, for writing, checked to be the file `f`
// has open: what putting back works through.
resultado abrir_otra_vez(const flujo& f, flujo& d) {
    resultado r = abrir_descriptor(acceso::nombre(f).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY, d.archivo);
    if (!r) {
        return r;
    }
    struct stat e {};
    r = acceso::describir(d, e);
    if (r && !acceso::es(f, e)) {
        r = {desenlace::en_uso, 0}; // the name leads to another file now
    }
    return r;
}

// Whether a running bulk write (or whoever is putting the journal back)
// holds the journal's lock byte.
bool en_marcha(flujo& j) {
    short tipo = F_UNLCK;
    const descriptor& d = j.archivo;
    return acceso::so(d).probar(acceso::fd(d), F_RDLCK, desplazamiento_marca, 1, &tipo) == 0 && tipo == F_WRLCK;
}

// The name leads to the journal `e` still.
bool sigue_ahi(const std::string& ruta, const struct stat& e) {
    struct stat ahora {};
    return sistema_actual().describir_enlace(ruta.c_str(), &ahora) == 0 && mismo(ahora, e);
}

// A journal that is no journal of this file, renamed aside untouched.
resultado apartar(const flujo& f, momento m, const struct stat& ej, const std::string& motivo) {
    const std::string& ruta = acceso::diario(f);
    for (int i = 0; i < nombres_apartados; ++i) {
        if (!sigue_ahi(ruta, ej)) {
            return {}; // another program dealt with it meanwhile
        }
        std::string destino = ruta + "-ajeno";
        if (i > 0) {
            destino += '.';
            destino += std::to_string(i);
        }
        if (sistema_actual().renombrar_nuevo(ruta.c_str(), destino.c_str()) == 0) {
            (void)sincronizar_carpeta(carpeta_de(ruta.c_str()));
            avisar(visible(ruta) + ": " + motivo + "; se aparta como " + visible(destino) + " y " +
                   visible(acceso::nombre(f)) + " no se toca");
            return {};
        }
        if (errno == ENOENT) {
            return {};
        }
        if (errno != EEXIST) {
            return rechazar(f, m, motivo + ", y no se pudo apartar (" + razon_sistema(errno) + ")");
        }
    }
    return rechazar(f, m, motivo + ", y no se pudo apartar (" + razon_sistema(EEXIST) + ")");
}

// A journal never sealed (or inert) is removed once its writer is sure to be
// gone: the bulk byte and its own lock byte both taken. False when it stays
// (harmless either way); a journal that stays though its writer is gone is
// not looked into again.
bool quitar_sin_sellar(flujo& f, const struct stat& ej) {
    const std::string& ruta = acceso::diario(f);
    flujo d;
    flujo j;
    if (!abrir_otra_vez(f, d) || !tomado_o_sin_bloqueos(acceso::bloquear(d, F_WRLCK, desplazamiento_masiva, 1)) ||
        !abrir_descriptor(ruta.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo)) {
        return false;
    }
    struct stat e {};
    if (!acceso::describir(j, e) || !mismo(e, ej) ||
        !tomado_o_sin_bloqueos(acceso::bloquear(j, F_WRLCK, desplazamiento_marca, 1))) {
        return false;
    }
    if (sigue_ahi(ruta, ej) && sistema_actual().borrar(ruta.c_str()) == 0) {
        (void)sincronizar_carpeta(carpeta_de(ruta.c_str()));
        return true;
    }
    acceso::recordar_inerte(f, ej);
    return false;
}

// Every stretch of the data file a sound journal covers, under its record
// lock through `d` (en_uso while another program holds any), and then the
// journal's own lock byte: whoever finds that byte held knows the slot it
// holds is none of these. `entero` false: the journal is not whole.
resultado tomar_lo_cubierto(flujo& d, flujo& j, const examen& e, bool& entero) {
    std::vector<tramo_bytes> tramos;
    resultado r;
    try {
        std::vector<unsigned char> bloque(static_cast<std::size_t>(tamano_tanda));
        r = recorrer_diario(acceso::fd(j.archivo), e, bloque, false, entero,
                            [&](std::int64_t desde, std::int64_t largo, const unsigned char*) {
                                if (largo > 0) {
                                    tramos.push_back({desde, desde + largo});
                                }
                                // Joined as they come, so that a journal of
                                // millions of entries takes no more memory
                                // than a few thousand stretches.
                                if (tramos.size() >= 2 * bloqueos_maximos) {
                                    tramos = unir(std::move(tramos));
                                }
                                return resultado{};
                            });
        if (e.c.largo_maximo > e.c.largo_original) {
            tramos.push_back({e.c.largo_original, e.c.largo_maximo});
        }
        tramos = unir(std::move(tramos));
    } catch (const std::bad_alloc&) {
        return {desenlace::error_sistema, ENOMEM};
    }
    for (std::size_t i = 0; r && entero && i < tramos.size(); ++i) {
        r = acceso::bloquear(d, F_WRLCK, tramos[i].desde, tramos[i].hasta - tramos[i].desde);
        r = tomado_o_sin_bloqueos(r) ? resultado{} : r;
    }
    if (r && entero) {
        r = acceso::bloquear(j, F_WRLCK, desplazamiento_marca, 1);
        r = tomado_o_sin_bloqueos(r) ? resultado{} : r;
    }
    return r;
}

// The journal of this file put back through `d` and `j`, which hold every
// lock it needs, then made inert and removed, each told.
resultado poner_de_vuelta(flujo& f, momento m, flujo& d, flujo& j, const struct stat& ej) {
    const std::string& ruta = acceso::diario(f);
    std::int64_t registros = 0;
    bool entero = false;
    resultado r = aplicar_diario(acceso::fd(j.archivo), acceso::fd(d.archivo), registros, &entero);
    if (r && !entero) {
        return apartar(f, m, ej, "está dañado");
    }
    if (!r) {
        return rechazar(f, m, "no se pudo reponer (" + razon_resultado(r) + ")");
    }
    avisar(visible(acceso::nombre(f)) + ": se deshizo una escritura en bloque interrumpida: " +
           con_numero(registros, "registro puesto como estaba", "registros puestos como estaban") + " (desde " +
           visible(ruta) + ")");
    int queda = 0;
    r = retirar_diario(acceso::fd(j.archivo), ruta, queda);
    if (!r) {
        // Put back, but still whole where it stands: it would be put back again
        // over whatever is written next.
        return rechazar(f, m, "no se pudo dejar inerte ni borrar (" + razon_resultado(r) + ")");
    }
    if (queda != 0) {
        avisar_inerte(ruta, queda);
    }
    return {};
}

// Puts a journal of this file back, through another open of the file that
// takes the bulk byte, every stretch the journal covers and the journal's
// lock byte first. The journal is read again under them.
resultado reponer(flujo& f, momento m, hallado& que) {
    const std::string& ruta = acceso::diario(f);
    const auto sin_reponer = [&](const resultado& r) {
        return rechazar(f, m, "no se pudo reponer (" + razon_resultado(r) + ")");
    };
    flujo d;
    resultado r = abrir_otra_vez(f, d);
    if (!r) {
        return r.que == desenlace::en_uso ? r : sin_reponer(r);
    }
    r = acceso::bloquear(d, F_WRLCK, desplazamiento_masiva, 1);
    if (!tomado_o_sin_bloqueos(r)) {
        return r; // en_uso: a writer at work, a reader, or another program putting it back
    }
    flujo j;
    r = abrir_descriptor(ruta.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo);
    que = hallado::resuelto;
    if (!r) {
        return r.error == ENOENT ? resultado{} : sin_reponer(r); // ENOENT: put back by another program meanwhile
    }
    struct stat ej {};
    struct stat ed {};
    examen e;
    r = acceso::describir(j, ej);
    if (r) {
        r = acceso::describir(d, ed);
    }
    if (r) {
        r = examinar(acceso::fd(j.archivo), acceso::fd(d.archivo), ed, e);
    }
    if (!r) {
        return sin_reponer(r);
    }
    if (!S_ISREG(ej.st_mode)) {
        return rechazar(f, m, que_es(ej) + ", no un diario");
    }
    if (e.que == clase::sin_sellar) {
        d.archivo.reset(); // taken again, by the removal
        quitar_sin_sellar(f, ej);
        return {};
    }
    if (e.que != clase::propio) {
        return apartar(f, m, ej, por_que_no(f, e));
    }
    bool entero = false;
    r = tomar_lo_cubierto(d, j, e, entero);
    if (r && !entero) {
        return apartar(f, m, ej, "está dañado");
    }
    if (r.que == desenlace::en_uso) {
        return r; // a program holds a slot the journal covers
    }
    return r ? poner_de_vuelta(f, m, d, j, ej) : sin_reponer(r);
}

} // namespace

resultado aplicar_diario(int diario, int datos, std::int64_t& registros, bool* entero) {
    registros = 0;
    const sistema& so = sistema_actual();
    struct stat ed {};
    if (so.describir(datos, &ed) != 0) {
        return fallo_sistema();
    }
    examen e;
    resultado r = examinar(diario, datos, ed, e);
    bool completo = false;
    if (r && e.que != clase::propio && e.que != clase::otra_medida) {
        r = {desenlace::error_sistema, EINVAL};
    }
    std::vector<unsigned char> bloque;
    std::vector<unsigned char> actual;
    if (r) {
        try {
            bloque.resize(static_cast<std::size_t>(tamano_tanda));
            actual.resize(static_cast<std::size_t>(tamano_tanda));
        } catch (const std::bad_alloc&) {
            r = {desenlace::error_sistema, ENOMEM};
        }
    }
    std::int64_t cubiertos = 0;
    if (r) {
        // Whole first: a journal cut or spoiled puts nothing back.
        r = recorrer_diario(diario, e, bloque, true, completo,
                            [](std::int64_t, std::int64_t, const unsigned char*) { return resultado{}; });
    }
    if (r && completo) {
        r = recorrer_diario(diario, e, bloque, true, completo,
                            [&](std::int64_t desde, std::int64_t largo, const unsigned char* bytes) {
                                cubiertos += largo;
                                return poner_diferencias(datos, bytes, static_cast<std::size_t>(largo), desde, actual);
                            });
    }
    if (entero != nullptr) {
        *entero = completo;
    } else if (r && !completo) {
        r = {desenlace::error_sistema, EINVAL};
    }
    if (r && completo && so.describir(datos, &ed) == 0 && ed.st_size != e.c.largo_original) {
        r = cero_o_fallo(so.truncar(datos, e.c.largo_original));
    }
    if (r && completo) {
        r = cero_o_fallo(so.sincronizar(datos));
    }
    if (r && completo) {
        cubiertos += e.c.largo_maximo - e.c.largo_original;
        registros = (cubiertos + e.c.tamano - 1) / e.c.tamano;
    }
    return r;
}

resultado retirar_diario(int diario, const std::string& nombre, int& queda) {
    queda = 0;
    const sistema& so = sistema_actual();
    const unsigned char cero = 0;
    resultado inerte = escribir_todo(diario, &cero, 1, 0);
    if (inerte) {
        inerte = cero_o_fallo(so.sincronizar(diario));
    }
    struct stat propio {};
    struct stat ahora {};
    if (so.describir(diario, &propio) == 0 && so.describir_enlace(nombre.c_str(), &ahora) == 0 &&
        !mismo(propio, ahora)) {
        return inerte; // the name leads elsewhere already
    }
    const resultado borrado = cero_o_fallo(so.borrar(nombre.c_str()));
    if (borrado) {
        const resultado sincronizado = sincronizar_carpeta(carpeta_de(nombre.c_str()));
        // Inert, it may come back after a power cut and do nothing.
        return inerte ? resultado{} : sincronizado;
    }
    if (borrado.error == ENOENT) {
        return {};
    }
    if (!inerte) {
        return inerte;
    }
    queda = borrado.error;
    return {};
}

void avisar_inerte(const std::string& nombre, int error) {
    avisar(visible(nombre) + ": no se pudo borrar (" + razon_sistema(error) +
           "); queda inerte y no se vuelve a aplicar");
}

resultado atender_diario(flujo& f, momento m, const std::function<void()>& soltar, hallado& que) {
    que = hallado::nada;
    const std::string& ruta = acceso::diario(f);
    // A file the name no longer leads to (another renamed over it): the
    // journal at its place is the new file's, none of this one's business.
    struct stat del_nombre {};
    if (sistema_actual().describir_nombre(acceso::nombre(f).c_str(), &del_nombre) != 0 || !acceso::es(f, del_nombre)) {
        return {desenlace::reemplazado, 0};
    }
    flujo j;
    resultado r = abrir_descriptor(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo);
    if (!r) {
        if (r.error == ENOENT) {
            return {};
        }
        if (r.error == ELOOP) {
            return rechazar(f, m, "es un enlace simbólico, no un diario");
        }
        return rechazar(f, m, "no se puede leer (" + razon_resultado(r) + ")");
    }
    struct stat ej {};
    r = acceso::describir(j, ej);
    if (!r) {
        return rechazar(f, m, "no se puede leer (" + razon_resultado(r) + ")");
    }
    if (!S_ISREG(ej.st_mode)) {
        return rechazar(f, m, que_es(ej) + ", no un diario");
    }
    if (acceso::es_inerte(f, ej)) {
        que = hallado::inofensivo;
        return {};
    }
    if (en_marcha(j)) {
        que = hallado::vivo;
        return {};
    }
    struct stat ed {};
    examen e;
    r = acceso::describir(f, ed);
    if (r) {
        r = examinar(acceso::fd(j.archivo), acceso::fd(f.archivo), ed, e);
    }
    if (!r) {
        return rechazar(f, m, "no se puede leer (" + razon_resultado(r) + ")");
    }
    switch (e.que) {
    case clase::sin_sellar:
        que = quitar_sin_sellar(f, ej) ? hallado::resuelto : hallado::inofensivo;
        return {};
    case clase::propio:
        if (soltar) {
            soltar();
        }
        return reponer(f, m, que);
    default:
        que = hallado::resuelto;
        return apartar(f, m, ej, por_que_no(f, e));
    }
}

namespace {

// Whether what stands at a journal's temporary name (its lstat `e`) is what
// a bulk writer left that died before renaming it, while no writer is at
// work: a regular file of one name, whose header (written last) is still
// zeros or whole, and whose first entry, if any, is an entry's head. A
// user's file of that name, a link or a folder is none.
bool de_un_escritor(const std::string& nuevo, const struct stat& e) {
    flujo j;
    struct stat ej {};
    if (!S_ISREG(e.st_mode) || e.st_nlink != 1 ||
        !abrir_descriptor(nuevo.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo) ||
        !acceso::describir(j, ej) || !mismo(ej, e) || en_marcha(j)) {
        return false;
    }
    std::array<unsigned char, largo_cabecera + largo_entrada> leido{};
    const std::int64_t n = leer_todo(acceso::fd(j.archivo), leido.data(), leido.size(), 0);
    if (n < 0) {
        return false;
    }
    const auto leidos = static_cast<std::size_t>(n);
    const auto ceros = [&](std::size_t inicio, std::size_t fin) {
        return std::all_of(leido.begin() + static_cast<std::ptrdiff_t>(std::min(inicio, leidos)),
                           leido.begin() + static_cast<std::ptrdiff_t>(std::min(fin, leidos)),
                           [](unsigned char b) { return b == 0; });
    };
    // The header, written last in one write, may have been cut anywhere:
    // what there is of it begins with its magic, zeros after it.
    const auto empieza = [&](const std::array<unsigned char, 8>& m, std::size_t fin) {
        const auto comun = static_cast<std::size_t>(std::mismatch(m.begin(), m.end(), leido.begin()).first - m.begin());
        return comun > 0 && (comun == m.size() || ceros(comun, fin));
    };
    // The entries follow the header of this format, or of the one before,
    // which a writer of an earlier version left.
    const bool propia = empieza(magia, largo_cabecera) || ceros(0, largo_cabecera);
    const bool anterior =
        !propia && (empieza(magia_sin_huella, largo_cabecera_sin_huella) || ceros(0, largo_cabecera_sin_huella));
    if (!propia && !anterior) {
        return false;
    }
    const std::size_t cuerpo = propia ? largo_cabecera : largo_cabecera_sin_huella;
    if (leidos < cuerpo + largo_entrada) {
        return true; // died before its first entry was whole
    }
    const unsigned char* primera = leido.data() + cuerpo;
    const auto desde = sacar<std::int64_t>(primera + en_entrada::desde);
    const auto largo = sacar<std::int64_t>(primera + en_entrada::largo);
    const auto tipo = sacar<std::int64_t>(primera + en_entrada::tipo);
    return desde >= 0 && largo >= 0 && largo <= tamano_tanda && (tipo == tipo_bytes || tipo == tipo_ceros);
}

} // namespace

resultado despejar_nuevo(const flujo& datos, const std::string& nuevo) {
    struct stat e {};
    if (sistema_actual().describir_enlace(nuevo.c_str(), &e) != 0) {
        return errno == ENOENT ? resultado{} : fallo_sistema();
    }
    if (!de_un_escritor(nuevo, e)) {
        avisar(visible(nuevo) + ": no es un diario a medio escribir; se deja como está y no se escribe en bloque en " +
               visible(acceso::nombre(datos)));
        return {desenlace::con_diario, 0};
    }
    if (sigue_ahi(nuevo, e) && sistema_actual().borrar(nuevo.c_str()) != 0 && errno != ENOENT) {
        return fallo_sistema();
    }
    return {};
}

void quitar_nuevo(flujo& f) {
    const std::string nuevo = nombre_nuevo(acceso::diario(f));
    struct stat e {};
    if (acceso::diario(f).empty() || sistema_actual().describir_enlace(nuevo.c_str(), &e) != 0) {
        return;
    }
    // Only what a dead writer left: anything else at that name stays, and
    // is named by the bulk write it stands in the way of.
    flujo d;
    if (abrir_otra_vez(f, d) && tomado_o_sin_bloqueos(acceso::bloquear(d, F_WRLCK, desplazamiento_masiva, 1)) &&
        sigue_ahi(nuevo, e) && de_un_escritor(nuevo, e)) {
        sistema_actual().borrar(nuevo.c_str());
    }
}

bool hay_diario(const flujo& f) {
    const std::string& ruta = acceso::diario(f);
    if (ruta.empty()) {
        return false;
    }
    struct stat e {};
    if (sistema_actual().describir_enlace(ruta.c_str(), &e) != 0) {
        return errno != ENOENT; // anything else is looked into, and named
    }
    return !acceso::es_inerte(f, e);
}

resultado revisar_diario(flujo& f, momento m, const std::function<void()>& soltar, hallado* que) {
    hallado visto = hallado::nada;
    hallado& dicho = que != nullptr ? *que : visto;
    dicho = hallado::nada;
    if (!hay_diario(f)) {
        return {};
    }
    return atender_diario(f, m, soltar, dicho);
}

bool escribiendose(const std::string& nombre) {
    flujo j;
    return abrir_descriptor(nombre.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, j.archivo) && en_marcha(j);
}

std::string nombre_diario(const char* nombre) { return std::string(nombre) + "-diario"; }

std::string nombre_nuevo(const std::string& diario) { return diario + "-nuevo"; }

void nombrar(flujo& f, const char* nombre, const struct stat& datos) {
    // Beside the file the name leads to: a program that reaches it through a
    // symbolic link, or by the link's target, finds the same journal.
    std::string diario = nombre_diario(nombre);
    struct stat e {};
    if (sistema_actual().describir_enlace(nombre, &e) == 0 && S_ISLNK(e.st_mode)) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(nombre, error);
        if (!error) {
            diario = nombre_diario(real.c_str());
        }
    }
    acceso::nombrar(f, nombre, std::move(diario), datos);
}

resultado recuperar(const char* nombre) {
    flujo f;
    struct stat datos {};
    if (!abrir_descriptor(nombre, O_RDONLY | O_NONBLOCK | O_NOCTTY, f.archivo) || !acceso::describir(f, datos) ||
        !S_ISREG(datos.st_mode)) {
        return {}; // whoever opens it next tells why it cannot be
    }
    nombrar(f, nombre, datos);
    return revisar_diario(f, momento::apertura);
}

} // namespace directo::interno
