/*
 * Runs a callable with the three standard streams swapped out and returns what it wrote; beside
 * that stand the checks that abort the fuzzer and a hexadecimal dump. A capture opens its streams,
 * swaps the globals, runs the work, restores them and only then reads the collected text.
 */
#include "captura.hpp"

#include <cstdlib>
#include <string>

namespace {

// A memory stream and what it collected.
struct memoria {
    char* datos = nullptr;
    std::size_t largo = 0;
    // Declared last: open_memstream stores into datos and largo while flujo is initialised, and
    // their own initialisers would wipe that if they came later.
    std::FILE* flujo = open_memstream(&datos, &largo);

    memoria() = default;
    memoria(const memoria&) = delete;
    memoria& operator=(const memoria&) = delete;
    ~memoria() {
        if (flujo != nullptr) {
            std::fclose(flujo);
        }
        // The buffer is the holder's to free, and only after fclose, which may still write to it.
        std::free(datos);
    }
    std::string texto() {
        // datos and largo are sure to be current only after a flush.
        std::fflush(flujo);
        return {datos, largo};
    }
};

} // namespace

salidas capturar(std::string_view entrada, const std::function<void()>& trabajo) {
    std::string copia(entrada);
    // fmemopen refuses an empty buffer: empty input is /dev/null.
    std::FILE* const nueva_entrada =
        copia.empty() ? std::fopen("/dev/null", "r") : fmemopen(copia.data(), copia.size(), "r");
    memoria salida;
    memoria errores;
    exigir(nueva_entrada != nullptr && salida.flujo != nullptr && errores.flujo != nullptr, "capture streams");
    std::FILE* const entrada_original = stdin;
    std::FILE* const salida_original = stdout;
    std::FILE* const errores_original = stderr;
    stdin = nueva_entrada;
    stdout = salida.flujo;
    stderr = errores.flujo;
    trabajo();
    // Restored before the replacements close, so the globals never point to a closed stream.
    stdin = entrada_original;
    stdout = salida_original;
    stderr = errores_original;
    std::fclose(nueva_entrada);
    return {salida.texto(), errores.texto()};
}

void exigir(bool condicion, const char* que) {
    if (!condicion) {
        std::fprintf(stderr, "property broken: %s\n", que);
        std::abort();
    }
}

void exigir(bool condicion, const char* que, const std::string& detalle) {
    if (!condicion) {
        std::fprintf(stderr, "property broken: %s\n", que);
        std::fwrite(detalle.data(), 1, detalle.size(), stderr); // zero bytes too
        std::fputc('\n', stderr);
        std::abort();
    }
}

std::string hexadecimal(const void* bytes, std::size_t largo) {
    static constexpr std::string_view cifras = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string h;
    for (std::size_t i = 0; i < largo; ++i) {
        // High half first: 0x4f gives 4f.
        h += cifras[b[i] >> 4U];
        h += cifras[b[i] & 15U];
    }
    return h;
}
