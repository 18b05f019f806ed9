// A spreadsheet's CSV into a slot file: its code page, its decimal comma,
// its dates in a pattern of their own, the layout's own words for logical
// values; and what such an input gets wrong, refused whole.
#include "con_directo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the directo command on a layout that SetUp writes as h.toml, then judges it by exit status,
// messages and what the slot file holds. The slot is 40 bytes: the status at byte 0, nombre in 1
// to 12, precio from 16, alta in 24 to 31 and activo at 32. The tests create h.dat first, give
// importar a CSV, and read the result back through listar or as raw bytes.
class Planilla : public soporte::con_directo {
protected:
    void SetUp() override {
        escribir("h.toml", "tamano = 40\n"
                           "[[campo]]\nnombre = \"nombre\"\ntipo = \"texto\"\nlargo = 12\ndesplazamiento = 1\n"
                           "[[campo]]\nnombre = \"precio\"\ntipo = \"decimal\"\nescala = 2\nformato = \"binario\"\n"
                           "desplazamiento = 16\n"
                           "[[campo]]\nnombre = \"alta\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                           "desplazamiento = 24\n"
                           "[[campo]]\nnombre = \"activo\"\ntipo = \"logico\"\nverdadero = \"S\"\nfalso = \"N\"\n"
                           "desplazamiento = 32\n");
    }
};

TEST_F(Planilla, EachWayASpreadsheetSavesItsCsvIsRead) {
    struct caso {
        std::vector<std::string> opciones;
        std::string entrada;
        std::string listado; // the listing afterwards, as CSV, without its header
    };
    const std::string cabecera = "registro,nombre,precio,alta,activo\n";
    // The listing has one form whatever the input: 3.5 and 3,5 both come back as 3.50 because
    // escala is 2, and S and 1 both as true. Byte 80 is the euro sign in cp1252 but not in latin1.
    // Under %d/%m/%Y, 1/3/2024 needs no leading zeros and means 1 March.
    const caso casos[] = {
        {{}, cabecera + "0,Peña,3.50,2024-02-28,true\n", "0,ocupado,Peña,3.50,2024-02-28,true\n"},
        {{"--codificacion", "latin1"},
         cabecera + "0,Pe\xf1"
                    "a,3.5,2024-02-28,S\n",
         "0,ocupado,Peña,3.50,2024-02-28,true\n"},
        {{"--codificación", "cp1252"},
         "registro,nombre,precio,alta,activo\n0,\x80uro,1,2024-02-28,N\n",
         "0,ocupado,€uro,1.00,2024-02-28,false\n"},
        {{"--coma-decimal", "--separador", ";"},
         "registro;nombre;precio;alta;activo\n0;a;3,5;2024-02-28;1\n",
         "0,ocupado,a,3.50,2024-02-28,true\n"},
        {{"--formato-fecha", "%d/%m/%Y"},
         cabecera + "0,a,1,28/02/2024,S\n1,b,2,1/3/2024,N\n",
         "0,ocupado,a,1.00,2024-02-28,true\n1,ocupado,b,2.00,2024-03-01,false\n"},
        {{}, cabecera + "0,a,1,20240228,S\n", "0,ocupado,a,1.00,2024-02-28,true\n"}, // the field's own pattern
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        // --reemplazar lets crear go over the previous case's h.dat, so rows of one case can't
        // show up in the listing of the next.
        ASSERT_EQ(directo({"crear", "h.dat", "--esquema", "h.toml", "--cantidad", "2", "--reemplazar"}).estado, 0);
        std::vector<std::string> argumentos{"importar", "h.dat", "--esquema", "h.toml"};
        argumentos.insert(argumentos.end(), c.opciones.begin(), c.opciones.end());
        const auto r = directo(argumentos, c.entrada);
        EXPECT_EQ(r.errores, "");
        EXPECT_EQ(r.estado, 0);
        const auto l = directo({"listar", "h.dat", "--esquema", "h.toml", "--formato", "csv", "--sin-encabezado"});
        EXPECT_EQ(l.salida, c.listado);
    }
}

