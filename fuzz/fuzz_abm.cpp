// The client maintenance loop driven by arbitrary standard input against an
// 8-slot file: it ends, keeps the file's size, changes only slots it read
// (slots whose number was answered at "Registro:"), and writes no status
// byte but 0, 1 and 2. The first input byte picks the form of the loop.
#include "captura.hpp"
#include "cliente.hpp"

#include <directo/directo.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t slots = 8;
constexpr std::size_t tamano = 208;

std::string cliente_en(unsigned char estado, const std::string& apellido, const std::string& nombre) {
    std::string s(tamano, '\0');
    s[0] = static_cast<char>(estado);
    s[4] = 42;
    s.replace(8, apellido.size(), apellido);
    s.replace(108, nombre.size(), nombre);
    return s;
}

// Every status, a status the loop does not know, and texts without a zero.
const std::string inicial =
    cliente_en(0, "", "") + cliente_en(1, "Perez", "Juan") + cliente_en(2, "Paz", "Ana") +
    cliente_en(7, "Raro", "Siete") + cliente_en(1, std::string(100, 'A'), std::string(100, 'B')) +
    cliente_en(2, std::string(100, 'C'), "D") + cliente_en(1, "Sosa", "Eva") + cliente_en(0, "", "");

std::string ruta() {
    static const std::string r = [] {
        std::string plantilla = (std::filesystem::temp_directory_path() / "fuzz_abm-XXXXXX").string();
        const int fd = mkstemp(plantilla.data());
        if (fd >= 0) {
            close(fd);
        }
        return plantilla;
    }();
    return r;
}

std::string leer(const std::string& archivo) {
    std::ifstream f(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The slots the loop read, from its trace lines.
std::set<std::size_t> leidos(const std::string& salida) {
    std::set<std::size_t> r;
    const std::string marca = "lei_registro(): registro ";
    for (auto p = salida.find(marca); p != std::string::npos; p = salida.find(marca, p + 1)) {
        r.insert(std::strtoul(salida.c_str() + p + marca.size(), nullptr, 10));
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano_entrada) {
    if (tamano_entrada == 0) {
        return 0;
    }
    {
        std::ofstream f(ruta(), std::ios::binary | std::ios::trunc);
        f.write(inicial.data(), static_cast<std::streamsize>(inicial.size()));
    }
    const auto modo = (datos[0] & 1) != 0 ? directo::edicion::con_pregunta : directo::edicion::sin_pregunta;
    const std::string_view entrada(reinterpret_cast<const char*>(datos) + 1, tamano_entrada - 1);
    const salidas s = capturar(entrada, [&] {
        (void)directo::abmg_archivo(ruta().c_str(), static_cast<std::int32_t>(slots), static_cast<std::int32_t>(tamano),
                                    ingresar_registro, mostrar_registro, modo);
    });

    const std::string final = leer(ruta());
    exigir(final.size() == inicial.size(), "file size unchanged");
    const std::set<std::size_t> tocables = leidos(s.salida);
    for (std::size_t n = 0; n < slots; ++n) {
        const std::string antes = inicial.substr(n * tamano, tamano);
        const std::string despues = final.substr(n * tamano, tamano);
        if (antes != despues) {
            exigir(tocables.contains(n), "only slots that were read change");
            exigir(static_cast<unsigned char>(despues[0]) <= 2, "status bytes written are 0, 1 or 2");
        }
    }
    exigir(s.errores.empty(), "nothing on standard error");
    return 0;
}
