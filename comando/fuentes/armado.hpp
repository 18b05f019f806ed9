// Inside the sources of rows: what the CSV and JSON Lines readers share, a
// row turned into a slot image by its columns, the input they read from its
// start once per pass, and the source that reads it.
#ifndef COMANDO_ARMADO_HPP
#define COMANDO_ARMADO_HPP

#include "estados.hpp"
#include "fallo.hpp"
#include "fuente.hpp"
#include "palabras.hpp"
#include "temporal.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace comando::fuentes {

// The input is read this many bytes at a time.
inline constexpr std::size_t tamano_bloque = 1 << 20;

// What a column of the input is.
enum class columna { registro, estado, campo, desconocida };

struct destino_columna {
    columna que = columna::desconocida;
    std::size_t campo = 0; // for columna::campo: its index in the layout
};

// The whole text as a decimal integer (from_chars), or nothing.
std::optional<std::int64_t> como_entero(std::string_view texto);

// What each name of the input stands for: registro, estado, or a field;
// regardless of ASCII case when `sin_caso` (a CSV header), exactly otherwise.
destino_columna buscar_columna(const esquema& e, std::string_view nombre, bool sin_caso);

// The most bytes a value of the listing's own columns, registro and estado,
// may take; and a header's name, or a value past the header's columns,
// before it is known to be wrong whatever follows.
inline constexpr std::size_t largo_propio = 128;

// ---------------------------------------------------------------- one row

// One row being turned into a slot image; every setter tells its problem.
class armado {
public:
    armado(const esquema& e, std::int64_t registros, receptor_filas& r, std::vector<unsigned char>& imagen)
        : e_(e), registros_(registros), r_(r), imagen_(imagen) {
        imagen_.assign(static_cast<std::size_t>(e.tamano), 0);
    }

    void empezar(std::int64_t linea) {
        std::fill(imagen_.begin(), imagen_.end(), 0);
        poner_estado(e_, imagen_.data(), directo::estado::ocupado);
        linea_ = linea;
        registro_.reset();
        bien_ = true;
    }

    void problema(const std::string& texto) {
        r_.problema(linea_, texto);
        bien_ = false;
    }

    void libre() { registro_ = sin_registro; }

    void registro(std::optional<std::int64_t> numero, std::string_view como_vino) {
        if (!numero) {
            problema("registro no es un número: " + mostrado(como_vino));
        } else if (*numero >= 0 && *numero < e_.primer_registro) {
            problema("registro " + std::to_string(*numero) + ": " + numero_primero(e_));
        } else if (*numero < 0 || indice_de(e_, *numero) >= registros_) {
            problema("registro " + std::to_string(*numero) + " fuera del archivo, que tiene " +
                     con_numero(registros_, "registro", "registros"));
        } else {
            registro_ = indice_de(e_, *numero);
        }
    }

    void estado(std::string_view valor) {
        if (!con_estado(e_)) {
            // As listar writes it: every slot is a record.
            if (valor != "ocupado") {
                problema("estado debe ser ocupado: los registros no tienen byte de estado: " + mostrado(valor));
            }
        } else if (valor == "ocupado") {
            poner_estado(e_, imagen_.data(), directo::estado::ocupado);
        } else if (valor == "borrado") {
            poner_estado(e_, imagen_.data(), directo::estado::borrado);
        } else {
            problema("estado debe ser ocupado o borrado: " + mostrado(valor));
        }
    }

    // A field's value as CSV gives it.
    void valor(const campo& c, std::string_view texto) {
        if (const std::optional<std::string> mal = escribir_texto(c, texto, imagen_.data())) {
            problema(*mal);
        }
    }

    // A field's value as JSON gives it.
    void valor(const campo& c, const valor_json& v) {
        if (const std::optional<std::string> mal = escribir_json(c, v, imagen_.data())) {
            problema(*mal);
        }
    }

    // Hands the row on when it had no problem.
    void terminar() {
        if (bien_ && registro_) {
            r_.fila(linea_, *registro_, imagen_.data());
        }
    }

private:
    const esquema& e_;
    std::int64_t registros_;
    receptor_filas& r_;
    std::vector<unsigned char>& imagen_;
    std::int64_t linea_ = 0;
    std::optional<std::int64_t> registro_;
    bool bien_ = true;
};

// Reads the input a block at a time: hacer(bloque) for each; a failed read
// throws.
template <typename funcion> void por_bloques(int fd, const std::string& nombre, funcion&& hacer) {
    std::vector<char> bloque(tamano_bloque);
    for (;;) {
        const ssize_t n = ::read(fd, bloque.data(), bloque.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fallo{rechazo, nombre + ": " + directo::razon_sistema(errno)};
        }
        if (n == 0) {
            return;
        }
        if (!hacer(std::string_view(bloque.data(), static_cast<std::size_t>(n)))) {
            return;
        }
    }
}

// The input of a text source, as a file that can be read from its start
// once per pass: the file named, or a copy of standard input (or of a pipe,
// a terminal...) in an unlinked temporary file.
struct entrada {
    archivo_abierto archivo;
    std::string nombre; // for messages
};

// `ruta` ("-": standard input). Throws fallo{rechazo, "ruta: reason"}.
entrada abrir_entrada(const std::string& ruta);
// An empty unlinked temporary file, named `nombre` in messages, and `texto`
// written at its end; or both at once.
entrada entrada_temporal(const std::string& nombre);
void escribir_en(const entrada& en, std::string_view texto);
entrada entrada_de_texto(std::string_view texto, const std::string& nombre);

// A source whose rows a reader takes from an input file, from its start
// each time.
class fuente_en_archivo : public fuente_filas {
public:
    fuente_en_archivo(const esquema& e, std::int64_t registros, const opciones_fuente& o, entrada en);

    void leer(receptor_filas& r) final;
    std::string lugar(std::int64_t linea) const override { return "línea " + std::to_string(linea); }
    std::int64_t tamano() const final { return tamano_; }
    std::int64_t leido() const final;

protected:
    // Every row from where the input stands to its end.
    virtual void leer_de(int fd, const std::string& nombre, receptor_filas& r) = 0;

    const esquema& e_;
    std::int64_t registros_;
    const opciones_fuente& o_;
    std::vector<unsigned char> imagen_; // the row's, reused

private:
    entrada en_;
    std::int64_t tamano_;
};

// The readers of each format, over an input.
std::unique_ptr<fuente_en_archivo> fuente_csv(const esquema& e, std::int64_t registros, const opciones_fuente& o,
                                              entrada en);
std::unique_ptr<fuente_en_archivo> fuente_jsonl(const esquema& e, std::int64_t registros, const opciones_fuente& o,
                                                entrada en);
// The rows of a PostgreSQL table, through the CSV reader.
std::unique_ptr<fuente_filas> fuente_postgres(const esquema& e, std::int64_t registros, const opciones_fuente& o);

} // namespace comando::fuentes

#endif
