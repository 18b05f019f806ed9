// CSV input (RFC 4180, libcsv), with a header row or the columns given.
#include "armado.hpp"

#include <csv.h>

#include <algorithm>
#include <new>

namespace comando::fuentes {
namespace {

// One Spanish phrase for a libcsv error code (csv_error()).
std::string razon_csv(int codigo) {
    switch (codigo) {
    case CSV_EPARSE:
        return "comilla fuera de lugar";
    case CSV_ENOMEM:
        return "sin memoria";
    case CSV_ETOOBIG:
        return "un valor es demasiado grande";
    default:
        return "error del lector de CSV";
    }
}

// The most bytes a value of a column can take, by what the column is.
std::size_t largo_de(const esquema& e, const destino_columna& c) {
    return c.que == columna::campo ? largo_entrada(e.campos[c.campo]) : largo_propio;
}

// A name of the input's header longer than this is none of the layout's.
std::size_t largo_de_nombre(const esquema& e) {
    std::size_t largo = largo_propio;
    for (const campo& c : e.campos) {
        largo = std::max(largo, c.nombre.size());
    }
    return largo;
}

// The rows of a CSV input. What it keeps is bounded by the layout, not by
// the input: a value longer than its column can hold stops the reading
// there (libcsv would gather all of it first); values past the header's
// columns are counted, not kept; the header's names are looked up as they
// come.
struct lector_csv {
    lector_csv(const esquema& de, std::int64_t cuantos, receptor_filas& a, const opciones_fuente& con,
               std::vector<unsigned char>& imagen)
        : e(de), r(a), o(con), fila_actual(de, cuantos, a, imagen), vista(de.campos.size() + 2),
          largo_nombre(largo_de_nombre(de)) {}

    const esquema& e;
    receptor_filas& r;
    const opciones_fuente& o;
    armado fila_actual;
    std::vector<std::string> valores; // of the record being read, reused: only [0, n) count
    std::string tampon;               // a value brought to the command's own form (planilla.hpp)
    std::size_t n = 0;                // values of the record so far
    std::int64_t lineas = 0;          // line ends read so far
    std::int64_t inicio = 0;          // where the record being read starts
    bool en_registro = false;
    bool con_dato = false; // the record has a value that is not empty
    bool con_cabecera = false;
    bool cabecera_sana = true;
    bool con_registro = false;
    bool dados = false;                    // the header's names came from --columnas
    bool detenido = false;                 // a value longer than its column stopped the reading
    std::size_t vacios = 0;                // empty names of the header not looked up yet
    std::vector<destino_columna> columnas; // by position, from the header
    std::vector<std::size_t> largos;       // the most bytes of each column's values, once the header is sound
    std::vector<bool> vista;               // registro, estado, then each field: named by the header
    std::size_t largo_nombre;

    void mal_en_cabecera(const std::string& texto) {
        if (dados) {
            throw fallo{uso, "--columnas: " + texto};
        }
        r.problema(inicio, texto);
        cabecera_sana = false;
    }

    // One name of the header, looked up as it comes.
    void nombre_de_cabecera(std::string_view como_vino) {
        const std::optional<std::string_view> en_utf8 = nombre_en_utf8(o.hoja, como_vino, tampon);
        if (!en_utf8) {
            mal_en_cabecera("columna que no es texto de " + o.hoja.pagina->nombre() + ": " + mostrado(como_vino));
            return;
        }
        const std::string_view nombre = *en_utf8;
        const destino_columna c = buscar_columna(e, nombre, true);
        if (c.que == columna::desconocida) {
            mal_en_cabecera("columna desconocida: " + mostrado(nombre));
            return;
        }
        const std::size_t cual = c.que == columna::registro ? 0 : c.que == columna::estado ? 1 : 2 + c.campo;
        if (vista[cual]) {
            mal_en_cabecera("columna repetida: " + mostrado(nombre));
            return;
        }
        vista[cual] = true;
        columnas.push_back(c);
    }

    void fin_de_cabecera() {
        con_cabecera = true;
        con_registro = vista[0];
        if (!vista[0] && !o.libres) {
            mal_en_cabecera("falta la columna registro");
        }
        for (std::size_t i = 0; i < e.campos.size() && !o.actualizar; ++i) {
            if (!vista[2 + i]) {
                mal_en_cabecera("falta la columna " + e.campos[i].nombre);
            }
        }
        // The rows of a header with problems are not looked at: none of their values is kept.
        for (std::size_t i = 0; cabecera_sana && i < columnas.size(); ++i) {
            largos.push_back(largo_de(e, columnas[i]));
        }
    }

