// crear_clientes: makes an empty "cliente4.dat" in the current directory,
// and never overwrites one that exists.
#include "cliente.hpp"

#include <directo/directo.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

int main() {
    // "x" creates the file only if nothing stands at that name (a dangling
    // link included), so an existing client file can never be truncated.
    // Only C's fopen has that mode (C++ streams gain it in C++23).
    std::FILE* nuevo = std::fopen(archivo_clientes, "wbx"); // NOLINT(cppcoreguidelines-owning-memory)
    if (nuevo == nullptr) {
        if (errno == EEXIST) {
            std::fprintf(stderr, "crear_clientes: %s ya existe, no se modifica\n", archivo_clientes);
        } else {
            std::fprintf(stderr, "crear_clientes: no se puede crear %s\n", archivo_clientes);
        }
        return 1;
    }
    std::fclose(nuevo); // NOLINT(cppcoreguidelines-owning-memory): closed at once, no path in between

    directo::crear_archivo(archivo_clientes, cantidad_clientes, tamano_cliente);

    std::error_code error;
    const auto tamano = std::filesystem::file_size(archivo_clientes, error);
    if (error || tamano != std::uintmax_t{cantidad_clientes} * tamano_cliente) {
        // Only this run made the file, so a partial one goes.
        std::filesystem::remove(archivo_clientes, error);
        std::fprintf(stderr, "crear_clientes: no se pudo escribir %s entero\n", archivo_clientes);
        return 1;
    }
    return 0;
}
