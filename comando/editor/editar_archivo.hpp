// The slot file as `directo editar` uses it (fuente_registros over an open
// archivo_registros).
#ifndef COMANDO_EDITAR_ARCHIVO_HPP
#define COMANDO_EDITAR_ARCHIVO_HPP

#include "editar_modelo.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/resultado.hpp>

namespace comando {

class archivo_editado final : public fuente_registros {
public:
    explicit archivo_editado(directo::archivo_registros& a) : a_(a) {}

    std::int32_t cantidad() const override { return a_.cantidad(); }
    std::int32_t tamano() const override { return a_.tamano(); }
    directo::resultado leer(std::int32_t indice, std::int32_t cantidad, unsigned char* registros,
                            std::int32_t& leidos) override {
        return a_.leer_tramo(indice, cantidad, registros, &leidos);
    }
    directo::resultado grabar(std::int32_t indice, const unsigned char* nuevo, const unsigned char* anterior) override {
        return a_.grabar_o_reponer(indice, nuevo, anterior);
    }
    directo::resultado cambiar_estado(std::int32_t indice, unsigned char nuevo) override {
        return a_.cambiar_estado(indice, nuevo);
    }
    // Through the rollback journal: a write that fails or is killed leaves
    // the file as long as it was.
    directo::resultado agregar(std::int32_t indice, const unsigned char* registro) override;
    // Nothing is written into a file renamed over or removed since it was
    // opened: every change goes through a lock, and the lock is refused.
    directo::resultado bloquear(std::int32_t indice) override {
        const directo::resultado r = a_.comprobar_nombre();
        return r ? a_.bloquear(indice) : r;
    }
    directo::resultado desbloquear(std::int32_t indice) override { return a_.desbloquear(indice); }
    directo::resultado probar_bloqueo(std::int32_t indice, bool& tomado) override {
        return a_.probar_bloqueo(indice, tomado);
    }

    directo::resultado revisar() override {
        const directo::resultado r = a_.comprobar_nombre();
        return r ? a_.revisar_diario() : r;
    }

private:
    directo::archivo_registros& a_;
};

} // namespace comando

#endif