    // The columns --columnas gives, for an input without a header (which throws).
    void cabecera_dada(const std::vector<std::string>& nombres) {
        dados = true;
        for (const std::string& nombre : nombres) {
            nombre_de_cabecera(nombre);
        }
        fin_de_cabecera();
        dados = false;
    }

    void fila() {
        armado& a = fila_actual;
        a.empezar(inicio);
        if (n != columnas.size()) {
            a.problema("la fila tiene " + std::to_string(n) + " valores y la cabecera " +
                       std::to_string(columnas.size()));
            return;
        }
        if (!con_registro) {
            a.libre();
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& v = valores[i];
            switch (columnas[i].que) {
            case columna::registro:
                if (v.empty() && o.libres) {
                    a.libre();
                } else {
                    a.registro(como_entero(v), v);
                }
                break;
            case columna::estado:
                a.estado(v);
                break;
            case columna::campo: {
                const campo& c = e.campos[columnas[i].campo];
                std::string porque;
                if (const std::optional<std::string_view> propio = en_forma_propia(o.hoja, c, v, tampon, porque)) {
                    a.valor(c, *propio);
                } else {
                    a.problema(porque);
                }
                break;
            }
            case columna::desconocida:
                break;
            }
        }
        a.terminar();
    }

    // The most bytes the value in the record's position `i` may take.
    std::size_t largo_en(std::size_t i) const {
        if (!con_cabecera) {
            return largo_nombre;
        }
        return i < largos.size() ? largos[i] : largo_propio;
    }

    // The value in position `i` of the record that starts at `linea` is
    // longer than it may be, `comienzo` its first bytes: the reading stops
    // there, as it does at CSV it cannot read.
    void detener(std::size_t i, std::string_view comienzo, std::int64_t linea) {
        detenido = true;
        largos.clear(); // no value after this one is kept, nor looked at
        if (!con_cabecera) {
            r.problema(linea, "columna desconocida: " + mostrado(comienzo));
        } else if (!cabecera_sana) {
            return; // the header's problems refuse the input already
        } else if (i >= columnas.size()) {
            r.problema(linea,
                       "la fila tiene más valores que la cabecera, que tiene " + std::to_string(columnas.size()));
        } else if (columnas[i].que == columna::campo) {
            r.problema(linea, demasiado_largo(e.campos[columnas[i].campo]));
        } else {
            r.problema(linea, std::string("la columna ") +
                                  (columnas[i].que == columna::registro ? "registro" : "estado") +
                                  " tiene un valor de más de " + std::to_string(largo_propio) + " bytes");
        }
    }

    // The empty names met so far, once the record is known to be the header.
    void nombres_vacios() {
        for (; vacios > 0; --vacios) {
            nombre_de_cabecera("");
        }
    }

    void al_nombre(std::string_view nombre) {
        if (nombre.empty()) {
            ++vacios; // a name only if the record holds one that is not empty
            return;
        }
        nombres_vacios();
        nombre_de_cabecera(nombre);
    }

    static void al_valor(void* datos, std::size_t largo, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (!l.en_registro && !l.detenido) {
            l.en_registro = true;
            l.inicio = l.lineas + 1;
        }
        const std::string_view v(datos == nullptr ? "" : static_cast<const char*>(datos), largo);
        l.lineas += std::count(v.begin(), v.end(), '\n');
        // A value of a row's column: kept.
        if (l.n < l.largos.size() && largo <= l.largos[l.n]) {
            if (l.n == l.valores.size()) {
                l.valores.emplace_back();
            }
            l.valores[l.n++].assign(v);
            return;
        }
        if (l.detenido) {
            return;
        }
        if (largo > l.largo_en(l.n)) {
            l.detener(l.n, v, l.inicio);
            return;
        }
        l.con_dato = l.con_dato || largo > 0; // a row's values are looked at as it ends
        if (!l.con_cabecera) {
            l.al_nombre(v);
        }
        ++l.n;
    }

