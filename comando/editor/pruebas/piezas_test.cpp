// The pieces the editor's search, sort and counts are made of: text folded
// for case and accents, sort keys, counts of values in bounded memory, and
// the sort of more keys than memory holds.
#include "claves.hpp"
#include "editar_prueba.hpp"
#include "frecuencias.hpp"
#include "orden_externo.hpp"
#include "plegado.hpp"
#include "valores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using comando::campo;
using editar_prueba::campo_de;

std::string plegado(const std::string& t) {
    std::string p;
    comando::plegar(p, t);
    return p;
}

TEST(Plegado, CaseAndAccentsGoOtherTextStays) {
    const std::pair<std::string, std::string> casos[] = {
        {"\xc3\x91"
         "and\xc3\xba",
         "nandu"},                 // Ñandú
        {"P\xc3\x89REZ", "perez"}, // PÉREZ
        {"Stra\xc3\x9f"
         "e",
         "strasse"},                                              // Straße
        {"\xc3\x86on", "aeon"},                                   // Æon
        {"e\xcc\x81", "e"},                                       // e and a combining acute
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"}, // no letter of ASCII: as it is
        {"\xce\xa9", "\xcf\x89"},                                 // Ω: lowercase ω
        {"a\xf1"
         "b\xe2\x80",
         "a\xf1"
         "b\xe2\x80"},                            // bytes that are no UTF-8: as they are
        {"1/2 \xe2\x82\xac", "1/2 \xe2\x82\xac"}, // a symbol is no letter
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(plegado(texto), esperado) << texto;
    }
    EXPECT_EQ(comando::en_ascii("b\xc3\xbasqueda \xc2\xbfs\xc3\xad?"), "busqueda ?si?");
}

// The keys of values written through the field, in the order they must sort.
std::vector<std::string> claves(const campo& c, const std::vector<std::string>& valores) {
    std::vector<std::string> k;
    for (const std::string& v : valores) {
        std::vector<unsigned char> r(64);
        EXPECT_FALSE(comando::escribir_texto(c, v, r.data())) << v;
        std::string clave;
        std::string apoyo;
        EXPECT_TRUE(comando::agregar_clave(clave, c, r.data(), apoyo)) << v;
        k.push_back(clave);
    }
    return k;
}

TEST(Claves, SortValuesByWhatTheyAre) {
    campo entero = campo_de("n", "entero", 0, 8);
    campo sin_signo = campo_de("u", "entero", 0, 8);
    sin_signo.signo = false;
    const campo real = campo_de("r", "real", 0, 8);
    campo decimal = campo_de("d", "decimal", 0, 8);
    decimal.escala = 2;
    const campo texto = campo_de("t", "texto", 0, 20);
    const std::pair<const campo*, std::vector<std::string>> casos[] = {
        {&entero, {"-9223372036854775808", "-10", "-2", "0", "7", "10", "9223372036854775807"}},
        {&sin_signo, {"0", "9", "10", "18446744073709551615"}},
        {&real, {"-inf", "-1e+300", "-2.5", "-0.5", "0", "1e-300", "2", "inf", "nan"}},
        {&decimal, {"-100.00", "-2.50", "-0.01", "0.00", "0.01", "9.99", "10.00"}},
        {&texto,
         {"", "a", "ab",
          "\xc3\x81"
          "b",
          "abc", "B",
          "\xc3\xb1"
          "a",
          "Nb", "z"}},
    };
    for (const auto& [c, valores] : casos) {
        const std::vector<std::string> k = claves(*c, valores);
        for (std::size_t i = 1; i < k.size(); ++i) {
            EXPECT_LT(k[i - 1], k[i]) << valores[i - 1] << " < " << valores[i];
        }
    }
    // -0 is 0, 1.5 is 1.50.
    EXPECT_EQ(claves(real, {"-0"}), claves(real, {"0"}));
    EXPECT_EQ(claves(decimal, {"1.5"}), claves(decimal, {"1.50"}));
}

