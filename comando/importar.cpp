// directo importar: rows from CSV or JSON Lines into their slots, all or
// nothing, in memory that does not grow with the input. A first pass reads
// the input and checks every row, noting only which slots it targets (a bit
// each); every run of target slots is then locked and checked empty; a
// second pass reads the input again and writes. Input that cannot be read
// twice (standard input, a pipe) is first copied to a temporary file.
// --postgres: the rows of a table, as CSV (importar_postgres.hpp), through
// the very same checks.
#include "castellano.hpp"
#include "fallo.hpp"
#include "filas.hpp"
#include "importar_postgres.hpp"
#include "mapa_bits.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "temporal.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace comando {
namespace {

struct opciones_importar {
    std::string entrada = "-"; // the input file, or standard input
    formato_filas formato = formato_filas::csv;
    bool reemplazar = false;
    bool libres = false;
    std::string separador = ",";
    std::string columnas; // a,b,c
    std::string postgres; // the server's connection string, with --tabla
    std::string tabla;
};

// ---------------------------------------------------------------- the input

// The input, as a file that can be read from its start once per pass: the
// file named, or a copy of standard input (or of a pipe, a terminal...) in
// a temporary file under TMPDIR. The copy is unlinked as soon as it is
// made, so that it goes with the process however it ends.
struct entrada {
    archivo_abierto archivo;
    std::string nombre; // for messages

    void rebobinar() const {
        if (::lseek(archivo.fd(), 0, SEEK_SET) != 0) {
            throw fallo{rechazo, nombre + ": " + razon_sistema(errno)};
        }
    }
};

void escribir_todo(int fd, const char* datos, std::size_t largo, const std::string& nombre) {
    for (std::size_t hecho = 0; hecho < largo;) {
        const ssize_t w = ::write(fd, datos + hecho, largo - hecho);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w < 0) {
            throw fallo{rechazo, "copia temporal de " + nombre + ": " + razon_sistema(errno)};
        }
        hecho += static_cast<std::size_t>(w);
    }
}

void al_principio(int fd, const std::string& nombre) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        throw fallo{rechazo, "copia temporal de " + nombre + ": " + razon_sistema(errno)};
    }
}

archivo_abierto copia_temporal(int de, const std::string& nombre) {
    archivo_abierto copia = temporal("importar");
    std::vector<char> bloque(1 << 20);
    for (;;) {
        const ssize_t n = ::read(de, bloque.data(), bloque.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw fallo{rechazo, nombre + ": " + razon_sistema(errno)};
        }
        if (n == 0) {
            break;
        }
        escribir_todo(copia.fd(), bloque.data(), static_cast<std::size_t>(n), nombre);
    }
    al_principio(copia.fd(), nombre);
    return copia;
}

