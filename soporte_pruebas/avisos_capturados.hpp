// The library's own notices (a journal put back or set aside) caught in a
// temporary file while this lives, trace lines turned off; both go back to
// the standard streams when it goes, however the test ends.
#ifndef SOPORTE_AVISOS_CAPTURADOS_HPP
#define SOPORTE_AVISOS_CAPTURADOS_HPP

#include <directo/salidas.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace soporte {

class avisos_capturados {
public:
    avisos_capturados() {
        directo::destino_traza(nullptr);
        directo::destino_avisos(archivo_.get());
    }
    avisos_capturados(const avisos_capturados&) = delete;
    avisos_capturados& operator=(const avisos_capturados&) = delete;
    avisos_capturados(avisos_capturados&&) = delete;
    avisos_capturados& operator=(avisos_capturados&&) = delete;
    ~avisos_capturados() {
        directo::destino_traza(stdout);
        directo::destino_avisos(stderr);
    }

    // The notices printed since the last call.
    std::string lineas() {
        std::FILE* f = archivo_.get();
        std::fflush(f);
        std::rewind(f);
        std::string texto;
        for (int b = 0; (b = std::fgetc(f)) != EOF;) {
            texto += static_cast<char>(b);
        }
        std::rewind(f);
        (void)ftruncate(fileno(f), 0);
        return texto;
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> archivo_{std::tmpfile(), std::fclose};
};

} // namespace soporte

#endif
