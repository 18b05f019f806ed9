// directo verificar: every slot read and checked, one line per problem.
#include "enmarcado.hpp"
#include "espera.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "palabras.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "valores.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

namespace comando {
namespace {

// The most bytes of a field a problem line shows.
constexpr std::size_t bytes_mostrados = 16;

// The field's bytes as a problem line shows them: in hexadecimal (at most
// the first 16, "..." after them), then as text when every byte of them is
// printable ASCII ("bytes 32 30 32 33 31 33 34 35, \"20231345\"").
std::string bytes_del_campo(const campo& f, const unsigned char* registro) {
    // `registro` must point at the slot's first byte, since the field's offset counts from there.
    const auto largo = static_cast<std::size_t>(f.largo);
    const unsigned char* desde = registro + f.desplazamiento;
    const std::size_t vistos = std::min(largo, bytes_mostrados);
    std::string hex = largo == 1 ? "byte" : "bytes";
    bool imprimible = true;
    for (std::size_t i = 0; i < vistos; ++i) {
        // Room for a space, two hexadecimal digits and the closing NUL.
        std::array<char, 4> cifras{};
        std::snprintf(cifras.data(), cifras.size(), " %02x", desde[i]);
        hex += cifras.data();
        // Only the bytes shown are judged: an unprintable 17th byte does not keep the text from
        // being added.
        imprimible = imprimible && desde[i] >= 0x20 && desde[i] < 0x7F;
    }
    // Follows both the digits and the text: a field of 20 letters A gives 16 times " 41" and
    // "...", then 16 letters and "..." inside the quotes.
    const char* const mas = vistos < largo ? "..." : "";
    if (!imprimible) {
        return hex + mas;
    }
    return hex + mas + ", \"" + std::string(desde, desde + vistos) + mas + "\"";
}

// Walks the slots once, printing each problem as it is found and adding it to one count. The
// partial slot and the count check come after the walk, then the total, and a nonzero total ends
// in a fallo.
void verificar(const comunes& c) {
    const esquema e = esquema_de(c, disposicion::esquema_o_tamano);
    directo::archivo_registros a = abrir_para_leer(c.archivo, e.tamano, marco_de(e));
    decir_esquema(c, e);
    std::int64_t problemas = 0;
    progreso avance("verificar", a.cantidad());
    // Serves both callbacks of the walk, so slots read from the file and slots in a hole get the
    // same checks. `i` counts from 0; numero_de turns it into the number printed.
    const auto revisar_slot = [&](std::int64_t i, const unsigned char* registro) {
        avance.avanzar(i + 1);
        const unsigned char estado = estado_de(e, registro);
        // An empty slot gives at most one problem: its fields are not checked.
        if (estado == directo::estado::vacio) {
            if (!vacio_sin_datos(e, registro)) {
                avance.ocultar();
                std::printf("registro %" PRId64 ": vacío con bytes distintos de cero\n", numero_de(e, i));
                ++problemas;
            }
            return;
        }
        // No return here: the fields of a slot in an unknown state are still checked, so one slot
        // can print several lines.
        if (estado == estado_desconocido) {
            avance.ocultar();
            if (e.estado_campo) {
                std::printf("registro %" PRId64 ": estado desconocido (%s)\n", numero_de(e, i),
                            bytes_del_campo(e.estado_campo->c, registro).c_str());
            } else {
                std::printf("registro %" PRId64 ": estado desconocido %d\n", numero_de(e, i), registro[0]);
            }
            ++problemas;
        }
        for (const campo& f : e.campos) {
            if (const std::optional<std::string> hallazgo = revisar(f, registro)) {
                avance.ocultar();
                std::printf("registro %" PRId64 ": %s (%s)\n", numero_de(e, i), hallazgo->c_str(),
                            bytes_del_campo(f, registro).c_str());
                ++problemas;
            }
        }
    };
    // The second callback takes a run of slots, `desde` included and `hasta` not, that share the
    // one zero-filled slot `cero`.
    recorrer(a, revisar_slot, [&](std::int64_t desde, std::int64_t hasta, const unsigned char* cero) {
        // An empty slot of zero bytes has nothing to tell: a hole of them
        // is passed over whole.
        if (estado_de(e, cero) == directo::estado::vacio) {
            avance.mostrar(hasta);
            return;
        }
        // Where zero bytes do not mean empty, each slot of the hole is checked by its own number:
        // a run from 3 to 6 checks 3, 4 and 5.
        for (std::int64_t i = desde; i < hasta; ++i) {
            revisar_slot(i, cero);
        }
    });
    // The partial slot, where the listing would reach it.
    if (a.sobrantes() != 0) {
        std::printf("%s\n", incompleto(a, e.primer_registro).c_str());
        ++problemas;
    }
    if (const std::string desigual = cuenta_desigual(a, e); !desigual.empty()) {
        std::printf("%s\n", desigual.c_str());
        ++problemas;
    }
    avance.terminar();
    // Printed before the throw, so the total appears whether or not there were problems.
    std::printf("%s\n", con_numero(problemas, "problema", "problemas").c_str());
    if (problemas != 0) {
        throw fallo{rechazo, ""}; // every problem has its line already
    }
}

} // namespace

void preparar_verificar(CLI::App& sub, const comunes& c) {
    sub.description("lee cada registro e informa cada problema, uno por línea: estado desconocido, registro vacío "
                    "con datos y, con --esquema, cada campo que no es un valor de su tipo: texto sin terminador o no "
                    "válido en su codificación, decimal con cifras o signo que no lo son, fecha que no es una fecha, "
                    "lógico que no es verdadero ni falso; un registro incompleto al final; luego \"N problemas\"" +
                    std::string(nota_de_lectura));
    // Holds `c` by reference and reads it only when the subcommand runs, after parsing has filled
    // it; `c` must outlive `sub`.
    sub.callback([&c] { verificar(c); });
}

} // namespace comando