TEST_F(Planilla, WhatItGetsWrongIsRefusedWhole) {
    struct caso {
        std::vector<std::string> opciones;
        std::string entrada;
        std::string errores;
        int estado;
    };
    const std::string cabecera = "registro,nombre,precio,alta,activo\n";
    // In 1.234,5 the point could be a thousands mark; it is refused, not dropped. UTF-16 is
    // refused because it writes a comma as two bytes, one of them zero.
    const caso casos[] = {
        {{"--coma-decimal", "--separador", ";"},
         "registro;nombre;precio;alta;activo\n0;a;1.234,5;2024-02-28;S\n",
         "directo: línea 2: campo precio: con --coma-decimal, un número lleva coma y no punto: 1.234,5\n",
         1},
        {{"--formato-fecha", "%d/%m/%Y"},
         cabecera + "0,a,1,2024-02-28,S\n",
         "directo: línea 2: campo alta: no es una fecha %d/%m/%Y: 2024-02-28\n",
         1},
        {{},
         cabecera + "0,a,1,2024-02-28,X\n",
         "directo: línea 2: campo activo: no es true, false, 1, S, N ni 0: X\n",
         1},
        {{"--codificacion", "utf-16"},
         cabecera,
         "directo: --codificación: utf-16 no escribe el ASCII como tal, y el CSV "
         "lo necesita (sus comas y comillas)\n",
         2},
        {{"--codificacion", "klingon"},
         cabecera,
         "directo: --codificación: iconv no conoce la codificación klingon\n",
         2},
        {{"--formato", "jsonl", "--coma-decimal"}, "", "directo: --coma-decimal es del formato csv\n", 2},
    };
    ASSERT_EQ(directo({"crear", "h.dat", "--esquema", "h.toml", "--cantidad", "2"}).estado, 0);
    const std::string antes = bytes("h.dat");
    for (const caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        std::vector<std::string> argumentos{"importar", "h.dat", "--esquema", "h.toml"};
        argumentos.insert(argumentos.end(), c.opciones.begin(), c.opciones.end());
        const auto r = directo(argumentos, c.entrada);
        EXPECT_EQ(r.errores, c.errores);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(bytes("h.dat"), antes);
    }
}

// --actualizar: the columns given change, every other byte of each slot
// stays (its other fields, bytes no field describes, its status unless
// estado is given); a bad row changes nothing.
TEST_F(Planilla, ActualizarChangesOnlyTheColumnsGiven) {
    // The third slot stays empty throughout, so a write past the imported rows would show.
    ASSERT_EQ(directo({"crear", "h.dat", "--esquema", "h.toml", "--cantidad", "3"}).estado, 0);
    ASSERT_EQ(
        directo({"importar", "h.dat", "--esquema", "h.toml"},
                "registro,estado,nombre,precio,alta,activo\n0,ocupado,a,1,2024-02-28,S\n1,borrado,b,2,2024-03-01,N\n")
            .estado,
        0);
    std::string archivo = bytes("h.dat");
    // nombre ends at byte 12 and precio starts at 16. An update that rebuilt the slot from its
    // fields would lose this mark.
    archivo[14] = '\x7f'; // no field's byte, between nombre and precio
    escribir("h.dat", archivo);
    // The valid row comes before the bad one, so an importer that wrote row by row would already
    // have changed slot 0.
    const auto mal =
        directo({"importar", "h.dat", "--esquema", "h.toml", "--actualizar"}, "registro,precio\n0,5\n1,x\n");
    EXPECT_EQ(mal.errores, "directo: línea 3: campo precio: no es un número decimal: x\n");
    EXPECT_EQ(bytes("h.dat"), archivo);
    const auto r =
        directo({"importar", "h.dat", "--esquema", "h.toml", "--actualizar"}, "registro,precio\n0,5\n1,7.25\n");
    EXPECT_EQ(r.salida, "2 registros importados\n");
    EXPECT_EQ(r.estado, 0) << r.errores;
    const auto l = directo({"listar", "h.dat", "--esquema", "h.toml", "--formato", "csv", "--sin-encabezado"});
    EXPECT_EQ(l.salida, "0,ocupado,a,5.00,2024-02-28,true\n1,borrado,b,7.25,2024-03-01,false\n");
    const std::string despues = bytes("h.dat");
    for (std::size_t i = 0; i < archivo.size(); ++i) {
        // i % 40 is the place inside the slot. Byte 56 is 40 + 16, the start of slot 1's precio,
        // and may differ; byte 96 is the same place in slot 2 and has to be equal.
        const bool precio = i % 40 >= 16 && i % 40 < 24 && i < 80;
        EXPECT_TRUE(precio || despues[i] == archivo[i]) << "byte " << i;
    }
    const auto estado =
        directo({"importar", "h.dat", "--esquema", "h.toml", "--actualizar"}, "registro,estado\n1,ocupado\n");
    EXPECT_EQ(estado.estado, 0) << estado.errores;
    // Byte 40 is the status byte of slot 1, which was borrado until this import.
    EXPECT_EQ(bytes("h.dat")[40], '\x01');
}

} // namespace