TEST(Frecuencias, ExactWhileTheValuesFitThenTheHeaviestOnes) {
    comando::frecuencias exacta;
    for (const char* v : {"b", "a", "b", "c", "b", "a"}) {
        exacta.contar(v);
    }
    EXPECT_TRUE(exacta.exacta());
    EXPECT_EQ(exacta.distintos(), 3U);
    const auto m = exacta.mayores(2);
    ASSERT_EQ(m.size(), 2U);
    EXPECT_EQ(m[0].valor, "b");
    EXPECT_EQ(m[0].cuenta, 3U);
    EXPECT_EQ(m[1].valor, "a");

    // Room for 100 values and 50 counters: ten heavy values among 100,000
    // that come once each are all found, each count at most its error above.
    comando::frecuencias aproximada(100, 1 << 20, 50);
    std::mt19937 azar(7);
    std::vector<std::string> flujo;
    for (int i = 0; i < 100'000; ++i) {
        flujo.push_back("raro" + std::to_string(i));
    }
    for (int h = 0; h < 10; ++h) {
        for (int k = 0; k < 5'000 + 100 * h; ++k) {
            flujo.push_back("pesado" + std::to_string(h));
        }
    }
    std::shuffle(flujo.begin(), flujo.end(), azar);
    for (const std::string& v : flujo) {
        aproximada.contar(v);
    }
    EXPECT_FALSE(aproximada.exacta());
    EXPECT_EQ(aproximada.total(), flujo.size());
    const auto top = aproximada.mayores(10);
    ASSERT_EQ(top.size(), 10U);
    for (const auto& v : top) {
        ASSERT_EQ(v.valor.rfind("pesado", 0), 0U) << v.valor;
        const auto verdad = static_cast<std::uint64_t>(std::count(flujo.begin(), flujo.end(), v.valor));
        EXPECT_GE(v.cuenta, verdad);
        EXPECT_LE(v.cuenta - v.error, verdad);
    }
    // A long value takes bounded room, and is told as cut.
    comando::frecuencias largos;
    largos.contar(std::string(1000, 'x') + "1");
    largos.contar(std::string(1000, 'x') + "2");
    const auto l = largos.mayores(5);
    ASSERT_EQ(l.size(), 2U);
    EXPECT_TRUE(l[0].cortado);
    EXPECT_EQ(l[0].cuenta, 1U);
}

TEST(OrdenExterno, MoreKeysThanMemoryHoldsAreSortedThroughRunsOnDisk) {
    const soporte::directorio_temporal dir;
    for (const std::int32_t pares : {0, 1, 1000, 300'000}) {
        comando::ordenador o(1 << 16, dir.ruta().string()); // 64 KiB: more than 64 runs for 300,000 pairs
        std::mt19937 azar(static_cast<unsigned>(pares));
        std::vector<std::pair<std::string, std::int32_t>> todos;
        for (std::int32_t i = 0; i < pares; ++i) {
            std::string clave(azar() % 12, '\0');
            for (char& c : clave) {
                c = static_cast<char>('a' + azar() % 3); // many equal keys: their slots keep their order
            }
            todos.emplace_back(clave, i);
            ASSERT_TRUE(o.agregar(clave, i));
        }
        std::size_t vueltas = 0;
        while (!o.mezclar(1000)) {
            ++vueltas;
        }
        ASSERT_EQ(o.problema(), "");
        EXPECT_EQ(o.avance(), 1.0);
        const std::unique_ptr<comando::orden_guardado> orden = o.tomar();
        ASSERT_TRUE(orden);
        std::sort(todos.begin(), todos.end());
        ASSERT_EQ(orden->cantidad(), pares);
        for (std::int32_t p = 0; p < pares; ++p) {
            ASSERT_EQ(orden->en(p), todos[static_cast<std::size_t>(p)].second) << p;
        }
        if (pares > 0) {
            EXPECT_EQ(orden->posicion_de(todos.back().second), pares - 1);
        }
        EXPECT_EQ(orden->posicion_de(pares), std::nullopt);
        EXPECT_TRUE(std::filesystem::is_empty(dir.ruta())); // nothing left in the folder, even meanwhile
    }
}

TEST(OrdenExterno, AFolderItCannotWriteInIsTold) {
    comando::ordenador o(1 << 16, "/no/hay/tal/carpeta");
    bool bien = true;
    for (std::int32_t i = 0; i < 100'000 && bien; ++i) {
        bien = o.agregar("clave" + std::to_string(i), i);
    }
    EXPECT_FALSE(bien);
    EXPECT_EQ(o.problema(), "archivo temporal en /no/hay/tal/carpeta: no existe");
    EXPECT_TRUE(o.mezclar(1));
    EXPECT_FALSE(o.tomar());
}

} // namespace
