// directo info: how many slots of each status a file holds.
#include "datos.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace comando {

int info(const opciones& o) {
    const esquema e = esquema_de(o);
    datos d = abrir_datos(o.archivo, e.tamano, false);
    std::array<std::int64_t, 4> cuentas{}; // vacio, ocupado, borrado, desconocido
    // One buffer of a full record, overwritten by each read, so it does not grow with the file.
    std::vector<unsigned char> registro(static_cast<std::size_t>(e.tamano));
    for (std::int32_t i = 0; i < d.registros; ++i) {
        leer(d, i, registro.data());
        // The record's first byte picks the counter. Anything above `borrado`, such as 7, goes to
        // the last one, which keeps the index inside the array.
        ++cuentas[registro[0] <= directo::estado::borrado ? registro[0] : 3];
    }
    std::printf("registros: %" PRId32 "\nvacios: %" PRId64 "\nocupados: %" PRId64 "\nborrados: %" PRId64
                "\ndesconocidos: %" PRId64 "\n",
                d.registros, cuentas[0], cuentas[1], cuentas[2], cuentas[3]);
    // This line appears only when there are leftover bytes, so the output has either five or six
    // lines.
    if (d.sobrantes != 0) {
        std::printf("bytes sobrantes: %" PRId64 "\n", d.sobrantes);
    }
    return exito;
}

} // namespace comando
