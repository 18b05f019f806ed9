/*
 * Sorts pairs of a key and a slot number by key bytes, then by slot, spilling to temporary files
 * past a memory limit. ordenador::agregar gathers pairs, and volcar sorts each batch and writes it
 * as a run. mezclar, called repeatedly with a number of steps, ends the input on its first call
 * and then merges runs until one order of slots is left; if no run was written, the sort in memory
 * gives it directly. tomar hands that order over as an orden_guardado, which answers from memory
 * or reads its file by blocks.
 */
#include "orden_externo.hpp"

#include "monticulo.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <directo/resultado.hpp>
#include <fcntl.h>
#include <unistd.h>

namespace comando {
namespace {

// Runs merged at once: their read buffers stay within a few MiB.
constexpr std::size_t hasta_corridas = 64;
// With 64 runs open at once, these buffers take 64 x 256 KiB = 16 MiB.
constexpr std::size_t tamano_lectura = std::size_t{256} << 10;
constexpr std::size_t tamano_escritura = std::size_t{1} << 20;
// Positions of the order read from its file at a time.
constexpr std::int64_t bloque_orden = 16384;

// pread(2) of up to `n` bytes at `desde`: how many, or -1 with errno.
ssize_t leer_en(int fd, void* datos, std::size_t n, std::int64_t desde) {
    // Only an interrupted call is repeated: a short count, or 0 at the end of the file, is left
    // for the caller to judge.
    for (;;) {
        const ssize_t r = ::pread(fd, datos, n, desde);
        if (r >= 0 || errno != EINTR) {
            return r;
        }
    }
}

// Puts the first byte highest, so that comparing two numbers orders them as comparing the bytes
// unsigned would. Short keys are padded with zeros: "AB" gives 0x4142000000000000, and so does
// "AB" with a zero byte after it, so equal prefixes do not prove equal keys.
std::uint64_t prefijo_de(std::string_view clave) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        p = p << 8U | (i < clave.size() ? static_cast<unsigned char>(clave[i]) : 0U);
    }
    return p;
}

// A file written through a buffer.
class escritor {
public:
    // Nothing is flushed on destruction: vaciar must follow the last value, or what is still in
    // the buffer is lost.
    explicit escritor(int fd) : fd_(fd), buffer_(tamano_escritura) {}
    int poner(const void* datos, std::size_t n) {
        if (usado_ + n > buffer_.size()) {
            if (const int e = vaciar(); e != 0) {
                return e;
            }
            // Larger than the whole buffer, which has just been emptied, so writing it directly
            // keeps the order of the bytes.
            if (n > buffer_.size()) {
                return escribir_todo(fd_, static_cast<const char*>(datos), n);
            }
        }
        std::memcpy(buffer_.data() + usado_, datos, n);
        usado_ += n;
        return 0;
    }
    // A number of 4 bytes, copied without a call.
    template <typename entero> int poner_entero(entero v) {
        static_assert(sizeof v == 4 || sizeof v == 8);
        if (usado_ + sizeof v > buffer_.size()) {
            if (const int e = vaciar(); e != 0) {
                return e;
            }
        }
        std::memcpy(buffer_.data() + usado_, &v, sizeof v);
        usado_ += sizeof v;
        return 0;
    }
    int vaciar() {
        const int e = escribir_todo(fd_, buffer_.data(), usado_);
        // The buffer is emptied after an error too, so a failed write cannot be retried; the
        // callers give up the sort through fallar.
        usado_ = 0;
        return e;
    }

private:
    int fd_;
    std::vector<char> buffer_;
    std::size_t usado_ = 0;
};