entrada abrir_entrada(const std::string& ruta) {
    if (ruta == "-") {
        return {copia_temporal(STDIN_FILENO, "entrada estandar"), "entrada estandar"};
    }
    archivo_abierto archivo(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (archivo.fd() < 0) {
        throw fallo{rechazo, ruta + ": " + razon_sistema(errno)};
    }
    struct stat datos {};
    if (::fstat(archivo.fd(), &datos) != 0) {
        throw fallo{rechazo, ruta + ": " + razon_sistema(errno)};
    }
    if (S_ISDIR(datos.st_mode)) {
        throw fallo{rechazo, ruta + ": " + razon_sistema(EISDIR)};
    }
    if (!S_ISREG(datos.st_mode)) {
        return {copia_temporal(archivo.fd(), ruta), ruta};
    }
    return {std::move(archivo), ruta};
}

// ---------------------------------------------------------------- problems

// Where a problem is: "linea N" of the input, or a table's row.
using lugar = std::function<std::string(std::int64_t linea)>;

std::string en_linea(std::int64_t linea) { return "linea " + std::to_string(linea); }

// A problem to show; a repeated slot's text waits for the line of the row
// that named the slot first.
struct hallazgo {
    std::int64_t linea;
    std::string texto;
    std::int32_t repetido = -1;
};

// The first problems by line, and how many there are in all.
struct problemas {
    std::vector<hallazgo> primeros;
    std::int64_t total = 0;

    // Problems arrive in line order.
    void agregar(hallazgo p) {
        ++total;
        if (primeros.size() < problemas_mostrados) {
            primeros.push_back(std::move(p));
        }
    }
};

// ---------------------------------------------------------------- the passes

// The checked rows' slot images, kept in a temporary file (never in
// memory) for the writing pass, where reading them back costs less than
// reading the input again: for JSON Lines, whose parsing is most of an
// import's work. Each record: the slot (4 bytes, little-endian), then the
// image.
class imagenes_guardadas {
public:
    explicit imagenes_guardadas(std::int32_t tamano)
        : archivo_(temporal("importar")), tamano_(static_cast<std::size_t>(tamano) + 4) {
        bloque_.reserve(std::max<std::size_t>(1 << 20, tamano_));
    }

    void agregar(std::int32_t registro, const unsigned char* imagen) {
        if (bloque_.size() + tamano_ > bloque_.capacity()) {
            vaciar();
        }
        const auto bits = static_cast<std::uint32_t>(registro);
        for (unsigned i = 0; i < 4; ++i) {
            bloque_.push_back(static_cast<unsigned char>(bits >> (8U * i)));
        }
        bloque_.insert(bloque_.end(), imagen, imagen + tamano_ - 4);
    }

    // hacer(registro, imagen) for every image, in the order they came.
    void recorrer(receptor_filas& hacer) {
        vaciar();
        al_principio(archivo_.fd(), "imagenes");
        const std::size_t por_bloque = bloque_.capacity() / tamano_;
        bloque_.resize(por_bloque * tamano_);
        for (;;) {
            std::size_t leidos = 0;
            while (leidos < bloque_.size()) {
                const ssize_t n = ::read(archivo_.fd(), bloque_.data() + leidos, bloque_.size() - leidos);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    throw fallo{rechazo, "copia temporal de las filas: " + razon_sistema(errno)};
                }
                if (n == 0) {
                    break;
                }
                leidos += static_cast<std::size_t>(n);
            }
            for (std::size_t i = 0; i + tamano_ <= leidos; i += tamano_) {
                const unsigned char* b = bloque_.data() + i;
                const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8U |
                                           std::uint32_t{b[2]} << 16U | std::uint32_t{b[3]} << 24U;
                hacer.fila(0, static_cast<std::int32_t>(bits), b + 4);
            }
            if (leidos < bloque_.size()) {
                return;
            }
        }
    }

private:
    void vaciar() {
        escribir_todo(archivo_.fd(), static_cast<const char*>(static_cast<const void*>(bloque_.data())), bloque_.size(),
                      "las filas");
        bloque_.clear();
    }

    archivo_abierto archivo_;
    std::size_t tamano_;
    std::vector<unsigned char> bloque_;
};

// The first pass: which slots the rows target, the problems of each row,
// and how many rows come without a slot number.
struct revisadas {
    mapa_bits objetivos;
    problemas hallados;
    std::int64_t filas = 0;
    std::int64_t sin_numero = 0;
};

class revision final : public receptor_filas {
public:
    // `fd`: the input, whose offset shows how far the check has read.
    revision(revisadas& destino, imagenes_guardadas* guardar, int fd, progreso& p)
        : r_(destino), guardar_(guardar), fd_(fd), progreso_(p) {}

    void fila(std::int64_t linea, std::int32_t registro, const unsigned char* imagen) override {
        if ((++r_.filas & 4095) == 0) {
            progreso_.mostrar(::lseek(fd_, 0, SEEK_CUR));
        }
        if (guardar_ != nullptr && r_.hallados.total == 0) { // once refused, nothing will be written
            guardar_->agregar(registro, imagen);
        }
        if (registro == sin_registro) {
            ++r_.sin_numero;
        } else if (r_.objetivos.tiene(registro)) {
            r_.hallados.agregar({linea, "", registro});
        } else {
            r_.objetivos.poner(registro);
        }
    }
    void problema(std::int64_t linea, const std::string& texto) override { r_.hallados.agregar({linea, texto}); }

private:
    revisadas& r_;
    imagenes_guardadas* guardar_;
    int fd_;
    progreso& progreso_;
};

