// The layout reader fed raw TOML. It either refuses, with exit status 2 and a
// message that names the file and a line the file has, or gives a layout
// whose fields lie inside the slot (past the status byte when there is
// one), overlap nowhere, and have names that differ regardless of ASCII
// case, none of them "registro" or "estado" in any case, nor holding a
// control character. Each type's options are within what the type takes.
// What the file says is checked against the layout with toml++ itself: one
// field for each [[campo]], nombre_1 to nombre_N one after another for
// repeticiones = N.
#include "archivos.hpp"
#include "captura.hpp"
#include "catalogo.hpp"
#include "esquema.hpp"
#include "fallo.hpp"

#include <directo/archivo.hpp>

#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

std::string en_minusculas(std::string s) {
    for (char& c : s) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return s;
}

// No C0 control, DEL or C1 control (as UTF-8).
bool sin_controles(const std::string& nombre) {
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        const auto b = static_cast<unsigned char>(nombre[i]);
        if (b < 0x20 || b == 0x7F ||
            (b == 0xC2 && i + 1 < nombre.size() && static_cast<unsigned char>(nombre[i + 1]) <= 0x9F)) {
            return false;
        }
    }
    return true;
}

// "RUTA:LINEA: regla" or, for text that is no TOML, "RUTA:LINEA:COLUMNA:
// regla", with a line the text has.
void refusal_names_a_line(const comando::fallo& f, const std::string& ruta, const std::string& texto) {
    exigir(f.estado == comando::uso, "a bad layout is a usage error (exit 2)", f.mensaje);
    const std::string inicio = ruta + ":";
    exigir(f.mensaje.starts_with(inicio), "the refusal names the file", f.mensaje);
    std::size_t i = inicio.size();
    std::int64_t linea = 0;
    while (i < f.mensaje.size() && f.mensaje[i] >= '0' && f.mensaje[i] <= '9' && linea < 1'000'000'000) {
        linea = linea * 10 + (f.mensaje[i++] - '0');
    }
    const std::size_t fin_linea = i;
    if (i + 1 < f.mensaje.size() && f.mensaje[i] == ':' && f.mensaje[i + 1] >= '1' && f.mensaje[i + 1] <= '9') {
        ++i;
        while (i < f.mensaje.size() && f.mensaje[i] >= '0' && f.mensaje[i] <= '9') {
            ++i;
        }
    }
    exigir(fin_linea > inicio.size() && f.mensaje.compare(i, 2, ": ") == 0 && f.mensaje.size() > i + 2,
           "the refusal names a line and a rule", f.mensaje);
    const auto lineas = static_cast<std::int64_t>(std::count(texto.begin(), texto.end(), '\n')) + 1;
    exigir(linea >= 1 && linea <= lineas, "the line named is one the file has", f.mensaje);
}

