#include "fila_csv.hpp"

#include "fallo.hpp"
#include "piezas.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace comando {
namespace {

bytes_especiales especiales_con(char separador) {
    bytes_especiales e{};
    for (const char b : {separador, '"', '\r', '\n'}) {
        e[static_cast<unsigned char>(b)] = 1;
    }
    return e;
}

const bytes_especiales& especiales_coma() {
    static const bytes_especiales e = especiales_con(',');
    return e;
}

// The most bytes the field's CSV value takes: quotes around it, and each
// quote of a text written as its bytes doubled.
std::size_t ancho_csv(const escritura& w) {
    if (w.ancho == piezas::sin_limite) {
        return piezas::sin_limite;
    }
    return (w.cita == cita_csv::al_escribir ? 2 * w.ancho : w.ancho) + 2;
}

// A text whose width is not known before it is made: appended, then quoted
// in place there.
bool agregar_citado(std::string& salida, const campo& c, const unsigned char* registro,
                    const bytes_especiales& especial) {
    const std::size_t desde = salida.size();
    if (!agregar_texto(salida, c, registro)) {
        return false;
    }
    const std::size_t fin = salida.size();
    const auto comillas =
        static_cast<std::size_t>(std::count(salida.begin() + static_cast<std::ptrdiff_t>(desde), salida.end(), '"'));
    salida.resize(fin + comillas + 2);
    char* const inicio = salida.data() + desde;
    salida.resize(
        static_cast<std::size_t>(piezas::entre_comillas(inicio, inicio + (fin - desde), especial) - salida.data()));
    return true;
}

bool pide_comillas(std::string_view valor, char separador) {
    return std::any_of(valor.begin(), valor.end(),
                       [&](char ch) { return ch == separador || ch == '"' || ch == '\r' || ch == '\n'; });
}

} // namespace

char separador_de(const std::string& texto) {
    if (texto == "tab") {
        return '\t';
    }
    if (texto.size() != 1) {
        throw fallo{uso, "--separador: debe ser un byte, o tab: " + mostrado(texto)};
    }
    if (texto[0] == '"' || texto[0] == '\r' || texto[0] == '\n') {
        throw fallo{uso, "--separador: no puede ser la comilla ni un fin de línea"};
    }
    return texto[0];
}

void agregar_cadena_csv(std::string& salida, std::string_view valor, char separador) {
    if (!pide_comillas(valor, separador)) {
        salida += valor;
        return;
    }
    salida += '"';
    for (const char ch : valor) {
        salida += ch;
        if (ch == '"') {
            salida += '"';
        }
    }
    salida += '"';
}

bool agregar_valor_csv(std::string& salida, const campo& c, const unsigned char* registro) {
    const escritura w = c.tipo->escritor(c);
    if (w.poner == nullptr) {
        return agregar_citado(salida, c, registro, especiales_coma());
    }
    const std::size_t antes = salida.size();
    salida.resize(antes + ancho_csv(w));
    char* const inicio = salida.data() + antes;
    // Numbers, dates, flags and hexadecimal need no quotes.
    const bytes_especiales* especial = w.cita == cita_csv::nunca ? nullptr : &especiales_coma();
    char* const fin = w.poner(inicio, c, registro + c.desplazamiento, especial);
    salida.resize(fin == nullptr ? antes : static_cast<std::size_t>(fin - salida.data()));
    return fin != nullptr;
}

fila_csv::fila_csv(const std::vector<const campo*>& campos, char separador)
    : separador_(separador), especial_(especiales_con(separador)) {
    std::size_t resto = 1; // the line end
    for (auto c = campos.rbegin(); c != campos.rend(); ++c) {
        const escritura w = (*c)->tipo->escritor(**c);
        // A text's writer quotes it as it writes it; through a page's table
        // it sees the first byte of each character, which finds a separator
        // that is ASCII. Numbers and dates hold no quote, CR or LF: only a
        // separator that may be one of their bytes makes them quoted.
        const bool citar = w.cita == cita_csv::al_escribir ||
                           (w.cita == cita_csv::al_escribir_ascii && static_cast<unsigned char>(separador) < 0x80);
        const bool comillas = !citar && (w.cita != cita_csv::nunca || separador != ',');
        const std::size_t ancho = ancho_csv(w);
        pasos_.push_back({*c, w.poner, static_cast<std::size_t>((*c)->desplazamiento), citar, comillas, resto});
        resto += 1 + (ancho == piezas::sin_limite ? 0 : ancho);
    }
    std::reverse(pasos_.begin(), pasos_.end());
    ancho_ = resto + 20; // the slot's number (at most 19 digits) and its separator
}

const campo* fila_csv::agregar(std::string& salida, std::int64_t indice, std::string_view estado,
                               const unsigned char* registro) const {
    std::size_t hecho = salida.size();
    salida.resize(hecho + ancho_ + estado.size());
    char* en = std::to_chars(salida.data() + hecho, salida.data() + hecho + 19, indice).ptr;
    *en++ = separador_;
    std::memcpy(en, estado.data(), estado.size());
    en += estado.size();
    for (const paso& p : pasos_) {
        *en++ = separador_;
        if (p.poner == nullptr) {
            salida.resize(static_cast<std::size_t>(en - salida.data()));
            if (!agregar_citado(salida, *p.c, registro, especial_)) {
                return p.c;
            }
            hecho = salida.size();
            salida.resize(hecho + p.resto);
            en = salida.data() + hecho;
            continue;
        }
        char* const inicio = en;
        en = p.poner(en, *p.c, registro + p.desplazamiento, p.citar ? &especial_ : nullptr);
        if (en == nullptr) {
            return p.c;
        }
        if (p.comillas) {
            en = piezas::entre_comillas(inicio, en, especial_);
        }
    }
    *en++ = '\n';
    salida.resize(static_cast<std::size_t>(en - salida.data()));
    return nullptr;
}

} // namespace comando
