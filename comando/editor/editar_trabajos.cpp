// The editor's work in the background, a little at a time between keys:
// counting the rows that pass the filter, sorting the view by a column,
// counting a column's values. Each reads every slot once, in slot order and
// in blocks, in memory bounded whatever the file holds.
#include "editar_modelo.hpp"

#include "claves.hpp"
#include "editar_trabajo.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cmath>

namespace comando {
namespace {

constexpr std::size_t bytes_bloque = 65536;

// The counts a frequency table keeps for the screen.
constexpr std::size_t valores_mostrados = 1000;

// What a slot holds in a column that is no value, for sorting and counting:
// an empty slot, bytes that hold no value of the field.
constexpr char sin_nada = '\0';
constexpr char con_valor = '\1';

// Pairs merged between two looks at the clock.
constexpr std::size_t pasos_mezcla = 4096;

std::string por_ciento(double hecho) {
    return std::to_string(static_cast<int>(std::floor(std::clamp(hecho, 0.0, 1.0) * 100))) + "%";
}

} // namespace

bool editor::trabajando() const { return conteo_ != nullptr || tarea_ != nullptr; }

void editor::empezar_conteo() {
    pasan_.reset();
    conteo_.reset();
    if (tarea_ && tarea_->tipo == trabajo::clase::frecuencia) {
        tarea_.reset(); // it counted the rows of another filter
    }
    if ((con_estado_ && filtro_ != filtro_estado::todos) || filtro_busqueda_) {
        conteo_ = std::make_unique<trabajo>(trabajo::clase::conteo, cantidad_);
    }
}

void editor::detener() {
    if (tarea_) {
        mensaje_ = tarea_->tipo == trabajo::clase::orden ? "orden detenido" : "cuenta de valores detenida";
        tarea_.reset();
    } else if (conteo_) {
        mensaje_ = "cuenta de filas detenida";
        conteo_.reset();
    }
}

std::optional<std::int64_t> editor::filas_que_pasan() const { return pasan_; }

std::string editor::progreso() const {
    const auto hecho = [](const trabajo& t) {
        return t.hasta > 0 ? static_cast<double>(t.siguiente) / static_cast<double>(t.hasta) : 1.0;
    };
    if (tarea_) {
        const trabajo& t = *tarea_;
        const std::string columna = para_terminal(nombre_columna(esquema_, t.campo));
        if (t.tipo == trabajo::clase::orden) {
            // Reading the keys is the first half, merging them the second.
            const double h = t.mezclando ? 0.5 + t.orden->avance() / 2 : hecho(t) / 2;
            return "ordenando por " + columna + " " + por_ciento(h);
        }
        return "contando los valores de " + columna + " " + por_ciento(hecho(t));
    }
    if (conteo_) {
        return "contando filas " + por_ciento(hecho(*conteo_));
    }
    return {};
}

std::string editor::orden() const {
    if (!orden_ && !descendente_) {
        return {};
    }
    const std::string columna = para_terminal(nombre_columna(esquema_, columna_orden_));
    return columna + (descendente_ ? " descendente" : " ascendente");
}

void editor::ordenar(bool descendente) {
    olvidar();
    if (columna_ == columna_registro) {
        // By slot: the file's own order, either way, with nothing to sort.
        const std::int64_t estaba = cursor();
        sin_orden();
        descendente_ = descendente;
        columna_orden_ = columna_registro;
        if (const auto p = posicion_de(estaba)) {
            posicion_ = *p;
            primera_ = posicion_;
        }
        mensaje_ = descendente ? "orden: registro descendente" : "orden: por registro";
        encuadrar();
        return;
    }
    tarea_ = std::make_unique<trabajo>(trabajo::clase::orden, cantidad_);
    tarea_->campo = columna_;
    tarea_->descendente = descendente;
    tarea_->orden = std::make_unique<ordenador>();
    mensaje_.clear();
}

void editor::contar_valores() {
    olvidar();
    if (columna_ == columna_registro) {
        mensaje_ = "cada registro tiene su número";
        return;
    }
    tarea_ = std::make_unique<trabajo>(trabajo::clase::frecuencia, cantidad_);
    tarea_->campo = columna_;
    tarea_->valores = std::make_unique<frecuencias>();
    mensaje_.clear();
}

std::optional<tabla_frecuencias> editor::tomar_frecuencias() {
    std::optional<tabla_frecuencias> t = std::move(frecuencias_);
    frecuencias_.reset();
    return t;
}

void editor::valor_de(trabajo& t, const unsigned char* registro, bool clave) {
    t.clave.clear();
    if (t.campo == columna_estado) {
        t.clave += con_valor;
        const unsigned char estado = estado_de(esquema_, registro);
        t.clave += clave ? std::string(1, static_cast<char>(estado)) : directo::nombre_estado(estado);
        return;
    }
    if (con_estado_ && estado_de(esquema_, registro) == directo::estado::vacio) {
        t.clave = std::string(1, sin_nada) + "v";
        return;
    }
    const campo& c = esquema_.campos[static_cast<std::size_t>(t.campo)];
    t.clave += con_valor;
    if (!(clave ? agregar_clave(t.clave, c, registro, t.apoyo, exacta_) : agregar_texto(t.clave, c, registro))) {
        t.clave = std::string(1, sin_nada) + "?";
    }
}

bool editor::leer_tramo(trabajo& t) {
    if (t.siguiente >= t.hasta) {
        return false;
    }
    const auto tamano = static_cast<std::size_t>(fuente_.tamano());
    const std::int64_t n =
        std::min(static_cast<std::int64_t>(std::max<std::size_t>(1, bytes_bloque / tamano)), t.hasta - t.siguiente);
    t.bloque.resize(static_cast<std::size_t>(n) * tamano);
    std::int64_t leidos = 0;
    const directo::resultado r = fuente_.leer(t.siguiente, n, t.bloque.data(), leidos);
    for (std::int64_t k = 0; k < leidos; ++k) {
        const unsigned char* registro = t.bloque.data() + static_cast<std::size_t>(k) * tamano;
        if (!pasa(registro)) {
            continue;
        }
        ++t.cuenta;
        if (t.tipo == trabajo::clase::orden) {
            valor_de(t, registro, true);
            if (!t.orden->agregar(t.clave, t.siguiente + k)) {
                return false;
            }
        } else if (t.tipo == trabajo::clase::frecuencia) {
            valor_de(t, registro, false);
            t.valores->contar(t.clave);
        }
    }
    // A file cut short by another program ends the pass where it ends.
    t.siguiente = !r || leidos < n ? t.hasta : t.siguiente + n;
    return true;
}

void editor::terminar_lectura(trabajo& t) {
    switch (t.tipo) {
    case trabajo::clase::conteo:
        pasan_ = t.cuenta;
        conteo_.reset();
        return;
    case trabajo::clase::orden:
        if (!t.orden->problema().empty()) {
            mensaje_ = "no se pudo ordenar: " + t.orden->problema();
            tarea_.reset();
        } else {
            t.mezclando = true;
        }
        return;
    case trabajo::clase::frecuencia: {
        tabla_frecuencias f;
        f.campo = t.campo;
        f.valores = t.valores->mayores(valores_mostrados);
        f.total = t.valores->total();
        f.exacta = t.valores->exacta();
        f.distintos = t.valores->distintos();
        frecuencias_ = std::move(f);
        tarea_.reset();
        return;
    }
    }
}

void editor::trabajar(std::chrono::steady_clock::time_point hasta) {
    while (ahora() < hasta && (tarea_ || conteo_)) {
        trabajo& t = tarea_ ? *tarea_ : *conteo_;
        if (t.tipo == trabajo::clase::orden && t.mezclando) {
            if (t.orden->mezclar(pasos_mezcla)) {
                terminar_orden();
            }
        } else if (!leer_tramo(t)) {
            terminar_lectura(t);
        }
    }
}

void editor::terminar_orden() {
    trabajo& t = *tarea_;
    if (!t.orden->problema().empty()) {
        mensaje_ = "no se pudo ordenar: " + t.orden->problema();
        tarea_.reset();
        return;
    }
    const std::int64_t estaba = cursor();
    orden_ = t.orden->tomar();
    descendente_ = t.descendente;
    columna_orden_ = t.campo;
    const std::int64_t filas = orden_->cantidad();
    tarea_.reset();
    olvidar();
    // The row that was current stays current, when it is among them.
    posicion_ = filas == 0 ? -1 : posicion_de(estaba).value_or(0);
    primera_ = std::max<std::int64_t>(posicion_, 0);
    encuadrar();
    mensaje_ = "orden: " + orden() + " (" + std::to_string(filas) + (filas == 1 ? " fila)" : " filas)");
}

} // namespace comando
