#include "cliente.hpp"

#include "visible.hpp"

#include <directo/directo.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The loop's buffer is raw bytes: the record is copied in and out rather than
// aliased, which keeps the access well defined whatever the buffer's origin.
cliente copiar(const void* registro) {
    cliente c{};
    std::memcpy(&c, registro, sizeof c);
    return c;
}

// The size of a text field, for printf's precision.
constexpr int largo_campo = static_cast<int>(std::tuple_size_v<decltype(cliente::apellido)>);

// A text field as shown: up to its zero, or its 100th byte in a damaged slot
// that has none, with whatever would act on the terminal escaped.
std::string mostrable(const std::array<char, 100>& campo) {
    return visible(std::string_view(campo.data(), strnlen(campo.data(), campo.size())));
}

} // namespace

void mostrar_registro(void* registro) {
    const cliente c = copiar(registro);
    switch (c.estado) {
    case directo::estado::vacio:
        std::puts("Registro libre!");
        return; // an empty slot shows nothing more
    case directo::estado::ocupado:
        std::puts("Registro ocupado!");
        break;
    case directo::estado::borrado:
        std::puts("Registro borrado!");
        break;
    default:
        break;
    }
    // A text comes from the file, so it may hold anything: escape sequences
    // included, which would act on the terminal instead of being shown.
    std::printf("Codigo: %d\nApellido: %s\nNombre: %s\n", c.codigo, mostrable(c.apellido).c_str(),
                mostrable(c.nombre).c_str());
}

void ingresar_registro(void* registro) {
    cliente c = copiar(registro);
    c.codigo = directo::ingreso_entero("Codigo:");
    directo::ingreso_cadena(c.apellido.data(), "Apellido:", largo_campo);
    std::printf("ape[%s]\n", c.apellido.data());
    directo::ingreso_cadena(c.nombre.data(), "Nombre:", largo_campo);
    std::printf("nom[%s]\n", c.nombre.data());
    std::memcpy(registro, &c, sizeof c);
}