// The pass that finds the lines problems name: where each repeated slot
// came first, and the rows whose slot is not empty.
class informe final : public receptor_filas {
public:
    informe(std::int32_t registros, const mapa_bits& llenos, std::vector<hallazgo>& repetidos, problemas& no_vacios)
        : no_vacios_(no_vacios), vistos_(registros), llenos_(llenos), repetidos_(repetidos) {}

    void fila(std::int64_t linea, std::int32_t registro, const unsigned char* /*imagen*/) override {
        if (registro == sin_registro || vistos_.tiene(registro)) {
            return;
        }
        vistos_.poner(registro);
        for (hallazgo& p : repetidos_) {
            if (p.repetido == registro && p.texto.empty()) {
                p.texto = "registro " + std::to_string(registro) + " repetido (ya viene en la linea " +
                          std::to_string(linea) + ")";
            }
        }
        if (!llenos_.vacio() && llenos_.tiene(registro)) {
            no_vacios_.agregar(
                {linea, "el registro " + std::to_string(registro) + " no esta vacio (--reemplazar lo sobrescribe)"});
        }
    }
    void problema(std::int64_t /*linea*/, const std::string& /*texto*/) override {}

private:
    problemas& no_vacios_;
    mapa_bits vistos_;
    const mapa_bits& llenos_;
    std::vector<hallazgo>& repetidos_;
};

// One line per problem, at most 20 in line order, then the count of the
// rest; the import is refused.
[[noreturn]] void rechazar(const problemas& de_filas, const problemas& no_vacios, std::FILE* avisos,
                           const lugar& donde) {
    std::vector<hallazgo> todos = de_filas.primeros;
    todos.insert(todos.end(), no_vacios.primeros.begin(), no_vacios.primeros.end());
    std::stable_sort(todos.begin(), todos.end(),
                     [](const hallazgo& x, const hallazgo& y) { return x.linea < y.linea; });
    for (std::size_t i = 0; i < todos.size() && i < problemas_mostrados; ++i) {
        std::fprintf(avisos, "directo: %s: %s\n", donde(todos[i].linea).c_str(), todos[i].texto.c_str());
    }
    const std::int64_t total = de_filas.total + no_vacios.total;
    if (total > static_cast<std::int64_t>(problemas_mostrados)) {
        const std::int64_t resto = total - static_cast<std::int64_t>(problemas_mostrados);
        throw fallo{rechazo, "y " + con_numero(resto, "problema mas", "problemas mas")};
    }
    throw fallo{rechazo, ""}; // every problem has its line already
}

// The slots among `objetivos` that are not empty, read in slot order.
mapa_bits no_vacios(directo::archivo_registros& a, const mapa_bits& objetivos) {
    mapa_bits llenos;
    for (std::int32_t i = objetivos.siguiente(0); i < objetivos.cantidad(); i = objetivos.siguiente(i + 1)) {
        const unsigned char* registro = nullptr;
        if (const directo::resultado r = a.ver(i, registro); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(i), r);
        }
        if (registro[0] != directo::estado::vacio) {
            if (llenos.vacio()) {
                llenos = mapa_bits(a.cantidad());
            }
            llenos.poner(i);
        }
    }
    return llenos;
}

