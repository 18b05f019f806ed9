#include "paralelo.hpp"

#include "bloques.hpp"
#include "resultados.hpp"
#include "taller.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace comando {
namespace {

// The slots of one block, read, and the text of their rows.
struct bloque {
    std::int64_t primero = 0;
    std::int64_t cantidad = 0;
    std::vector<unsigned char> memoria;
    unsigned char* crudo = nullptr; // within memoria: cantidad slots, one after another
    std::string texto;
    std::int64_t parada = -1; // the slot whose row could not be made, if any
    const campo* sin_valor = nullptr;
    std::exception_ptr error; // what making the rows threw
    bool hecho = false;       // under the workshop's mutex
};

// Bytes of slots a block holds: enough rows that handing it over costs
// little beside them, few enough that the blocks in flight stay a few
// megabytes.
constexpr std::size_t bytes_por_bloque = std::size_t{256} << 10U;

// The most text a block's rows may take: fewer slots a block when each row
// may be long (JSON escapes a control character in six bytes, a long key
// comes with every value).
constexpr std::size_t texto_por_bloque = std::size_t{2} << 20U;

// The most bytes of slots and text the blocks in flight may hold together:
// fewer blocks than two a thread when the rows may be that long.
constexpr std::size_t bytes_en_vuelo = std::size_t{32} << 20U;

void hacer_bloque(bloque& b, std::size_t tamano, const hacer_fila& hacer) {
    b.texto.clear();
    b.parada = -1;
    b.error = nullptr;
    try {
        for (std::int64_t i = 0; i < b.cantidad; ++i) {
            const std::size_t antes = b.texto.size();
            const unsigned char* registro = b.crudo + static_cast<std::size_t>(i) * tamano;
            if (const campo* c = hacer(b.texto, b.primero + i, registro)) {
                b.texto.resize(antes);
                b.parada = b.primero + i;
                b.sin_valor = c;
                break;
            }
        }
    } catch (...) {
        b.error = std::current_exception();
    }
}

} // namespace

void filas_en_paralelo(directo::archivo_registros& a, std::int64_t desde, std::int64_t hasta,
                       std::size_t texto_por_fila, const hacer_fila& hacer, const escribir_texto_filas& escribir,
                       const parar_fila& parar) {
    const auto tamano = static_cast<std::size_t>(a.tamano());
    const std::size_t fila = std::max<std::size_t>(texto_por_fila, 1);
    const std::size_t registros = std::min(bytes_por_bloque / tamano, texto_por_bloque / fila);
    const auto por_bloque = static_cast<std::int64_t>(std::clamp<std::size_t>(registros, 1, INT64_MAX));
    const std::size_t por_anillo = bytes_en_vuelo / (static_cast<std::size_t>(por_bloque) * (tamano + fila));
    const unsigned caben = hilos_de_trabajo();
    const auto en_anillo = std::clamp<std::size_t>(por_anillo, 1, 2 * std::size_t{std::max(caben, 1U)});
    const auto hilos = static_cast<unsigned>(std::min<std::size_t>(caben, en_anillo));

    // A ring of blocks: while the oldest is awaited and written, the others
    // are being made. The ring outlives the workshop that works on it.
    std::vector<bloque> anillo(en_anillo);
    taller<bloque> t(hilos, [&](bloque& b) { hacer_bloque(b, tamano, hacer); });
    std::size_t primero = 0; // the oldest block in flight
    std::size_t en_vuelo = 0;
    // Waits for the oldest block in flight and writes it out.
    const auto entregar = [&] {
        bloque& b = anillo[primero];
        t.esperar(b);
        primero = (primero + 1) % anillo.size();
        --en_vuelo;
        if (b.error) {
            std::rethrow_exception(b.error);
        }
        escribir(b.texto);
        if (b.parada >= 0) {
            const auto desplazamiento = static_cast<std::size_t>(b.parada - b.primero) * tamano;
            parar(b.parada, *b.sin_valor, b.crudo + desplazamiento);
        }
    };

    // The holes of a sparse file are passed over unread where a slot of
    // zero bytes makes no row (the rows' own logic says so, asked once);
    // else they are read as any slot is.
    const bool saltar_huecos = [&] {
        const std::vector<unsigned char> cero(tamano);
        std::string texto;
        return hacer(texto, desde, cero.data()) == nullptr && texto.empty();
    }();
    std::int64_t datos_hasta = saltar_huecos ? desde : hasta; // the end of the run of data being read

    std::int64_t siguiente = desde;
    directo::resultado r;
    while (siguiente < hasta && r) {
        if (siguiente >= datos_hasta) {
            std::int64_t dato = siguiente;
            r = a.tramo_de_datos(siguiente, dato, datos_hasta);
            if (!r) {
                break;
            }
            siguiente = std::min(dato, hasta);
            datos_hasta = std::min(datos_hasta, hasta);
            if (siguiente >= hasta) {
                break;
            }
        }
        if (en_vuelo == anillo.size()) {
            entregar();
        }
        bloque& b = anillo[(primero + en_vuelo) % anillo.size()];
        const std::int64_t n = std::min(por_bloque, datos_hasta - siguiente);
        b.primero = siguiente;
        // Room for the most text its rows can take, made once: a text grown
        // row by row would leave the smaller buffers it outgrew in each
        // thread's heap. (A row longer than that grows as it must; few such
        // blocks are in flight.)
        b.texto.reserve(std::min(static_cast<std::size_t>(por_bloque) * fila, texto_por_bloque));
        b.crudo = colocar(b.memoria, static_cast<std::size_t>(n) * tamano,
                          a.cabecera() + std::int64_t{siguiente} * a.tamano());
        r = a.leer_tramo(siguiente, n, b.crudo, &b.cantidad);
        siguiente += b.cantidad; // on a failed read, the slot that failed
        if (b.cantidad > 0) {
            t.encargar(b);
            ++en_vuelo;
        }
    }
    while (en_vuelo > 0) {
        entregar();
    }
    if (!r) {
        fallar(a, "no se pudo leer el registro " + std::to_string(siguiente), r);
    }
}

} // namespace comando
