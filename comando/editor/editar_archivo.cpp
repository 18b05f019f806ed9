#include "editar_archivo.hpp"

#include <directo/diario.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <cstring>
#include <string>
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

namespace {

// Whether the file ends where the editor thinks it does: its trailer (read
// into `cola`) right where slot `indice` goes, and nothing after it; a slot
// there, or part of one, is another program's (en_uso).
directo::resultado termina_en(directo::archivo_registros& a, std::int64_t indice, std::string& cola) {
    const std::int64_t fin = a.cabecera() + indice * a.tamano();
    cola.assign(static_cast<std::size_t>(a.cola()), '\0');
    const directo::resultado r = a.leer_bytes(fin, a.cola(), cola.data());
    if (!r) {
        return r.que == directo::desenlace::fuera_del_archivo ? directo::resultado{directo::desenlace::en_uso} : r;
    }
    char despues = 0;
    const directo::resultado mas = a.leer_bytes(fin + a.cola(), 1, &despues);
    if (mas) {
        return {directo::desenlace::en_uso};
    }
    return mas.que == directo::desenlace::fuera_del_archivo ? directo::resultado{} : mas;
}

// Slot `indice` written past the last one, the trailer `cola` moved after
// it and the header's count (when `cuenta`) from `cabecera`, all through
// the journal.
directo::resultado escribir_al_final(directo::archivo_registros& a, std::int64_t indice, const unsigned char* registro,
                                     const std::string& cola, const cuenta_cabecera* cuenta,
                                     const std::string& cabecera) {
    const std::int64_t donde_cola = a.cabecera() + (indice + 1) * a.tamano();
    const auto largo_cola = static_cast<std::int64_t>(cola.size());
    directo::diario d;
    directo::resultado w = directo::diario::empezar(a, d);
    if (w) {
        w = d.anotar(indice, 1);
    }
    if (w) {
        w = d.anotar_bytes(donde_cola, largo_cola);
    }
    if (w && cuenta != nullptr) {
        w = d.anotar_bytes(cuenta->desplazamiento, cuenta->bytes);
    }
    if (w) {
        w = d.sellar();
    }
    if (w) {
        w = a.grabar_tramo(indice, 1, registro);
    }
    if (w) {
        w = a.grabar_bytes(donde_cola, largo_cola, cola.data());
    }
    if (w && cuenta != nullptr) {
        w = a.grabar_bytes(cuenta->desplazamiento, cuenta->bytes, cabecera.data() + cuenta->desplazamiento);
    }
    if (!w) {
        (void)d.deshacer();
        return w;
    }
    return d.confirmar();
}

} // namespace

directo::resultado archivo_editado::agregar(std::int64_t indice, const unsigned char* registro) {
    // The file must end where the editor thinks it does: a slot there, or
    // part of one, is another program's.
    if (a_.sobrantes() != 0 && indice == a_.cantidad()) {
        return {directo::desenlace::error_sistema, EINVAL};
    }
    if (const directo::resultado nombre = a_.comprobar_nombre(); !nombre) {
        return nombre;
    }
    std::string cola;
    if (const directo::resultado r = termina_en(a_, indice, cola); !r) {
        return r;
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
    return escribir_al_final(a_, indice, registro, cola, cuenta, cabecera);
}

} // namespace comando