// The first `cuantos` empty slots that no row names, in slot order.
mapa_bits elegir_libres(directo::archivo_registros& a, const mapa_bits& objetivos, std::int64_t cuantos) {
    mapa_bits elegidos(a.cantidad());
    std::int64_t hallados = 0;
    for (std::int32_t i = 0; i < a.cantidad() && hallados < cuantos; ++i) {
        if (objetivos.tiene(i)) {
            continue;
        }
        const unsigned char* registro = nullptr;
        if (const directo::resultado r = a.ver(i, registro); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(i), r);
        }
        if (registro[0] == directo::estado::vacio) {
            elegidos.poner(i);
            ++hallados;
        }
    }
    if (hallados < cuantos) {
        throw fallo{rechazo, a.nombre() + ": " + con_numero(cuantos, "fila viene", "filas vienen") +
                                 " sin numero de registro y hay " +
                                 con_numero(hallados, "registro vacio", "registros vacios") + " libres; faltan " +
                                 std::to_string(cuantos - hallados) + "; no se importa nada"};
    }
    return elegidos;
}

// The second pass: every row into its slot, runs of consecutive slots in
// writes of up to tanda_en_bytes, each row laid over its slot's bytes as
// read just before (poner_fila: what no field describes, and a field the
// row leaves at its value, stays). Each row must be one the first pass
// checked (the input could have changed meanwhile): a slot it did not
// target, or any problem, stops the writing.
class escritura final : public receptor_filas {
    // The rows' images of a run and its slots as read stay in the processor's
    // cache while one is laid over the other: a quarter of the most a write takes.
    static constexpr std::size_t tanda_en_bytes = static_cast<std::size_t>(directo::tamano_tanda) / 4;

public:
    escritura(directo::archivo_registros& a, const esquema& e, directo::diario& d, mapa_bits& objetivos,
              const mapa_bits& elegidos, progreso& p)
        : a_(a), e_(e), diario_(d), objetivos_(objetivos), elegidos_(elegidos), progreso_(p),
          tamano_(static_cast<std::size_t>(a.tamano())),
          por_tanda_(static_cast<std::int32_t>(std::max<std::size_t>(1, tanda_en_bytes / tamano_))) {
        tanda_.reserve(static_cast<std::size_t>(por_tanda_) * tamano_);
        registros_.reserve(tanda_.capacity());
    }

    void fila(std::int64_t /*linea*/, std::int32_t registro, const unsigned char* imagen) override {
        std::int32_t destino = registro;
        if (registro == sin_registro) {
            destino = elegidos_.vacio() ? elegidos_.cantidad() : elegidos_.siguiente(libre_);
            libre_ = destino + 1;
            if (destino >= elegidos_.cantidad()) {
                cambio();
            }
        } else if (!objetivos_.tiene(registro)) {
            cambio();
        } else {
            objetivos_.quitar(registro); // each slot once
        }
        primero_ = std::min(primero_, destino);
        ultimo_ = std::max(ultimo_, destino);
        const auto n = static_cast<std::int32_t>(tanda_.size() / tamano_);
        if (n == 0 || destino != desde_ + n || n == por_tanda_) {
            vaciar();
            desde_ = destino;
        }
        tanda_.insert(tanda_.end(), imagen, imagen + tamano_);
        progreso_.avanzar(++filas_);
    }
    void problema(std::int64_t /*linea*/, const std::string& /*texto*/) override { cambio(); }

    // Writes what is left.
    void vaciar() {
        if (tanda_.empty()) {
            return;
        }
        const auto n = static_cast<std::int32_t>(tanda_.size() / tamano_);
        registros_.resize(tanda_.size());
        std::int32_t leidos = 0;
        if (const directo::resultado r = a_.leer_tramo(desde_, n, registros_.data(), &leidos); !r) {
            fallar(a_, "no se pudo leer el registro " + std::to_string(desde_ + leidos), r, deshecho());
        }
        for (std::size_t i = 0; i < tanda_.size(); i += tamano_) {
            poner_fila(e_, tanda_.data() + i, registros_.data() + i);
        }
        std::int32_t hechos = 0;
        const directo::resultado r = a_.grabar_tramo(desde_, n, registros_.data(), &hechos);
        escritos_ += hechos;
        if (!r) {
            // The slot cut part-way and every slot written before it are put
            // back from the journal: the file is as it was.
            const std::int32_t roto = desde_ + hechos;
            fallar(a_, "no se pudo escribir el registro " + std::to_string(roto), r, deshecho());
        }
        tanda_.clear();
    }

