/*
 * Gives the field types shared functions for turning a value into CSV, JSON, SQL or a key and for
 * taking one back. The value's text is the meeting point: JSON and SQL values become text and go
 * through escribir_texto, while output starts from agregar_texto or from the type's writer. A
 * returned optional that holds a string is a refusal and an empty one is success, whereas the
 * functions that append to a string report failure by false or ninguno. Scratch strings are
 * thread_local and emptied before each use, so their capacity is kept without sharing them between
 * threads.
 */
#include "piezas.hpp"

#include "terminal.hpp"
#include "valores.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace comando::piezas {

std::string problema(const campo& c, const std::string& razon) { return "campo " + c.nombre + ": " + razon; }
std::string problema(const campo& c, const std::string& razon, std::string_view valor) {
    return problema(c, razon + ": " + mostrado(valor));
}

bool texto_por_escritor(std::string& salida, const campo& c, const unsigned char* registro) {
    // Fits only types whose writer has a poner and a finite ancho; neither is tested here. A
    // lógico reserves 5 bytes, writes the 4 of "true" and is cut back to those 4; a null fin
    // restores the old length.
    const escritura w = c.tipo->escritor(c);
    const std::size_t antes = salida.size();
    salida.resize(antes + w.ancho);
    const char* const fin = w.poner(salida.data() + antes, c, registro + c.desplazamiento, nullptr);
    salida.resize(fin == nullptr ? antes : static_cast<std::size_t>(fin - salida.data()));
    return fin != nullptr;
}

char* citar(char* inicio, char* fin) {
    // The count fixes the new end before anything moves: a"b is 3 bytes with 1 quote, so it
    // becomes "a""b", 3 + 1 + 2 = 6 bytes.
    const auto comillas = static_cast<std::size_t>(std::count(inicio, fin, '"'));
    // Backwards, each byte to its place: none is overwritten before it is read.
    char* const nuevo_fin = fin + comillas + 2;
    char* hacia = nuevo_fin;
    *--hacia = '"';
    // desde and hacia start comillas + 2 apart and the gap shrinks by one at each quote, so the
    // last opening quote lands exactly on inicio.
    for (const char* desde = fin; desde != inicio;) {
        const char b = *--desde;
        *--hacia = b;
        if (b == '"') {
            *--hacia = '"';
        }
    }
    *--hacia = '"';
    return nuevo_fin;
}

char* entre_comillas(char* inicio, char* fin, const bytes_especiales& especial) {
    // No branch a byte: the common value has none.
    unsigned char hay = 0;
    for (const char* b = inicio; b != fin; ++b) {
        hay |= especial[static_cast<unsigned char>(*b)];
    }
    // The caller must go on from the returned pointer, since fin is stale once the value is
    // quoted. An empty value sets nothing in hay and stays unquoted.
    return hay == 0 ? fin : citar(inicio, fin);
}

bool json_tal_cual(std::string& salida, const campo& c, const unsigned char* registro,
                   escritor_cadena_json /*cadena*/) {
    return agregar_texto(salida, c, registro);
}

bool json_entre_comillas(std::string& salida, const campo& c, const unsigned char* registro,
                         escritor_cadena_json /*cadena*/) {
    salida += '"';
    // The opening quote is already in salida when this fails, so false does not mean that salida
    // is unchanged.
    if (!agregar_texto(salida, c, registro)) {
        return false;
    }
    salida += '"';
    return true;
}

std::optional<std::string> json_rechazado(const campo& c, const valor_json& v, unsigned char* registro) {
    // Nothing is refused here by itself: the error is whatever escribir_texto answers to that
    // text.
    return escribir_texto(c, v.citado(), registro);
}

std::optional<std::string> json_por_numero(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::numero) {
        return escribir_texto(c, v.texto, registro);
    }
    // A boolean ends here too, which is why lógico handles its own booleans before calling this
    // function.
    return json_rechazado(c, v, registro);
}

std::optional<std::string> json_por_cadena(const campo& c, const valor_json& v, unsigned char* registro) {
    if (v.tipo == valor_json::clase::cadena) {
        return escribir_texto(c, v.texto, registro);
    }
    return json_rechazado(c, v, registro);
}

bool siempre_exacto(const campo& /*c*/) { return true; }

std::optional<std::string> nada_que_volver(const campo& /*c*/, std::string_view /*valor*/,
                                           const unsigned char* /*registro*/) {
    return std::nullopt;
}

