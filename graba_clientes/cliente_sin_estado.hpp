// The client record of clientesb.dat: no status byte, 204 bytes, stored
// byte for byte.
#ifndef GRABA_CLIENTES_CLIENTE_SIN_ESTADO_HPP
#define GRABA_CLIENTES_CLIENTE_SIN_ESTADO_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Fixes the memory layout of one record so that its bytes can go to the file unconverted. The char
// arrays hold the text inline, and the asserts stop the build if size, offsets or byte order
// differ: 4 + 100 + 100 = 204.
struct cliente_sin_estado {
    std::int32_t codigo;
    std::array<char, 100> apellido;
    std::array<char, 100> nombre;
};
static_assert(sizeof(cliente_sin_estado) == 204);
static_assert(offsetof(cliente_sin_estado, codigo) == 0);
static_assert(offsetof(cliente_sin_estado, apellido) == 4);
static_assert(offsetof(cliente_sin_estado, nombre) == 104);
static_assert(std::is_trivially_copyable_v<cliente_sin_estado>);
static_assert(std::endian::native == std::endian::little, "codigo is stored little-endian");

#endif
