#include "editar_archivo.hpp"

#include <directo/diario.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace comando {

directo::resultado archivo_editado::leer(std::int64_t indice, std::int64_t cantidad, unsigned char* registros,
                                         std::int64_t& leidos) {
    const auto tamano = static_cast<std::size_t>(a_.tamano());
    const std::int64_t fin = indice + cantidad;
    leidos = 0;
    std::int64_t i = indice;
    // One slot is read as it is: a hole is worth looking for in a block.
    while (cantidad > 1 && i < fin && i < a_.cantidad()) {
        std::int64_t dato = i;
        std::int64_t datos_hasta = a_.cantidad();
        if (!a_.tramo_de_datos(i, dato, datos_hasta)) {
            break; // read as it is: the read tells what is wrong
        }
        const std::int64_t ceros = std::min(dato, fin) - i;
        std::memset(registros + static_cast<std::size_t>(i - indice) * tamano, 0,
                    static_cast<std::size_t>(ceros) * tamano);
        leidos += ceros;
        i += ceros;
        if (i >= fin || i >= a_.cantidad()) {
            break;
        }
        const std::int64_t n = std::min(datos_hasta, fin) - i;
        std::int64_t hechos = 0;
        const directo::resultado r =
            a_.leer_tramo(i, n, registros + static_cast<std::size_t>(i - indice) * tamano, &hechos);
        leidos += hechos;
        if (!r) {
            return r;
        }
        i += n;
    }
    if (i >= fin) {
        return {};
    }
    std::int64_t hechos = 0;
    const directo::resultado r =
        a_.leer_tramo(i, fin - i, registros + static_cast<std::size_t>(i - indice) * tamano, &hechos);
    leidos += hechos;
    return r;
}

directo::resultado archivo_editado::agregar(std::int64_t indice, const unsigned char* registro) {
    // The file must end where the editor thinks it does: a slot there, or
    // part of one, is another program's.
    if (a_.sobrantes() != 0 && indice == a_.cantidad()) {
        return {directo::desenlace::error_sistema, EINVAL};
    }
    if (const directo::resultado nombre = a_.comprobar_nombre(); !nombre) {
        return nombre;
    }
    // Where the new slot goes, the trailer stands, and nothing after it.
    const std::int64_t fin = a_.cabecera() + indice * a_.tamano();
    std::string cola(static_cast<std::size_t>(a_.cola()), '\0');
    if (const directo::resultado r = a_.leer_bytes(fin, a_.cola(), cola.data()); !r) {
        return r.que == directo::desenlace::fuera_del_archivo ? directo::resultado{directo::desenlace::en_uso} : r;
    }
    char despues = 0;
    if (const directo::resultado r = a_.leer_bytes(fin + a_.cola(), 1, &despues);
        r || r.que != directo::desenlace::fuera_del_archivo) {
        return r ? directo::resultado{directo::desenlace::en_uso} : r;
    }
    std::vector<unsigned char> hay(static_cast<std::size_t>(a_.tamano()));
    std::int64_t leidos = 0;
    if (indice > 0) {
        // The slot before it must be there: no hole is left behind.
        if (const directo::resultado antes = a_.leer_tramo(indice - 1, 1, hay.data(), &leidos); !antes) {
            return antes;
        }
    }
    const cuenta_cabecera* cuenta = e_ != nullptr && e_->marco.cuenta ? &*e_->marco.cuenta : nullptr;
    std::string cabecera(static_cast<std::size_t>(a_.cabecera()), '\0');
    if (cuenta != nullptr) {
        if (const directo::resultado r = a_.leer_bytes(0, a_.cabecera(), cabecera.data()); !r) {
            return r;
        }
        if (!poner_cuenta(*e_, cabecera, static_cast<std::uint64_t>(indice + 1))) {
            return {directo::desenlace::fuera_del_archivo};
        }
    }
    directo::diario d;
    directo::resultado w = directo::diario::empezar(a_, d);
    if (w) {
        w = d.anotar(indice, 1);
    }
    if (w && !cola.empty()) {
        w = d.anotar_bytes(fin + a_.tamano(), a_.cola());
    }
    if (w && cuenta != nullptr) {
        w = d.anotar_bytes(cuenta->desplazamiento, cuenta->bytes);
    }
    if (w) {
        w = d.sellar();
    }
    if (w) {
        w = a_.grabar_tramo(indice, 1, registro);
    }
    if (w && !cola.empty()) {
        w = a_.grabar_bytes(fin + a_.tamano(), a_.cola(), cola.data());
    }
    if (w && cuenta != nullptr) {
        w = a_.grabar_bytes(cuenta->desplazamiento, cuenta->bytes, cabecera.data() + cuenta->desplazamiento);
    }
    if (!w) {
        (void)d.deshacer();
        return w;
    }
    return d.confirmar();
}

} // namespace comando
