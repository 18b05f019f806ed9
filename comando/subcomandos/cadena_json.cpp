#include "cadena_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace comando {
namespace {

// Where the serializer writes: whatever string it is pointed at.
class hacia_cadena final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    std::string* destino = nullptr;

    void write_character(char c) override { destino->push_back(c); }
    void write_characters(const char* s, std::size_t largo) override { destino->append(s, largo); }
};

// nlohmann-json's serializer, the one json::dump() writes through, kept with
// its output and one string value for the life of a thread. dump() would
// return a new std::string for every value; this way a value costs a copy
// into the kept string and its escaping, and no allocation once they have
// grown. The serializer keeps no state from one value to the next, so a
// value that failed leaves it fit for the next.
struct escritor_json {
    std::shared_ptr<hacia_cadena> salida = std::make_shared<hacia_cadena>();
    nlohmann::detail::serializer<nlohmann::json> serializador{salida, ' '};
    nlohmann::json cadena = nlohmann::json::string_t();
};

} // namespace

bool agregar_cadena_json(std::string& salida, std::string_view texto) {
    // ASCII without a control, a quote or a backslash, what most texts of a
    // listing are, is its own JSON string: only the others need the
    // serializer.
    if (std::all_of(texto.begin(), texto.end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch);
            return b >= 0x20 && b < 0x80 && ch != '"' && ch != '\\';
        })) {
        salida += '"';
        salida += texto;
        salida += '"';
        return true;
    }
    thread_local escritor_json e;
    e.cadena.get_ref<nlohmann::json::string_t&>().assign(texto);
    e.salida->destino = &salida;
    const std::size_t antes = salida.size();
    try {
        e.serializador.dump(e.cadena, false, false, 0);
    } catch (const nlohmann::json::type_error&) {
        salida.resize(antes); // not UTF-8: what was written of it goes
        return false;
    }
    return true;
}

} // namespace comando