    std::int64_t escritos() const { return escritos_; }
    std::int32_t primero() const { return primero_; }
    std::int32_t ultimo() const { return ultimo_; }

    [[noreturn]] void cambio() { throw fallo{rechazo, "la entrada cambio mientras se importaba" + deshecho()}; }

    // Every slot written so far put back through the journal, and what the
    // message then says.
    std::string deshecho() {
        const std::string escritos = con_numero(escritos_, "registro escrito", "registros escritos");
        if (const directo::resultado r = diario_.deshacer(); !r) {
            return "; " + escritos + " y no se pudieron reponer (" + razon_resultado(r) + "): la proxima apertura de " +
                   a_.nombre() + " los repone desde " + a_.nombre_diario();
        }
        return "; no se importa nada: " + escritos + " y repuestos como estaban";
    }

private:
    directo::archivo_registros& a_;
    const esquema& e_;
    directo::diario& diario_;
    mapa_bits& objetivos_;
    const mapa_bits& elegidos_;
    progreso& progreso_;
    std::size_t tamano_;
    std::int32_t por_tanda_;
    std::vector<unsigned char> tanda_;     // the rows' images, for the run of slots from desde_
    std::vector<unsigned char> registros_; // those slots as the file holds them, then as they are written
    std::int32_t desde_ = 0;
    std::int32_t libre_ = 0;
    std::int64_t escritos_ = 0;
    std::int64_t filas_ = 0;
    std::int32_t primero_ = INT32_MAX;
    std::int32_t ultimo_ = -1;
};

// hacer(desde, cantidad) for each run of slots that either map holds.
template <typename funcion> void por_tramos(const mapa_bits& objetivos, const mapa_bits& elegidos, funcion&& hacer) {
    if (elegidos.vacio()) {
        objetivos.por_tramos(hacer);
        return;
    }
    std::int32_t i = 0;
    const std::int32_t n = objetivos.cantidad();
    while (i < n) {
        while (i < n && !objetivos.tiene(i) && !elegidos.tiene(i)) {
            i = std::min(objetivos.siguiente(i), elegidos.siguiente(i));
        }
        std::int32_t fin = i;
        while (fin < n && (objetivos.tiene(fin) || elegidos.tiene(fin))) {
            ++fin;
        }
        if (fin > i) {
            hacer(i, fin - i);
        }
        i = fin;
    }
}

// At most this many record locks at once. The kernel keeps a file's locks
// in one list that every new lock walks, so taking n locks costs n * n:
// 200,000 scattered runs would take minutes.
constexpr std::int64_t bloqueos_maximos = 10000;

// hacer(desde, cantidad) for the spans that cover every run, a run joined to
// the one before it when no more than `hueco` slots lie between them.
template <typename funcion>
void por_tramos_unidos(const mapa_bits& objetivos, const mapa_bits& elegidos, std::int64_t hueco, funcion&& hacer) {
    std::int64_t desde = -1;
    std::int64_t fin = -1;
    por_tramos(objetivos, elegidos, [&](std::int32_t i, std::int32_t n) {
        if (desde >= 0 && i - fin <= hueco) {
            fin = std::int64_t{i} + n;
            return;
        }
        if (desde >= 0) {
            hacer(static_cast<std::int32_t>(desde), static_cast<std::int32_t>(fin - desde));
        }
        desde = i;
        fin = std::int64_t{i} + n;
    });
    if (desde >= 0) {
        hacer(static_cast<std::int32_t>(desde), static_cast<std::int32_t>(fin - desde));
    }
}

// The smallest gap to join runs across so that at most bloqueos_maximos
// locks cover them: 0 (every run its own lock) unless the targets are that
// scattered.
std::int64_t hueco_para(const mapa_bits& objetivos, const mapa_bits& elegidos) {
    const auto cuantos = [&](std::int64_t hueco) {
        std::int64_t n = 0;
        por_tramos_unidos(objetivos, elegidos, hueco, [&](std::int32_t, std::int32_t) { ++n; });
        return n;
    };
    if (cuantos(0) <= bloqueos_maximos) {
        return 0;
    }
    std::int64_t bajo = 0; // too many spans
    std::int64_t alto = objetivos.cantidad();
    while (alto - bajo > 1) {
        const std::int64_t medio = bajo + (alto - bajo) / 2;
        (cuantos(medio) <= bloqueos_maximos ? alto : bajo) = medio;
    }
    return alto;
}

