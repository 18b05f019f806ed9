/*
 * Turns a TOML layout file into a checked esquema and reads field values out of a record's bytes.
 * cargar_esquema loads the whole text, parses it, checks the top-level keys and the slot size,
 * then has leer_campo check each field alone before it compares the fields in pairs. The first
 * broken rule ends the load with a fallo, so a caller gets a complete layout or none. texto_de and
 * entero_de check nothing themselves: they rely on offsets and lengths that passed those checks
 * and on a record of at least tamano bytes.
 */
#include "esquema.hpp"

#include "fallo.hpp"

#include <directo/directo.hpp>

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace comando {
namespace {

// The whole file, or fallo{uso, "F: reason"}.
std::string leer_todo(const std::string& ruta) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> archivo(std::fopen(ruta.c_str(), "rb"), std::fclose);
    if (!archivo) {
        throw fallo{uso, con_razon(ruta, errno)};
    }
    std::string texto;
    std::array<char, 4096> bloque{};
    std::size_t leidos = 0;
    // fread returns 0 both at the end of the file and on an error, so the loop cannot tell them
    // apart; ferror does so afterwards. A directory, for example, can be opened on Linux and fails
    // only here.
    while ((leidos = std::fread(bloque.data(), 1, bloque.size(), archivo.get())) > 0) {
        texto.append(bloque.data(), leidos);
    }
    if (std::ferror(archivo.get()) != 0) {
        throw fallo{uso, con_razon(ruta, errno)};
    }
    return texto;
}

// Reports a broken rule at a line of the layout file.
struct verificador {
    // A reference, not a copy: the path must outlive the verificador.
    const std::string& ruta;

    [[noreturn]] void rechazar(const toml::source_region& donde, const std::string& regla) const {
        throw fallo{uso, ruta + ":" + std::to_string(std::max<toml::source_index>(donde.begin.line, 1)) + ": " + regla};
    }

    // Every key of `tabla` is one of `conocidas`.
    void solo_claves(const toml::table& tabla, std::initializer_list<std::string_view> conocidas,
                     const std::string& de) const {
        for (const auto& [clave, valor] : tabla) {
            if (std::find(conocidas.begin(), conocidas.end(), clave.str()) == conocidas.end()) {
                rechazar(clave.source(), de + "clave desconocida: " + std::string(clave.str()));
            }
        }
    }

    // The integer at `clave`, within [minimo, maximo].
    std::int32_t entero(const toml::table& tabla, std::string_view clave, std::int64_t minimo, std::int64_t maximo,
                        const std::string& de) const {
        const toml::node* nodo = tabla.get(clave);
        if (nodo == nullptr) {
            rechazar(tabla.source(), de + "falta " + std::string(clave));
        }
        // as_integer gives null for a node of any other type, so 4.0 and "4" are refused with the
        // same message as a number out of range.
        const auto* valor = nodo->as_integer();
        if (valor == nullptr || valor->get() < minimo || valor->get() > maximo) {
            rechazar(nodo->source(), de + std::string(clave) + " debe ser un entero entre " + std::to_string(minimo) +
                                         " y " + std::to_string(maximo));
        }
        // The range check above makes this narrowing exact, provided that the caller's maximo fits
        // in 32 bits.
        return static_cast<std::int32_t>(valor->get());
    }

    std::string texto(const toml::table& tabla, std::string_view clave, const std::string& de) const {
        const toml::node* nodo = tabla.get(clave);
        if (nodo == nullptr) {
            rechazar(tabla.source(), de + "falta " + std::string(clave));
        }
        const auto* valor = nodo->as_string();
        if (valor == nullptr || valor->get().empty()) {
            rechazar(nodo->source(), de + std::string(clave) + " debe ser un texto no vacio");
        }
        return valor->get();
    }
};

// Needs a tamano that is already checked, since the field's end is measured against it. Rules
// between fields, such as repeated names and overlaps, are left to cargar_esquema.
campo leer_campo(const verificador& v, const toml::table& tabla, std::int32_t tamano) {
    campo c;
    // The name is read before the other keys are checked because every later message starts with
    // it; a fault in the name itself has no prefix.
    c.nombre = v.texto(tabla, "nombre", "");
    const std::string de = "campo " + c.nombre + ": ";
    v.solo_claves(tabla, {"nombre", "tipo", "desplazamiento", "largo"}, de);
    if (c.nombre == "registro" || c.nombre == "estado") {
        v.rechazar(tabla["nombre"].node()->source(), de + "el nombre esta reservado a una columna del listado");
    }
    const std::string tipo = v.texto(tabla, "tipo", de);
    if (tipo == "entero") {
        c.tipo = tipo_campo::entero;
        // Even largo = 4 is refused: the key may not appear at all on an entero.
        if (const toml::node* largo = tabla.get("largo")) {
            v.rechazar(largo->source(), de + "un entero ocupa 4 bytes y no lleva largo");
        }
        c.largo = 4;
    } else if (tipo == "texto") {
        c.tipo = tipo_campo::texto;
        c.largo = v.entero(tabla, "largo", 1, directo::tamano_maximo, de);
    } else {
        v.rechazar(tabla["tipo"].node()->source(), de + "tipo debe ser \"entero\" o \"texto\"");
    }
    // The range admits 0 only so that the next test can refuse it with the reason, instead of a
    // plain message about limits.
    c.desplazamiento = v.entero(tabla, "desplazamiento", 0, directo::tamano_maximo, de);
    if (c.desplazamiento == 0) {
        v.rechazar(tabla["desplazamiento"].node()->source(), de + "el byte 0 es el estado del registro");
    }
    // The sum is made in 64 bits so that a large offset plus a large length cannot overflow. With
    // tamano 208, offset 200 and largo 10 it is 210, so the field is refused as bytes 200 to 209.
    if (std::int64_t{c.desplazamiento} + c.largo > tamano) {
        v.rechazar(tabla["desplazamiento"].node()->source(),
                   de + "queda fuera del registro (bytes " + std::to_string(c.desplazamiento) + " a " +
                       std::to_string(std::int64_t{c.desplazamiento} + c.largo - 1) + " de un registro de " +
                       std::to_string(tamano) + ")");
    }
    return c;
}

} // namespace

