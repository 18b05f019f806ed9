/*
 * Runs a subcommand through a throwaway CLI11 app, with parsing itself triggering the work.
 * Standard output is captured while notices collect in a temporary file, and both are read back
 * once the run ends.
 */
#include "en_proceso.hpp"

#include "fallo.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace prueba {

corrida correr(void (*preparar)(CLI::App&, const comando::comunes&), comando::comunes c,
               std::vector<std::string> argumentos) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> avisos(std::tmpfile(), std::fclose);
    c.avisos = avisos.get();
    CLI::App app;
    preparar(*app.add_subcommand("sub"), c);
    argumentos.insert(argumentos.begin(), {"directo", "sub"});
    // These pointers borrow from argumentos, which must stay unchanged until parse returns.
    std::vector<const char*> argv;
    for (const std::string& a : argumentos) {
        argv.push_back(a.c_str());
    }
    corrida r;
    directo::destino_traza(nullptr);
    testing::internal::CaptureStdout();
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        r.estado = comando::exito;
    } catch (const comando::fallo& f) {
        r.estado = f.estado;
        // An empty message adds no line, yet its status is kept.
        if (!f.mensaje.empty()) {
            std::fprintf(avisos.get(), "directo: %s\n", f.mensaje.c_str());
        }
    }
    std::fflush(stdout);
    r.salida = testing::internal::GetCapturedStdout();
    // Traces end up on standard output whatever their destination was before.
    directo::destino_traza(stdout);
    std::rewind(avisos.get());
    int b = 0;
    while ((b = std::fgetc(avisos.get())) != EOF) {
        r.avisos += static_cast<char>(b);
    }
    return r;
}

} // namespace prueba