// Each run of target slots under one lock: a program holding any other slot
// never stands in the way (unless the targets lie in more than
// bloqueos_maximos runs: then the runs closest together share a lock).
void bloquear_objetivos(directo::archivo_registros& a, const mapa_bits& objetivos, const mapa_bits& elegidos,
                        std::FILE* avisos) {
    bool con_bloqueos = true;
    const auto tramo = [&](std::int32_t desde, std::int32_t cantidad) {
        if (!con_bloqueos) {
            return;
        }
        const directo::desenlace d = bloquear(a, desde, cantidad, avisos);
        if (d == directo::desenlace::en_uso) {
            // Which one: the first slot of the run another program holds.
            std::int32_t tomado = desde;
            for (std::int32_t i = desde; i < desde + cantidad; ++i) {
                bool si = false;
                if (a.probar_bloqueo(i, si) && si) {
                    tomado = i;
                    break;
                }
            }
            throw fallo{rechazo, a.nombre() + ": otro programa tiene en uso el registro " + std::to_string(tomado) +
                                     "; no se importa nada"};
        }
        con_bloqueos = d == directo::desenlace::hecho;
    };
    por_tramos_unidos(objetivos, elegidos, hueco_para(objetivos, elegidos), tramo);
}

// The journal of the writes to come: the earlier bytes of every target,
// durable before the first write.
directo::diario empezar_diario(directo::archivo_registros& a, const mapa_bits& objetivos, const mapa_bits& elegidos) {
    directo::diario d;
    if (const directo::resultado r = directo::diario::empezar(a, d); !r) {
        sin_diario(a, r, "; no se importa nada");
    }
    por_tramos(objetivos, elegidos, [&](std::int32_t desde, std::int32_t cantidad) {
        if (const directo::resultado r = d.anotar(desde, cantidad); !r) {
            fallar(a, "no se pudo anotar en el diario " + a.nombre_diario(), r, "; no se importa nada");
        }
    });
    if (const directo::resultado r = d.sellar(); !r) {
        (void)d.deshacer();
        fallar(a, "no se pudo asegurar el diario " + a.nombre_diario(), r, "; no se importa nada");
    }
    return d;
}

std::vector<std::string> separar_columnas(const std::string& lista) {
    std::vector<std::string> nombres;
    std::size_t desde = 0;
    for (;;) {
        const std::size_t coma = lista.find(',', desde);
        nombres.push_back(lista.substr(desde, coma == std::string::npos ? std::string::npos : coma - desde));
        if (coma == std::string::npos) {
            return nombres;
        }
        desde = coma + 1;
    }
}

// The input of --postgres: the table's rows as CSV, in a temporary file to
// be read twice like any input; problems named by the table's row.
entrada entrada_de_tabla(const opciones_importar& o, const esquema& e, tabla_csv& tabla, lugar& donde,
                         opciones_filas& de_filas) {
    tabla = leer_tabla_csv(o.postgres, o.tabla, e);
    donde = [&tabla, nombre = para_terminal(o.tabla)](std::int64_t linea) {
        const std::int64_t fila = fila_de_linea(tabla, linea);
        return fila == 0 ? "tabla " + nombre : "fila " + std::to_string(fila);
    };
    de_filas.formato = formato_filas::csv;
    entrada en{temporal("importar"), "postgres"};
    escribir_todo(en.archivo.fd(), tabla.texto.data(), tabla.texto.size(), "postgres");
    al_principio(en.archivo.fd(), "postgres");
    std::string().swap(tabla.texto);
    return en;
}

