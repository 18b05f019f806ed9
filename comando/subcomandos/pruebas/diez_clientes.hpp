// The fixture of the subcommands' tests that read and write a client file:
// ten 208-byte slots, slot 2 occupied and the rest empty, with the client
// layout beside it, in a folder of the test's own.
#ifndef COMANDO_PRUEBAS_DIEZ_CLIENTES_HPP
#define COMANDO_PRUEBAS_DIEZ_CLIENTES_HPP

#include "con_directo.hpp"
#include "soporte.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace soporte {

inline constexpr std::size_t tamano_cliente = 208;

class diez_clientes : public con_directo {
protected:
    static constexpr std::size_t tamano = tamano_cliente;
    std::string antes; // the file as the test began

    void SetUp() override {
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        antes = std::string(10 * tamano, '\0');
        antes.replace(2 * tamano, tamano, slot_cliente(1, 5, "Lleno", "Ya"));
        escribir_bytes(dir / "datos.dat", antes);
    }

    std::string datos() const { return leer_bytes(dir / "datos.dat"); }
};

} // namespace soporte

#endif
