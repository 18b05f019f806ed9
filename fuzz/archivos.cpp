/*
 * Keeps one temporary folder per process, its path held in a static that stays empty until the
 * first request, and removes it at exit. The byte helpers beside it share no state, and of them
 * only the writer aborts on failure.
 */
#include "archivos.hpp"

#include "captura.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

std::filesystem::path& hecha() {
    static std::filesystem::path c;
    return c;
}

void quitar() {
    std::error_code e;
    std::filesystem::remove_all(hecha(), e);
}

} // namespace

const std::filesystem::path& carpeta_propia(const char* nombre) {
    if (hecha().empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string plantilla = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + nombre + "-XXXXXX";
        exigir(mkdtemp(plantilla.data()) != nullptr, "a folder of the target's own");
        hecha() = plantilla;
        // Registered after hecha() has built its static, so at exit the removal runs before that
        // path is destroyed.
        std::atexit(quitar);
    }
    return hecha();
}

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escribir(const std::filesystem::path& ruta, std::string_view bytes) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may fail only when flushed.
    f.close();
    exigir(!f.fail(), "a file of the target written", ruta.string());
}

bool existe(const std::filesystem::path& ruta) {
    struct stat e {};
    return lstat(ruta.c_str(), &e) == 0;
}
