// graba_clientes: builds two client records, prints them, and writes both
// to "clientesb.dat" in one write.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// A client without a status byte: 204 bytes, stored byte for byte.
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

constexpr std::size_t cantidad = 2;

// The texts are constants well under 100 characters, and the record was
// zero-filled, so each stays zero-terminated.
void fijar(cliente_sin_estado& c, std::int32_t codigo, const char* apellido, const char* nombre) {
    c.codigo = codigo;
    std::memcpy(c.apellido.data(), apellido, std::strlen(apellido));
    std::memcpy(c.nombre.data(), nombre, std::strlen(nombre));
    std::printf("Datos del Cliente:\nCodigo: %d\nApellido: %s\nNombre: %s\n", c.codigo, c.apellido.data(),
                c.nombre.data());
}

struct cierre {
    void operator()(std::FILE* archivo) const noexcept { std::fclose(archivo); }
};

} // namespace

int main() {
    std::unique_ptr<cliente_sin_estado[]> clientes;
    try {
        clientes = std::make_unique<cliente_sin_estado[]>(cantidad); // zero-filled
    } catch (const std::bad_alloc&) {
        std::puts("Maldicion! error en asignacion de memoria!");
        return 0;
    }
    fijar(clientes[0], 1, "Quesal", "Olmo Ferdin");
    fijar(clientes[1], 2, "Vastrello", "Rodevanio");

    const std::unique_ptr<std::FILE, cierre> archivo(std::fopen("clientesb.dat", "wb"));
    if (!archivo) {
        return 0;
    }
    // Success is reported only once the bytes are with the operating system:
    // a full disk shows at the flush, not at the buffered write.
    const bool grabado = std::fwrite(clientes.get(), sizeof(cliente_sin_estado), cantidad, archivo.get()) == cantidad &&
                         std::fflush(archivo.get()) == 0;
    std::puts(grabado ? "grabe dos clientes ok!" : "no pude grabar a los clientes!");
    return 0;
}