void type_options_in_range(const comando::campo& c) {
    const auto en = [](std::int32_t v, std::initializer_list<std::int32_t> l) {
        return std::find(l.begin(), l.end(), v) != l.end();
    };
    switch (clase_de(c)) {
    case clase_campo::entero:
        exigir(en(c.largo, {1, 2, 4, 8}), "an integer of 1, 2, 4 or 8 bytes", c.nombre);
        break;
    case clase_campo::real:
        exigir(en(c.largo, {4, 8}), "a real of 4 or 8 bytes", c.nombre);
        break;
    case clase_campo::decimal:
        exigir(c.escala >= 0 && c.escala <= 30, "a decimal's scale from 0 to 30", c.nombre);
        exigir(c.formato != comando::formato_decimal::binario || en(c.largo, {1, 2, 4, 8}),
               "a binary decimal of 1, 2, 4 or 8 bytes", c.nombre);
        break;
    case clase_campo::fecha: {
        if (c.patron.empty()) {
            exigir(en(c.largo, {4, 8}), "a unix date of 4 or 8 bytes", c.nombre);
            break;
        }
        exigir(c.partes >= 3 && c.partes <= 6, "a date shows 3 to 6 parts", c.nombre);
        std::int32_t ancho = static_cast<std::int32_t>(c.literales.size());
        // The year (%Y, or %y and its pivot), and the month and day (%m, %d)
        // or else the day of the year (%j).
        const bool dia_del_anio = c.donde_dia_del_anio >= 0;
        exigir(!c.anio_corto || (c.pivote >= 1 && c.pivote <= 9900), "%y has its pivot", c.nombre);
        for (std::size_t i = 0; i < c.donde_partes.size(); ++i) {
            const std::int32_t w = i == 0 ? (c.anio_corto ? 2 : 4) : 2;
            const std::int32_t d = c.donde_partes[i];
            exigir(i == 0 ? d >= 0 : i >= 3 || (d >= 0) != dia_del_anio,
                   "a date pattern has a year, and a month and a day or a day of the year", c.nombre);
            exigir(d == -1 || (d >= 0 && d + w <= c.largo), "a date part lies in its field", c.nombre);
            ancho += d >= 0 ? w : 0;
        }
        if (dia_del_anio) {
            exigir(c.donde_dia_del_anio + 3 <= c.largo, "a date part lies in its field", c.nombre);
            ancho += 3;
        }
        exigir(ancho == c.largo, "a date pattern is as wide as its field", c.nombre);
        for (const auto& [donde, byte] : c.literales) {
            exigir(donde >= 0 && donde < c.largo, "a date's literal byte lies in its field", c.nombre);
        }
        break;
    }
    case clase_campo::logico:
        exigir(c.largo == 1 && c.verdadero != c.falso, "a flag is one byte with two values", c.nombre);
        break;
    case clase_campo::bytes:
        break;
    case clase_campo::texto:
        exigir(c.relleno != comando::relleno_texto::espacios || !c.pagina || c.pagina->espacio() != 0,
               "a blank-padded text has a one-byte blank", c.nombre);
        break;
    case clase_campo::otra:
        break; // a type the catalog does not pick
    }
}

// A field as the file describes it, by toml++: a [[campo]]'s name, or one
// of its repetitions (the k-th of them from 1; 0 without repeticiones), and
// the offset of the first.
struct descrito {
    std::string nombre;
    std::int64_t desplazamiento = 0;
    std::int64_t k = 0;
};

std::vector<descrito> campos_del_archivo(const std::string& texto, const std::string& ruta) {
    std::vector<descrito> campos;
    toml::table raiz;
    try {
        raiz = toml::parse(texto, ruta);
    } catch (const toml::parse_error&) {
        exigir(false, "a layout accepted is TOML");
    }
    const toml::array* lista = raiz["campo"].as_array();
    if (lista == nullptr) {
        return campos;
    }
    for (const toml::node& n : *lista) {
        const toml::table* t = n.as_table();
        exigir(t != nullptr, "every [[campo]] accepted is a table");
        const std::string nombre = (*t)["nombre"].value_or(std::string());
        const std::int64_t desplazamiento = (*t)["desplazamiento"].value_or(std::int64_t{-1});
        const std::optional<std::int64_t> veces = (*t)["repeticiones"].value<std::int64_t>();
        if (!veces) {
            campos.push_back({nombre, desplazamiento, 0});
            continue;
        }
        for (std::int64_t k = 1; k <= *veces; ++k) {
            campos.push_back({nombre + "_" + std::to_string(k), desplazamiento, k});
        }
    }
    return campos;
}

// The header's contents fill it, its count lies inside it in a width the
// count takes, and a "resto" trailer's contents are shorter than a slot.
void frame_is_sound(const comando::esquema& e) {
    const comando::marco_esquema& m = e.marco;
    exigir(m.cabecera >= 0 && m.contenido_cabecera.size() == static_cast<std::size_t>(m.cabecera),
           "the header's contents are the header's size");
    if (m.cuenta) {
        const comando::cuenta_cabecera& k = *m.cuenta;
        exigir(k.bytes == 1 || k.bytes == 2 || k.bytes == 4 || k.bytes == 8, "a count of 1, 2, 4 or 8 bytes");
        exigir(k.desplazamiento >= 0 && std::int64_t{k.desplazamiento} + k.bytes <= m.cabecera,
               "the count lies inside the header");
    }
    exigir(!m.cola_resto || m.contenido_cola.size() < static_cast<std::size_t>(e.tamano),
           "a trailer of what follows the last slot is shorter than a slot");
    exigir(m.con_cola || m.contenido_cola.empty(), "no trailer without [cola]");
}

