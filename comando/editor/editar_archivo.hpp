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
    // `e`: the layout, whose header may count the slots (kept true as slots
    // are added); null when it has no header.
    explicit archivo_editado(directo::archivo_registros& a, const esquema* e = nullptr) : a_(a), e_(e) {}

    std::int64_t cantidad() const override { return a_.cantidad(); }
    std::int32_t tamano() const override { return a_.tamano(); }
    // The holes of a sparse file among the slots are given as zero bytes,
    // unread.
    directo::resultado leer(std::int64_t indice, std::int64_t cantidad, unsigned char* registros,
                            std::int64_t& leidos) override;
    directo::resultado grabar(std::int64_t indice, const unsigned char* nuevo, const unsigned char* anterior) override {
        return a_.grabar_o_reponer(indice, nuevo, anterior);
    }
    directo::resultado cambiar_estado(std::int64_t indice, unsigned char nuevo) override {
        return a_.cambiar_estado(indice, nuevo);
    }
    // Through the rollback journal: a write that fails or is killed leaves
    // the file as long as it was. A trailer moves after the new slot, and a
    // header's count is set, in the same journaled write.
    directo::resultado agregar(std::int64_t indice, const unsigned char* registro) override;
    // Nothing is written into a file renamed over or removed since it was
    // opened: every change goes through a lock, and the lock is refused.
    directo::resultado bloquear(std::int64_t indice) override {
        const directo::resultado r = a_.comprobar_nombre();
        return r ? a_.bloquear(indice) : r;
    }
    directo::resultado desbloquear(std::int64_t indice) override { return a_.desbloquear(indice); }
    directo::resultado probar_bloqueo(std::int64_t indice, bool& tomado) override {
        return a_.probar_bloqueo(indice, tomado);
    }

    directo::resultado revisar() override {
        const directo::resultado r = a_.comprobar_nombre();
        return r ? a_.revisar_diario() : r;
    }

private:
    directo::archivo_registros& a_;
    const esquema* e_;
};

} // namespace comando

#endif
