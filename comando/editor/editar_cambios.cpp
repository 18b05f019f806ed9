// The editor's changes to the file: status changes, copies, the form, the
// slot added at the end, and undoing them. Each is made under the slot's
// record lock, and only while the file still holds the slot.
#include "editar_modelo.hpp"

#include "editar_trabajo.hpp"
#include "editar_valores.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>

namespace comando {
namespace {

// The changes kept for undoing; older ones are forgotten.
constexpr std::size_t hasta_deshacer = 100;

bool todo_cero(const std::vector<unsigned char>& r) {
    return std::all_of(r.begin(), r.end(), [](unsigned char b) { return b == 0; });
}

} // namespace

bool editor::tomar(std::int64_t indice, std::vector<unsigned char>& registro) {
    const directo::resultado b = fuente_.bloquear(indice);
    // Without record locks the editor works unlocked, as the maintenance
    // loop does there.
    if (!b && b.que != directo::desenlace::sin_bloqueos) {
        mensaje_ = por_que(b);
        return false;
    }
    registro.assign(static_cast<std::size_t>(fuente_.tamano()), 0);
    std::int64_t leidos = 0;
    const directo::resultado r = fuente_.leer(indice, 1, registro.data(), leidos);
    if (!r || leidos != 1) {
        soltar(indice);
        mensaje_ = "registro " + mostrado(indice) + ": " +
                   por_que(r ? directo::resultado{directo::desenlace::fuera_del_archivo} : r);
        return false;
    }
    return true;
}

void editor::soltar(std::int64_t indice) { (void)fuente_.desbloquear(indice); }

directo::resultado editor::escribir(std::int64_t indice, const std::vector<unsigned char>& antes,
                                    const std::vector<unsigned char>& despues, bool recordar) {
    const bool solo_estado = estado_clasico(esquema_) && solo_cambia_estado(esquema_, antes.data(), despues.data());
    // One byte arrives whole or not at all; a slot is put back when its write
    // stops part-way (a status field of several bytes too).
    const directo::resultado r =
        solo_estado ? fuente_.cambiar_estado(indice, despues[0]) : fuente_.grabar(indice, despues.data(), antes.data());
    if (!r) {
        return r;
    }
    if (recordar) {
        hechos_.push_back({indice, antes, despues});
        if (hechos_.size() > hasta_deshacer) {
            hechos_.pop_front();
        }
    }
    // The rows that pass the filter, counted or being counted, by one more or less.
    const int cambio = (pasa(despues.data()) ? 1 : 0) - (pasa(antes.data()) ? 1 : 0);
    if (pasan_) {
        *pasan_ += cambio;
    } else if (conteo_ && indice < conteo_->siguiente) {
        conteo_->cuenta += cambio;
    }
    // The row shows what this editor wrote, not marked as another's change.
    for (fila_tabla& f : filas_) {
        if (f.indice == indice) {
            f.registro = despues;
            f.leida = lectura::leida;
        }
    }
    return r;
}

void editor::encuadrar_tras_escribir() {
    // Under a filter the cursor's slot may have left it: the next row that
    // passes takes its place, or the one before.
    olvidar();
    if (posicion_ >= 0 && ((con_estado_ && filtro_ != filtro_estado::todos) || filtro_busqueda_)) {
        auto s = siguiente(posicion_, +1);
        if (!s) {
            s = siguiente(posicion_ - 1, -1);
        }
        posicion_ = s.value_or(-1);
    }
    encuadrar();
}

// ---------------------------------------------------------------- status changes

void editor::cambiar(unsigned char esperado, const char* hecho, unsigned char nuevo_estado, bool limpiar_) {
    if (posicion_ < 0) {
        return;
    }
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return;
    }
    // Where no slot is ever empty (dBASE), a record is deleted, not wiped.
    if (limpiar_ && !con_vacio(esquema_)) {
        mensaje_ = "este formato no tiene estado vacío: un registro se borra, no se limpia";
        return;
    }
    const std::int64_t i = cursor();
    std::vector<unsigned char> registro;
    if (!tomar(i, registro)) {
        encuadrar_tras_escribir();
        return;
    }
    const unsigned char estado = estado_de(esquema_, registro.data());
    if (!limpiar_ && estado != esperado) {
        mensaje_ = "el registro " + mostrado(i) + " está " + directo::nombre_estado(estado);
    } else if (limpiar_ && estado == directo::estado::vacio) {
        mensaje_ = "el registro " + mostrado(i) + " ya está vacío";
    } else {
        std::vector<unsigned char> nuevo = registro;
        if (limpiar_) {
            vaciar(esquema_, nuevo.data());
        } else {
            poner_estado(esquema_, nuevo.data(), nuevo_estado);
        }
        const directo::resultado r = escribir(i, registro, nuevo, true);
        mensaje_ =
            r ? "registro " + mostrado(i) + " " + hecho : "registro " + mostrado(i) + ": no se pudo: " + por_que(r);
    }
    soltar(i);
    encuadrar_tras_escribir();
}

