// directo info: how many slots of each status a file holds.
#include "enmarcado.hpp"
#include "espera.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "palabras.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>

#include <array>
#include <cinttypes>
#include <cstdio>

namespace comando {
namespace {

// The whole file is counted before the first line is printed, so an exception thrown while opening
// or reading it leaves no partial report on standard output.
void info(const comunes& c) {
    const esquema e = esquema_de(c, disposicion::esquema_o_tamano);
    directo::archivo_registros a = abrir_para_leer(c.archivo, e.tamano, marco_de(e));
    // estado_de's result is used directly as the index, so this order must match its status values
    // and the order of the final printf's arguments.
    std::array<std::int64_t, 4> cuentas{}; // vacio, ocupado, borrado, desconocido
    // Returns a reference, so one lookup serves both adding a single slot and adding a whole run.
    const auto cuenta = [&](const unsigned char* registro) -> std::int64_t& { return cuentas[estado_de(e, registro)]; };
    // The second callback takes a half-open run of slots represented by one image: it is
    // classified once and its length added, so a run from 100 to 1100 adds 1000 to one counter.
    recorrer(
        a, [&](std::int64_t /*indice*/, const unsigned char* registro) { ++cuenta(registro); },
        [&](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) { cuenta(cero) += hasta - desde; });
    decir_esquema(c, e);
    std::printf("tamaño: %" PRId32 "\nbytes: %" PRId64 "\n", a.tamano(), a.largo());
    if (a.cabecera() != 0) {
        std::printf("cabecera: %s\n", con_numero(a.cabecera(), "byte", "bytes").c_str());
    }
    // Printed as the header stores it, without comparing it to the slots counted above, so the two
    // can differ.
    if (e.marco.cuenta) {
        std::printf("cuenta de la cabecera: %" PRIu64 "\n", cuenta_en(e, leer_cabecera(a)));
    }
    if (e.marco.con_cola) {
        std::printf("cola: %s\n", con_numero(a.cola(), "byte", "bytes").c_str());
    }
    std::printf("registros: %" PRId64 "\nvacíos: %" PRId64 "\nocupados: %" PRId64 "\nborrados: %" PRId64
                "\ndesconocidos: %" PRId64 "\n",
                a.cantidad(), cuentas[0], cuentas[1], cuentas[2], cuentas[3]);
    if (a.sobrantes() != 0) {
        std::printf("bytes sobrantes: %" PRId64 "\n", a.sobrantes());
    }
}

} // namespace

void preparar_info(CLI::App& sub, const comunes& c) {
    sub.description("el tamaño del registro y del archivo; con un esquema de cabecera y cola, sus bytes y la cuenta "
                    "de registros que guarda la cabecera; cuenta los registros de cada estado (vacío, ocupado, "
                    "borrado, desconocido) y los bytes "
                    "sobrantes tras el último registro entero" +
                    std::string(nota_de_lectura));
    // c is held by reference and read only when the callback runs, so it must outlive the parsing.
    sub.callback([&c] { info(c); });
}

} // namespace comando
