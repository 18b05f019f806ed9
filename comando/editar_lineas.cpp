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
    if (con_estado(*formato_activo)) {
        std::printf("estado: %s\n", directo::nombre_estado(bytes[0]));
    }
    for (const campo& c : formato_activo->campos) {
        const std::optional<std::string> valor = texto_campo(c, bytes);
        std::printf("%s: %s\n", para_terminal(c.nombre).c_str(),
                    valor ? para_terminal(*valor).c_str() : ("? (" + para_terminal(sin_valor(c, bytes)) + ")").c_str());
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

// One visit of a slot held (or on a file system without locks): shows it
// and, on a yes, asks its fields and writes it (a write that fails part-way
// is undone, and sets `fallida`). False when standard input ended before the
// answers did (nothing is then written).
bool visitar(directo::archivo_registros& a, std::int32_t i, std::vector<unsigned char>& registro, bool& fallida) {
    if (const directo::resultado r = a.leer(i, registro.data()); !r) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: no se pudo leer el registro %d: %s\n", static_cast<int>(i),
                     razon_resultado(r).c_str());
        return true;
    }
    mostrar(registro.data());
    if (directo::preguntar("Desea editarlo? (S,N):") != 'S') {
        return !directo::entrada_terminada();
    }
    const std::vector<unsigned char> anterior = registro;
    ingresar(registro.data());
    if (directo::entrada_terminada()) {
        return false;
    }
    if (const directo::resultado w = a.grabar_o_reponer(i, registro.data(), anterior.data()); !w) {
        fallida = true;
        std::fflush(stdout);
        std::fprintf(stderr, "Error: no se pudo grabar el registro %d: %s\n", static_cast<int>(i),
                     razon_resultado(w).c_str());
    }
    return true;
}

// The maintenance loop's dialogue for slots without a status byte, where
// every slot is a record: there is nothing to add, delete or recover, so a
// visit shows the slot and edits it on a yes. Each visit holds the slot's
// record lock, as the loop's do.
void editar_sin_estado(const std::string& ruta, std::int32_t tamano) {
    directo::archivo_registros a = abrir_datos(ruta, tamano, directo::apertura::escritura);
    std::vector<unsigned char> registro(static_cast<std::size_t>(tamano));
    bool con_bloqueos = true; // until the file system says it has none
    bool fallida = false;     // a write failed (each told already): the run fails
    do {
        const std::int32_t i = directo::ingreso_entero("Registro:");
        if (directo::entrada_terminada()) {
            break;
        }
        if (i < 0 || i >= a.cantidad()) {
            continue; // as the loop does: straight to the question
        }
        const directo::desenlace d = con_bloqueos ? bloquear(a, i, 1, stderr) : directo::desenlace::sin_bloqueos;
        if (d == directo::desenlace::en_uso) {
            std::puts("Registro en uso!");
            continue;
        }
        con_bloqueos = d == directo::desenlace::hecho;
        const bool sigue = visitar(a, i, registro, fallida);
        if (con_bloqueos) {
            (void)a.desbloquear(i);
        }
        if (!sigue) {
            break;
        }
    } while (directo::preguntar("Desea continuar? (S,N):") == 'S');
    if (fallida) {
        throw fallo{rechazo, ""}; // each failed write has its line already
    }
}

} // namespace

void editar_en_lineas(const esquema& e, const std::string& archivo, std::int32_t cantidad) {
    const en_uso activo(e);
    if (!con_estado(e)) {
        editar_sin_estado(archivo, e.tamano);
        return;
    }
    directo::resultado fallida;
    const directo::resultado r = directo::abmg_archivo(archivo.c_str(), cantidad, e.tamano, ingresar, mostrar,
                                                       directo::edicion::con_pregunta, &fallida);
    if (!r) {
        // Opened a moment before by the caller: another program has made it
        // unusable since (it is being created, say).
        throw fallo{rechazo, r.que == directo::desenlace::con_diario ? "" : archivo + ": " + razon_resultado(r)};
    }
    if (!fallida) {
        throw fallo{rechazo, ""}; // each failed write has its line already
    }
}

} // namespace comando
