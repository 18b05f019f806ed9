// Inside importar: the checked rows' images kept for the writing pass, the
// pass that writes, and the locks and the journal it writes under.
#ifndef COMANDO_IMPORTAR_ESCRITURA_HPP
#define COMANDO_IMPORTAR_ESCRITURA_HPP

#include "esquema.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "fuente.hpp"
#include "mapa_bits.hpp"
#include "palabras.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "temporal.hpp"
#include "valores.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/diario.hpp>
#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace comando::importacion {

// The checked rows' slot images, kept in a temporary file (never in
// memory) for the writing pass, where reading them back costs less than
// parsing the input again (most of an import's work, in any format). Each
// record: the slot (8 bytes, little-endian), then the image.
class imagenes_guardadas {
public:
    explicit imagenes_guardadas(std::int32_t tamano) : tamano_(static_cast<std::size_t>(tamano) + largo_slot) {
        std::string nombre;
        if (const int error = crear_temporal(carpeta_temporal(), "importar", archivo_, &nombre); error != 0) {
            throw fallo{rechazo, nombre + ": " + directo::razon_sistema(error)};
        }
        bloque_.reserve(std::max<std::size_t>(1 << 20, tamano_));
    }

    void agregar(std::int64_t registro, const unsigned char* imagen) {
        if (bloque_.size() + tamano_ > bloque_.capacity()) {
            vaciar();
        }
        const auto bits = static_cast<std::uint64_t>(registro);
        for (unsigned i = 0; i < largo_slot; ++i) {
            bloque_.push_back(static_cast<unsigned char>(bits >> (8U * i)));
        }
        bloque_.insert(bloque_.end(), imagen, imagen + tamano_ - largo_slot);
    }

    // hacer(registro, imagen) for every image, in the order they came.
    void recorrer(receptor_filas& hacer) {
        vaciar();
        if (::lseek(archivo_.fd(), 0, SEEK_SET) != 0) {
            throw fallo{rechazo, "copia temporal de imágenes: " + directo::razon_sistema(errno)};
        }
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
                    throw fallo{rechazo, "copia temporal de las filas: " + directo::razon_sistema(errno)};
                }
                if (n == 0) {
                    break;
                }
                leidos += static_cast<std::size_t>(n);
            }
            for (std::size_t i = 0; i + tamano_ <= leidos; i += tamano_) {
                const unsigned char* b = bloque_.data() + i;
                std::uint64_t bits = 0;
                for (unsigned k = 0; k < largo_slot; ++k) {
                    bits |= std::uint64_t{b[k]} << (8U * k);
                }
                hacer.fila(0, static_cast<std::int64_t>(bits), b + largo_slot);
            }
            if (leidos < bloque_.size()) {
                return;
            }
        }
    }

private:
    static constexpr unsigned largo_slot = 8;

    void vaciar() {
        if (const int error = escribir_todo(
                archivo_.fd(), static_cast<const char*>(static_cast<const void*>(bloque_.data())), bloque_.size());
            error != 0) {
            throw fallo{rechazo, "copia temporal de las filas: " + directo::razon_sistema(error)};
        }
        bloque_.clear();
    }

    archivo_abierto archivo_;
    std::size_t tamano_;
    std::vector<unsigned char> bloque_;
};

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

    void fila(std::int64_t /*linea*/, std::int64_t registro, const unsigned char* imagen) override {
        std::int64_t destino = registro;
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
        // Slots appended past the last one start as the layout's empty record.
        const std::int64_t en_archivo = std::clamp<std::int64_t>(a_.cantidad() - desde_, 0, n);
        std::int64_t leidos = 0;
        if (const directo::resultado r =
                en_archivo == 0 ? directo::resultado{} : a_.leer_tramo(desde_, en_archivo, registros_.data(), &leidos);
            !r) {
            fallar(a_, "no se pudo leer el registro " + std::to_string(desde_ + leidos), r, deshecho());
        }
        for (std::int64_t i = en_archivo; i < n; ++i) {
            std::copy(e_.vaciado.begin(), e_.vaciado.end(),
                      registros_.begin() + static_cast<std::ptrdiff_t>(i) * e_.tamano);
        }
        for (std::size_t i = 0; i < tanda_.size(); i += tamano_) {
            poner_fila(e_, tanda_.data() + i, registros_.data() + i);
        }
        std::int64_t hechos = 0;
        const directo::resultado r = a_.grabar_tramo(desde_, n, registros_.data(), &hechos);
        escritos_ += hechos;
        if (!r) {
            // The slot cut part-way and every slot written before it are put
            // back from the journal: the file is as it was.
            const std::int64_t roto = desde_ + hechos;
            fallar(a_, "no se pudo escribir el registro " + std::to_string(roto), r, deshecho());
        }
        tanda_.clear();
    }

    std::int64_t escritos() const { return escritos_; }
    std::int64_t primero() const { return primero_; }
    std::int64_t ultimo() const { return ultimo_; }

    [[noreturn]] void cambio() { throw fallo{rechazo, "la entrada cambió mientras se importaba" + deshecho()}; }

    // Every slot written so far put back through the journal, and what the
    // message then says.
    std::string deshecho() {
        const std::string escritos = con_numero(escritos_, "registro escrito", "registros escritos");
        if (const directo::resultado r = diario_.deshacer(); !r) {
            return "; " + escritos + " y no se pudieron reponer (" + razon_resultado(r) + "): la próxima apertura de " +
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
    std::int64_t por_tanda_;
    std::vector<unsigned char> tanda_;     // the rows' images, for the run of slots from desde_
    std::vector<unsigned char> registros_; // those slots as the file holds them, then as they are written
    std::int64_t desde_ = 0;
    std::int64_t libre_ = 0;
    std::int64_t escritos_ = 0;
    std::int64_t filas_ = 0;
    std::int64_t primero_ = INT64_MAX;
    std::int64_t ultimo_ = -1;
};

// Each run of target slots (of either map) locked; a slot another program
// holds throws fallo{rechazo, ...} naming it.
void bloquear_objetivos(directo::archivo_registros& a, const esquema& e, const mapa_bits& objetivos,
                        const mapa_bits& elegidos, std::FILE* avisos);

// A byte range of the file outside the slots: [desde, desde + largo).
struct tramo_bytes {
    std::int64_t desde;
    std::int64_t largo;
};

// The journal of the writes to come: the earlier bytes of every target, and
// of `otros` (a header's count, a trailer moved), durable before the first
// write.
directo::diario empezar_diario(directo::archivo_registros& a, const mapa_bits& objetivos, const mapa_bits& elegidos,
                               const std::vector<tramo_bytes>& otros = {});

} // namespace comando::importacion

#endif
