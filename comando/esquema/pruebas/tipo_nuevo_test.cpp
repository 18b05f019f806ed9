// A field type added as the README walks through it: its file (ipv4.cpp),
// its registration and its keys in the layout reader, and nothing else. A
// layout names it, and every operation the command makes on a field takes it;
// leave out a step and the layout is refused or the build fails.
#include "esquema.hpp"
#include "fallo.hpp"
#include "fila_csv.hpp"
#include "soporte.hpp"
#include "valores.hpp"

#include <gtest/gtest.h>

#include <string>

namespace comando {
namespace {

// Quoted, and no escape: enough for the text of an address.
bool cadena(std::string& salida, std::string_view texto) {
    salida += '"';
    salida += texto;
    salida += '"';
    return true;
}

esquema leer(const soporte::directorio_temporal& dir, const std::string& toml) {
    soporte::escribir_bytes(dir / "red.toml", toml);
    return cargar_esquema((dir / "red.toml").string());
}

TEST(TipoNuevo, ALayoutNamesItAndEveryOperationTakesIt) {
    const soporte::directorio_temporal dir;
    const esquema e = leer(dir, "tamano = 5\n[[campo]]\nnombre = \"ip\"\ntipo = \"ipv4\"\ndesplazamiento = 1\n");
    ASSERT_EQ(e.campos.size(), 1U);
    const campo& c = e.campos[0];
    EXPECT_EQ(c.tipo->nombre, "ipv4");
    EXPECT_EQ(c.largo, 4);
    unsigned char slot[5] = {1, 192, 168, 0, 1};

    std::string texto;
    ASSERT_TRUE(agregar_texto(texto, c, slot));
    EXPECT_EQ(texto, "192.168.0.1");
    std::string fila;
    EXPECT_EQ(fila_csv({&c}, ';').agregar(fila, 3, "ocupado", slot), nullptr);
    EXPECT_EQ(fila, "3;ocupado;192.168.0.1\n");
    std::string json;
    ASSERT_TRUE(agregar_json(json, c, slot, cadena));
    EXPECT_EQ(json, "\"192.168.0.1\"");
    EXPECT_EQ(revisar(c, slot), std::nullopt);
    EXPECT_EQ(ancho_de_valores(c), 15);

    unsigned char otro[5] = {1, 0, 0, 0, 0};
    EXPECT_EQ(escribir_texto(c, "10.0.0.255", otro), std::nullopt);
    EXPECT_EQ(std::string(otro + 1, otro + 5), std::string("\x0a\x00\x00\xff", 4));
    EXPECT_FALSE(mismo_valor(c, slot, otro));
    EXPECT_EQ(escribir_texto(c, "10.0.0.256", otro), "campo ip: no es una dirección IPv4: 10.0.0.256");
    EXPECT_EQ(escribir_texto(c, "010.0.0.1", otro), "campo ip: no es una dirección IPv4: 010.0.0.1");
    EXPECT_EQ(std::string(otro + 1, otro + 5), std::string("\x0a\x00\x00\xff", 4)) << "a refused value writes nothing";

    std::string apoyo;
    const valor_sql v = valor_sqlite(c, slot, apoyo);
    EXPECT_EQ(v.tipo, valor_sql::clase::texto);
    EXPECT_EQ(v.datos, "192.168.0.1");
    valor_sql de_sql;
    de_sql.tipo = valor_sql::clase::texto;
    de_sql.datos = "10.0.0.2";
    EXPECT_EQ(escribir_sql(c, de_sql, otro), std::nullopt);
    EXPECT_EQ(std::string(otro + 1, otro + 5), std::string("\x0a\x00\x00\x02", 4));
    EXPECT_EQ(escribir_sql(c, valor_sql{}, otro), "campo ip: NULL no es un valor de este campo");
    EXPECT_EQ(tipo_postgres(c), "inet");
    EXPECT_EQ(sin_valor_postgres(c, slot, apoyo), std::nullopt);
    EXPECT_EQ(largo_entrada(c), 15U + 128U);
}

// The registration names it where the layout's messages name the types, and
// the reader knows it takes no key of its own.
TEST(TipoNuevo, TheLayoutReaderKnowsItsKeys) {
    const soporte::directorio_temporal dir;
    const auto rechazo = [&](const std::string& campo) {
        try {
            (void)leer(dir, "tamano = 8\n[[campo]]\nnombre = \"ip\"\n" + campo);
        } catch (const fallo& f) {
            return f.mensaje.substr((dir / "red.toml").string().size());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(rechazo("tipo = \"ipv6\"\ndesplazamiento = 1\n"),
              ":4: campo ip: tipo debe ser entero, real, decimal, fecha, lógico, bytes, texto o ipv4");
    EXPECT_EQ(rechazo("tipo = \"ipv4\"\ndesplazamiento = 1\nlargo = 4\n"),
              ":6: campo ip: largo no corresponde a un campo ipv4");
    EXPECT_EQ(rechazo("tipo = \"ipv4\"\ndesplazamiento = 5\n"),
              ":5: campo ip: queda fuera del registro (bytes 5 a 8 de un registro de 8)");
}

} // namespace
} // namespace comando