// After the first pass: the free slots the rows without a number take, every
// target locked and checked empty; any problem refuses the import, each
// named by its line (found by reading the input once more).
mapa_bits revisar_destinos(directo::archivo_registros& a, const esquema& e, const entrada& en,
                           const opciones_filas& de_filas, revisadas& hechas, bool reemplazar, std::FILE* avisos,
                           const lugar& donde) {
    const bool con_problemas = hechas.hallados.total != 0;
    mapa_bits elegidos;
    if (!con_problemas && hechas.sin_numero > 0) {
        elegidos = elegir_libres(a, hechas.objetivos, hechas.sin_numero);
    }
    if (!con_problemas) {
        bloquear_objetivos(a, hechas.objetivos, elegidos, avisos);
    }
    // Checked under the locks (when there are no other problems): no slot
    // can be filled between this check and the writes.
    mapa_bits llenos;
    if (!reemplazar) {
        llenos = no_vacios(a, hechas.objetivos);
        if (!elegidos.vacio() && !no_vacios(a, elegidos).vacio()) {
            throw fallo{rechazo, a.nombre() + ": otro programa lleno registros vacios mientras se revisaba la entrada; "
                                              "no se importa nada"};
        }
    }
    const bool con_repetidos = std::any_of(hechas.hallados.primeros.begin(), hechas.hallados.primeros.end(),
                                           [](const hallazgo& p) { return p.repetido >= 0; });
    if (con_problemas && !con_repetidos && llenos.vacio()) {
        rechazar(hechas.hallados, {}, avisos, donde);
    }
    if (con_problemas || !llenos.vacio()) {
        std::vector<hallazgo>& repetidos = hechas.hallados.primeros;
        problemas no_vacios_hallados;
        informe lineas(a.cantidad(), llenos, repetidos, no_vacios_hallados);
        en.rebobinar();
        leer_filas(e, a.cantidad(), en.archivo.fd(), en.nombre, de_filas, lineas);
        no_vacios_hallados.total = llenos.vacio() ? 0 : llenos.cuenta();
        rechazar(hechas.hallados, no_vacios_hallados, avisos, donde);
    }

    return elegidos;
}

void importar(const comunes& c, const opciones_importar& o) {
    const esquema e = esquema_de(c);
    if (e.estado == estado_registro::ninguno && !o.reemplazar) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene byte de estado (estado = \"ninguno\"): todos sus "
                                         "registros estan ocupados y solo se sobrescriben con --reemplazar"};
    }
    opciones_filas de_filas;
    de_filas.formato = o.formato;
    de_filas.separador = separador_de(o.separador);
    de_filas.libres = o.libres;
    if (!o.columnas.empty()) {
        de_filas.columnas = separar_columnas(o.columnas);
    }
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura);
    exigir_registros_enteros(a);
    lugar donde = en_linea;
    tabla_csv tabla;
    const entrada en = o.postgres.empty() ? abrir_entrada(o.entrada) : entrada_de_tabla(o, e, tabla, donde, de_filas);

    // First pass: every row checked, nothing written.
    std::optional<imagenes_guardadas> imagenes;
    if (de_filas.formato == formato_filas::jsonl) {
        imagenes.emplace(e.tamano);
    }
    // The check's progress in bytes of the input, the writes' in rows: one
    // line, shown once the whole import has run for a moment.
    const auto empezado = progreso::ahora();
    struct stat datos {};
    const std::int64_t bytes = ::fstat(en.archivo.fd(), &datos) == 0 ? datos.st_size : 0;
    revisadas hechas{mapa_bits(a.cantidad()), {}, 0, 0};
    {
        progreso revisado("importar", bytes, "bytes", empezado);
        revision revisar(hechas, imagenes ? &*imagenes : nullptr, en.archivo.fd(), revisado);
        leer_filas(e, a.cantidad(), en.archivo.fd(), en.nombre, de_filas, revisar);
    }

    const mapa_bits elegidos = revisar_destinos(a, e, en, de_filas, hechas, o.reemplazar, c.avisos, donde);

    // Second pass: the rows written.
    directo::diario d = empezar_diario(a, hechas.objetivos, elegidos);
    progreso avance("importar", hechas.filas, "registros", empezado);
    escritura grabados(a, e, d, hechas.objetivos, elegidos, avance);
    if (imagenes) {
        imagenes->recorrer(grabados);
    } else {
        en.rebobinar();
        leer_filas(e, a.cantidad(), en.archivo.fd(), en.nombre, de_filas, grabados);
    }
    grabados.vaciar();
    if (grabados.escritos() != hechas.filas) {
        grabados.cambio();
    }
    // Durable, and the journal gone, before it is reported.
    if (const directo::resultado r = d.confirmar(); !r) {
        fallar(a, "no se pudo asegurar lo escrito en el disco", r,
               "; la proxima apertura lo repone como estaba desde " + a.nombre_diario());
    }
    avance.terminar();
    std::string linea = con_numero(grabados.escritos(), "registro importado", "registros importados");
    if (o.libres && grabados.escritos() > 0) {
        linea += grabados.primero() == grabados.ultimo() ? " en el registro " + std::to_string(grabados.primero())
                                                         : " en los registros " + std::to_string(grabados.primero()) +
                                                               " a " + std::to_string(grabados.ultimo());
    }
    std::printf("%s\n", linea.c_str());
}

} // namespace

