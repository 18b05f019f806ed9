// The editor's table: rows, the order and the filter, moves, columns, the
// rows read again, and the search.
#include "editar_modelo.hpp"

#include "editar_trabajo.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <utility>

namespace comando {
namespace {

// How many positions a long scan goes through between two calls of its progress.
constexpr std::int64_t tramo_avance = 4096;

// The bytes read at once by a scan, and by a row of the screen with its neighbours.
constexpr std::size_t bytes_bloque = 65536;

// Counts the decimal digits of n, which is expected to be zero or more: 0 and 9 give 1, 1000 goes
// through 100, 10 and 1 and gives 4. A negative n skips the loop and gives 1.
int cifras(std::int64_t n) {
    int c = 1;
    while (n >= 10) {
        n /= 10;
        ++c;
    }
    return c;
}

} // namespace

// A lock held elsewhere gets its own short wording; other outcomes go through razon_resultado.
std::string por_que(const directo::resultado& r) {
    return r.que == directo::desenlace::en_uso ? "Registro en uso" : razon_resultado(r);
}

const char* nombre_filtro(filtro f) {
    switch (f) {
    case filtro::todos:
        return "todos";
    case filtro::ocupados:
        return "ocupados";
    case filtro::borrados:
        return "borrados";
    case filtro::vacios:
        return "vacíos";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can still warn when a new filter lacks a name.
    return "todos";
}

// ---------------------------------------------------------------- the editor

editor::editor(const esquema& e, fuente_registros& f, reloj ahora)
    : esquema_(e), fuente_(f), reloj_(std::move(ahora)), con_estado_(comando::con_estado(e)), cantidad_(f.cantidad()),
      columna_(e.campos.empty() ? (con_estado_ ? -2 : -1) : 0), anchos_(e.campos.size(), 0) {
    // A position of -1 means that no row has the cursor; the moves and the search test for it
    // before they use the position.
    if (cantidad_ == 0) {
        posicion_ = -1;
    }
}

editor::~editor() = default;

// The one source of time for the change marks and the periodic rereads, so both are measured on
// the same clock: the one given to the constructor, or the steady clock when that one is empty.
std::chrono::steady_clock::time_point editor::ahora() const {
    return reloj_ ? reloj_() : std::chrono::steady_clock::now();
}

// The cursor is kept as a position in the view, which changes meaning with the order; this gives
// the slot under it, or -1 for no row. Take it before changing orden_ or descendente_ if the same
// slot is to be found again afterwards.
std::int32_t editor::cursor() const { return posicion_ < 0 ? -1 : slot_en(posicion_); }

// ---------------------------------------------------------------- positions

std::int64_t editor::largo_vista() const { return orden_ ? orden_->cantidad() : cantidad_; }

// Turns a position in the view into a slot number. Descending order is not stored but mirrored:
// with 10 rows, position 0 reads entry 9. The position must lie in [0, largo_vista()), since
// nothing is checked here.
std::int32_t editor::slot_en(std::int64_t posicion) const {
    const std::int64_t n = largo_vista();
    const std::int64_t p = descendente_ ? n - 1 - posicion : posicion;
    return orden_ ? orden_->en(p) : static_cast<std::int32_t>(p);
}

// The inverse of slot_en, with the same mirroring. Gives nothing for a negative index, for a slot
// the sorted order does not hold, or, without an order, for one past the known count. It ignores
// the filters, so a slot with a position may still not be a row.
std::optional<std::int64_t> editor::posicion_de(std::int32_t indice) const {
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

// Returns the bytes of one slot from the block in memory, reading a new block when the slot is
// outside it. The pointer goes into bloque_ and lasts until the next call that reads. On null, `r`
// says why; callers treat fuera_del_archivo as a gap and other outcomes as a reason to stop.
const unsigned char* editor::leer_slot(std::int32_t indice, int paso, directo::resultado& r) {
    const auto tamano = static_cast<std::size_t>(fuente_.tamano());
    // After olvidar the block's count is 0, so this test sends the next read to the file, whatever
    // slot is asked for.
    if (indice < bloque_desde_ || indice - bloque_desde_ >= bloque_cantidad_) {
        // A block in the direction of the scan; one slot when it goes in no order.
        const std::int32_t n =
            paso == 0 ? 1 : static_cast<std::int32_t>(std::max<std::size_t>(1, bytes_bloque / tamano));
        // A backward scan gets a block that ends at the slot asked for, so the slots it visits
        // next are in memory already. With 100-byte records a block is 655 slots: slot 2000 going
        // back reads from 1346, going forward from 2000.
        std::int32_t desde = paso < 0 ? std::max(0, indice - n + 1) : indice;
        // Cut at the known end: with 1000 slots, a block of 655 from slot 900 is 100 slots. At
        // least one is asked for, so a slot at or past the count is still tried against the file.
        const std::int32_t cuantos = static_cast<std::int32_t>(
            std::min<std::int64_t>(n, std::max<std::int64_t>(1, std::int64_t{cantidad_} - desde)));
        if (paso < 0) {
            desde = std::max(0, std::min(desde, indice));
        }
        bloque_.resize(static_cast<std::size_t>(cuantos) * tamano);
        std::int32_t leidos = 0;
        r = fuente_.leer(desde, cuantos, bloque_.data(), leidos);
        bloque_desde_ = desde;
        bloque_cantidad_ = leidos;
        // What counts is whether this slot arrived, not whether the whole block did: a read that
        // failed further on still serves it. A read that succeeded but came short is turned into
        // fuera_del_archivo, so that null does not come with a success in `r`.
        if (indice - desde >= leidos) {
            if (r) {
                r = {directo::desenlace::fuera_del_archivo};
            }
            return nullptr;
        }
    }
    r = {};
    return bloque_.data() + static_cast<std::size_t>(indice - bloque_desde_) * tamano;
}

// Whether a slot is a row of the table: it must pass both the status filter and the text filter.
// Byte 0 is looked at only when the layout has a status byte, because otherwise it belongs to a
// field.
bool editor::pasa(const unsigned char* registro) {
    if (con_estado_) {
        switch (filtro_) {
        case filtro::todos:
            break;
        case filtro::ocupados:
            if (registro[0] != directo::estado::ocupado) {
                return false;
            }
            break;
        case filtro::borrados:
            if (registro[0] != directo::estado::borrado) {
                return false;
            }
            break;
        case filtro::vacios:
            if (registro[0] != directo::estado::vacio) {
                return false;
            }
            break;
        }
    }
    return !filtro_busqueda_ || filtro_busqueda_->coincide(registro);
}

// Walks the view from `desde` by `paso` until `que` accepts a slot's bytes, and returns its
// position. `hasta` is excluded, and -1 sets no limit, as the walk ends before it gets there.
// `como` tells a scan that found nothing from one that was stopped; a stop also sets detenida_,
// which callers clear before they rely on it.
std::optional<std::int64_t> editor::buscar_desde(std::int64_t desde, std::int64_t hasta, int paso, hallazgo& como,
                                                 const std::function<bool(const unsigned char*)>& que) {
    const std::int64_t total = largo_vista();
    std::int64_t leidos = 0;
    // The direction for reading blocks is that of the slot numbers, not of the positions: reversed
    // in descending order, and 0 under a sort, where neighbouring positions may be far apart in
    // the file and a block would be wasted.
    const int direccion = orden_ ? 0 : (descendente_ ? -paso : paso);
    for (std::int64_t p = desde; p >= 0 && p < total && p != hasta; p += paso) {
        if (++leidos == tramo_avance) {
            leidos = 0;
            // The progress is given as the distance from the end where such a scan begins. Of
            // 10000 rows, a scan down from position 0 first reports 4095, and one up from 9999
            // first reports 4096. A false answer stops the scan.
            if (avance_ && !avance_(paso > 0 ? p : total - p, total)) {
                detenida_ = true;
                como = hallazgo::detenido;
                return std::nullopt;
            }
        }
        directo::resultado r;
        const std::int32_t i = slot_en(p);
        const unsigned char* registro = leer_slot(i, direccion, r);
        if (registro == nullptr) {
            if (r.que == directo::desenlace::fuera_del_archivo) {
                continue; // cut off by another program: no row passes there
            }
            // A read error ends the scan like a stop by the user, but leaves its own message;
            // cambiar_filtro and poner_filtro look at the message to avoid writing over it.
            mensaje_ = "registro " + std::to_string(i) + ": " + por_que(r);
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

// The nearest row at `desde` or beyond it in the direction of `paso`; `desde` itself counts, so a
// move passes the position next to the cursor. Nothing is returned both when no row is left and
// when the scan was stopped, and only detenida_ tells these apart.
std::optional<std::int64_t> editor::siguiente(std::int64_t desde, int paso) {
    if (desde < 0 || desde >= largo_vista()) {
        return std::nullopt;
    }
    if ((!con_estado_ || filtro_ == filtro::todos) && !filtro_busqueda_) {
        return desde; // every position is a row: nothing to read
    }
    hallazgo como = hallazgo::no_hallado;
    return buscar_desde(desde, -1, paso, como, [this](const unsigned char* r) { return pasa(r); });
}

// ---------------------------------------------------------------- rows

void editor::dimensionar(int filas_visibles) {
    // With at least one row, the loops that fill the screen still show the cursor's row on a
    // terminal with no height to spare.
    alto_ = std::max(1, filas_visibles);
    olvidar();
    encuadrar();
}

// Builds the visible rows from primera_ down, skipping slots the filters reject, until the screen
// is full or no further row is found. It ends with releer, so the rows carry fresh bytes and lock
// marks.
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
        // A row that stays on screen keeps its old bytes and its change mark. Started afresh it
        // would count as not read before, and a change made by another program during a move would
        // go unmarked.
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
    // A row just added has no bytes yet, so its first read is not shown as a change. The same
    // holds for a row coming back after it was gone or unreadable.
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
        // The condition groups as (outside the file, or success) ? fuera : ilegible. A successful
        // read that did not reach this slot therefore means that the file ends before it, and only
        // real errors count as unreadable and leave a message.
        f.leida = r.que == directo::desenlace::fuera_del_archivo || r ? lectura::fuera : lectura::ilegible;
        if (f.leida == lectura::ilegible) {
            mensaje_ = "registro " + std::to_string(f.indice) + ": " + por_que(r);
        }
    }
    bool tomado = false;
    // The call comes first because it fills `tomado`. If the lock cannot be tested, the row is
    // shown as not in use.
    f.en_uso = fuente_.probar_bloqueo(f.indice, tomado) && tomado;
}

// Reads the visible rows again, straight from the source and not through the scan's block, and
// lets anotar_lectura compare them with what they showed. One time is taken for the whole pass, so
// changes seen together lose their marks together.
void editor::releer() {
    const auto tamano = static_cast<std::size_t>(fuente_.tamano());
    const auto cuando = ahora();
    leidas_ = cuando;
    // Rows of neighbouring slots are read together, one read a run.
    std::vector<unsigned char> bytes;
    std::size_t k = 0;
    while (k < filas_.size()) {
        // A run grows while the span from its lowest to its highest slot stays within
        // bytes_bloque. Rows 10, 12 and 11 make one read of 3 slots from 10; a sorted row far away
        // starts a new run. The first row is taken without the test, so a record larger than the
        // limit is still read.
        std::size_t fin = k + 1;
        std::int32_t desde = filas_[k].indice;
        std::int32_t hasta = desde;
        for (; fin < filas_.size(); ++fin) {
            const std::int32_t d = std::min(desde, filas_[fin].indice);
            const std::int32_t h = std::max(hasta, filas_[fin].indice);
            if (static_cast<std::size_t>(h - d + 1) * tamano > bytes_bloque) {
                break;
            }
            desde = d;
            hasta = h;
        }
        const std::int32_t cuantos = hasta - desde + 1;
        bytes.resize(static_cast<std::size_t>(cuantos) * tamano);
        std::int32_t leidos = 0;
        const directo::resultado r = fuente_.leer(desde, cuantos, bytes.data(), leidos);
        for (; k < fin; ++k) {
            // Rows of a run may be in descending or sorted order, so each finds its bytes by its
            // distance from the lowest slot, not by its place on the screen.
            const std::int32_t en = filas_[k].indice - desde;
            anotar_lectura(filas_[k], en < leidos ? bytes.data() + static_cast<std::size_t>(en) * tamano : nullptr, r,
                           cuando);
        }
    }
}

// The mark expires by time alone: `cambiada` stays set, and it is the age of the change that hides
// it.
bool editor::marcada(const fila_tabla& f) const { return f.cambiada && ahora() - f.cambio < marca_cambio; }

// Can be called as often as the caller likes, since it does nothing until cada_relectura has
// passed since the last releer. The block is forgotten first, so later scans do not use bytes
// older than those on screen.
void editor::al_pasar_el_tiempo() {
    if (ahora() - leidas_ < cada_relectura) {
        return;
    }
    olvidar();
    revisar_largo();
    releer();
}

// How long a caller may wait for a key before the rows are due again; zero when they are overdue,
// so the wait does not become negative.
std::chrono::milliseconds editor::hasta_releer() const {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(leidas_ + cada_relectura - ahora());
    return std::max(falta, std::chrono::milliseconds{0});
}

// Slots another program added since the count was known: the table grows.
void editor::revisar_largo() {
    // Whether a slot exists is found by reading it, into a buffer of one record. The limit is
    // tested before the cast, so an index too large for 32 bits counts as missing.
    std::vector<unsigned char> uno(static_cast<std::size_t>(fuente_.tamano()));
    const auto existe = [&](std::int64_t i) {
        std::int32_t leidos = 0;
        return i <= INT32_MAX && fuente_.leer(static_cast<std::int32_t>(i), 1, uno.data(), leidos) && leidos == 1;
    };
    // In the usual case, no growth, the check costs one read. The count is not lowered here: slots
    // cut off by another program show as missing when they are read.
    if (!existe(cantidad_)) {
        return;
    }
    // The first slot past the end, by doubling and then halving.
    std::int64_t dentro = cantidad_;
    std::int64_t paso = 1;
    // With 100 known slots in a file that now has 110, the doubling finds 100, 101, 103 and 107
    // and misses 115; the halving then tries 111, 109 and 110 and ends with fuera = 110, the new
    // count. `dentro` stays a slot that exists and `fuera` one that does not.
    while (existe(dentro + paso)) {
        dentro += paso;
        paso *= 2;
    }
    std::int64_t fuera = dentro + paso;
    while (fuera - dentro > 1) {
        const std::int64_t medio = dentro + (fuera - dentro) / 2;
        (existe(medio) ? dentro : fuera) = medio;
    }
    const bool vacia = posicion_ < 0;
    cantidad_ = static_cast<std::int32_t>(std::min<std::int64_t>(fuera, INT32_MAX));
    if (vacia && !orden_) {
        posicion_ = 0;
        encuadrar();
    }
}

// Brings the cursor's row onto the screen with as little scrolling as it can, then rebuilds the
// rows. Moves set posicion_ first and call this last; those that want the row at the top set
// primera_ as well.
void editor::encuadrar() {
    if (posicion_ < 0) {
        filas_.clear();
        return;
    }
    // A cursor above the screen becomes its first row; one below is dealt with after the rows are
    // built, because with a filter only they tell how far the screen reaches.
    primera_ = std::min(primera_, posicion_);
    armar_filas();
    const bool visible_ =
        std::any_of(filas_.begin(), filas_.end(), [this](const fila_tabla& f) { return f.indice == cursor(); });
    if (visible_) {
        // Near the end the screen stays full: rows from before the top are brought in.
        if (static_cast<int>(filas_.size()) < alto_ && primera_ > 0) {
            // The missing rows are counted backwards from the top: with 10 lines and 6 rows, up to
            // 4 earlier rows are looked for. The rows are built again only if some were found.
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
    // Steps back over alto_ - 1 rows that pass the filters, not over positions. Without a filter,
    // position 50 on a 10-line screen gives 41 as the top.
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
    // Moves forget the block first, so the filters judge the slots by what the file holds now, not
    // by an earlier scan.
    olvidar();
    if (posicion_ >= 0) {
        for (int k = 0; k < cuantas; ++k) {
            const auto s = siguiente(posicion_ + 1, +1);
            if (!s) {
                break;
            }
            // Advances row by row, so a move longer than what is left stops on the last row
            // instead of failing.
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
    // The first press goes to the last row on screen, and only from there does the next one move a
    // whole page. The row is found by its slot number, as rows do not keep their positions.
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
    // After a full page up the cursor's row is at the top, unless encuadrar has to bring in
    // earlier rows to fill the screen. The maximum keeps primera_ valid when there is no row.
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
    // primera_ is left alone: if the last row is not visible from there, encuadrar puts it on the
    // bottom line.
    posicion_ = siguiente(largo_vista() - 1, -1).value_or(-1);
    encuadrar();
}

// Goes to a slot by its number. A number outside the file changes neither the cursor nor the
// filters; one inside is reached even when the filters hide it, by dropping them.
bool editor::ir_a(std::int64_t indice) {
    olvidar();
    if (indice < 0 || indice >= cantidad_) {
        mensaje_ = no_hay_registro(std::to_string(indice), cantidad_);
        encuadrar();
        return false;
    }
    const auto destino = static_cast<std::int32_t>(indice);
    std::optional<std::int64_t> p = posicion_de(destino);
    bool pasa_ = p.has_value();
    // The slot has to be read only when a filter could hide it. Step 0 asks for that slot alone,
    // since no scan follows.
    if (pasa_ && (filtro_ != filtro::todos || filtro_busqueda_)) {
        directo::resultado r;
        const unsigned char* registro = leer_slot(destino, 0, r);
        pasa_ = registro != nullptr && pasa(registro);
    }
    if (!pasa_) {
        // The slot asked for is shown whatever its status, in slot order.
        filtro_ = filtro::todos;
        filtro_busqueda_.reset();
        sin_orden();
        empezar_conteo();
        mensaje_ = "filtro: todos";
    }
    poner_cursor(destino);
    return true;
}

void editor::poner_cursor(std::int32_t indice) {
    std::optional<std::int64_t> p = posicion_de(indice);
    if (!p) {
        sin_orden(); // not among the sorted rows: in slot order
        // Without an order, position and slot number are the same. This holds because sin_orden
        // has also cleared the descending flag.
        p = indice;
    }
    posicion_ = *p;
    // Where it shows already, the rows stay; else it comes at the top.
    if (std::none_of(filas_.begin(), filas_.end(), [&](const fila_tabla& f) { return f.indice == indice; })) {
        primera_ = posicion_;
    }
    encuadrar();
}

// Returns the view to ascending slot order. Positions change meaning here, so callers must set
// posicion_ again afterwards. A sort still under way is dropped along with the order, while a task
// of another class goes on.
void editor::sin_orden() {
    orden_.reset();
    descendente_ = false;
    columna_orden_ = -1;
    if (tarea_ && tarea_->tipo == trabajo::clase::orden) {
        tarea_.reset();
    }
}

void editor::cambiar_filtro() {
    olvidar();
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return;
    }
    const filtro antes = filtro_;
    // The slot is taken while the old order is still in place; once the order is gone, it serves
    // as a position. Without a cursor the scan starts from slot 0.
    const std::int32_t estaba = std::max(cursor(), 0);
    // Steps through the four filters and wraps round to the first, so a filter added to the
    // enumeration needs this 4 changed too.
    filtro_ = static_cast<filtro>((static_cast<int>(filtro_) + 1) % 4);
    // The order is set aside and not yet given up, because a stopped scan must be able to put it
    // back. posicion_ is not touched until the outcome is known, so it still fits the old order.
    const std::shared_ptr<orden_guardado> orden = orden_;
    const bool descendente = descendente_;
    const int columna_orden = columna_orden_;
    orden_.reset();
    descendente_ = false;
    mensaje_ = std::string("filtro: ") + nombre_filtro(filtro_);
    detenida_ = false;
    // The cursor goes to the nearest row at or after its slot, and otherwise to the nearest before
    // it. From slot 40, with matches at 12 and 30, the forward scan finds none and the backward
    // one, from 39, gives 30.
    auto s = siguiente(estaba, +1);
    if (!s && !detenida_) {
        s = siguiente(estaba - 1, -1);
    }
    if (detenida_) {
        // Not known whether any slot passes: the filter and the order stay as they were.
        filtro_ = antes;
        orden_ = orden;
        descendente_ = descendente;
        columna_orden_ = columna_orden;
        // A message that still begins this way was not replaced by a read error, so it was the
        // user who stopped the scan; a read error keeps its own text.
        if (mensaje_.rfind("filtro: ", 0) == 0) {
            mensaje_ = std::string("búsqueda detenida; filtro: ") + nombre_filtro(antes);
        }
        encuadrar();
        return;
    }
    if (orden) {
        mensaje_ += "; orden: por registro";
    }
    sin_orden();
    posicion_ = s.value_or(-1);
    primera_ = std::max<std::int64_t>(posicion_, 0);
    empezar_conteo();
    encuadrar();
    if (posicion_ < 0) {
        mensaje_ += ": ningún registro";
    }
}

bool editor::filtrar(const std::string& texto) {
    olvidar();
    // An empty text takes the text filter away; the status filter stays and goes on applying.
    if (texto.empty()) {
        return poner_filtro(std::nullopt, "");
    }
    auto b = leer_busqueda(esquema_, texto, exacta_);
    // A text that cannot be read as a search leaves the present filter, order and cursor as they
    // were and gives only the message.
    if (const std::string* problema = std::get_if<std::string>(&b)) {
        mensaje_ = *problema;
        return false;
    }
    return poner_filtro(std::get<comando::busqueda>(std::move(b)), texto);
}

// Filters by equality with one column's value without writing and parsing a search text. `campo`
// is -2 for the status or the index of a field; past the comparison it indexes the layout's fields
// directly.
bool editor::filtrar_valor(int campo, const std::string& valor) {
    olvidar();
    auto b = leer_comparacion(esquema_, campo, comparacion::igual, valor, exacta_);
    if (const std::string* problema = std::get_if<std::string>(&b)) {
        mensaje_ = *problema;
        return false;
    }
    const std::string nombre = campo == -2 ? "estado" : esquema_.campos[static_cast<std::size_t>(campo)].nombre;
    comando::busqueda& leida = std::get<comando::busqueda>(b);
    leida.texto = nombre + "=" + valor;
    // Copied because `leida` is moved in the next call: a reference to its text could find it
    // empty by the time the message is made.
    const std::string texto = leida.texto;
    return poner_filtro(std::move(leida), texto);
}

// Puts a text filter in place, or takes it away when `b` is empty, and returns to slot order. Like
// cambiar_filtro it first looks for a row and commits only if the scan was not stopped; on false,
// the former filter and order are back.
bool editor::poner_filtro(std::optional<comando::busqueda> b, const std::string& texto) {
    const std::int32_t estaba = std::max(cursor(), 0);
    std::optional<buscador> antes = std::move(filtro_busqueda_);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be reset
    // before pasa tests it.
    filtro_busqueda_.reset();
    if (b) {
        filtro_busqueda_.emplace(esquema_, std::move(*b));
    }
    const std::shared_ptr<orden_guardado> orden = orden_;
    const bool descendente = descendente_;
    orden_.reset();
    descendente_ = false;
    detenida_ = false;
    mensaje_.clear();
    auto s = siguiente(estaba, +1);
    if (!s && !detenida_) {
        s = siguiente(estaba - 1, -1);
    }
    if (detenida_) {
        // Not known whether any row passes: the filter and the order stay as they were.
        filtro_busqueda_.reset();
        if (antes) {
            // Built again in place, which needs only a move constructor from buscador, not
            // assignment.
            filtro_busqueda_.emplace(std::move(*antes));
        }
        orden_ = orden;
        descendente_ = descendente;
        if (mensaje_.empty()) {
            mensaje_ = "búsqueda detenida; el filtro queda como estaba";
        }
        encuadrar();
        return false;
    }
    // Descending slot order has no orden_ but is lost just the same, so the message mentions it
    // too.
    const bool habia_orden = orden != nullptr || descendente;
    sin_orden();
    posicion_ = s.value_or(-1);
    primera_ = std::max<std::int64_t>(posicion_, 0);
    empezar_conteo();
    encuadrar();
    // Set after encuadrar, whose reads can write a message of their own.
    mensaje_ = texto.empty() ? "filtro: todas las filas" : "filtro: " + para_terminal(texto);
    if (habia_orden) {
        mensaje_ += "; orden: por registro";
    }
    if (posicion_ < 0) {
        mensaje_ += ": ninguna fila";
    }
    return true;
}

// ---------------------------------------------------------------- columns

int editor::ancho_campo(std::size_t i) const {
    const campo& c = esquema_.campos[i];
    // A width of 0 means that the user has not set one; the field then takes the wider of its
    // title and what its type needs.
    return anchos_[i] > 0 ? anchos_[i]
                          : std::max(ancho(para_terminal(c.nombre, salida_terminal::pantalla)), ancho_columna(c));
}

// Whether fields `desde` to `hasta` fit whole when the first starts at column `x`. The gap of 2
// goes between fields and is not asked for after the last: widths 10 and 8 from column 14 end at
// 24 and 34, so a width of 34 is enough.
bool editor::caben(std::size_t desde, std::size_t hasta, int x, int ancho_) const {
    for (std::size_t i = desde; i <= hasta; ++i) {
        x += ancho_campo(i);
        if (x > ancho_) {
            return false;
        }
        x += 2;
    }
    return true;
}

// Chooses the first field shown so that the current one is visible, scrolling no further than
// needed. It must run before the columns are laid out, with the same starting column they will
// use.
void editor::desplazar_campos(int x, int ancho_) {
    const std::size_t n = esquema_.campos.size();
    if (n == 0) {
        return;
    }
    primer_campo_ = std::min(primer_campo_, n - 1);
    if (columna_ >= 0) {
        const auto actual = static_cast<std::size_t>(columna_);
        if (actual < primer_campo_) {
            // The current field is taken as the first even if it is too wide to fit by itself;
            // columnas then shows it cut.
            primer_campo_ = actual;
        } else if (!caben(primer_campo_, actual, x, ancho_)) {
            // The current field at the right edge.
            primer_campo_ = actual;
            while (primer_campo_ > 0 && caben(primer_campo_ - 1, actual, x, ancho_)) {
                --primer_campo_;
            }
        }
    }
    // No room left unused on the right while fields are hidden on the left.
    while (primer_campo_ > 0 && caben(primer_campo_ - 1, n - 1, x, ancho_)) {
        --primer_campo_;
    }
}

std::vector<columna_tabla> editor::columnas(int ancho_) {
    // The slot number takes what its digits need; on a narrow screen its
    // title is cut.
    const int digitos = cifras(std::max(cantidad_ - 1, 0));
    const int ancho_registro = ancho_ < 40 ? std::max(digitos, 3) : std::max(8, digitos);
    constexpr int ancho_estado = 11; // "desconocido"
    int x_campos = 1 + ancho_registro + 2;
    // The status gives way to the current field on a screen too narrow for both.
    const bool estado =
        con_estado_ && (columna_ < 0 || ancho_ - (x_campos + ancho_estado + 2) >=
                                            std::min(ancho_campo(static_cast<std::size_t>(columna_)), 8));
    if (estado) {
        x_campos += ancho_estado + 2;
    }
    desplazar_campos(x_campos, ancho_);
    std::vector<columna_tabla> cols;
    int x = 1; // column 0 holds a row's mark
    // Places one column, cut to what is left of the width, and moves x past it and its gap. False
    // means that it was cut or had no room, so nothing more can follow.
    const auto poner = [&](int campo, int w) {
        const int cabe = std::min(w, ancho_ - x);
        if (cabe <= 0) {
            return false;
        }
        cols.push_back({campo, x, cabe});
        x += cabe + 2;
        return cabe == w;
    };
    poner(-1, ancho_registro);
    if (estado) {
        poner(-2, ancho_estado);
    }
    for (std::size_t i = primer_campo_; i < esquema_.campos.size(); ++i) {
        const int w = ancho_campo(i);
        // A field that does not fit whole is shown cut only when it is the
        // first one after the fixed columns, and only when some of it shows.
        if ((x + w > ancho_ && (i != primer_campo_ || ancho_ - x < std::min(w, 3))) || !poner(static_cast<int>(i), w)) {
            break;
        }
    }
    return cols;
}

// On screen the order is slot number (-1), status (-2), then the fields from 0, so the steps do
// not follow the numbers. At the left end nothing changes.
void editor::columna_izquierda() {
    const int primero = con_estado_ ? -2 : -1;
    if (columna_ == 0) {
        columna_ = primero;
    } else if (columna_ > 0) {
        --columna_;
    } else if (columna_ == -2) {
        columna_ = -1;
    }
}

void editor::columna_derecha() {
    const int ultimo = static_cast<int>(esquema_.campos.size()) - 1;
    if (columna_ == -1) {
        // Without fields `ultimo` is -1, so the minimum leaves the cursor on the slot number
        // instead of on a field that does not exist.
        columna_ = con_estado_ ? -2 : std::min(0, ultimo);
    } else if (columna_ == -2) {
        columna_ = ultimo >= 0 ? 0 : -2;
    } else if (columna_ < ultimo) {
        ++columna_;
    }
}

void editor::ensanchar(int columnas_) {
    if (columna_ < 0) {
        mensaje_ = "solo las columnas de los campos cambian de ancho";
        return;
    }
    const auto i = static_cast<std::size_t>(columna_);
    // Starts from the width now in effect, so the first change to a natural width of 12 by -3
    // gives 9. The lower limit is 1 because 0 would mean a width not set.
    anchos_[i] = std::clamp(ancho_campo(i) + columnas_, 1, 1000);
    mensaje_ = "ancho de " + para_terminal(esquema_.campos[i].nombre) + ": " + std::to_string(anchos_[i]);
}

// Looks for a column by its name, with both sides folded by plegar so that they compare alike. The
// current column stays where it is when none matches.
bool editor::ir_a_columna(const std::string& nombre) {
    std::string buscado;
    plegar(buscado, nombre);
    // The column named so, or else the first whose name starts so, or else holds it.
    std::vector<std::pair<int, std::string>> nombres{{-1, "registro"}};
    if (con_estado_) {
        nombres.emplace_back(-2, "estado");
    }
    for (std::size_t i = 0; i < esquema_.campos.size(); ++i) {
        std::string p;
        plegar(p, esquema_.campos[i].nombre);
        nombres.emplace_back(static_cast<int>(i), std::move(p));
    }
    // Each test goes through the names in full before a looser one is tried: with fields
    // nombre_corto and nombre, asking for nombre gives the second. Within a test the first column
    // wins, so the fixed ones come before a field of the same name.
    for (const auto& prueba : std::array<std::function<bool(const std::string&)>, 3>{
             [&](const std::string& n) { return n == buscado; },
             [&](const std::string& n) { return n.rfind(buscado, 0) == 0; },
             [&](const std::string& n) { return n.find(buscado) != std::string::npos; }}) {
        for (const auto& [campo, n] : nombres) {
            // An empty text would be a prefix of each name and pick the slot number, so it is made
            // to match none.
            if (!buscado.empty() && prueba(n)) {
                columna_ = campo;
                mensaje_.clear();
                return true;
            }
        }
    }
    mensaje_ = "no hay columna " + para_terminal(nombre);
    return false;
}

std::string editor::celda(const fila_tabla& f, const columna_tabla& c, salida_terminal donde) const {
    // The slot number does not come from the record, so it is shown even when the slot could not
    // be read.
    if (c.campo == -1) {
        return std::to_string(f.indice);
    }
    // This has to come before the record is used: a row that was not read may have no bytes at
    // all, or still hold those of an earlier read.
    if (f.leida != lectura::leida) {
        // Its bytes are not known: nothing of them is shown, and the first
        // column after the slot number says why.
        const bool primera = c.campo == -2 || (!con_estado_ && c.campo == static_cast<int>(primer_campo_));
        if (!primera) {
            return "";
        }
        return f.leida == lectura::fuera ? "no existe" : "ilegible";
    }
    if (c.campo == -2) {
        return directo::nombre_estado(f.registro[0]);
    }
    const campo& cam = esquema_.campos[static_cast<std::size_t>(c.campo)];
    if (con_estado_ && f.registro[0] == directo::estado::vacio) {
        return {}; // an empty slot shows no values
    }
    const std::optional<std::string> valor = texto_campo(cam, f.registro.data());
    return valor ? para_terminal(*valor, donde) : "?"; // no value of its type: the form says why
}

// ---------------------------------------------------------------- search

hallazgo editor::buscar_en(std::int64_t desde, int paso, bool incluida) {
    olvidar();
    if (posicion_ < 0 || busqueda_.empty()) {
        mensaje_ = "nada que buscar";
        encuadrar();
        return hallazgo::no_hallado;
    }
    auto leida = leer_busqueda(esquema_, busqueda_, exacta_);
    if (const std::string* problema = std::get_if<std::string>(&leida)) {
        mensaje_ = *problema;
        encuadrar();
        return hallazgo::no_hallado;
    }
    buscador b(esquema_, std::get<comando::busqueda>(std::move(leida)));
    // A match must also pass the filters, or the cursor would land on a slot that is not among the
    // rows.
    const auto que = [&](const unsigned char* registro) { return pasa(registro) && b.coincide(registro); };
    const std::int64_t total = largo_vista();
    // To the end of the table, then from its other end back to where it began.
    const std::int64_t primero = incluida ? desde : desde + paso;
    hallazgo como = hallazgo::no_hallado;
    bool vuelta = false;
    std::optional<std::int64_t> s;
    // From the last row going down, `primero` equals `total`, and from the first going up it is
    // -1: there is nothing on that side, and the search goes straight to the other end.
    if (primero >= 0 && primero < total) {
        s = buscar_desde(primero, -1, paso, como, que);
    }
    if (!s && como != hallazgo::detenido) {
        vuelta = true;
        const std::int64_t otro = paso > 0 ? 0 : total - 1;
        // The second scan stops where the first began, so no row is tried twice. Of 10 rows with
        // the cursor at 6, the next match is sought in 7 to 9 and then in 0 to 6; going up, in 5
        // to 0 and then in 9 to 6. The cursor's own row comes last, so a single match is found
        // again.
        const std::int64_t fin = paso > 0 ? std::min(primero, total) : std::max<std::int64_t>(primero, -1);
        s = buscar_desde(otro, fin, paso, como, que);
    }
    if (s) {
        posicion_ = *s;
        const std::int32_t i = slot_en(*s);
        // A match already on screen moves only the cursor; one elsewhere is brought to the top.
        if (std::none_of(filas_.begin(), filas_.end(), [&](const fila_tabla& f) { return f.indice == i; })) {
            primera_ = posicion_;
        }
        encuadrar();
        mensaje_ = "hallado en el registro " + std::to_string(i);
        if (vuelta) {
            mensaje_ += paso > 0 ? " (la búsqueda siguió desde el principio)" : " (la búsqueda siguió desde el final)";
        }
        return hallazgo::hallado;
    }
    if (como == hallazgo::detenido) {
        if (mensaje_.rfind("registro ", 0) != 0) {
            mensaje_ = "búsqueda detenida";
        }
    } else {
        mensaje_ = "no se encontró: " + para_terminal(busqueda_);
    }
    encuadrar();
    return como;
}

hallazgo editor::buscar(const std::string& texto) {
    // Kept before it is parsed, so buscar_siguiente and buscar_anterior repeat this text even if
    // it gave an error.
    busqueda_ = texto;
    // The cursor's own row counts for a new text, while the repeats leave it for last so that they
    // move on.
    return buscar_en(posicion_, +1, true);
}

hallazgo editor::buscar_siguiente() {
    if (busqueda_.empty()) {
        mensaje_ = "nada que buscar: / busca un texto";
        return hallazgo::no_hallado;
    }
    return buscar_en(posicion_, +1, false);
}

hallazgo editor::buscar_anterior() {
    if (busqueda_.empty()) {
        mensaje_ = "nada que buscar: / busca un texto";
        return hallazgo::no_hallado;
    }
    return buscar_en(posicion_, -1, false);
}

} // namespace comando