std::optional<std::string> vuelta_por_reescritura(const campo& c, std::string_view valor,
                                                  const unsigned char* registro) {
    thread_local std::string texto;
    texto.clear();
    // The check runs first, so no text is made from bytes it refuses.
    if (revisar(c, registro) || !agregar_texto(texto, c, registro)) {
        return problema(c, "una vez escrito no se podría volver a leer", valor);
    }
    thread_local std::vector<unsigned char> de_nuevo;
    const auto largo = static_cast<std::size_t>(c.largo);
    // escribir takes the start of a record and adds the offset itself, so the scratch record
    // reaches from byte 0 to the field's end: offset 10 and width 3 need 13 bytes.
    de_nuevo.assign(static_cast<std::size_t>(c.desplazamiento) + largo, 0);
    const unsigned char* const b = registro + c.desplazamiento;
    // A filled optional from escribir means that the text was refused, which counts as a failed
    // round trip just as different bytes do.
    if (c.tipo->escribir(c, texto, de_nuevo.data()) || !std::equal(b, b + largo, de_nuevo.begin() + c.desplazamiento)) {
        return problema(c, "una vez escrito se leería \"" + mostrado(texto) + "\"", valor);
    }
    return std::nullopt;
}

// A lógico, 5 wide, gets 133. A type whose writer reports sin_limite needs its own function,
// because adding 128 to that would wrap round.
std::size_t largo_por_escritor(const campo& c) { return c.tipo->escritor(c).ancho + 128; }

std::string valor_demasiado_largo(const campo& c) {
    return problema(c, "valor de más de " + std::to_string(largo_entrada(c)) +
                           " bytes, más de lo que escribe un valor del campo");
}

std::optional<std::string> siempre_valido(const campo& /*c*/, const unsigned char* /*registro*/) {
    return std::nullopt;
}

bool mismos_bytes(const campo& c, const unsigned char* a, const unsigned char* b) {
    return std::equal(a + c.desplazamiento, a + c.desplazamiento + c.largo, b + c.desplazamiento);
}

bool mismo_por_texto(const campo& c, const unsigned char* a, const unsigned char* b) {
    // Identical bytes are equal even when they are no valid value; only differing bytes have to
    // pass revisar below.
    if (mismos_bytes(c, a, b)) {
        return true;
    }
    thread_local std::string de_a;
    thread_local std::string de_b;
    de_a.clear();
    de_b.clear();
    return agregar_texto(de_a, c, a) && agregar_texto(de_b, c, b) && de_a == de_b && !revisar(c, a) && !revisar(c, b);
}

bool clave_tal_cual(std::string& clave, const campo& /*c*/, std::string_view texto, plegador /*plegar*/) {
    clave += texto;
    return true;
}

std::optional<std::string> sql_por_texto(const campo& c, const valor_sql& v, unsigned char* registro) {
    // A 64-bit integer takes at most 20 characters and the shortest form of a double at most 24,
    // so 32 hold either.
    std::array<char, 32> cifras{};
    const auto escrito = [&](char* fin) {
        return escribir_texto(c, std::string_view(cifras.data(), static_cast<std::size_t>(fin - cifras.data())),
                              registro);
    };
    switch (v.tipo) {
    case valor_sql::clase::entero:
        return escrito(std::to_chars(cifras.data(), cifras.data() + cifras.size(), v.entero).ptr);
    case valor_sql::clase::real:
        if (std::isinf(v.real)) {
            return escribir_texto(c, v.real < 0 ? "-inf" : "inf", registro);
        }
        return escrito(std::to_chars(cifras.data(), cifras.data() + cifras.size(), v.real).ptr);
    case valor_sql::clase::texto:
    case valor_sql::clase::blob:
    case valor_sql::clase::numerico:
        // Longer than any of the field's: refused by its length, as
        // importar refuses it.
        return v.datos.size() > largo_entrada(c) ? std::optional<std::string>(demasiado_largo(c))
                                                 : escribir_texto(c, v.datos, registro);
    // Both leave the switch for the NULL message; a type that has a null must deal with it before
    // coming here.
    case valor_sql::clase::nulo:
    case valor_sql::clase::ninguno:
        break;
    }
    return "campo " + c.nombre + ": NULL no es un valor de este campo";
}

valor_sql sqlite_por_texto(const campo& c, const unsigned char* registro, std::string& apoyo, valor_sql::clase como) {
    valor_sql v;
    apoyo.clear();
    v.tipo = como;
    if (!agregar_texto(apoyo, c, registro)) {
        // Relies on revisar having a message whenever agregar_texto fails, since the optional is
        // dereferenced untested. datos is set afterwards, so it carries the text or that message,
        // and tipo tells which.
        apoyo = *revisar(c, registro);
        v.tipo = valor_sql::clase::ninguno;
    }
    v.datos = apoyo;
    return v;
}

forma_postgres postgres_por_texto(std::string& salida, const campo& c, const unsigned char* registro) {
    // nulo is not among the answers, so a type with an unknown value needs its own function, as
    // lógico has.
    return agregar_texto(salida, c, registro) ? forma_postgres::valor : forma_postgres::ninguno;
}

std::string sin_postgres_por_revisar(const campo& c, const unsigned char* registro) {
    return revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor válido");
}

bool sin_fecha_iso(const campo& /*c*/, std::string& /*texto*/, bool /*solo_fecha*/) { return false; }

} // namespace comando::piezas
