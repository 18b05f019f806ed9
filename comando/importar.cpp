// directo importar: rows from CSV or JSON Lines into their slots, all or
// nothing: every row is checked, then every target slot is locked, and only
// then is anything written.
#include "castellano.hpp"
#include "datos.hpp"
#include "fallo.hpp"
#include "filas.hpp"
#include "subcomandos.hpp"

#include <directo/directo.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace comando {
namespace {

constexpr std::size_t problemas_mostrados = 20;

std::string leer_entrada(const std::string& ruta) {
    const bool estandar = ruta == "-";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> archivo(estandar ? nullptr : std::fopen(ruta.c_str(), "rb"),
                                                                  std::fclose);
    if (!estandar && !archivo) {
        throw fallo{rechazo, con_razon(ruta, errno)};
    }
    std::FILE* de = estandar ? stdin : archivo.get();
    std::string texto;
    std::array<char, 65536> bloque{};
    std::size_t leidos = 0;
    while ((leidos = std::fread(bloque.data(), 1, bloque.size(), de)) > 0) {
        texto.append(bloque.data(), leidos);
    }
    if (std::ferror(de) != 0) {
        throw fallo{rechazo, con_razon(ruta == "-" ? "entrada estandar" : ruta, errno)};
    }
    return texto;
}

// One line per problem, at most 20, then the count of the rest; the import
// is refused.
[[noreturn]] void rechazar(const std::vector<problema>& problemas, std::FILE* avisos) {
    for (std::size_t i = 0; i < problemas.size() && i < problemas_mostrados; ++i) {
        std::fprintf(avisos, "directo: linea %" PRId64 ": %s\n", problemas[i].linea, problemas[i].texto.c_str());
    }
    if (problemas.size() > problemas_mostrados) {
        throw fallo{rechazo, "y " + std::to_string(problemas.size() - problemas_mostrados) + " problemas mas"};
    }
    throw fallo{rechazo, ""}; // every problem has its line already
}

// Rows whose slot is not empty, as problems.
std::vector<problema> ocupados(datos& d, const lote& l) {
    std::vector<problema> problemas;
    std::vector<unsigned char> registro(static_cast<std::size_t>(d.tamano));
    for (const fila& f : l.filas) {
        leer(d, f.registro, registro.data());
        if (registro[0] != directo::estado::vacio) {
            problemas.push_back({f.linea, "el registro " + std::to_string(f.registro) +
                                              " no esta vacio (--reemplazar lo sobrescribe)"});
        }
    }
    std::sort(problemas.begin(), problemas.end(),
              [](const problema& a, const problema& b) { return a.linea < b.linea; });
    return problemas;
}

// Writes the rows in slot order, each run of consecutive slots in writes of
// up to tamano_tanda bytes. A failed write stops it at once.
void escribir(datos& d, const lote& l, const std::string& ruta) {
    const auto tamano = static_cast<std::size_t>(d.tamano);
    const std::size_t por_tanda = directo::tamano_tanda / tamano;
    std::vector<unsigned char> tanda;
    tanda.reserve(por_tanda * tamano);
    std::int64_t escritos = 0;
    std::size_t i = 0;
    while (i < l.filas.size()) {
        // The longest run of consecutive slots from here, within one write.
        const std::int32_t primero = l.filas[i].registro;
        std::size_t n = 0;
        tanda.clear();
        while (i + n < l.filas.size() && n < por_tanda &&
               l.filas[i + n].registro == primero + static_cast<std::int32_t>(n)) {
            const unsigned char* imagen = l.imagenes.data() + l.filas[i + n].imagen * tamano;
            tanda.insert(tanda.end(), imagen, imagen + tamano);
            ++n;
        }
        const auto pedidos = static_cast<std::int32_t>(n);
        errno = 0;
        const std::int32_t hechos = directo::grabar_registros(tanda.data(), primero, pedidos, d.tamano, d.archivo);
        escritos += hechos;
        if (hechos != pedidos) {
            std::string mensaje = ruta + ": no se pudo escribir el registro " + std::to_string(primero + hechos);
            if (errno != 0) {
                mensaje += " (" + razon_sistema(errno) + ")";
            }
            mensaje += "; " + std::to_string(escritos) + " registros importados antes";
            throw fallo{rechazo, mensaje};
        }
        i += n;
    }
}

} // namespace

int importar(const opciones& o) {
    const esquema e = esquema_de(o);
    datos d = abrir_datos(o.archivo, e.tamano, true);
    const std::string texto = leer_entrada(o.entrada);
    const lote l = leer_filas(e, d.registros, texto, o.formato == "jsonl" ? formato_filas::jsonl : formato_filas::csv);

    std::vector<problema> problemas = l.problemas;
    if (!o.reemplazar) {
        const std::vector<problema> no_vacios = ocupados(d, l);
        problemas.insert(problemas.end(), no_vacios.begin(), no_vacios.end());
        std::stable_sort(problemas.begin(), problemas.end(),
                         [](const problema& a, const problema& b) { return a.linea < b.linea; });
    }
    if (!problemas.empty()) {
        rechazar(problemas, o.avisos);
    }
    if (!l.filas.empty()) {
        // Every target slot at once: one lock over the range they span.
        const std::int32_t desde = l.filas.front().registro;
        const std::int32_t hasta = l.filas.back().registro;
        if (directo::bloquear_registros(desde, hasta - desde + 1, e.tamano, d.archivo) == 0) {
            throw fallo{rechazo, o.archivo + ": otro programa tiene en uso registros entre el " +
                                     std::to_string(desde) + " y el " + std::to_string(hasta) + "; no se importa nada"};
        }
        // Checked again under the lock: a slot may have been filled meanwhile.
        if (!o.reemplazar) {
            const std::vector<problema> no_vacios = ocupados(d, l);
            if (!no_vacios.empty()) {
                rechazar(no_vacios, o.avisos);
            }
        }
        escribir(d, l, o.archivo);
    }
    std::printf("%zu registros importados\n", l.filas.size());
    return exito;
}

} // namespace comando
