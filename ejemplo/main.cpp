// Creates a file of three 16-byte slots, marks slot 1 occupied and reads it back.
#include <directo/directo.hpp>

#include <array>

int main() {
    directo::crear_archivo("ejemplo.dat", 3, 16);
    directo::flujo archivo = directo::abrir_flujo("ejemplo.dat", std::ios_base::in | std::ios_base::out);
    if (!archivo.archivo) {
        return 1;
    }
    std::array<unsigned char, 16> registro{directo::estado::ocupado, 'h', 'o', 'l', 'a'};
    std::array<unsigned char, 16> leido{};
    const bool bien = directo::grabar_registro(registro.data(), 1, 16, archivo) == 1 &&
                      directo::leer_registro(leido.data(), 1, 16, archivo) == 1 && leido == registro;
    return bien ? 0 : 1;
}
