// The dBASE header reader fed arbitrary bytes as a file. It either refuses,
// as a usage error naming the file and a reason, or prints a layout the
// layout reader takes, of the header's record size, whose fields lie one
// after another past the deletion flag and fill the record.
#include "archivos.hpp"
#include "captura.hpp"
#include "dbase.hpp"
#include "esquema.hpp"
#include "fallo.hpp"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const std::string ruta = (carpeta_propia("fuzz_dbase") / "d.dbf.toml").string();
    const std::string bytes(reinterpret_cast<const char*>(datos), largo);
    std::istringstream archivo(bytes);
    std::string toml;
    try {
        toml = comando::esquema_de_dbase(archivo, static_cast<std::int64_t>(largo), {"d.dbf", ""});
    } catch (const comando::fallo& f) {
        exigir(f.estado == comando::uso, "a file that cannot be described is a usage error (exit 2)", f.mensaje);
        exigir(f.mensaje.starts_with("d.dbf: ") && f.mensaje.size() > 7, "the refusal names the file and why",
               f.mensaje);
        return 0;
    }
    exigir(largo >= 32, "a layout only from a whole header", hexadecimal(bytes));
    escribir(ruta, toml);
    comando::esquema e;
    try {
        e = comando::cargar_esquema(ruta);
    } catch (const comando::fallo& f) {
        exigir(false, "the layout printed is one the layout reader takes", f.mensaje + "\n" + toml);
    }
    const auto registro =
        static_cast<std::int32_t>(static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8U);
    exigir(e.tamano == registro, "the slot is the header's record", toml);
    std::int32_t en = 1;
    for (const comando::campo& c : e.campos) {
        exigir(c.desplazamiento == en, "each field right after the one before, past the deletion flag", toml);
        en += c.largo;
    }
    exigir(en == registro, "the fields fill the record", toml);
    return 0;
}
