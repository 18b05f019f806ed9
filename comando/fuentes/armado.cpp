/*
 * Opens the input that rows are imported from and makes it readable from its start as often as
 * needed. A regular file is used directly, while standard input and anything else that is not a
 * regular file is first copied whole to a temporary file. The file-backed source owns that
 * descriptor and rewinds it before handing it to the reader of its format. Failures of the system
 * calls made here are thrown as fallo, except where a size or position is asked for.
 */
#include "armado.hpp"

#include <directo/resultado.hpp>

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace comando::fuentes {

std::optional<std::int64_t> como_entero(std::string_view texto) {
    std::int64_t valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // All the text must be consumed: "12a" parses as 12 but leaves fin at the "a", so it is
    // refused. A plus sign, a leading space or a number beyond 64 bits gives nothing too.
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

// What each name of the input stands for: registro, estado, or a field.
destino_columna buscar_columna(const esquema& e, std::string_view nombre, bool sin_caso) {
    const auto igual = [&](std::string_view a, std::string_view b) { return sin_caso ? mismo_nombre(a, b) : a == b; };
    // The two fixed names are tried before the layout, so they win over a field of the same name.
    if (igual(nombre, "registro")) {
        return {columna::registro, 0};
    }
    if (igual(nombre, "estado")) {
        return {columna::estado, 0};
    }
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        if (igual(e.campos[i].nombre, nombre)) {
            return {columna::campo, i};
        }
    }
    return {};
}

namespace {

// The copy of an input that cannot be read twice.
entrada copia_temporal(int de, const std::string& nombre) {
    entrada copia{archivo_abierto(), nombre};
    std::string temporal;
    if (const int error = crear_temporal(carpeta_temporal(), "importar", copia.archivo, &temporal); error != 0) {
        throw fallo{rechazo, temporal + ": " + directo::razon_sistema(error)};
    }
    std::vector<char> bloque(tamano_bloque);
    for (;;) {
        const ssize_t n = ::read(de, bloque.data(), bloque.size());
        // A signal interrupted the read before it took any bytes, so nothing is lost by trying
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw fallo{rechazo, nombre + ": " + directo::razon_sistema(errno)};
        }
        if (n == 0) {
            break;
        }
        if (const int error = escribir_todo(copia.archivo.fd(), bloque.data(), static_cast<std::size_t>(n));
            error != 0) {
            throw fallo{rechazo, "copia temporal de " + nombre + ": " + directo::razon_sistema(error)};
        }
    }
    // The copy's offset is not rewound here; leer does that before each pass.
    return copia;
}

void al_principio(const entrada& en, const std::string& de) {
    if (::lseek(en.archivo.fd(), 0, SEEK_SET) != 0) {
        throw fallo{rechazo, de + ": " + directo::razon_sistema(errno)};
    }
}

} // namespace

entrada abrir_entrada(const std::string& ruta) {
    if (ruta == "-") {
        return copia_temporal(STDIN_FILENO, "entrada estándar");
    }
    archivo_abierto archivo(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (archivo.fd() < 0) {
        throw fallo{rechazo, ruta + ": " + directo::razon_sistema(errno)};
    }
    struct stat datos {};
    if (::fstat(archivo.fd(), &datos) != 0) {
        throw fallo{rechazo, ruta + ": " + directo::razon_sistema(errno)};
    }
    // Opening a directory read-only succeeds, so without this test it would get past open.
    if (S_ISDIR(datos.st_mode)) {
        throw fallo{rechazo, ruta + ": " + directo::razon_sistema(EISDIR)};
    }
    // A pipe or a terminal cannot be rewound for a second pass. The local descriptor stays open
    // until the copy is complete.
    if (!S_ISREG(datos.st_mode)) {
        return copia_temporal(archivo.fd(), ruta);
    }
    return {std::move(archivo), ruta};
}

entrada entrada_temporal(const std::string& nombre) {
    entrada en{archivo_abierto(), nombre};
    std::string temporal;
    if (const int error = crear_temporal(carpeta_temporal(), "importar", en.archivo, &temporal); error != 0) {
        throw fallo{rechazo, temporal + ": " + directo::razon_sistema(error)};
    }
    return en;
}

void escribir_en(const entrada& en, std::string_view texto) {
    if (const int error = escribir_todo(en.archivo.fd(), texto.data(), texto.size()); error != 0) {
        throw fallo{rechazo, "copia temporal de " + en.nombre + ": " + directo::razon_sistema(error)};
    }
}

entrada entrada_de_texto(std::string_view texto, const std::string& nombre) {
    entrada en = entrada_temporal(nombre);
    escribir_en(en, texto);
    return en;
}

// Layout and options are kept by reference, so both must outlive the source. The size is asked of
// en_, since en has been moved from; it is 0 if fstat fails.
fuente_en_archivo::fuente_en_archivo(const esquema& e, std::int64_t registros, const opciones_fuente& o, entrada en)
    : e_(e), registros_(registros), o_(o), en_(std::move(en)) {
    struct stat datos {};
    tamano_ = ::fstat(en_.archivo.fd(), &datos) == 0 ? datos.st_size : 0;
}

void fuente_en_archivo::leer(receptor_filas& r) {
    al_principio(en_, en_.nombre);
    leer_de(en_.archivo.fd(), en_.nombre, r);
}

// Moves nothing, only asks for the descriptor's offset. That offset advances by whole blocks, so
// it can run ahead of the rows handed on: during the first row of a large file it may already say
// 1048576.
std::int64_t fuente_en_archivo::leido() const { return ::lseek(en_.archivo.fd(), 0, SEEK_CUR); }

} // namespace comando::fuentes

namespace comando {

std::unique_ptr<fuente_filas> abrir_fuente(const esquema& e, std::int64_t registros, const opciones_fuente& o) {
    // A connection string wins over entrada and formato, and standard input is then left unread.
    if (!o.postgres.empty()) {
        return fuentes::fuente_postgres(e, registros, o);
    }
    fuentes::entrada en = fuentes::abrir_entrada(o.entrada);
    if (o.formato == formato_filas::jsonl) {
        return fuentes::fuente_jsonl(e, registros, o, std::move(en));
    }
    return fuentes::fuente_csv(e, registros, o, std::move(en));
}

} // namespace comando