void editor::borrar() { cambiar(directo::estado::ocupado, "borrado", directo::estado::borrado, false); }

void editor::recuperar() { cambiar(directo::estado::borrado, "recuperado", directo::estado::ocupado, false); }

void editor::limpiar() { cambiar(0, "limpiado", 0, true); }

copia editor::copiar(std::int64_t destino, bool reemplazar) {
    olvidar();
    if (posicion_ < 0) {
        return copia::no_hecha;
    }
    const std::int64_t origen = cursor();
    if (destino < 0 || destino >= cantidad_) {
        mensaje_ = no_hay_registro(mostrado(destino), cantidad_);
        return copia::no_hecha;
    }
    const auto d = static_cast<std::int64_t>(destino);
    if (d == origen) {
        mensaje_ = "el registro " + mostrado(d) + " es el mismo";
        return copia::no_hecha;
    }
    std::vector<unsigned char> copiado;
    if (!tomar(origen, copiado)) {
        return copia::no_hecha;
    }
    soltar(origen);
    std::vector<unsigned char> habia;
    if (!tomar(d, habia)) {
        return copia::no_hecha;
    }
    const bool ocupado = con_estado_ ? estado_de(esquema_, habia.data()) != directo::estado::vacio : !todo_cero(habia);
    copia como = copia::hecha;
    if (ocupado && !reemplazar) {
        mensaje_ = "el registro " + mostrado(d) + " no está vacío";
        como = copia::ocupado;
    } else if (const directo::resultado r = escribir(d, habia, copiado, true); !r) {
        mensaje_ = "registro " + mostrado(d) + ": no se pudo copiar: " + por_que(r);
        como = copia::no_hecha;
    }
    soltar(d);
    if (como == copia::hecha) {
        (void)ir_a(d);
        mensaje_ = "registro " + mostrado(origen) + " copiado al registro " + mostrado(d);
    } else {
        encuadrar();
    }
    return como;
}

bool editor::deshacer() {
    olvidar();
    if (hechos_.empty()) {
        mensaje_ = "nada que deshacer";
        return false;
    }
    const cambio_hecho c = hechos_.back();
    const std::string registro = "registro " + mostrado(c.indice);
    std::vector<unsigned char> ahora_;
    if (!tomar(c.indice, ahora_)) {
        // Held by another program: it may be undone once let go. Gone from the
        // file: there is nothing to undo.
        if (mensaje_ != "Registro en uso") {
            hechos_.pop_back();
            mensaje_ = "no se deshace: " + mensaje_;
        } else {
            mensaje_ = "no se deshace por ahora: " + registro + " en uso por otro programa";
        }
        encuadrar();
        return false;
    }
    hechos_.pop_back();
    bool hecho = false;
    if (ahora_ != c.despues) {
        mensaje_ = "no se deshace: otro programa cambió el " + registro + " después";
    } else {
        // A slot added at the end is emptied: the file keeps its length.
        const std::vector<unsigned char> vuelta =
            c.antes.empty() ? std::vector<unsigned char>(ahora_.size(), 0) : c.antes;
        const directo::resultado r = escribir(c.indice, ahora_, vuelta, false);
        hecho = r.bien();
        mensaje_ = !r                ? "no se deshace: " + registro + ": " + por_que(r)
                   : c.antes.empty() ? "deshecho: " + registro + " vacío (el archivo conserva su largo)"
                                     : "deshecho: " + registro + " como estaba";
    }
    soltar(c.indice);
    if (hecho) {
        const std::string dicho = mensaje_;
        (void)ir_a(c.indice);
        mensaje_ = dicho;
    } else {
        encuadrar();
    }
    return hecho;
}

