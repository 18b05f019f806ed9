// mostrar_registro on arbitrary slots: what it prints is exactly the status
// line and fields, each text cut at its zero or its 100th byte, and it never
// reads past the slot (AddressSanitizer watches the 208-byte copy).
#include "captura.hpp"
#include "cliente.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string texto(const unsigned char* campo) {
    const auto* inicio = reinterpret_cast<const char*>(campo);
    return {inicio, strnlen(inicio, 100)};
}

std::string esperado(const std::vector<unsigned char>& slot) {
    static const char* const lineas[] = {"Registro libre!\n", "Registro ocupado!\n", "Registro borrado!\n"};
    std::string r = slot[0] < 3 ? lineas[slot[0]] : "";
    if (slot[0] != 0) {
        std::int32_t codigo = 0;
        std::memcpy(&codigo, slot.data() + 4, 4);
        r += "Codigo: " + std::to_string(codigo) + "\nApellido: " + texto(slot.data() + 8) +
             "\nNombre: " + texto(slot.data() + 108) + "\n";
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    std::vector<unsigned char> slot(datos, datos + std::min<std::size_t>(tamano, 208));
    slot.resize(208);
    const salidas s = capturar({}, [&] { mostrar_registro(slot.data()); });
    exigir(s.salida == esperado(slot), "display of a slot");
    exigir(s.errores.empty(), "nothing on standard error");
    return 0;
}
