#include "editar_modelo.hpp"

#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <algorithm>

namespace comando {
namespace {

// How many slots a long scan reads between two calls of its progress.
constexpr std::int32_t tramo_avance = 4096;

int cifras(std::int64_t n) {
    int c = 1;
    while (n >= 10) {
        n /= 10;
        ++c;
    }
    return c;
}

// A failed result as the status line says it: the refusal every program
// of the suite gives for a slot in use, the command's reasons otherwise.
std::string por_que(const directo::resultado& r) {
    return r.que == directo::desenlace::en_uso ? "Registro en uso" : razon_resultado(r);
}

} // namespace

const char* nombre_filtro(filtro f) {
    switch (f) {
    case filtro::todos:
        return "todos";
    case filtro::ocupados:
        return "ocupados";
    case filtro::borrados:
        return "borrados";
    case filtro::vacios:
        return "vacios";
    }
    return "todos";
}

// ---------------------------------------------------------------- linea_editable

void linea_editable::insertar(std::string_view bytes) {
    texto.insert(cursor, bytes);
    cursor += bytes.size();
}

void linea_editable::borrar_atras() {
    const std::size_t desde = caracter_anterior(texto, cursor);
    texto.erase(desde, cursor - desde);
    cursor = desde;
}

void linea_editable::borrar_adelante() { texto.erase(cursor, siguiente_caracter(texto, cursor) - cursor); }

void linea_editable::izquierda() { cursor = caracter_anterior(texto, cursor); }

void linea_editable::derecha() { cursor = siguiente_caracter(texto, cursor); }

// ---------------------------------------------------------------- editor

editor::editor(const esquema& e, fuente_registros& f) : esquema_(e), fuente_(f), con_estado_(comando::con_estado(e)) {
    if (fuente_.cantidad() == 0) {
        cursor_ = -1;
    }
}

bool editor::pasa(const unsigned char* registro) const {
    if (!con_estado_) {
        return true;
    }
    switch (filtro_) {
    case filtro::todos:
        return true;
    case filtro::ocupados:
        return registro[0] == directo::estado::ocupado;
    case filtro::borrados:
        return registro[0] == directo::estado::borrado;
    case filtro::vacios:
        return registro[0] == directo::estado::vacio;
    }
    return true;
}

std::optional<std::int32_t> editor::buscar_desde(std::int32_t desde, int paso, hallazgo& como,
                                                 const std::function<bool(const unsigned char*)>& que) {
    const std::int32_t total = fuente_.cantidad();
    std::vector<unsigned char> atras;
    std::int32_t leidos = 0;
    for (std::int32_t i = desde; i >= 0 && i < total; i += paso) {
        if (++leidos == tramo_avance) {
            leidos = 0;
            if (avance_ && !avance_(i, total)) {
                detenida_ = true;
                como = hallazgo::detenido;
                return std::nullopt;
            }
        }
        const unsigned char* registro = nullptr;
        directo::resultado r;
        if (paso > 0) {
            r = fuente_.ver(i, registro);
        } else {
            // Backwards there is no read-ahead to use: one slot at a time.
            atras.resize(static_cast<std::size_t>(fuente_.tamano()));
            r = fuente_.leer(i, atras.data());
            registro = atras.data();
        }
        if (!r) {
            mensaje_ = "registro " + std::to_string(i) + ": " + por_que(r);
            detenida_ = true;
            como = hallazgo::detenido;
            return std::nullopt;
        }
        if (que(registro)) {
            como = hallazgo::hallado;
            return i;
        }
    }
    como = hallazgo::no_hallado;
    return std::nullopt;
}

std::optional<std::int32_t> editor::siguiente(std::int32_t desde, int paso) {
    if (desde < 0 || desde >= fuente_.cantidad()) {
        return std::nullopt;
    }
    if (!con_estado_ || filtro_ == filtro::todos) {
        return desde; // every slot is a row: nothing to read
    }
    hallazgo como = hallazgo::no_hallado;
    return buscar_desde(desde, paso, como, [this](const unsigned char* r) { return pasa(r); });
}

void editor::dimensionar(int filas_visibles) {
    alto_ = std::max(1, filas_visibles);
    encuadrar();
}

void editor::armar_filas() {
    filas_.clear();
    std::int32_t i = primera_;
    for (int k = 0; k < alto_; ++k) {
        const auto s = siguiente(i, +1);
        if (!s) {
            break;
        }
        filas_.push_back({*s, {}, true, false});
        i = *s + 1;
    }
    releer();
}

void editor::releer() {
    for (fila_tabla& f : filas_) {
        f.registro.assign(static_cast<std::size_t>(fuente_.tamano()), 0);
        const directo::resultado r = fuente_.leer(f.indice, f.registro.data());
        f.leido = r.bien();
        if (!r) {
            mensaje_ = "registro " + std::to_string(f.indice) + ": " + por_que(r);
        }
        bool tomado = false;
        f.en_uso = fuente_.probar_bloqueo(f.indice, tomado) && tomado;
    }
}

void editor::encuadrar() {
    if (cursor_ < 0) {
        filas_.clear();
        return;
    }
    primera_ = std::min(primera_, cursor_);
    armar_filas();
    const bool visible_ =
        std::any_of(filas_.begin(), filas_.end(), [this](const fila_tabla& f) { return f.indice == cursor_; });
    if (visible_) {
        // Near the end of the file the screen stays full: rows from before
        // the top are brought in.
        if (static_cast<int>(filas_.size()) < alto_ && primera_ > 0) {
            std::int32_t p = filas_.front().indice;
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
    // Below the last row: the cursor's slot becomes the last row.
    std::int32_t p = cursor_;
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

void editor::bajar(int cuantas) {
    if (cursor_ < 0) {
        return;
    }
    for (int k = 0; k < cuantas; ++k) {
        const auto s = siguiente(cursor_ + 1, +1);
        if (!s) {
            break;
        }
        cursor_ = *s;
    }
    encuadrar();
}

void editor::subir(int cuantas) {
    if (cursor_ < 0) {
        return;
    }
    for (int k = 0; k < cuantas; ++k) {
        const auto s = siguiente(cursor_ - 1, -1);
        if (!s) {
            break;
        }
        cursor_ = *s;
    }
    encuadrar();
}

void editor::pagina_abajo() {
    if (!filas_.empty() && cursor_ != filas_.back().indice) {
        cursor_ = filas_.back().indice;
        return;
    }
    bajar(alto_);
}

void editor::pagina_arriba() {
    if (!filas_.empty() && cursor_ != filas_.front().indice) {
        cursor_ = filas_.front().indice;
        return;
    }
    subir(alto_);
    primera_ = std::max(cursor_, 0);
    encuadrar();
}

void editor::al_principio() {
    cursor_ = siguiente(0, +1).value_or(-1);
    primera_ = std::max(cursor_, 0);
    encuadrar();
}

void editor::al_final() {
    cursor_ = siguiente(fuente_.cantidad() - 1, -1).value_or(-1);
    encuadrar();
}

bool editor::ir_a(std::int64_t indice) {
    if (indice < 0 || indice >= fuente_.cantidad()) {
        mensaje_ = "no hay registro " + std::to_string(indice) + ": el archivo tiene " +
                   std::to_string(fuente_.cantidad()) + " registros";
        return false;
    }
    const auto destino = static_cast<std::int32_t>(indice);
    if (con_estado_ && filtro_ != filtro::todos) {
        std::vector<unsigned char> registro(static_cast<std::size_t>(fuente_.tamano()));
        if (!fuente_.leer(destino, registro.data()) || !pasa(registro.data())) {
            filtro_ = filtro::todos; // the slot asked for is shown whatever its status
            mensaje_ = "filtro: todos";
        }
    }
    cursor_ = destino;
    if (std::none_of(filas_.begin(), filas_.end(), [this](const fila_tabla& f) { return f.indice == cursor_; })) {
        primera_ = cursor_;
    }
    encuadrar();
    return true;
}

void editor::cambiar_filtro() {
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return;
    }
    const filtro antes = filtro_;
    filtro_ = static_cast<filtro>((static_cast<int>(filtro_) + 1) % 4);
    mensaje_ = std::string("filtro: ") + nombre_filtro(filtro_);
    const std::int32_t desde = std::max(cursor_, 0);
    detenida_ = false;
    auto s = siguiente(desde, +1);
    if (!s && !detenida_) {
        s = siguiente(desde - 1, -1);
    }
    if (detenida_) {
        // Not known whether any slot passes: the filter stays as it was.
        filtro_ = antes;
        if (mensaje_.rfind("filtro: ", 0) == 0) {
            mensaje_ = std::string("busqueda detenida; filtro: ") + nombre_filtro(antes);
        }
        encuadrar();
        return;
    }
    cursor_ = s.value_or(-1);
    primera_ = std::max(cursor_, 0);
    encuadrar();
    if (cursor_ < 0) {
        mensaje_ += ": ningun registro";
    }
}

std::vector<columna_tabla> editor::columnas(int ancho_) const {
    std::vector<columna_tabla> cols;
    int x = 1; // column 0 holds the in-use mark
    const auto poner = [&](int campo, int w) {
        const int cabe = std::min(w, ancho_ - x);
        if (cabe <= 0) {
            return false;
        }
        cols.push_back({campo, x, cabe});
        x += cabe + 2;
        return cabe == w;
    };
    poner(-1, std::max(8, cifras(std::max(fuente_.cantidad() - 1, 0))));
    if (con_estado_) {
        poner(-2, 11); // "desconocido"
    }
    for (std::size_t i = primer_campo_; i < esquema_.campos.size(); ++i) {
        const campo& c = esquema_.campos[i];
        const int w = std::max(ancho(para_terminal(c.nombre, salida_terminal::pantalla)), ancho_columna(c));
        // A field that does not fit whole is shown cut only when it is the
        // first one after the fixed columns.
        if (x + w > ancho_ && i != primer_campo_) {
            break;
        }
        if (!poner(static_cast<int>(i), w)) {
            break;
        }
    }
    return cols;
}

void editor::columna_izquierda() {
    if (primer_campo_ > 0) {
        --primer_campo_;
    }
}

void editor::columna_derecha(int ancho_) {
    const std::vector<columna_tabla> cols = columnas(ancho_);
    const int ultimo = static_cast<int>(esquema_.campos.size()) - 1;
    const bool entero =
        !cols.empty() && cols.back().campo == ultimo &&
        cols.back().ancho >= std::max(ancho(para_terminal(esquema_.campos.back().nombre, salida_terminal::pantalla)),
                                      ancho_columna(esquema_.campos.back()));
    if (!entero && primer_campo_ + 1 < esquema_.campos.size()) {
        ++primer_campo_;
    }
}

std::string editor::celda(const fila_tabla& f, const columna_tabla& c, salida_terminal donde) const {
    if (c.campo == -1) {
        return std::to_string(f.indice);
    }
    if (!f.leido) {
        return c.campo == -2 ? "ilegible" : ""; // its bytes are not known: nothing of them is shown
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

hallazgo editor::buscar(const std::string& texto) {
    busqueda_ = texto;
    if (cursor_ < 0 || texto.empty()) {
        mensaje_ = "nada que buscar";
        return hallazgo::no_hallado;
    }
    hallazgo como = hallazgo::no_hallado;
    std::string apoyo;
    const auto s = buscar_desde(cursor_, +1, como, [&](const unsigned char* registro) {
        if (!pasa(registro) || (con_estado_ && registro[0] == directo::estado::vacio)) {
            return false;
        }
        return std::any_of(esquema_.campos.begin(), esquema_.campos.end(),
                           [&](const campo& c) { return contiene(c, registro, texto, apoyo); });
    });
    if (s) {
        cursor_ = *s;
        if (std::none_of(filas_.begin(), filas_.end(), [this](const fila_tabla& f) { return f.indice == cursor_; })) {
            primera_ = cursor_;
        }
        encuadrar();
        mensaje_ = "hallado en el registro " + std::to_string(*s);
    } else if (como == hallazgo::detenido) {
        if (mensaje_.rfind("registro ", 0) != 0) {
            mensaje_ = "busqueda detenida";
        }
    } else {
        mensaje_ = "no se encontro: " + para_terminal(texto);
    }
    return como;
}

hallazgo editor::buscar_siguiente() {
    if (busqueda_.empty()) {
        mensaje_ = "nada que buscar: / busca un texto";
        return hallazgo::no_hallado;
    }
    if (cursor_ < 0) {
        return hallazgo::no_hallado;
    }
    const std::int32_t antes = cursor_;
    if (cursor_ + 1 >= fuente_.cantidad()) {
        mensaje_ = "no se encontro: " + para_terminal(busqueda_);
        return hallazgo::no_hallado;
    }
    cursor_ = cursor_ + 1;
    const hallazgo h = buscar(busqueda_);
    if (h != hallazgo::hallado) {
        cursor_ = antes;
        encuadrar();
    }
    return h;
}

// ---------------------------------------------------------------- locks and writes

bool editor::tomar(std::int32_t indice, std::vector<unsigned char>& registro) {
    const directo::resultado b = fuente_.bloquear(indice);
    // Without record locks the editor works unlocked, as the maintenance
    // loop does there.
    if (!b && b.que != directo::desenlace::sin_bloqueos) {
        mensaje_ = por_que(b);
        return false;
    }
    registro.assign(static_cast<std::size_t>(fuente_.tamano()), 0);
    const directo::resultado r = fuente_.leer(indice, registro.data());
    if (!r) {
        soltar(indice);
        mensaje_ = "registro " + std::to_string(indice) + ": " + por_que(r);
        return false;
    }
    return true;
}

void editor::soltar(std::int32_t indice) { (void)fuente_.desbloquear(indice); }

void editor::cambiar(unsigned char esperado, const char* hecho, const std::function<directo::resultado()>& hacer) {
    if (cursor_ < 0) {
        return;
    }
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return;
    }
    const std::int32_t i = cursor_;
    std::vector<unsigned char> registro;
    if (!tomar(i, registro)) {
        return;
    }
    if (esperado != 0xff && registro[0] != esperado) {
        mensaje_ = "el registro " + std::to_string(i) + " esta " + directo::nombre_estado(registro[0]);
    } else if (esperado == 0xff && registro[0] == directo::estado::vacio) {
        mensaje_ = "el registro " + std::to_string(i) + " ya esta vacio";
    } else {
        const directo::resultado r = hacer();
        mensaje_ = r ? "registro " + std::to_string(i) + " " + hecho
                     : "registro " + std::to_string(i) + ": no se pudo: " + por_que(r);
    }
    soltar(i);
    encuadrar_tras_escribir();
}

void editor::borrar() {
    cambiar(directo::estado::ocupado, "borrado",
            [this] { return fuente_.cambiar_estado(cursor_, directo::estado::borrado); });
}

void editor::recuperar() {
    cambiar(directo::estado::borrado, "recuperado",
            [this] { return fuente_.cambiar_estado(cursor_, directo::estado::ocupado); });
}

void editor::limpiar() {
    cambiar(0xff, "limpiado", [this] { return fuente_.inicializar(cursor_); });
}

void editor::encuadrar_tras_escribir() {
    // Under a filter the cursor's slot may have left it: the next slot that
    // passes takes its place, or the one before.
    if (cursor_ >= 0 && con_estado_ && filtro_ != filtro::todos) {
        auto s = siguiente(cursor_, +1);
        if (!s) {
            s = siguiente(cursor_ - 1, -1);
        }
        cursor_ = s.value_or(-1);
    }
    encuadrar();
}

// ---------------------------------------------------------------- the form

bool editor::abrir(std::int32_t indice) {
    if (forma_) {
        return false;
    }
    formulario f;
    f.indice = indice;
    if (!tomar(indice, f.leido)) {
        return false;
    }
    mensaje_.clear();
    // An empty slot's form starts from the values of zero bytes (0, no date,
    // false), its texts blank.
    const std::vector<unsigned char> ceros(f.leido.size());
    const bool vacio = con_estado_ && f.leido[0] == directo::estado::vacio;
    for (const campo& c : esquema_.campos) {
        linea_editable l;
        if (vacio) {
            l.texto = c.tipo == tipo_campo::texto ? "" : texto_campo(c, ceros.data()).value_or("");
        } else if (const std::optional<std::string> valor = texto_campo(c, f.leido.data())) {
            l.texto = *valor;
        } else if (mensaje_.empty()) {
            mensaje_ = sin_valor(c, f.leido.data()); // the field starts blank
        }
        l.fin();
        f.campos.push_back(std::move(l));
    }
    forma_ = std::move(f);
    return true;
}

bool editor::alta() {
    if (cursor_ < 0 && fuente_.cantidad() == 0) {
        mensaje_ = "el archivo no tiene registros";
        return false;
    }
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return false;
    }
    std::int32_t desde = std::max(cursor_, 0);
    for (;;) {
        hallazgo como = hallazgo::no_hallado;
        const auto s =
            buscar_desde(desde, +1, como, [](const unsigned char* r) { return r[0] == directo::estado::vacio; });
        if (!s) {
            if (como == hallazgo::no_hallado) {
                mensaje_ = "no hay registros vacios desde el registro " + std::to_string(std::max(cursor_, 0));
            }
            return false;
        }
        if (!abrir(*s)) {
            if (mensaje_ == "Registro en uso") {
                desde = *s + 1; // another program is filling it: the next one
                continue;
            }
            return false;
        }
        if (forma_->leido[0] != directo::estado::vacio) {
            // Filled by another program since the scan read it.
            cerrar();
            desde = *s + 1;
            continue;
        }
        if (filtro_ != filtro::todos && filtro_ != filtro::vacios) {
            filtro_ = filtro::todos;
        }
        cursor_ = *s;
        if (std::none_of(filas_.begin(), filas_.end(), [this](const fila_tabla& fi) { return fi.indice == cursor_; })) {
            primera_ = cursor_;
        }
        encuadrar();
        return true;
    }
}

bool editor::grabar() {
    if (!forma_) {
        return false;
    }
    formulario& f = *forma_;
    std::vector<unsigned char> nuevo = f.leido;
    for (std::size_t i = 0; i < esquema_.campos.size(); ++i) {
        const std::string problema = guardar_campo(esquema_.campos[i], f.campos[i].texto, nuevo.data());
        if (!problema.empty()) {
            mensaje_ = problema;
            f.actual = i;
            return false;
        }
    }
    if (con_estado_ && nuevo[0] == directo::estado::vacio) {
        nuevo[0] = directo::estado::ocupado;
    }
    // The slot must still be in the file: a write past a file that another
    // program cut short would make it long again, with a hole.
    std::vector<unsigned char> ahora(nuevo.size());
    if (const directo::resultado l = fuente_.leer(f.indice, ahora.data()); !l) {
        mensaje_ = "registro " + std::to_string(f.indice) + ": no se pudo grabar: " + por_que(l);
        return false;
    }
    const directo::resultado r = fuente_.grabar(f.indice, nuevo.data());
    if (!r) {
        mensaje_ = "registro " + std::to_string(f.indice) + ": no se pudo grabar: " + por_que(r);
        return false;
    }
    mensaje_ = "registro " + std::to_string(f.indice) + " grabado";
    const std::string hecho = mensaje_;
    cerrar();
    mensaje_ = hecho;
    return true;
}

void editor::cerrar() {
    if (!forma_) {
        return;
    }
    const std::int32_t i = forma_->indice;
    forma_.reset();
    soltar(i);
    encuadrar_tras_escribir();
}

} // namespace comando