// Writes the record that lector_corrida::siguiente reads back: 4 bytes of length, the key, 8 bytes
// of slot. The key "ana" takes 4 + 3 + 8 = 15 bytes. With the length in front, a key may hold any
// byte, zero included.
int poner_par(escritor& e, std::string_view clave, std::int64_t slot) {
    int r = e.poner_entero(static_cast<std::uint32_t>(clave.size()));
    if (r == 0) {
        r = e.poner(clave.data(), clave.size());
    }
    if (r == 0) {
        r = e.poner_entero(slot);
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------- orden_guardado

orden_guardado::orden_guardado(std::vector<std::int64_t> slots)
    : memoria_(std::move(slots)), cantidad_(static_cast<std::int64_t>(memoria_.size())) {}

// The file holds the slots one after another, 8 bytes each, so position p starts at byte 8 * p.
orden_guardado::orden_guardado(archivo_abierto archivo, std::int64_t cantidad)
    : archivo_(std::move(archivo)), cantidad_(cantidad) {}

bool orden_guardado::cargar(std::int64_t desde) {
    const std::int64_t n = std::min(bloque_orden, cantidad_ - desde);
    memoria_.resize(static_cast<std::size_t>(n));
    const auto bytes = static_cast<std::size_t>(n) * sizeof(std::int64_t);
    if (leer_en(archivo_.fd(), memoria_.data(), bytes, desde * static_cast<std::int64_t>(sizeof(std::int64_t))) !=
        static_cast<ssize_t>(bytes)) {
        // A short read is a failure too. With no block marked as loaded, the next call to en reads
        // again instead of answering from a half-filled one.
        desde_ = -1;
        memoria_.clear();
        return false;
    }
    desde_ = desde;
    return true;
}

std::int64_t orden_guardado::en(std::int64_t posicion) {
    if (posicion < 0 || posicion >= cantidad_) {
        return -1;
    }
    // Without a file memoria_ is the whole order; with one it is only the block that starts at
    // desde_.
    if (archivo_.fd() < 0) {
        return memoria_[static_cast<std::size_t>(posicion)];
    }
    if (desde_ < 0 || posicion < desde_ || posicion >= desde_ + static_cast<std::int64_t>(memoria_.size())) {
        // Rounds down to the start of a block: position 20000 loads from 16384 and is then found
        // at index 3616.
        if (!cargar(posicion - posicion % bloque_orden)) {
            return -1;
        }
    }
    return memoria_[static_cast<std::size_t>(posicion - desde_)];
}

// The order follows the keys, not the slots, so this is a linear search; on a file it reads from
// the first block and replaces the one en had loaded. A failed read gives nullopt, just as an
// absent slot does.
std::optional<std::int64_t> orden_guardado::posicion_de(std::int64_t slot) {
    if (archivo_.fd() < 0) {
        const auto s = std::find(memoria_.begin(), memoria_.end(), slot);
        return s == memoria_.end() ? std::nullopt : std::optional<std::int64_t>(s - memoria_.begin());
    }
    for (std::int64_t desde = 0; desde < cantidad_; desde += bloque_orden) {
        if (!cargar(desde)) {
            return std::nullopt;
        }
        const auto s = std::find(memoria_.begin(), memoria_.end(), slot);
        if (s != memoria_.end()) {
            return desde + (s - memoria_.begin());
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- ordenador

struct ordenador::entrada {
    std::uint64_t prefijo; // the key's first 8 bytes past the run's shared start, big-endian: most comparisons end here
    std::uint32_t desde;   // in claves_
    std::uint32_t largo;
    std::int64_t slot;
};

// The file has no count or end mark of its own, so pares has to travel with it.
struct ordenador::corrida {
    archivo_abierto archivo;
    std::int64_t pares = 0;
};

// A run read back through a buffer, one pair at a time.
struct lector_corrida {
    ordenador* dueno = nullptr;
    archivo_abierto archivo;
    std::int64_t quedan = 0; // pairs not yet read
    std::int64_t desde = 0;  // offset in the file of the buffer's end
    std::vector<char> buffer;
    std::size_t en = 0;
    std::size_t hay = 0;
    std::string clave; // the current pair
    std::int64_t slot = 0;

    // 0, or the errno (EIO for a run that ends early).
    int bytes(void* destino, std::size_t n) {
        // Copies across refills, so a key may straddle two reads or be longer than the buffer.
        auto* a = static_cast<unsigned char*>(destino);
        while (n > 0) {
            if (en == hay) {
                const ssize_t r = leer_en(archivo.fd(), buffer.data(), buffer.size(), desde);
                if (r <= 0) {
                    return r < 0 ? errno : EIO;
                }
                desde += r;
                en = 0;
                hay = static_cast<std::size_t>(r);
            }
            const std::size_t k = std::min(n, hay - en);
            std::memcpy(a, buffer.data() + en, k);
            a += k;
            en += k;
            n -= k;
        }
        return 0;
    }
    // A number of 4 bytes: from the buffer without a call when it holds them.
    template <typename entero> int numero(entero& v) {
        static_assert(sizeof v == 4 || sizeof v == 8);
        if (hay - en >= sizeof v) {
            std::memcpy(&v, buffer.data() + en, sizeof v);
            en += sizeof v;
            return 0;
        }
        return bytes(&v, sizeof v);
    }
    // The next pair into clave and slot: 0, or the errno.
    int siguiente() {
        std::uint32_t largo = 0;
        int e = numero(largo);
        if (e == 0) {
            clave.resize(largo);
            e = bytes(clave.data(), largo);
        }
        if (e == 0) {
            e = numero(slot);
        }
        // The pair now in clave and slot is no longer counted: at 0 there is still that one to
        // write.
        --quedan;
        return e;
    }
};

// A merge under way. Each reader holds its current pair and the heap orders the readers by it, so
// the front one has the next pair of the output. Without escribe the slots go to en_memoria, which
// empezar allows only in the final merge.
struct ordenador::mezcla {
    std::vector<lector_corrida> lectores;
    std::vector<std::size_t> monticulo; // lectores with a pair, the least first
    bool final = false;                 // writes the order, not another run
    archivo_abierto salida;
    std::unique_ptr<escritor> escribe;
    std::vector<std::int64_t> en_memoria; // the order, when it is kept in memory
    std::int64_t pares = 0;

    // Moves the least pair to the output: 0, or the errno.
    int paso() {
        lector_corrida& l = lectores[monticulo.front()];
        int e = 0;
        if (!escribe) {
            en_memoria.push_back(l.slot);
        } else if (final) {
            e = escribe->poner_entero(l.slot);
        } else {
            e = poner_par(*escribe, l.clave, l.slot);
        }
        if (e != 0) {
            return e;
        }
        if (l.quedan > 0) {
            e = l.siguiente();
        } else {
            // This run is used up: the last reader of the heap takes its place and is then moved
            // down. If it was the only one, the heap ends up empty.
            monticulo.front() = monticulo.back();
            monticulo.pop_back();
        }
        if (e == 0 && !monticulo.empty()) {
            bajar(0);
        }
        return e;
    }

    // Must agree with the sort in volcar, ties by slot included, or the runs would not be in order
    // for the merge.
    bool antes(std::size_t a, std::size_t b) const {
        const lector_corrida& x = lectores[a];
        const lector_corrida& y = lectores[b];
        const int c = x.clave.compare(y.clave);
        return c != 0 ? c < 0 : x.slot < y.slot;
    }
    void bajar(std::size_t i) {
        hundir(
            monticulo, i, [this](std::size_t a, std::size_t b) { return antes(a, b); }, [](std::size_t) {});
    }
};

ordenador::ordenador(std::size_t memoria, std::string carpeta) : memoria_(std::max<std::size_t>(memoria, 1 << 16)) {
    carpeta_ = carpeta.empty() ? carpeta_temporal() : std::move(carpeta);
}

// Defined here, where entrada, corrida and mezcla are complete types, as destroying them requires.
ordenador::~ordenador() = default;

// Ends the sort for good: once problema_ is set, agregar refuses pairs and mezclar reports that it
// is finished. The merge is destroyed here, so callers must not touch it afterwards.
bool ordenador::fallar(int error) {
    problema_ = "archivo temporal en " + carpeta_ + ": " + directo::razon_sistema(error);
    terminado_ = true;
    mezcla_.reset();
    corridas_.clear();
    return false;
}

bool ordenador::agregar(std::string_view clave, std::int64_t slot) {
    if (!problema_.empty()) {
        return false;
    }
    // Spills before the new pair would pass the limit. The first pair of a run is taken whatever
    // its size, so a key larger than the limit still gets in.
    if (!entradas_.empty() && claves_.size() + clave.size() + (entradas_.size() + 1) * sizeof(entrada) > memoria_) {
        if (!volcar()) {
            return false;
        }
    }
    // The start every key of the run shares (a field's common words, the
    // century of its dates) tells none of them apart: their first 8 bytes
    // after it do.
    if (entradas_.empty()) {
        comun_ = clave.size();
    } else {
        // Comparing with the first key is enough: what every key shares with it, they all share.
        // After "20240105", the key "20240217" lowers comun_ to 5; within a run it never grows.
        const std::string_view primera(claves_.data(), entradas_.front().largo);
        comun_ = std::min({comun_, primera.size(), clave.size()});
        comun_ = static_cast<std::size_t>(
            std::mismatch(clave.begin(), clave.begin() + static_cast<std::ptrdiff_t>(comun_), primera.begin()).first -
            clave.begin());
    }
    entradas_.push_back(
        {0, static_cast<std::uint32_t>(claves_.size()), static_cast<std::uint32_t>(clave.size()), slot});
    claves_.append(clave);
    ++pares_;
    return true;
}

bool ordenador::volcar() {
    const std::string_view claves = claves_;
    const auto clave = [&](const entrada& e) { return claves.substr(e.desde, e.largo); };
    const std::size_t comun = comun_;
    for (entrada& e : entradas_) {
        // Only now is comun_ final for this run, which is why agregar leaves prefijo at 0.
        e.prefijo = prefijo_de(clave(e).substr(comun));
    }
    std::sort(entradas_.begin(), entradas_.end(), [&](const entrada& a, const entrada& b) {
        if (a.prefijo != b.prefijo) {
            return a.prefijo < b.prefijo;
        }
        // Equal in their first bytes past the shared start: the rest, unless
        // one of them ends there (its prefix was padded with zeros).
        const std::size_t desde = a.largo >= comun + 8 && b.largo >= comun + 8 ? comun + 8 : comun;
        // No key is shorter than comun, so both substr calls stay in range. For "AB" and "AB" with
        // a zero byte after it, this puts the shorter first.
        const int c = clave(a).substr(desde).compare(clave(b).substr(desde));
        return c != 0 ? c < 0 : a.slot < b.slot;
    });
    if (corridas_.empty() && terminado_) {
        // Everything fit in memory: the order straight from it.
        std::vector<std::int64_t> slots;
        slots.reserve(entradas_.size());
        for (const entrada& e : entradas_) {
            slots.push_back(e.slot);
        }
        hecho_ = std::make_unique<orden_guardado>(std::move(slots));
    } else {
        corrida c;
        if (const int e = crear_temporal(carpeta_, "orden", c.archivo); e != 0) {
            return fallar(e);
        }
        escritor w(c.archivo.fd());
        for (const entrada& en : entradas_) {
            if (const int e = poner_par(w, clave(en), en.slot); e != 0) {
                return fallar(e);
            }
        }
        if (const int e = w.vaciar(); e != 0) {
            return fallar(e);
        }
        c.pares = static_cast<std::int64_t>(entradas_.size());
        corridas_.push_back(std::move(c));
    }
    // Finding entradas_ empty also makes agregar start comun_ afresh for the next run.
    entradas_.clear();
    claves_.clear();
    return true;
}

// Opens a merge of the runs at the front of corridas_. With 65 runs, the first merge takes 64 and
// cerrar_mezcla appends its result, which leaves 2 for the final one.
bool ordenador::empezar() {
    auto m = std::make_unique<mezcla>();
    const std::size_t n = std::min(hasta_corridas, corridas_.size());
    m->final = n == corridas_.size();
    for (std::size_t i = 0; i < n; ++i) {
        lector_corrida l;
        l.archivo = std::move(corridas_[i].archivo);
        l.quedan = corridas_[i].pares;
        l.buffer.resize(tamano_lectura);
        m->pares += l.quedan;
        m->lectores.push_back(std::move(l));
    }
    corridas_.erase(corridas_.begin(), corridas_.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < m->lectores.size(); ++i) {
        lector_corrida& l = m->lectores[i];
        if (l.quedan > 0) {
            if (const int e = l.siguiente(); e != 0) {
                return fallar(e);
            }
            m->monticulo.push_back(i);
        }
    }
    // Goes from the last place to the first, so that what lies below each place is already a heap
    // when its element is moved down.
    for (std::size_t i = m->monticulo.size(); i-- > 0;) {
        m->bajar(i);
    }
    // Only the final order can stay in memory, at 8 bytes a pair: a limit of 65536 bytes holds
    // 8192 slots. Any other merge must keep its keys for the next one, and so needs a file.
    const bool en_memoria = m->final && static_cast<std::size_t>(m->pares) * sizeof(std::int64_t) <= memoria_;
    if (!en_memoria) {
        if (const int e = crear_temporal(carpeta_, "orden", m->salida); e != 0) {
            return fallar(e);
        }
        m->escribe = std::make_unique<escritor>(m->salida.fd());
    }
    mezcla_ = std::move(m);
    return true;
}

bool ordenador::terminar() {
    // Set before volcar, which builds the order straight from memory only once the input has
    // ended.
    terminado_ = true;
    if (!volcar() || hecho_) {
        return true;
    }
    // Each merge of at most hasta_corridas runs reads all their pairs.
    auto corridas = static_cast<std::int64_t>(corridas_.size());
    const auto hasta = static_cast<std::int64_t>(hasta_corridas);
    // An estimate for avance, counting all the pairs once per round of merges: 200 runs become 4,
    // then 1, so pares_ is counted twice.
    por_mezclar_ = pares_;
    while (corridas > hasta) {
        corridas = (corridas + hasta - 1) / hasta;
        por_mezclar_ += pares_;
    }
    return false;
}

bool ordenador::cerrar_mezcla() {
    mezcla& m = *mezcla_;
    if (m.escribe) {
        // The last pairs may still be in the buffer, and must reach the file before it is read as
        // a run or as the order.
        if (const int e = m.escribe->vaciar(); e != 0) {
            return fallar(e);
        }
    }
    if (m.final) {
        hecho_ = m.escribe ? std::make_unique<orden_guardado>(std::move(m.salida), m.pares)
                           : std::make_unique<orden_guardado>(std::move(m.en_memoria));
    } else {
        corrida c;
        c.archivo = std::move(m.salida);
        c.pares = m.pares;
        corridas_.push_back(std::move(c));
    }
    mezcla_.reset();
    return true;
}

// Returns true when nothing is left to do, after a failure as well as a success; tomar then gives
// null or the order. The first call also sorts the pairs still in memory, however small pasos is.
bool ordenador::mezclar(std::size_t pasos) {
    if (hecho_ || !problema_.empty() || (!terminado_ && terminar())) {
        return true;
    }
    for (std::size_t hechos = 0; hechos < pasos; ++hechos) {
        if (!mezcla_ && !empezar()) {
            return true;
        }
        // Closing a merge takes a step of its own, and the next step opens the following merge;
        // mezclados_ counts only pairs moved.
        if (mezcla_->monticulo.empty()) {
            if (!cerrar_mezcla() || hecho_) {
                return true;
            }
            continue;
        }
        if (const int e = mezcla_->paso(); e != 0) {
            fallar(e);
            return true;
        }
        ++mezclados_;
    }
    return false;
}

double ordenador::avance() const {
    // The total is an estimate, so the finished order decides when to say 1, not the quotient.
    if (hecho_) {
        return 1;
    }
    return por_mezclar_ > 0 ? static_cast<double>(mezclados_) / static_cast<double>(por_mezclar_) : 0;
}

std::unique_ptr<orden_guardado> ordenador::tomar() { return std::move(hecho_); }

} // namespace comando
