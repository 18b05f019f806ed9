// The layout a data file carries beside it, and the options that contradict
// it: a file that says what it is cannot be worked on by a guess.
#include "fallo.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

namespace comando {
namespace {

// The layout file's bytes, or nothing when it cannot be read (the layout
// reader then says why).
std::optional<std::string> bytes_de(const std::string& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    std::string texto{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    if (entrada.bad()) {
        return std::nullopt;
    }
    return texto;
}

bool existe(const std::string& ruta) {
    struct stat datos {};
    return ::stat(ruta.c_str(), &datos) == 0;
}

bool regular(const std::string& ruta) {
    struct stat datos {};
    return ::stat(ruta.c_str(), &datos) == 0 && S_ISREG(datos.st_mode);
}

} // namespace

std::string esquema_junto(const std::string& archivo) {
    std::string junto = archivo + ".toml";
    // A link to a data file finds the layout that travels with the file it
    // leads to, as its journal does, unless one stands beside the link.
    struct stat datos {};
    if (!existe(junto) && ::lstat(archivo.c_str(), &datos) == 0 && S_ISLNK(datos.st_mode)) {
        std::error_code error;
        const std::filesystem::path destino = std::filesystem::canonical(archivo, error);
        if (!error && existe(destino.string() + ".toml")) {
            junto = destino.string() + ".toml";
        }
    }
    return junto;
}

esquema esquema_de(const comunes& c, disposicion pide) {
    const std::string junto = c.archivo.empty() ? std::string() : esquema_junto(c.archivo);
    const bool hay_junto = !junto.empty() && existe(junto);
    // Only a file is taken as the layout beside: a FIFO there would hang
    // every command on the data file, with nothing to say why.
    if (hay_junto && !regular(junto) && !std::filesystem::is_directory(junto)) {
        throw fallo{uso, para_terminal(junto) + ": no es un archivo regular"};
    }
    if (!c.esquema.empty()) {
        // Standard input or a pipe can be read only once: it cannot be shown
        // to agree.
        if (hay_junto && (c.esquema == "-" || !regular(c.esquema) || bytes_de(c.esquema) != bytes_de(junto))) {
            throw fallo{uso, "--esquema " + para_terminal(c.esquema) +
                                 " contradice el formato que el archivo lleva "
                                 "junto a él, " +
                                 para_terminal(junto) + "; dé ese o ninguno"};
        }
        return cargar_esquema(c.esquema);
    }
    if (!hay_junto) {
        if (c.tamano == 0) {
            throw fallo{uso, std::string(pide == disposicion::solo_esquema ? "falta la opción --esquema"
                                                                           : "falta una de las opciones --esquema o "
                                                                             "--tamaño") +
                                 " (o un formato junto al archivo: " + para_terminal(junto) + ")"};
        }
        return solo_tamano(c.tamano);
    }
    esquema e = cargar_esquema(junto);
    if (c.tamano != 0 && c.tamano != e.tamano) {
        throw fallo{uso, "--tamaño " + std::to_string(c.tamano) + " contradice el formato que el archivo lleva junto " +
                             "a él, " + para_terminal(junto) + ", de registros de " + std::to_string(e.tamano) +
                             " bytes"};
    }
    return c.tamano != 0 ? solo_tamano(c.tamano) : e;
}

bool hallado_junto(const comunes& c, const esquema& e) { return c.esquema.empty() && !e.ruta.empty(); }

void decir_esquema(const comunes& c, const esquema& e) {
    if (hallado_junto(c, e)) {
        std::printf("esquema: %s\n", para_terminal(e.ruta).c_str());
    }
}

} // namespace comando