void layout_is_sound(const comando::esquema& e, const std::string& texto, const std::string& ruta) {
    exigir(e.tamano >= 1 && e.tamano <= directo::tamano_maximo, "a slot size the library takes");
    exigir(e.nombre == "e", "the layout is named after its file", e.nombre);
    const bool con_estado = e.estado == comando::estado_registro::byte;
    std::vector<std::pair<std::int32_t, std::int32_t>> tramos;
    std::set<std::string> vistos;
    for (const comando::campo& c : e.campos) {
        exigir(!c.nombre.empty() && sin_controles(c.nombre), "a name without control characters", c.nombre);
        const std::string bajo = en_minusculas(c.nombre);
        exigir(bajo != "registro" && bajo != "estado", "no field is named as a listing's own column", c.nombre);
        exigir(vistos.insert(bajo).second, "names differ regardless of ASCII case", c.nombre);
        exigir(c.largo >= 1 && c.desplazamiento >= (con_estado ? 1 : 0) &&
                   std::int64_t{c.desplazamiento} + c.largo <= e.tamano,
               "a field lies inside the slot, past the status byte", c.nombre);
        tramos.emplace_back(c.desplazamiento, c.desplazamiento + c.largo);
        type_options_in_range(c);
    }
    exigir(e.primer_registro == 0 || e.primer_registro == 1, "slots numbered from 0 or 1");
    exigir(e.estado_campo.has_value() == (e.estado == comando::estado_registro::campo),
           "a status field exactly with [estado]");
    if (const auto& en = e.estado_campo) {
        const comando::campo& c = en->c;
        exigir(c.largo >= 1 && c.desplazamiento >= 0 && std::int64_t{c.desplazamiento} + c.largo <= e.tamano,
               "the status field lies inside the slot");
        const auto ancho = static_cast<std::size_t>(c.largo);
        exigir(en->ocupado.size() == ancho && en->borrado.size() == ancho && (!en->vacio || en->vacio->size() == ancho),
               "each status value is the field's bytes");
        exigir(en->ocupado != en->borrado, "occupied and deleted differ");
        exigir(!en->vacio_es_borrado || en->vacio.has_value(), "empty as deleted only with an empty value");
        tramos.emplace_back(c.desplazamiento, c.desplazamiento + c.largo); // no field overlaps it
    }
    for (const auto& [desde, bytes] : e.constantes) {
        exigir(!bytes.empty() && desde >= (con_estado ? 1 : 0) &&
                   std::int64_t{desde} + static_cast<std::int64_t>(bytes.size()) <= e.tamano,
               "a constant lies inside the slot, past the status byte");
        exigir(e.vacio.compare(static_cast<std::size_t>(desde), bytes.size(), bytes) == 0,
               "the empty record holds each constant");
        tramos.emplace_back(desde, desde + static_cast<std::int32_t>(bytes.size())); // nothing overlaps it
    }
    exigir(e.vaciado.size() == static_cast<std::size_t>(e.tamano), "an empty slot of the slot's size");
    std::sort(tramos.begin(), tramos.end());
    for (std::size_t i = 1; i < tramos.size(); ++i) {
        exigir(tramos[i - 1].second <= tramos[i].first, "fields do not overlap");
    }
    frame_is_sound(e);
    const std::vector<descrito> descritos = campos_del_archivo(texto, ruta);
    exigir(descritos.size() == e.campos.size(), "one field for each [[campo]] and each repetition");
    for (std::size_t i = 0; i < descritos.size(); ++i) {
        const descrito& d = descritos[i];
        const comando::campo& c = e.campos[i];
        exigir(d.nombre == c.nombre, "the fields in file order, repetitions one by one", d.nombre);
        exigir(d.desplazamiento + std::max<std::int64_t>(d.k - 1, 0) * c.largo == c.desplazamiento,
               "each repetition right after the one before", d.nombre);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const std::string ruta = (carpeta_propia("fuzz_esquema") / "e.toml").string();
    const std::string texto(reinterpret_cast<const char*>(datos), largo);
    escribir(ruta, texto);
    try {
        const comando::esquema e = comando::cargar_esquema(ruta);
        layout_is_sound(e, texto, ruta);
    } catch (const comando::fallo& f) {
        refusal_names_a_line(f, ruta, texto);
    }
    return 0;
}
