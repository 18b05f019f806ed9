// The editor's table: its columns, the current one, their widths and what a cell shows.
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
namespace {

int cifras(std::int64_t n) {
    int c = 1;
    while (n >= 10) {
        n /= 10;
        ++c;
    }
    return c;
}

} // namespace

// ---------------------------------------------------------------- columns

int editor::ancho_campo(std::size_t i) const {
    const campo& c = esquema_.campos[i];
    return anchos_[i] > 0 ? anchos_[i]
                          : std::max(ancho(para_terminal(c.nombre, salida_terminal::pantalla)), ancho_columna(c));
}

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

void editor::desplazar_campos(int x, int ancho_) {
    const std::size_t n = esquema_.campos.size();
    if (n == 0) {
        return;
    }
    primer_campo_ = std::min(primer_campo_, n - 1);
    if (columna_ >= 0) {
        const auto actual = static_cast<std::size_t>(columna_);
        if (actual < primer_campo_) {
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
    const int digitos = cifras(std::max<std::int64_t>(cantidad_ - 1, 0));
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
    const auto poner = [&](int campo, int w) {
        const int cabe = std::min(w, ancho_ - x);
        if (cabe <= 0) {
            return false;
        }
        cols.push_back({campo, x, cabe});
        x += cabe + 2;
        return cabe == w;
    };
    poner(columna_registro, ancho_registro);
    if (estado) {
        poner(columna_estado, ancho_estado);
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

void editor::columna_izquierda() {
    const int primero = con_estado_ ? columna_estado : columna_registro;
    if (columna_ == 0) {
        columna_ = primero;
    } else if (columna_ > 0) {
        --columna_;
    } else if (columna_ == columna_estado) {
        columna_ = columna_registro;
    }
}

void editor::columna_derecha() {
    const int ultimo = static_cast<int>(esquema_.campos.size()) - 1;
    if (columna_ == columna_registro) {
        columna_ = con_estado_ ? columna_estado : std::min(0, ultimo);
    } else if (columna_ == columna_estado) {
        columna_ = ultimo >= 0 ? 0 : columna_estado;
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
    anchos_[i] = std::clamp(ancho_campo(i) + columnas_, 1, 1000);
    mensaje_ = "ancho de " + para_terminal(esquema_.campos[i].nombre) + ": " + std::to_string(anchos_[i]);
}

bool editor::ir_a_columna(const std::string& nombre) {
    std::string buscado;
    plegar(buscado, nombre);
    // The column named so, or else the first whose name starts so, or else holds it.
    std::vector<std::pair<int, std::string>> nombres{{columna_registro, nombre_columna(esquema_, columna_registro)}};
    if (con_estado_) {
        nombres.emplace_back(columna_estado, nombre_columna(esquema_, columna_estado));
    }
    for (std::size_t i = 0; i < esquema_.campos.size(); ++i) {
        std::string p;
        plegar(p, esquema_.campos[i].nombre);
        nombres.emplace_back(static_cast<int>(i), std::move(p));
    }
    for (const auto& prueba : std::array<std::function<bool(const std::string&)>, 3>{
             [&](const std::string& n) { return n == buscado; },
             [&](const std::string& n) { return n.rfind(buscado, 0) == 0; },
             [&](const std::string& n) { return n.find(buscado) != std::string::npos; }}) {
        for (const auto& [campo, n] : nombres) {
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
    if (c.campo == columna_registro) {
        return mostrado(f.indice);
    }
    if (f.leida != lectura::leida) {
        // Its bytes are not known: nothing of them is shown, and the first
        // column after the slot number says why.
        const bool primera = c.campo == columna_estado || (!con_estado_ && c.campo == static_cast<int>(primer_campo_));
        if (!primera) {
            return "";
        }
        return f.leida == lectura::fuera ? "no existe" : "ilegible";
    }
    if (c.campo == columna_estado) {
        return directo::nombre_estado(estado_de(esquema_, f.registro.data()));
    }
    const campo& cam = esquema_.campos[static_cast<std::size_t>(c.campo)];
    if (con_estado_ && estado_de(esquema_, f.registro.data()) == directo::estado::vacio) {
        return {}; // an empty slot shows no values
    }
    const std::optional<std::string> valor = texto_campo(cam, f.registro.data());
    return valor ? para_terminal(*valor, donde) : "?"; // no value of its type: the form says why
}

} // namespace comando
