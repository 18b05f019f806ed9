// The JSON parser's complaints in Spanish, as the JSON Lines source says them.
#include "razon_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Each line must make the parser throw, and the phrase is compared whole, column included. Columns
// count bytes from 1, and input that ends early is reported one past its last byte: {"a": has
// five, hence column 6.
TEST(Razones, JsonErrors) {
    struct caso {
        const char* linea;
        const char* razon;
    };
    const caso casos[] = {
        {"{\"a\":", "JSON mal formado en la columna 6: la línea termina antes de tiempo; se esperaba un valor"},
        {"{\"a\" 1}", "JSON mal formado en la columna 6: se esperaba ':'"},
        {"{\"a\":nul}", "JSON mal formado en la columna 9: palabra no válida (se admiten true, false y null)"},
        {"{\"a\":\"b", "JSON mal formado en la columna 8: falta la comilla que cierra un texto"},
        {"{\"a\":\"\xff\"}", "JSON mal formado en la columna 7: un texto no es UTF-8 válido"},
        {"{\"a\":-}", "JSON mal formado en la columna 7: número mal escrito"},
        {"{\"a\":1e99999}", "JSON: número fuera de rango: 1e99999"},
    };
    for (const caso& c : casos) {
        try {
            // Reaching the next line means the parser accepted the text, which fails the test.
            const nlohmann::json leido = nlohmann::json::parse(c.linea);
            ADD_FAILURE() << c.linea << " -> " << leido.dump();
        } catch (const nlohmann::json::exception& e) {
            EXPECT_EQ(comando::razon_json(e), c.razon) << c.linea;
        }
    }
    try {
        // Parsing never gets this far with such a byte: a string built directly is not checked
        // until dump, which throws a different exception, without a column.
        const std::string escrito = nlohmann::json(std::string("\xff")).dump();
        ADD_FAILURE() << escrito;
    } catch (const nlohmann::json::exception& e) {
        EXPECT_EQ(comando::razon_json(e), "JSON: un texto no es UTF-8 válido");
    }
}

} // namespace