    static void al_fin_de_registro(int terminador, void* yo) {
        auto& l = *static_cast<lector_csv*>(yo);
        if (l.detenido) {
            return;
        }
        const bool con_datos = l.en_registro;
        l.en_registro = false;
        if (terminador == '\n') {
            ++l.lineas;
        }
        if (!con_datos) {
            return; // a line end outside any row
        }
        // A row that is empty or holds only separators, as spreadsheets
        // write a blank row, is no row.
        const auto guardados = static_cast<std::ptrdiff_t>(std::min(l.n, l.largos.size()));
        l.con_dato = l.con_dato || std::any_of(l.valores.begin(), l.valores.begin() + guardados,
                                               [](const std::string& v) { return !v.empty(); });
        if (!l.con_dato) {
            l.n = 0;
            l.vacios = 0;
            return;
        }
        if (!l.con_cabecera) {
            l.nombres_vacios();
            l.fin_de_cabecera();
        } else if (l.cabecera_sana) {
            l.fila();
        }
        l.n = 0;
        l.con_dato = false;
    }
};

// Bytes are data: no space is trimmed around an unquoted value.
int nunca_espacio(unsigned char /*c*/) { return 0; }

void leer_csv(lector_csv& l, int fd, const std::string& nombre) {
    csv_parser p{};
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> liberar(&p, csv_free);
    csv_set_space_func(&p, nunca_espacio);
    csv_set_delim(&p, static_cast<unsigned char>(l.o.separador));
    // libcsv grows a value's buffer by this much at a time: by its default of
    // 128 bytes, a value of megabytes would be copied over and over.
    constexpr std::size_t trozo = 1U << 16U;
    csv_set_blk_size(&p, trozo);
    if (!l.o.columnas.empty()) {
        l.cabecera_dada(l.o.columnas);
    }
    std::int64_t lineas_leidas = 0; // line ends in the blocks before this one
    bool primero = true;
    bool roto = false;
    por_bloques(fd, nombre, [&](std::string_view bloque) {
        if (primero) {
            // Spreadsheets often begin a CSV file with a UTF-8 byte order mark.
            constexpr std::string_view marca_utf8 = "\xef\xbb\xbf";
            if (bloque.starts_with(marca_utf8)) {
                bloque.remove_prefix(marca_utf8.size());
            }
            primero = false;
        }
        // A piece at a time: between two, the value libcsv is gathering is
        // looked at, so that it holds at most a piece more than its column may.
        for (std::size_t desde = 0; desde < bloque.size() && !l.detenido; desde += trozo) {
            const std::string_view pieza = bloque.substr(desde, trozo);
            const std::size_t leidos =
                csv_parse(&p, pieza.data(), pieza.size(), lector_csv::al_valor, lector_csv::al_fin_de_registro, &l);
            if (leidos != pieza.size()) {
                const std::int64_t linea =
                    lineas_leidas +
                    std::count(bloque.begin(), bloque.begin() + static_cast<std::ptrdiff_t>(desde + leidos), '\n');
                l.r.problema(linea + 1, "CSV mal formado: " + razon_csv(csv_error(&p)));
                roto = true;
                return false;
            }
            if (!l.detenido && p.entry_pos > l.largo_en(l.n)) {
                const std::string_view comienzo(static_cast<const char*>(static_cast<const void*>(p.entry_buf)),
                                                std::min<std::size_t>(p.entry_pos, 64));
                l.detener(l.n, comienzo, l.en_registro ? l.inicio : l.lineas + 1);
            }
        }
        lineas_leidas += std::count(bloque.begin(), bloque.end(), '\n');
        return !l.detenido;
    });
    if (roto || l.detenido) {
        return;
    }
    if (csv_fini(&p, lector_csv::al_valor, lector_csv::al_fin_de_registro, &l) != 0) {
        l.r.problema(l.inicio, "CSV mal formado: falta la comilla que cierra un valor");
        return;
    }
    if (!l.con_cabecera) {
        l.r.problema(1, "falta la fila de cabecera");
    }
}

class fuente_en_csv final : public fuente_en_archivo {
public:
    using fuente_en_archivo::fuente_en_archivo;

    std::vector<bool> columnas_dadas() const override { return dadas_; }

private:
    void leer_de(int fd, const std::string& nombre, receptor_filas& r) override {
        lector_csv lector(e_, registros_, r, o_, imagen_);
        leer_csv(lector, fd, nombre);
        dadas_.assign(lector.vista.begin() + 1, lector.vista.end());
    }

    std::vector<bool> dadas_; // estado, then each field
};

} // namespace

std::unique_ptr<fuente_en_archivo> fuente_csv(const esquema& e, std::int64_t registros, const opciones_fuente& o,
                                              entrada en) {
    return std::make_unique<fuente_en_csv>(e, registros, o, std::move(en));
}

} // namespace comando::fuentes
