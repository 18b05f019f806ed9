/*
 * Turns a typed search into a busqueda and tests slots against it. leer_busqueda chooses between
 * plain text and a field comparison; leer_comparacion checks the latter's value and stores it in
 * buscado as text or as a sort key. A buscador then brings a slot's field to the same form, so the
 * conditions that pick text or key in leer_comparacion and en_campo must stay in step.
 */
#include "busqueda.hpp"

#include "claves.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "plegado.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace comando {
namespace {

std::string plegado(std::string_view t) {
    std::string p;
    plegar(p, t);
    return p;
}

// The field a name stands for: columna_estado for estado (with a status byte), the
// field's index, or nothing. Names are compared folded: Codigo is codigo.
std::optional<int> campo_llamado(const esquema& e, std::string_view nombre) {
    const std::string buscado = plegado(nombre);
    if (buscado.empty()) {
        return std::nullopt;
    }
    // With a status byte, estado means the status even if a field has that name; without one, such
    // a field is found below.
    if (con_estado(e) && buscado == "estado") {
        return columna_estado;
    }
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        if (plegado(e.campos[i].nombre) == buscado) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The comparison at the start of `t` and its length, or nothing.
std::optional<std::pair<comparacion, std::size_t>> operador(std::string_view t) {
    // The first match wins, so two-character signs come before their one-character starts:
    // otherwise <=5 would be read as < with the value =5.
    static constexpr std::array<std::pair<std::string_view, comparacion>, 7> operadores{{
        {"<=", comparacion::menor_o_igual},
        {">=", comparacion::mayor_o_igual},
        {"!=", comparacion::distinto},
        {"==", comparacion::igual},
        {"=", comparacion::igual},
        {"<", comparacion::menor},
        {">", comparacion::mayor},
    }};
    for (const auto& [signo, como] : operadores) {
        if (t.substr(0, signo.size()) == signo) {
            return std::pair{como, signo.size()};
        }
    }
    return std::nullopt;
}

// contiene passes this test too, which is why en_campo checks for it separately.
bool de_orden(comparacion c) { return c != comparacion::igual && c != comparacion::distinto; }

// Any status byte but the three: nombre_estado names it "desconocido".
constexpr unsigned char un_desconocido = 0xff;

// The statuses a search names, each by nombre_estado.
constexpr std::array<unsigned char, 4> estados{directo::estado::vacio, directo::estado::ocupado,
                                               directo::estado::borrado, un_desconocido};

// Whether a comparison of two keys holds: `orden` as memcmp gives it.
bool cumple(comparacion como, int orden) {
    switch (como) {
    case comparacion::igual:
        return orden == 0;
    case comparacion::distinto:
        return orden != 0;
    case comparacion::menor:
        return orden < 0;
    case comparacion::menor_o_igual:
        return orden <= 0;
    case comparacion::mayor:
        return orden > 0;
    case comparacion::mayor_o_igual:
        return orden >= 0;
    case comparacion::contiene:
        break;
    }
    return false;
}

} // namespace

std::variant<busqueda, std::string> leer_comparacion(const esquema& e, int campo, comparacion como,
                                                     std::string_view valor, bool exacta) {
    busqueda b;
    b.exacta = exacta;
    b.campo = campo;
    b.como = como;
    if (b.campo == columna_estado) {
        if (de_orden(b.como)) {
            return std::string("estado: se compara con = o !=");
        }
        // Folded even when exacta is set, so Borrado names borrado in either mode.
        b.buscado = plegado(valor);
        for (const unsigned char s : estados) {
            if (b.buscado == directo::nombre_estado(s)) {
                return b;
            }
        }
        return "estado: es vacio, ocupado, borrado o desconocido, no " + para_terminal(valor);
    }
    const comando::campo& c = e.campos[static_cast<std::size_t>(b.campo)];
    if (de_orden(b.como) && !de_magnitud(c)) {
        return "campo " + c.nombre + ": < y > comparan números y fechas";
    }
    // Values of a libre type compared with = or != stay as text and skip escribir_texto, so one
    // the field could not hold is no error.
    if (c.tipo->libre && !de_orden(b.como)) {
        b.buscado = exacta ? std::string(valor) : plegado(valor);
        return b;
    }
    // The value is written into a zeroed slot and read back as a key, just as stored values are,
    // so 042 typed for an integer field gives the same key as a stored 42.
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    if (const std::optional<std::string> problema = escribir_texto(c, valor, registro.data())) {
        return *problema;
    }
    std::string apoyo;
    (void)agregar_clave(b.buscado, c, registro.data(), apoyo, exacta);
    return b;
}

std::variant<busqueda, std::string> leer_busqueda(const esquema& e, std::string_view texto, bool exacta) {
    const std::size_t signo = texto.find_first_of("<>=!");
    if (signo != std::string_view::npos) {
        const std::optional<int> campo = campo_llamado(e, sin_blancos(texto.substr(0, signo)));
        const auto op = operador(texto.substr(signo));
        // Without both a known field and an operator, the whole input is plain text: a=b, when no
        // field is called a, looks for a=b. Once both are found, a bad value is reported, not
        // searched for as text.
        if (campo && op) {
            auto b = leer_comparacion(e, *campo, op->first, sin_blancos(texto.substr(signo + op->second)), exacta);
            if (busqueda* leida = std::get_if<busqueda>(&b)) {
                leida->texto = std::string(texto);
            }
            return b;
        }
    }
    busqueda b;
    b.texto = std::string(texto);
    b.exacta = exacta;
    b.buscado = exacta ? b.texto : plegado(b.texto);
    // find locates an empty text in any string, so letting one through would match slots whatever
    // they hold.
    if (b.buscado.empty()) {
        return std::string("nada que buscar");
    }
    return b;
}

// Only a reference to the layout is kept, so the layout must outlive the buscador.
buscador::buscador(const esquema& e, busqueda b) : e_(e), b_(std::move(b)), con_estado_(con_estado(e)) {}

// A field whose bytes give no value matches nothing, not even !=, because both paths return before
// comparing.
bool buscador::en_campo(const campo& c, const unsigned char* registro) {
    if (b_.como == comparacion::contiene || (c.tipo->libre && !de_orden(b_.como))) {
        apoyo_.clear();
        if (!agregar_texto(apoyo_, c, registro)) {
            return false;
        }
        std::string_view visto = apoyo_;
        if (!b_.exacta) {
            valor_.clear();
            plegar(valor_, apoyo_);
            visto = valor_;
        }
        if (b_.como == comparacion::contiene) {
            return visto.find(b_.buscado) != std::string_view::npos;
        }
        // For distinto the right side is false, so this holds exactly when the texts differ.
        return (visto == b_.buscado) == (b_.como == comparacion::igual);
    }
    clave_.clear();
    if (!agregar_clave(clave_, c, registro, apoyo_, b_.exacta)) {
        return false;
    }
    // compare orders chars as unsigned bytes and puts a prefix first, the order the keys are built
    // for.
    return cumple(b_.como, clave_.compare(b_.buscado));
}

bool buscador::coincide(const unsigned char* registro) {
    const unsigned char estado = estado_de(e_, registro);
    const bool vacio = con_estado_ && estado == directo::estado::vacio;
    // Decided before the empty-slot checks, so estado = vacio can match an empty slot.
    if (b_.campo == columna_estado) {
        return (b_.buscado == directo::nombre_estado(estado)) == (b_.como == comparacion::igual);
    }
    // Empty slots are left out even for !=, so codigo != 5 does not find them.
    if (b_.campo >= 0) {
        return !vacio && en_campo(e_.campos[static_cast<std::size_t>(b_.campo)], registro);
    }
    if (con_estado_) {
        if (std::string_view(directo::nombre_estado(estado)).find(b_.buscado) != std::string_view::npos) {
            return true;
        }
    }
    if (vacio) {
        return false;
    }
    return std::any_of(e_.campos.begin(), e_.campos.end(), [&](const campo& c) { return en_campo(c, registro); });
}

} // namespace comando