esquema cargar_esquema(const std::string& ruta) {
    const std::string texto = leer_todo(ruta);
    const verificador v{ruta};
    toml::table raiz;
    try {
        raiz = toml::parse(texto, ruta);
    } catch (const toml::parse_error& e) {
        v.rechazar(e.source(), "no es TOML valido: " + std::string(e.description()));
    }
    v.solo_claves(raiz, {"tamano", "campo"}, "");
    esquema e;
    // Only the last extension goes: dir/clientes.toml gives clientes, and a.b.toml gives a.b.
    e.nombre = std::filesystem::path(ruta).stem().string();
    if (raiz.get("tamano") == nullptr) {
        v.rechazar(toml::source_region{}, "falta tamano");
    }
    e.tamano = v.entero(raiz, "tamano", 1, directo::tamano_maximo, "");
    // The key is optional: without it the layout has a size and no fields.
    if (const toml::node* campos = raiz.get("campo")) {
        if (!campos->is_array_of_tables()) {
            v.rechazar(campos->source(), "campo debe ser una lista de tablas [[campo]]");
        }
        // Runs parallel to e.campos, so that tablas[i] gives the source line of field i. The
        // pointers lead into raiz, which must stay alive and unchanged until the checks end.
        std::vector<const toml::table*> tablas;
        for (const toml::node& elemento : *campos->as_array()) {
            tablas.push_back(elemento.as_table());
            e.campos.push_back(leer_campo(v, *tablas.back(), e.tamano));
        }
        // Compares each pair once and blames the later field, the one at i.
        for (std::size_t i = 0; i < e.campos.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                const campo& a = e.campos[i];
                const campo& b = e.campos[j];
                if (a.nombre == b.nombre) {
                    v.rechazar(tablas[i]->source(), "campo " + a.nombre + ": nombre repetido");
                }
                // Two ranges overlap when each starts before the other ends. A field at 4 of 4
                // bytes and one at 8 do not, as 8 < 8 is false, so neighbours may touch. These
                // sums cannot overflow, because leer_campo has kept each within tamano.
                if (a.desplazamiento < b.desplazamiento + b.largo && b.desplazamiento < a.desplazamiento + a.largo) {
                    v.rechazar(tablas[i]->source(), "campo " + a.nombre + ": se superpone con el campo " + b.nombre);
                }
            }
        }
    }
    return e;
}

esquema solo_tamano(std::int32_t tamano) {
    esquema e;
    e.tamano = tamano;
    return e;
}

// The view points into registro and is valid only as long as those bytes are. memchr looks at no
// more than largo bytes, so a text that fills its field needs no terminator.
std::string_view texto_de(const unsigned char* registro, const campo& c) {
    const char* inicio = static_cast<const char*>(static_cast<const void*>(registro)) + c.desplazamiento;
    const auto largo = static_cast<std::size_t>(c.largo);
    const void* fin = std::memchr(inicio, '\0', largo);
    return {inicio, fin == nullptr ? largo : static_cast<std::size_t>(static_cast<const char*>(fin) - inicio)};
}

std::int32_t entero_de(const unsigned char* registro, const campo& c) {
    const unsigned char* b = registro + c.desplazamiento;
    // Each byte is widened to unsigned before its shift, as shifting a promoted int by 24 could
    // reach the sign bit. Bytes 01 02 00 00 give 513, and FF FF FF FF give -1. Building the number
    // this way gives the same result on a machine of either byte order.
    const std::uint32_t bits =
        std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8U | std::uint32_t{b[2]} << 16U | std::uint32_t{b[3]} << 24U;
    return static_cast<std::int32_t>(bits); // two's complement, as C++20 defines it
}

} // namespace comando
