// The client record of "cliente4.dat" and its two callbacks for the
// maintenance loop.
#ifndef ABM_CLIENTES_CLIENTE_HPP
#define ABM_CLIENTES_CLIENTE_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One 208-byte slot of the client file, stored byte for byte.
struct cliente {
    unsigned char estado;                 // directo::estado
    std::array<unsigned char, 3> relleno; // alignment; carried unchanged, never set
    std::int32_t codigo;
    std::array<char, 100> apellido; // zero-terminated unless the file is damaged
    std::array<char, 100> nombre;   // likewise
};

static_assert(sizeof(cliente) == 208);
static_assert(offsetof(cliente, estado) == 0);
static_assert(offsetof(cliente, relleno) == 1);
static_assert(offsetof(cliente, codigo) == 4);
static_assert(offsetof(cliente, apellido) == 8);
static_assert(offsetof(cliente, nombre) == 108);
static_assert(std::is_trivially_copyable_v<cliente>);
static_assert(std::endian::native == std::endian::little, "codigo is stored little-endian");

// The client file: its name in the current directory, and its shape.
inline constexpr const char* archivo_clientes = "cliente4.dat";
inline constexpr std::int32_t cantidad_clientes = 1000;
inline constexpr std::int32_t tamano_cliente = sizeof(cliente);

// Display callback: the status line, then the data of a non-empty slot.
void mostrar_registro(void* registro);

// Entry callback: asks for codigo, apellido and nombre; leaves estado alone.
void ingresar_registro(void* registro);

#endif
