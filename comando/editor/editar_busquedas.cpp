// The editor's table: the filter of the rows shown (by status, by a search) and the search.
#include "editar_modelo.hpp"

#include "editar_trabajo.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"
#include "terminal.hpp"

#include <directo/formato.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace comando {

// Steps the status filter one place round its cycle: all, occupied, deleted, empty, all again. The
// new filter is put in place first and then tried by looking for a row that passes it. A scan that
// is stopped puts the old filter and order back, while a completed scan that finds nothing keeps
// the new filter with no current row.
void editor::cambiar_filtro() {
    olvidar();
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return;
    }
    const filtro_estado antes = filtro_;
    // Taken while the old filter and order still hold, since it is a slot number. With no current
    // row the scan starts at slot 0.
    const std::int64_t estaba = std::max<std::int64_t>(cursor(), 0);
    filtro_ = filtro_ == filtro_estado::todos      ? filtro_estado::ocupados
              : filtro_ == filtro_estado::ocupados ? filtro_estado::borrados
              : filtro_ == filtro_estado::borrados ? filtro_estado::vacios
                                                   : filtro_estado::todos;
    const std::shared_ptr<orden_guardado> orden = orden_;
    const bool descendente = descendente_;
    const int columna_orden = columna_orden_;
    // The order goes before the scan, which starts from a slot number and gives back the new
    // position.
    orden_.reset();
    descendente_ = false;
    mensaje_ = std::string("filtro: ") + nombre_filtro(filtro_);
    detenida_ = false;
    // From the current slot on, then backwards from the one before it: with the cursor on slot 7,
    // slots 7, 8 and up are tried first, then 6 down to 0.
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
        // Replaced only if it is still the text set above; a message left by the scan itself is
        // kept.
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
    // The count of passing rows belongs to one filter, and escribir() adjusts it by that filter,
    // so it starts again here.
    empezar_conteo();
    encuadrar();
    if (posicion_ < 0) {
        mensaje_ += ": ningún registro";
    }
}

bool editor::filtrar(const std::string& texto) {
    olvidar();
    if (texto.empty()) {
        return poner_filtro(std::nullopt, "");
    }
    auto b = leer_busqueda(esquema_, texto, exacta_);
    // The parse gives either a search or the text of its problem. A problem returns before
    // poner_filtro(), so the filter in use stays.
    if (const std::string* problema = std::get_if<std::string>(&b)) {
        mensaje_ = *problema;
        return false;
    }
    return poner_filtro(std::get<comando::busqueda>(std::move(b)), texto);
}

bool editor::filtrar_valor(int campo, const std::string& valor) {
    olvidar();
    // The comparison is built from the field and the value directly, so the value is not parsed as
    // search text.
    auto b = leer_comparacion(esquema_, campo, comparacion::igual, valor, exacta_);
    if (const std::string* problema = std::get_if<std::string>(&b)) {
        mensaje_ = *problema;
        return false;
    }
    const std::string nombre = nombre_columna(esquema_, campo);
    comando::busqueda& leida = std::get<comando::busqueda>(b);
    leida.texto = nombre + "=" + valor;
    // A copy, because the call below moves `leida` away while `texto` is passed by reference.
    const std::string texto = leida.texto;
    return poner_filtro(std::move(leida), texto);
}

// Puts a search filter in place, or removes it when `b` is null. False means only that the scan
// was stopped and the old filter is back; a filter that no row passes still returns true, with
// posicion_ at -1.
bool editor::poner_filtro(std::optional<comando::busqueda> b, const std::string& texto) {
    const std::int64_t estaba = std::max<std::int64_t>(cursor(), 0);
    std::optional<buscador> antes = std::move(filtro_busqueda_);
    // An optional that was moved from still holds a value, so without this a null `b` would leave
    // a moved-from filter active.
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
    // A descending view counts as an order even with no saved order behind it.
    const bool habia_orden = orden != nullptr || descendente;
    sin_orden();
    posicion_ = s.value_or(-1);
    primera_ = std::max<std::int64_t>(posicion_, 0);
    empezar_conteo();
    encuadrar();
    mensaje_ = texto.empty() ? "filtro: todas las filas" : "filtro: " + para_terminal(texto);
    if (habia_orden) {
        mensaje_ += "; orden: por registro";
    }
    if (posicion_ < 0) {
        mensaje_ += ": ninguna fila";
    }
    return true;
}

// ---------------------------------------------------------------- search

hallazgo editor::buscar_en(std::int64_t desde, int paso, bool incluida) {
    olvidar();
    if (posicion_ < 0 || busqueda_.empty()) {
        mensaje_ = "nada que buscar";
        encuadrar();
        return hallazgo::no_hallado;
    }
    // Parsed anew for each search, so a repeated one follows the present value of exacta_.
    auto leida = leer_busqueda(esquema_, busqueda_, exacta_);
    if (const std::string* problema = std::get_if<std::string>(&leida)) {
        mensaje_ = *problema;
        encuadrar();
        return hallazgo::no_hallado;
    }
    buscador b(esquema_, std::get<comando::busqueda>(std::move(leida)));
    // A match must also pass the filter, so the cursor never lands on a hidden row.
    const auto que = [&](const unsigned char* registro) { return pasa(registro) && b.coincide(registro); };
    const std::int64_t total = largo_vista();
    // To the end of the table, then from its other end back to where it began.
    const std::int64_t primero = incluida ? desde : desde + paso;
    hallazgo como = hallazgo::no_hallado;
    bool vuelta = false;
    std::optional<std::int64_t> s;
    // Past either end there is nothing in this direction, and the wrap alone covers the table:
    // going forward from the last of 10 rows, `primero` is 10.
    if (primero >= 0 && primero < total) {
        s = buscar_desde(primero, -1, paso, como, que);
    }
    if (!s && como != hallazgo::detenido) {
        vuelta = true;
        const std::int64_t otro = paso > 0 ? 0 : total - 1;
        // The wrap stops short of `primero`. Among 10 rows, going forward from 6 tries 7 to 9,
        // then 0 to 6, so the row it began on comes last and may be found again.
        const std::int64_t fin = paso > 0 ? std::min(primero, total) : std::max<std::int64_t>(primero, -1);
        s = buscar_desde(otro, fin, paso, como, que);
    }
    if (s) {
        posicion_ = *s;
        const std::int64_t i = slot_en(*s);
        // The table scrolls only when the found slot is not among the rows already loaded. They
        // are compared by slot, as a position in the view may differ from it.
        if (std::none_of(filas_.begin(), filas_.end(), [&](const fila_tabla& f) { return f.indice == i; })) {
            primera_ = posicion_;
        }
        encuadrar();
        mensaje_ = "hallado en el registro " + mostrado(i);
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

// The text is kept for buscar_siguiente() and buscar_anterior(). The current row is included here
// and may be the hit; those two start one row beyond it.
hallazgo editor::buscar(const std::string& texto) {
    busqueda_ = texto;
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
