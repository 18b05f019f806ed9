#include "editar_archivo.hpp"

#include <directo/diario.hpp>
#include <directo/resultado.hpp>

#include <vector>

namespace comando {

directo::resultado archivo_editado::agregar(std::int32_t indice, const unsigned char* registro) {
    // The file must end where the editor thinks it does: a slot there, or
    // part of one, is another program's.
    if (a_.sobrantes() != 0 && indice == a_.cantidad()) {
        return {directo::desenlace::error_sistema, EINVAL};
    }
    if (const directo::resultado nombre = a_.comprobar_nombre(); !nombre) {
        return nombre;
    }
    std::vector<unsigned char> hay(static_cast<std::size_t>(a_.tamano()));
    std::int32_t leidos = 0;
    const directo::resultado r = a_.leer_tramo(indice, 1, hay.data(), &leidos);
    if (r || leidos != 0 || r.que != directo::desenlace::fuera_del_archivo) {
        return r ? directo::resultado{directo::desenlace::en_uso} : r;
    }
    if (indice > 0) {
        // The slot before it must be there: no hole is left behind.
        if (const directo::resultado antes = a_.leer_tramo(indice - 1, 1, hay.data(), &leidos); !antes) {
            return antes;
        }
    }
    directo::diario d;
    directo::resultado w = directo::diario::empezar(a_, d);
    if (w) {
        w = d.anotar(indice, 1);
    }
    if (w) {
        w = d.sellar();
    }
    if (w) {
        w = a_.grabar_tramo(indice, 1, registro);
    }
    if (!w) {
        (void)d.deshacer();
        return w;
    }
    return d.confirmar();
}

} // namespace comando
