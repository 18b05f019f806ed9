#include "editar_lineas.hpp"

#include "editar_valores.hpp"
#include "fallo.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <directo/directo.hpp>

#include <cstdio>
#include <vector>

namespace comando {
namespace {

// The layout the loop's callbacks work by. abmg_archivo takes plain function
// pointers, which carry no state of their own: this points at the caller's
// layout for the duration of editar_en_lineas (set and cleared by `en_uso`
// below), and is null at any other time. The loop runs on one thread.
const esquema* formato_activo = nullptr; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

class en_uso {
public:
    explicit en_uso(const esquema& e) { formato_activo = &e; }
    ~en_uso() { formato_activo = nullptr; }
    en_uso(const en_uso&) = delete;
    en_uso& operator=(const en_uso&) = delete;
    en_uso(en_uso&&) = delete;
    en_uso& operator=(en_uso&&) = delete;
};

void mostrar(void* registro) {
    const auto* bytes = static_cast<const unsigned char*>(registro);
    std::printf("estado: %s\n", directo::nombre_estado(bytes[0]));
    for (const campo& c : formato_activo->campos) {
        std::printf("%s: %s\n", para_terminal(c.nombre).c_str(), para_terminal(texto_campo(c, bytes)).c_str());
    }
}

void ingresar(void* registro) {
    auto* bytes = static_cast<unsigned char*>(registro);
    for (const campo& c : formato_activo->campos) {
        std::vector<char> respuesta(static_cast<std::size_t>(largo_respuesta(c)));
        const std::string pregunta = c.nombre + ":";
        for (;;) {
            directo::ingreso_cadena(respuesta.data(), pregunta.c_str(), static_cast<std::int32_t>(respuesta.size()));
            if (directo::entrada_terminada()) {
                return; // the loop then stops without writing
            }
            const std::string problema = guardar_campo(c, respuesta.data(), bytes);
            if (problema.empty()) {
                break;
            }
            std::fflush(stdout);
            std::fprintf(stderr, "directo: %s\n", problema.c_str());
        }
    }
}

} // namespace

void editar_en_lineas(const esquema& e, const std::string& archivo, std::int32_t cantidad) {
    const en_uso activo(e);
    const directo::resultado r = directo::abmg_archivo(archivo.c_str(), cantidad, e.tamano, ingresar, mostrar);
    if (!r) {
        // Opened a moment before by the caller: another program has made it
        // unusable since (it is being created, say).
        throw fallo{rechazo, archivo + ": " + razon(r)};
    }
}

} // namespace comando
