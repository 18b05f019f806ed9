// directo verificar, run as a program: a line for every problem, then their
// count.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

// Cases are built by joining slots end to end, so this must be exactly one record long or every
// later slot would shift.
const std::string vacio(tamano, '\0');

class Directo : public soporte::con_directo {};

TEST_F(Directo, VerificarNamesEveryProblem) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string sano =
        soporte::slot_cliente(1, 42, "Perez", "Juan") + vacio + soporte::slot_cliente(2, 7, "Paz", "Ana");
    std::string sucio = vacio;
    // Byte 50 lies outside the status, so the slot still reads as empty while holding a byte that
    // is not zero.
    sucio[50] = 'x';
    // Fills all 100 bytes of a text field, leaving no room for its terminator.
    const std::string sin_fin(100, 'z');
    // After slots 0 to 2 of sano: 3 is empty with a stray byte, 4 has status 9, 5 is in use with
    // one unterminated text, 6 is deleted with two, 7 is empty by status but holds text, and three
    // loose bytes begin slot 8. Slot 6 gives two lines and slot 7 only the one about its bytes,
    // hence 7 problems.
    const std::string enfermo =
        sano + sucio + soporte::slot_cliente(9, 1, "a", "b") + soporte::slot_cliente(1, 2, sin_fin, "b") +
        soporte::slot_cliente(2, 3, sin_fin, sin_fin) + soporte::slot_cliente(0, 0, sin_fin, "") + "\1\2\3";
    struct caso {
        std::string archivo;
        std::vector<std::string> esquema;
        std::string salida;
        int estado;
    };
    const caso casos[] = {
        {sano, {"--esquema", "cliente.toml"}, "0 problemas\n", 0},
        {sano + "\1", {"--esquema", "cliente.toml"}, "registro 3 incompleto: 1 byte de 208\n1 problema\n", 1},
        {enfermo,
         {"--esquema", "cliente.toml"},
         "registro 3: vacío con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 5: el campo apellido no tiene terminador (bytes 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a..., "
         "\"zzzzzzzzzzzzzzzz...\")\n"
         "registro 6: el campo apellido no tiene terminador (bytes 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a..., "
         "\"zzzzzzzzzzzzzzzz...\")\n"
         "registro 6: el campo nombre no tiene terminador (bytes 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a..., "
         "\"zzzzzzzzzzzzzzzz...\")\n"
         "registro 7: vacío con bytes distintos de cero\n"
         "registro 8 incompleto: 3 bytes de 208\n"
         "7 problemas\n",
         1},
        // Without a layout, texts are not looked at.
        {enfermo,
         {"--tamaño", "208"},
         "registro 3: vacío con bytes distintos de cero\n"
         "registro 4: estado desconocido 9\n"
         "registro 7: vacío con bytes distintos de cero\n"
         "registro 8 incompleto: 3 bytes de 208\n"
         "4 problemas\n",
         1},
    };
    for (const caso& c : casos) {
        escribir("datos.dat", c.archivo);
        std::vector<std::string> argumentos{"verificar", "datos.dat"};
        argumentos.insert(argumentos.end(), c.esquema.begin(), c.esquema.end());
        const auto r = directo(argumentos);
        EXPECT_EQ(r.salida, c.salida);
        // Problems are the command's result and go to standard output, so the error output stays
        // empty even when the exit status is 1.
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, c.estado);
        // Verifying only reads: the file must come out byte for byte as written.
        EXPECT_EQ(bytes("datos.dat"), c.archivo);
    }
}

} // namespace
