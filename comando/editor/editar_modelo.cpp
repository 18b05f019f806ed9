// The editor's table: its positions in the order shown, the slots read a
// block at a time, the rows on screen read again, and the moves.
#include "editar_modelo.hpp"

#include "editar_trabajo.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <utility>

namespace comando {
namespace {

// How many positions a long scan goes through between two calls of its progress.
constexpr std::int64_t tramo_avance = 4096;

// The bytes read at once by a scan, and by a row of the screen with its neighbours.
constexpr std::size_t bytes_bloque = 65536;

} // namespace

std::string por_que(const directo::resultado& r) {
    return r.que == directo::desenlace::en_uso ? "Registro en uso" : razon_resultado(r);
}

const char* nombre_filtro(filtro_estado f) {
    switch (f) {
    case filtro_estado::todos:
        return "todos";
    case filtro_estado::no_vacios:
        return "no vacíos";
    case filtro_estado::ocupados:
        return "ocupados";
    case filtro_estado::borrados:
        return "borrados";
    case filtro_estado::vacios:
        return "vacíos";
    }
    return "todos";
}

// ---------------------------------------------------------------- the editor

editor::editor(const esquema& e, fuente_registros& f, reloj ahora)
    : esquema_(e), fuente_(f), reloj_(std::move(ahora)), con_estado_(comando::con_estado(e)), cantidad_(f.cantidad()),
      columna_(e.campos.empty() ? (con_estado_ ? columna_estado : columna_registro) : 0), anchos_(e.campos.size(), 0) {
    // A position of -1 means there is no current row: cursor() then gives -1, bajar and subir take
    // no steps, and encuadrar clears the rows.
    if (cantidad_ == 0) {
        posicion_ = -1;
    }
}

editor::~editor() = default;

// Change marks and the reread interval both take their time from here, so a clock handed to the
// constructor drives them together.
std::chrono::steady_clock::time_point editor::ahora() const {
    return reloj_ ? reloj_() : std::chrono::steady_clock::now();
}

std::int64_t editor::cursor() const { return posicion_ < 0 ? -1 : slot_en(posicion_); }

// ---------------------------------------------------------------- positions

std::int64_t editor::largo_vista() const { return orden_ ? orden_->cantidad() : cantidad_; }

// A position counts rows from the top of the view, a slot is a place in the file. Descending order
// mirrors the position before the lookup: with 10 slots and no sort, position 0 gives slot 9. The
// range is not checked here, so callers must stay within 0 and largo_vista() - 1.
std::int64_t editor::slot_en(std::int64_t posicion) const {
    const std::int64_t n = largo_vista();
    const std::int64_t p = descendente_ ? n - 1 - posicion : posicion;
    return orden_ ? orden_->en(p) : static_cast<std::int64_t>(p);
}

// The inverse of slot_en: the sort is looked up first and the mirror applied after. Filters play
// no part, so a slot that no filter lets through still has a position; nothing comes back only for
// a slot outside the sort or the table.
std::optional<std::int64_t> editor::posicion_de(std::int64_t indice) const {
    if (indice < 0) {
        return std::nullopt;
    }
    std::optional<std::int64_t> p;
    if (orden_) {
        p = orden_->posicion_de(indice);
    } else if (indice < cantidad_) {
        p = indice;
    }
    if (p && descendente_) {
        p = largo_vista() - 1 - *p;
    }
    return p;
}

// ---------------------------------------------------------------- reading

void editor::olvidar() { bloque_cantidad_ = 0; }

// Serves a slot from the cached block, reading a new block when it is not there. The pointer goes
// into bloque_, so it holds only until the next call that reads. On null, `r` holds the reason and
// is a failure.
const unsigned char* editor::leer_slot(std::int64_t indice, int paso, directo::resultado& r) {
    const auto tamano = static_cast<std::size_t>(fuente_.tamano());
    if (indice < bloque_desde_ || indice - bloque_desde_ >= bloque_cantidad_) {
        // A block in the direction of the scan; one slot when it goes in no order.
        const std::int64_t n =
            paso == 0 ? 1 : static_cast<std::int64_t>(std::max<std::size_t>(1, bytes_bloque / tamano));
        // Going backwards, the block ends at the slot asked for, so the next ones wanted are
        // already in it. With 100-byte slots a block has 655: asking for slot 1000 reads 346 to
        // 1000.
        std::int64_t desde = paso < 0 ? std::max<std::int64_t>(0, indice - n + 1) : indice;
        // The block is cut at the known end of the table but has at least one slot, so the source
        // itself answers for an index past that end.
        const std::int64_t cuantos = static_cast<std::int64_t>(
            std::min<std::int64_t>(n, std::max<std::int64_t>(1, std::int64_t{cantidad_} - desde)));
        if (paso < 0) {
            desde = std::max<std::int64_t>(0, std::min(desde, indice));
        }
        bloque_.resize(static_cast<std::size_t>(cuantos) * tamano);
        std::int64_t leidos = 0;
        r = fuente_.leer(desde, cuantos, bloque_.data(), leidos);
        bloque_desde_ = desde;
        bloque_cantidad_ = leidos;
        // A read may stop short. The slots it reached stay cached and usable: from slot 346 with
        // 600 read, 346 to 945 are served and 946 gives null. A short read that reported success
        // is turned into fuera_del_archivo, so null does not come with a good result.
        if (indice - desde >= leidos) {
            if (r) {
                r = {directo::desenlace::fuera_del_archivo};
            }
            return nullptr;
        }
    }
    // Cleared even after a read that failed further on, because this slot's bytes did arrive.
    r = {};
    return bloque_.data() + static_cast<std::size_t>(indice - bloque_desde_) * tamano;
}

// Both filters must agree. The status is tested first, and it is ignored in a layout without one.
bool editor::pasa(const unsigned char* registro) {
    if (con_estado_ && !comando::pasa(filtro_, estado_de(esquema_, registro))) {
        return false;
    }
    return !filtro_busqueda_ || filtro_busqueda_->coincide(registro);
}

// Walks positions from `desde`, itself included, until `que` accepts a record; `hasta` is
// excluded, and -1 there sets no limit besides the ends of the view. `como` tells a scan that
// found nothing from one that was stopped, since both return nothing.
std::optional<std::int64_t> editor::buscar_desde(std::int64_t desde, std::int64_t hasta, int paso, hallazgo& como,
                                                 const std::function<bool(const unsigned char*)>& que) {
    const std::int64_t total = largo_vista();
    std::int64_t leidos = 0;
    // Blocks are read by slot, not by position, so a descending view reverses the reading
    // direction. Under a sort, neighbouring positions may be far apart in the file, so 0 asks for
    // single slots.
    const int direccion = orden_ ? 0 : (descendente_ ? -paso : paso);
    for (std::int64_t p = desde; p >= 0 && p < total && p != hasta; p += paso) {
        if (++leidos == tramo_avance) {
            leidos = 0;
            // Going up, the progress is measured from the bottom: from position 9999 of 10000, the
            // first call comes at position 5904 and reports 4096.
            if (avance_ && !avance_(paso > 0 ? p : total - p, total)) {
                detenida_ = true;
                como = hallazgo::detenido;
                return std::nullopt;
            }
        }
        directo::resultado r;
        const std::int64_t i = slot_en(p);
        const unsigned char* registro = leer_slot(i, direccion, r);
        if (registro == nullptr) {
            if (r.que == directo::desenlace::fuera_del_archivo) {
                continue; // cut off by another program: no row passes there
            }
            // Other read failures stop the scan instead of skipping the slot, since whether it
            // matches is unknown.
            mensaje_ = "registro " + mostrado(i) + ": " + por_que(r);
            detenida_ = true;
            como = hallazgo::detenido;
            return std::nullopt;
        }
        if (que(registro)) {
            como = hallazgo::hallado;
            return p;
        }
    }
    como = hallazgo::no_hallado;
    return std::nullopt;
}

// The row at `desde` or the nearest one in the direction of `paso`. `desde` itself counts, so a
// move must pass the position next to the current one. Positions outside the view give nothing,
// which lets callers step past either end without checking.
std::optional<std::int64_t> editor::siguiente(std::int64_t desde, int paso) {
    if (desde < 0 || desde >= largo_vista()) {
        return std::nullopt;
    }
    if ((!con_estado_ || filtro_ == filtro_estado::todos) && !filtro_busqueda_) {
        return desde; // every position is a row: nothing to read
    }
    hallazgo como = hallazgo::no_hallado;
    return buscar_desde(desde, -1, paso, como, [this](const unsigned char* r) { return pasa(r); });
}

// ---------------------------------------------------------------- rows

void editor::dimensionar(int filas_visibles) {
    // At least one row, so the loops that build and frame the screen have room for the cursor's.
    alto_ = std::max(1, filas_visibles);
    olvidar();
    encuadrar();
}

// Fills the screen from primera_ downwards with the slots that pass the filters, then has releer
// fetch their bytes. Fewer than alto_ rows result when the view runs out.
void editor::armar_filas() {
    std::vector<fila_tabla> antes = std::move(filas_);
    filas_.clear();
    std::int64_t p = primera_;
    for (int k = 0; k < alto_; ++k) {
        const auto s = siguiente(p, +1);
        if (!s) {
            break;
        }
        fila_tabla f;
        f.indice = slot_en(*s);
        // What it showed before, to see whether it changes.
        const auto vieja =
            std::find_if(antes.begin(), antes.end(), [&](const fila_tabla& a) { return a.indice == f.indice; });
        // The old row is carried over whole, bytes and mark included; without its bytes
        // anotar_lectura would have nothing to compare, and changes would go unmarked whenever the
        // screen is rebuilt.
        if (vieja != antes.end()) {
            f = std::move(*vieja);
        }
        filas_.push_back(std::move(f));
        p = *s + 1;
    }
    releer();
}

// The row as just read: `nuevo` its bytes, or null when the read `r` did not
// reach it. A change from what it showed is marked, as of `cuando`.
void editor::anotar_lectura(fila_tabla& f, const unsigned char* nuevo, const directo::resultado& r,
                            std::chrono::steady_clock::time_point cuando) {
    // A row without earlier bytes cannot be said to have changed, so its first reading leaves no
    // mark.
    const bool conocida = f.leida == lectura::leida && !f.registro.empty();
    if (nuevo != nullptr) {
        if (conocida && !std::equal(f.registro.begin(), f.registro.end(), nuevo)) {
            f.cambio = cuando;
            f.cambiada = true;
        }
        f.registro.assign(nuevo, nuevo + fuente_.tamano());
        f.leida = lectura::leida;
    } else {
        if (conocida) {
            f.cambio = cuando;
            f.cambiada = true;
        }
        // A successful read that fell short also means the slot is beyond the end of the file;
        // other failures make it unreadable and are told in the message.
        f.leida = r.que == directo::desenlace::fuera_del_archivo || r ? lectura::fuera : lectura::ilegible;
        if (f.leida == lectura::ilegible) {
            mensaje_ = "registro " + mostrado(f.indice) + ": " + por_que(r);
        }
    }
    bool tomado = false;
    // A probe that fails counts as not in use.
    f.en_uso = fuente_.probar_bloqueo(f.indice, tomado) && tomado;
}

void editor::releer() {
    const auto tamano = static_cast<std::size_t>(fuente_.tamano());
    const auto cuando = ahora();
    // Noted before anything can fail, so a failed attempt also waits a full interval before the
    // next.
    leidas_ = cuando;
    // A bulk write that died since the rows were read is put back before
    // they are read again: else its half would show. One that cannot be put
    // back leaves the rows as they were last read.
    if (const directo::resultado r = fuente_.revisar(); !r) {
        // A replaced file can still be read, so its rows are refreshed under the warning; other
        // failures return here.
        if (r.que == directo::desenlace::reemplazado) {
            mensaje_ = por_que(r) + "; no se graba en él";
        } else {
            mensaje_ = "no se vuelven a leer los registros: " + por_que(r);
            return;
        }
    }
    // Rows of neighbouring slots are read together, one read a run.
    std::vector<unsigned char> bytes;
    std::size_t k = 0;
    // A run grows while the span from its lowest to its highest slot fits in bytes_bloque,
    // whichever way the rows are ordered. With 100-byte slots, rows 10, 12 and 11 are one read of
    // three slots, while 5 and 900 span 89600 bytes and are read apart. The first row of a run is
    // taken without the size test, so a larger slot is still read.
    while (k < filas_.size()) {
        std::size_t fin = k + 1;
        std::int64_t desde = filas_[k].indice;
        std::int64_t hasta = desde;
        for (; fin < filas_.size(); ++fin) {
            const std::int64_t d = std::min(desde, filas_[fin].indice);
            const std::int64_t h = std::max(hasta, filas_[fin].indice);
            if (static_cast<std::size_t>(h - d + 1) * tamano > bytes_bloque) {
                break;
            }
            desde = d;
            hasta = h;
        }
        const std::int64_t cuantos = hasta - desde + 1;
        bytes.resize(static_cast<std::size_t>(cuantos) * tamano);
        std::int64_t leidos = 0;
        const directo::resultado r = fuente_.leer(desde, cuantos, bytes.data(), leidos);
        for (; k < fin; ++k) {
            const std::int64_t en = filas_[k].indice - desde;
            anotar_lectura(filas_[k], en < leidos ? bytes.data() + static_cast<std::size_t>(en) * tamano : nullptr, r,
                           cuando);
        }
    }
}

// The mark expires by the clock alone; cambiada stays set, and a later change renews the time.
bool editor::marcada(const fila_tabla& f) const { return f.cambiada && ahora() - f.cambio < marca_cambio; }

void editor::al_pasar_el_tiempo() {
    if (ahora() - leidas_ < cada_relectura) {
        return;
    }
    // The block is dropped so that later scans see fresh bytes; releer reads past it straight from
    // the source.
    olvidar();
    revisar_largo();
    releer();
}

std::chrono::milliseconds editor::hasta_releer() const {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(leidas_ + cada_relectura - ahora());
    return std::max(falta, std::chrono::milliseconds{0});
}

// Slots another program added since the count was known: the table grows.
void editor::revisar_largo() {
    std::vector<unsigned char> uno(static_cast<std::size_t>(fuente_.tamano()));
    const auto existe = [&](std::int64_t i) {
        std::int64_t leidos = 0;
        return fuente_.leer(i, 1, uno.data(), leidos) && leidos == 1;
    };
    // When nothing was added, one read settles it. A file that became shorter leaves cantidad_ as
    // it was, and its lost rows show as outside the file.
    if (!existe(cantidad_)) {
        return;
    }
    // The first slot past the end, by doubling and then halving.
    std::int64_t dentro = cantidad_;
    std::int64_t paso = 1;
    while (existe(dentro + paso)) {
        dentro += paso;
        paso *= 2;
    }
    // From here `dentro` exists and `fuera` does not, and halving keeps it so until they are
    // neighbours. If 10 slots became 25, doubling finds 10, 11, 13 and 17 and misses 25; halving
    // then finds 21, 23 and 24, so the count is 25.
    std::int64_t fuera = dentro + paso;
    while (fuera - dentro > 1) {
        const std::int64_t medio = dentro + (fuera - dentro) / 2;
        (existe(medio) ? dentro : fuera) = medio;
    }
    const bool vacia = posicion_ < 0;
    cantidad_ = fuera;
    if (vacia && !orden_) {
        posicion_ = 0;
        encuadrar();
    }
}

// Moves the top of the screen as little as needed to show the cursor's row, and rebuilds the rows.
// To be called after any change to posicion_, the filters or the height.
void editor::encuadrar() {
    if (posicion_ < 0) {
        filas_.clear();
        return;
    }
    primera_ = std::min(primera_, posicion_);
    armar_filas();
    const bool visible_ =
        std::any_of(filas_.begin(), filas_.end(), [this](const fila_tabla& f) { return f.indice == cursor(); });
    if (visible_) {
        // Near the end the screen stays full: rows from before the top are brought in.
        if (static_cast<int>(filas_.size()) < alto_ && primera_ > 0) {
            // Steps back one passing row for each line left blank: with 15 rows on a screen of 20,
            // up to five.
            std::int64_t p = primera_;
            for (auto k = filas_.size(); static_cast<int>(k) < alto_; ++k) {
                const auto s = siguiente(p - 1, -1);
                if (!s) {
                    break;
                }
                p = *s;
            }
            if (p != primera_) {
                primera_ = p;
                armar_filas();
            }
        }
        return;
    }
    // Below the last row: the cursor's row becomes the last one.
    std::int64_t p = posicion_;
    // Goes back alto_ - 1 passing rows, or as far as there are, so hidden slots between them do
    // not count.
    for (int k = 1; k < alto_; ++k) {
        const auto s = siguiente(p - 1, -1);
        if (!s) {
            break;
        }
        p = *s;
    }
    primera_ = p;
    armar_filas();
}

// ---------------------------------------------------------------- moves

void editor::bajar(int cuantas) {
    // Moves by rows that pass the filters, on bytes read afresh. posicion_ changes only when a
    // further row is found, so past the end the cursor stays on the last one reached.
    olvidar();
    if (posicion_ >= 0) {
        for (int k = 0; k < cuantas; ++k) {
            const auto s = siguiente(posicion_ + 1, +1);
            if (!s) {
                break;
            }
            posicion_ = *s;
        }
    }
    encuadrar();
}

void editor::subir(int cuantas) {
    olvidar();
    if (posicion_ >= 0) {
        for (int k = 0; k < cuantas; ++k) {
            const auto s = siguiente(posicion_ - 1, -1);
            if (!s) {
                break;
            }
            posicion_ = *s;
        }
    }
    encuadrar();
}

void editor::pagina_abajo() {
    // The first press takes the cursor to the last row on screen; only from there does it go a
    // whole page further.
    if (!filas_.empty() && cursor() != filas_.back().indice) {
        if (const auto p = posicion_de(filas_.back().indice)) {
            posicion_ = *p;
        }
        olvidar();
        encuadrar();
        return;
    }
    bajar(alto_);
}

void editor::pagina_arriba() {
    if (!filas_.empty() && cursor() != filas_.front().indice) {
        if (const auto p = posicion_de(filas_.front().indice)) {
            posicion_ = *p;
        }
        olvidar();
        encuadrar();
        return;
    }
    subir(alto_);
    // The row reached becomes the top one, so the page shown is the one that starts at the cursor.
    primera_ = std::max<std::int64_t>(posicion_, 0);
    encuadrar();
}

void editor::al_principio() {
    olvidar();
    posicion_ = siguiente(0, +1).value_or(-1);
    primera_ = std::max<std::int64_t>(posicion_, 0);
    encuadrar();
}

void editor::al_final() {
    olvidar();
    // On an empty view this starts at -1, which siguiente refuses, and the cursor is left at none.
    posicion_ = siguiente(largo_vista() - 1, -1).value_or(-1);
    encuadrar();
}

bool editor::ir_a(std::int64_t indice) {
    olvidar();
    if (indice < 0 || indice >= cantidad_) {
        mensaje_ = no_hay_registro(mostrado(indice), cantidad_);
        encuadrar();
        return false;
    }
    const auto destino = static_cast<std::int64_t>(indice);
    std::optional<std::int64_t> p = posicion_de(destino);
    bool pasa_ = p.has_value();
    if (pasa_ && (filtro_ != filtro_estado::todos || filtro_busqueda_)) {
        directo::resultado r;
        // With step 0 a single slot is read, since its neighbours are not wanted. A slot that
        // cannot be read counts as not passing, so the filters are dropped and it is shown with
        // its reason.
        const unsigned char* registro = leer_slot(destino, 0, r);
        pasa_ = registro != nullptr && pasa(registro);
    }
    if (!pasa_) {
        // The slot asked for is shown whatever its status, in slot order.
        filtro_ = filtro_estado::todos;
        filtro_busqueda_.reset();
        sin_orden();
        empezar_conteo();
        mensaje_ = "filtro: todos";
    }
    poner_cursor(destino);
    return true;
}

void editor::poner_cursor(std::int64_t indice) {
    std::optional<std::int64_t> p = posicion_de(indice);
    if (!p) {
        sin_orden(); // not among the sorted rows: in slot order
        // Without sort or reversal, position and slot are the same number.
        p = indice;
    }
    posicion_ = *p;
    // Where it shows already, the rows stay; else it comes at the top.
    if (std::none_of(filas_.begin(), filas_.end(), [&](const fila_tabla& f) { return f.indice == indice; })) {
        primera_ = posicion_;
    }
    encuadrar();
}

void editor::sin_orden() {
    // Positions change meaning here while posicion_ is left alone, so the caller must place the
    // cursor again afterwards. A sort still under way is dropped too; a task of another kind goes
    // on.
    orden_.reset();
    descendente_ = false;
    columna_orden_ = columna_registro;
    if (tarea_ && tarea_->tipo == trabajo::clase::orden) {
        tarea_.reset();
    }
}

} // namespace comando
