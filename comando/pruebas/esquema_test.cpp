// The client layout file shipped with abm_clientes describes its C++ record
// exactly, so the two cannot drift apart.
#include "cliente.hpp"
#include "esquema.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(ClienteToml, DescribesTheClientRecord) {
    const comando::esquema e = comando::cargar_esquema(CLIENTE_TOML);
    EXPECT_EQ(e.nombre, "cliente");
    // sizeof counts any padding too, so the layout must cover the whole record, not just its
    // fields.
    EXPECT_EQ(e.tamano, static_cast<std::int32_t>(sizeof(cliente)));
    struct esperado {
        const char* nombre;
        comando::tipo_campo tipo;
        std::size_t desplazamiento, largo;
    };
    // Offsets and lengths come from the compiled record, so moving or resizing a member fails here
    // until the layout follows. Rows are matched by position and must keep the layout's field
    // order.
    const esperado campos[] = {
        {"codigo", comando::tipo_campo::entero, offsetof(cliente, codigo), sizeof(cliente::codigo)},
        {"apellido", comando::tipo_campo::texto, offsetof(cliente, apellido), sizeof(cliente::apellido)},
        {"nombre", comando::tipo_campo::texto, offsetof(cliente, nombre), sizeof(cliente::nombre)},
    };
    // Stops the test on a mismatch, since the loop indexes both lists by the same i and could run
    // past the shorter e.campos.
    ASSERT_EQ(e.campos.size(), std::size(campos));
    for (std::size_t i = 0; i < std::size(campos); ++i) {
        EXPECT_EQ(e.campos[i].nombre, campos[i].nombre);
        EXPECT_EQ(e.campos[i].tipo, campos[i].tipo) << campos[i].nombre;
        EXPECT_EQ(static_cast<std::size_t>(e.campos[i].desplazamiento), campos[i].desplazamiento) << campos[i].nombre;
        EXPECT_EQ(static_cast<std::size_t>(e.campos[i].largo), campos[i].largo) << campos[i].nombre;
    }
}

} // namespace