// ---------------------------------------------------------------- the form

namespace {

// The form's lines for a slot's bytes. An empty slot's start from the values
// of zero bytes (0, no date, false), selected so that typing replaces them,
// its texts blank.
void llenar(formulario& f, const esquema& e, bool vacio, std::string& problema) {
    const std::vector<unsigned char> ceros(f.leido.size());
    for (const campo& c : e.campos) {
        linea_editable l;
        if (vacio) {
            l.texto = c.tipo->libre ? "" : texto_campo(c, ceros.data()).value_or("");
        } else if (const std::optional<std::string> valor = texto_campo(c, f.leido.data())) {
            l.texto = *valor;
        } else if (problema.empty()) {
            problema = sin_valor(c, f.leido.data()); // the field starts blank; left so, its bytes stay
        }
        l.fin();
        l.seleccionada = vacio && !l.texto.empty();
        f.iniciales.push_back(l.texto);
        f.campos.push_back(std::move(l));
    }
}

struct problema_campo {
    std::size_t campo;
    std::string mensaje;
};

// The form's fields into `nuevo`, the slot as read: those changed as
// importar takes them; those left as they were keep their bytes, even when
// they hold no value, but an empty slot's (`vacio`) take the zero bytes its
// form showed, which must then hold a value (a packed decimal's do not).
std::optional<problema_campo> poner_campos(const esquema& e, const formulario& f, bool vacio,
                                           std::vector<unsigned char>& nuevo) {
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        const campo& c = e.campos[i];
        if (f.campos[i].texto != f.iniciales[i]) {
            if (std::string problema = guardar_campo(c, f.campos[i].texto, nuevo.data()); !problema.empty()) {
                return problema_campo{i, std::move(problema)};
            }
        } else if (vacio) {
            std::fill_n(nuevo.begin() + c.desplazamiento, c.largo, 0);
            if (const std::optional<std::string> razon = revisar(c, nuevo.data())) {
                return problema_campo{i, *razon + " (escriba un valor)"};
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool editor::abrir(std::int64_t indice) {
    if (forma_) {
        return false;
    }
    formulario f;
    f.indice = indice;
    if (!tomar(indice, f.leido)) {
        return false;
    }
    mensaje_.clear();
    llenar(f, esquema_, con_estado_ && estado_de(esquema_, f.leido.data()) == directo::estado::vacio, mensaje_);
    forma_ = std::move(f);
    return true;
}

bool editor::abrir_actual() { return posicion_ >= 0 && abrir(cursor()); }

std::optional<std::int64_t> editor::primer_vacio(std::int64_t desde) {
    for (std::int64_t i = desde; i < cantidad_; ++i) {
        if ((i - desde) % 4096 == 4095 && avance_ && !avance_(i, cantidad_)) {
            mensaje_ = "búsqueda detenida";
            return std::nullopt;
        }
        directo::resultado r;
        const unsigned char* registro = leer_slot(i, +1, r);
        if (registro != nullptr && estado_de(esquema_, registro) == directo::estado::vacio) {
            return i;
        }
    }
    mensaje_ = "no hay registros vacíos desde el registro " + mostrado(desde) + "; A agrega uno al final";
    return std::nullopt;
}

bool editor::alta() {
    olvidar();
    if (posicion_ < 0 && cantidad_ == 0) {
        mensaje_ = "el archivo no tiene registros; A agrega uno al final";
        return false;
    }
    if (!con_estado_) {
        mensaje_ = "este formato no tiene byte de estado";
        return false;
    }
    // In slot order from the current row's slot on, whatever the view's order.
    const std::int64_t primero = std::max<std::int64_t>(cursor(), 0);
    std::int64_t desde = primero;
    for (;;) {
        const std::optional<std::int64_t> s = primer_vacio(desde);
        if (!s) {
            if (desde != primero && mensaje_.rfind("no hay", 0) == 0) {
                mensaje_ = "no hay registros vacíos desde el registro " + mostrado(primero) + "; A agrega uno al final";
            }
            return false;
        }
        desde = *s + 1;
        if (!abrir(*s)) {
            if (mensaje_ == "Registro en uso") {
                continue; // another program is filling it: the next one
            }
            return false;
        }
        if (estado_de(esquema_, forma_->leido.data()) == directo::estado::vacio) {
            break;
        }
        // Filled by another program since the scan read it.
        forma_.reset();
        soltar(*s);
    }
    const std::int64_t i = forma_->indice;
    if ((filtro_ != filtro_estado::todos && filtro_ != filtro_estado::vacios) || filtro_busqueda_) {
        filtro_ = filtro_ == filtro_estado::vacios ? filtro_estado::vacios : filtro_estado::todos;
        filtro_busqueda_.reset();
        empezar_conteo();
    }
    poner_cursor(i);
    return true;
}

bool editor::alta_al_final() {
    if (forma_) {
        return false;
    }
    olvidar();
    revisar_largo(); // the end is where the file ends now
    const std::int64_t i = cantidad_;
    if (i == INT64_MAX || directo::registros_alcanzables(fuente_.tamano()) <= i) {
        mensaje_ = "el archivo no puede crecer más";
        return false;
    }
    const directo::resultado b = fuente_.bloquear(i);
    if (!b && b.que != directo::desenlace::sin_bloqueos) {
        mensaje_ =
            b.que == directo::desenlace::en_uso ? "otro programa está agregando un registro al final" : por_que(b);
        return false;
    }
    formulario f;
    f.indice = i;
    f.al_final = true;
    f.leido.assign(static_cast<std::size_t>(fuente_.tamano()), 0);
    mensaje_ = "registro nuevo al final: " + mostrado(i);
    std::string problema;
    llenar(f, esquema_, true, problema);
    forma_ = std::move(f);
    return true;
}

bool editor::grabar() {
    if (!forma_) {
        return false;
    }
    formulario& f = *forma_;
    std::vector<unsigned char> nuevo = f.leido;
    // An empty slot's form showed the values of zero bytes, not the bytes a
    // record emptied by its status byte may have left in the slot.
    const bool vacio = f.al_final || (con_estado_ && estado_de(esquema_, f.leido.data()) == directo::estado::vacio);
    if (std::optional<problema_campo> p = poner_campos(esquema_, f, vacio, nuevo)) {
        mensaje_ = std::move(p->mensaje);
        f.actual = p->campo;
        return false;
    }
    if (con_estado_ && vacio) {
        poner_estado(esquema_, nuevo.data(), directo::estado::ocupado);
    }
    const std::int64_t i = f.indice;
    const std::string registro = "registro " + mostrado(i);
    if (f.al_final) {
        if (const directo::resultado r = fuente_.agregar(i, nuevo.data()); !r) {
            mensaje_ = registro + ": no se pudo agregar: " + por_que(r);
            return false;
        }
        cantidad_ = std::max(cantidad_, i + 1);
        hechos_.push_back({i, {}, nuevo});
        if (hechos_.size() > hasta_deshacer) {
            hechos_.pop_front();
        }
        if (pasan_ && pasa(nuevo.data())) {
            ++*pasan_;
        }
        forma_.reset();
        soltar(i);
        (void)ir_a(i);
        mensaje_ = registro + " agregado al final";
        return true;
    }
    // The slot must still be in the file: a write past a file that another
    // program cut short would make it long again, with a hole.
    std::vector<unsigned char> ahora_(nuevo.size());
    std::int64_t leidos = 0;
    if (const directo::resultado l = fuente_.leer(i, 1, ahora_.data(), leidos); !l || leidos != 1) {
        mensaje_ = registro +
                   ": no se pudo grabar: " + por_que(l ? directo::resultado{directo::desenlace::fuera_del_archivo} : l);
        return false;
    }
    if (nuevo == f.leido) {
        cerrar();
        mensaje_ = registro + " sin cambios";
        return true;
    }
    if (const directo::resultado r = escribir(i, f.leido, nuevo, true); !r) {
        mensaje_ = registro + ": no se pudo grabar: " + por_que(r);
        return false;
    }
    cerrar();
    mensaje_ = registro + " grabado";
    return true;
}

void editor::cerrar() {
    if (!forma_) {
        return;
    }
    const std::int64_t i = forma_->indice;
    forma_.reset();
    soltar(i);
    encuadrar_tras_escribir();
}

} // namespace comando