void preparar_importar(CLI::App& sub, const comunes& c) {
    sub.description(
        "escribe en sus registros las filas de un CSV o JSON Lines, como los que escribe listar: la columna "
        "registro (el numero del registro) es obligatoria, salvo con --libres; estado (ocupado o borrado) es "
        "optativa, ocupado por omision (sin byte de estado, solo ocupado, y hace falta --reemplazar); cada campo "
        "de --esquema va en la columna de su nombre (sin importar mayusculas en un CSV), en cualquier orden, y "
        "ninguna otra, con un valor de su tipo como lo escribe listar. Se revisan todas las filas y se bloquean "
        "todos los registros destino antes de escribir nada; ante un problema no se escribe nada. Cada fila "
        "escribe el byte de estado y los campos cuyo valor cambia: los bytes que ningún campo describe, y los "
        "campos a los que deja el valor que tienen, quedan como estaban. Se rechaza mientras otro programa lee el "
        "archivo entero (listar, exportar, verificar, info), y en un archivo con más de un nombre (enlaces duros)");
    const auto o = std::make_shared<opciones_importar>();
    auto* entrada = sub.add_option("entrada", o->entrada, "las filas (- o nada: la entrada estandar)");
    auto* formato = eleccion(sub.add_option("--formato", o->formato,
                                            "csv (RFC 4180, con fila de cabecera) o jsonl (un objeto JSON por linea)"),
                             std::vector<std::pair<std::string, formato_filas>>{{"csv", formato_filas::csv},
                                                                                {"jsonl", formato_filas::jsonl}})
                        ->default_str("csv");
    auto* reemplazar = sub.add_flag("--reemplazar", o->reemplazar, "sobrescribe registros que no estan vacios");
    sub.add_flag("--libres", o->libres,
                 "las filas sin numero de registro (sin columna registro, o con ella vacia) van a los registros "
                 "vacios, en orden")
        ->excludes(reemplazar);
    sub.add_option("--separador", o->separador, "el separador del CSV: un byte, o tab (por omision, la coma)");
    sub.add_option("--columnas", o->columnas,
                   "las columnas del CSV, separadas por comas, cuando no trae fila de cabecera");
    auto* postgres = sub.add_option("--postgres", o->postgres,
                                    "en lugar de ENTRADA, las filas de una tabla de PostgreSQL (--tabla): la "
                                    "conexion, como la toma libpq");
    auto* tabla = sub.add_option("--tabla", o->tabla, "la tabla de PostgreSQL");
    postgres->needs(tabla)->excludes(entrada)->excludes(formato);
    tabla->needs(postgres);
    sub.callback([&c, o] { importar(c, *o); });
}

} // namespace comando
