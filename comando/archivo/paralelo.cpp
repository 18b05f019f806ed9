#include "paralelo.hpp"

#include "bloques.hpp"
#include "resultados.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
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

// The cores this process may run on (its affinity, as taskset and
// containers set it), at most 16: the listing's threads, beside the one
// that reads and writes.
unsigned nucleos() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int propios = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    const unsigned n = propios > 0 ? static_cast<unsigned>(propios) : std::thread::hardware_concurrency();
    return std::clamp(n, 1U, 16U);
}

// Of `n` threads, those the process's address space has room for (ulimit
// -v): each takes its stack and the heap malloc keeps for it, up to
// espacio_por_hilo, and half the space is left to the rest. Beyond that a
// listing would fail for want of memory it does not need.
unsigned hilos_que_caben(unsigned n) {
    constexpr rlim_t espacio_por_hilo = rlim_t{80} << 20U;
    rlimit espacio{};
    if (getrlimit(RLIMIT_AS, &espacio) != 0 || espacio.rlim_cur == RLIM_INFINITY) {
        return n;
    }
    return static_cast<unsigned>(std::min<rlim_t>(n, espacio.rlim_cur / 2 / espacio_por_hilo));
}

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

// Threads that make the blocks' rows, one block at a time each, in the
// order they are handed in. With no thread to be had, the caller makes
// each block itself when it waits for it.
class taller {
public:
    taller(unsigned hilos, std::size_t tamano, const hacer_fila& hacer) : tamano_(tamano), hacer_(hacer) {
        try {
            for (unsigned i = 0; i < hilos; ++i) {
                hilos_.emplace_back([this] { trabajar(); });
            }
        } catch (const std::system_error&) {
            // As many as the system gives; none is enough too.
        }
    }
    taller(const taller&) = delete;
    taller& operator=(const taller&) = delete;
    taller(taller&&) = delete;
    taller& operator=(taller&&) = delete;
    ~taller() {
        {
            const std::lock_guard<std::mutex> cerrojo(mutex_);
            cerrado_ = true;
        }
        hay_trabajo_.notify_all();
    } // the threads are joined after this, as hilos_ goes; each ends its block first

    void encargar(bloque& b) {
        {
            const std::lock_guard<std::mutex> cerrojo(mutex_);
            b.hecho = false;
            cola_.push_back(&b);
        }
        hay_trabajo_.notify_one();
    }

    // Returns once `b`, handed in, is done.
    void esperar(bloque& b) {
        std::unique_lock<std::mutex> cerrojo(mutex_);
        if (hilos_.empty()) {
            cola_.pop_front(); // the oldest is `b`: blocks are awaited in the order they came
            cerrojo.unlock();
            hacer_bloque(b, tamano_, hacer_);
            return;
        }
        hecho_.wait(cerrojo, [&] { return b.hecho; });
    }

private:
    void trabajar() {
        std::unique_lock<std::mutex> cerrojo(mutex_);
        for (;;) {
            hay_trabajo_.wait(cerrojo, [&] { return cerrado_ || !cola_.empty(); });
            if (cerrado_) {
                return;
            }
            bloque& b = *cola_.front();
            cola_.pop_front();
            cerrojo.unlock();
            hacer_bloque(b, tamano_, hacer_);
            cerrojo.lock();
            b.hecho = true;
            hecho_.notify_all();
        }
    }

    std::size_t tamano_;
    const hacer_fila& hacer_;
    std::mutex mutex_;
    std::condition_variable hay_trabajo_;
    std::condition_variable hecho_;
    std::deque<bloque*> cola_;
    bool cerrado_ = false;
    std::vector<std::jthread> hilos_; // last: the threads go first, while all the above still stands
};

} // namespace

void filas_en_paralelo(directo::archivo_registros& a, std::int64_t desde, std::int64_t hasta,
                       std::size_t texto_por_fila, const hacer_fila& hacer, const escribir_texto_filas& escribir,
                       const parar_fila& parar) {
    const auto tamano = static_cast<std::size_t>(a.tamano());
    const std::size_t fila = std::max<std::size_t>(texto_por_fila, 1);
    const std::size_t registros = std::min(bytes_por_bloque / tamano, texto_por_bloque / fila);
    const auto por_bloque = static_cast<std::int64_t>(std::clamp<std::size_t>(registros, 1, INT64_MAX));
    const std::size_t por_anillo = bytes_en_vuelo / (static_cast<std::size_t>(por_bloque) * (tamano + fila));
    const unsigned caben = hilos_que_caben(nucleos());
    const auto en_anillo = std::clamp<std::size_t>(por_anillo, 1, 2 * std::size_t{std::max(caben, 1U)});
    const auto hilos = static_cast<unsigned>(std::min<std::size_t>(caben, en_anillo));

    // A ring of blocks: while the oldest is awaited and written, the others
    // are being made. The ring outlives the workshop that works on it.
    std::vector<bloque> anillo(en_anillo);
    taller t(hilos, tamano, hacer);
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
        b.crudo = colocar(b.memoria, static_cast<std::size_t>(n) * tamano, std::int64_t{siguiente} * a.tamano());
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
