// exportar --xlsx read back by a real reader (openpyxl, when installed):
// each value in a cell of its type, the header bold and frozen, columns
// widened; past a sheet's rows refused before anything is written; a book
// that cannot be written whole leaves an earlier file of its name as it was.
#include "con_directo.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class Xlsx : public soporte::con_directo {};

// What openpyxl reads from the sheet: one line per row, each cell's type
// and value; then whether the header is bold, where the panes freeze, and
// whether column E is as wide as its widest value.
constexpr const char* lector = R"(
import sys
import openpyxl
hoja = openpyxl.load_workbook(sys.argv[1]).active
for fila in hoja.iter_rows():
    print(' '.join(type(c.value).__name__ + ':' + str(c.value) for c in fila))
print(hoja['A1'].font.b, hoja.freeze_panes, hoja.column_dimensions['E'].width > 20)
)";

TEST_F(Xlsx, EachValueInACellOfItsType) {
    const soporte::resultado hay = soporte::ejecutar("/usr/bin/python3", {"-c", "import openpyxl"}, "", dir.ruta());
    if (hay.estado != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    escribir("t.toml", "tamano = 64\n"
                       "[[campo]]\nnombre = \"nombre\"\ntipo = \"texto\"\nlargo = 12\ndesplazamiento = 1\n"
                       "[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\nbytes = 8\ndesplazamiento = 13\n"
                       "[[campo]]\nnombre = \"d\"\ntipo = \"decimal\"\nescala = 2\nformato = \"texto\"\nlargo = 20\n"
                       "desplazamiento = 21\n"
                       "[[campo]]\nnombre = \"alta\"\ntipo = \"fecha\"\nformato = \"%Y%m%d%H%M%S\"\nlargo = 14\n"
                       "desplazamiento = 41\n"
                       "[[campo]]\nnombre = \"ok\"\ntipo = \"logico\"\ndesplazamiento = 55\n"
                       "[[campo]]\nnombre = \"r\"\ntipo = \"real\"\nbytes = 8\ndesplazamiento = 56\n");
    ASSERT_EQ(directo({"crear", "t.dat", "--esquema", "t.toml", "--cantidad", "3"}).estado, 0);
    const auto importado = directo({"importar", "t.dat", "--esquema", "t.toml"},
                                   "registro,nombre,n,d,alta,ok,r\n"
                                   "0,Peña,42,1234.56,2024-02-28T10:20:30,true,0.5\n"
                                   "2,ancho,9007199254740993,123456789012345678.90,,false,nan\n");
    ASSERT_EQ(importado.estado, 0) << importado.errores;
    const auto r = directo({"exportar", "t.dat", "--esquema", "t.toml", "--xlsx", "t.xlsx"});
    EXPECT_EQ(r.salida, "2 registros exportados\n");
    EXPECT_EQ(r.estado, 0) << r.errores;
    const auto leido = soporte::ejecutar("/usr/bin/python3", {"-c", lector, "t.xlsx"}, "", dir.ruta());
    EXPECT_EQ(leido.salida,
              "str:registro str:estado str:nombre str:n str:d str:alta str:ok str:r\n"
              "int:0 str:ocupado str:Peña int:42 float:1234.56 datetime:2024-02-28 10:20:30 bool:True float:0.5\n"
              "int:2 str:ocupado str:ancho str:9007199254740993 str:123456789012345678.90 NoneType:None "
              "bool:False str:nan\n"
              "True A2 True\n")
        << leido.errores;
}

// No value is a blank cell: a date that is none, an unknown flag, a dBASE
// number never given; never false, 0 or an empty text.
TEST_F(Xlsx, NoValueIsABlankCell) {
    const soporte::resultado hay = soporte::ejecutar("/usr/bin/python3", {"-c", "import openpyxl"}, "", dir.ruta());
    if (hay.estado != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    escribir("t.toml", "tamano = 15\nestado = \"ninguno\"\n"
                       "[[campo]]\nnombre = \"si\"\ntipo = \"logico\"\nverdadero = \"T\"\nfalso = \"F\"\n"
                       "desconocido = \"?\"\ndesplazamiento = 0\n"
                       "[[campo]]\nnombre = \"n\"\ntipo = \"decimal\"\nformato = \"texto\"\npunto = true\nescala = 1\n"
                       "largo = 6\ndesplazamiento = 1\n"
                       "[[campo]]\nnombre = \"alta\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                       "desplazamiento = 7\n");
    escribir("t.dat", "?              F  -1.520261225");
    const auto r = directo({"exportar", "t.dat", "--esquema", "t.toml", "--xlsx", "t.xlsx"});
    EXPECT_EQ(r.estado, 0) << r.errores;
    const auto leido = soporte::ejecutar("/usr/bin/python3", {"-c", lector, "t.xlsx"}, "", dir.ruta());
    EXPECT_EQ(leido.salida, "str:registro str:si str:n str:alta\n"
                            "int:0 NoneType:None NoneType:None NoneType:None\n"
                            "int:1 bool:False float:-1.5 datetime:2026-12-25 00:00:00\n"
                            "True A2 False\n")
        << leido.errores;
}

TEST_F(Xlsx, PastASheetsRowsIsRefusedBeforeWriting) {
    escribir("u.toml", "tamano = 1\n");
    escribir("u.dat", std::string(1048575, '\x01'));
    const auto cabe = directo({"exportar", "u.dat", "--esquema", "u.toml", "--xlsx", "u.xlsx"});
    EXPECT_EQ(cabe.estado, 0) << cabe.errores;
    escribir("v.dat", std::string(1048576, '\x01'));
    const auto r = directo({"exportar", "v.dat", "--esquema", "u.toml", "--xlsx", "v.xlsx"});
    EXPECT_EQ(r.errores, "directo: v.xlsx: 1048576 filas no caben en una hoja, que tiene 1048576 con la de "
                         "cabecera; no se exporta nada\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "v.xlsx"));
}

// The names in the test's folder, for what an export left there.
std::string nombres(const std::filesystem::path& carpeta) {
    std::string todos;
    for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
        todos += e.path().filename().string() + " ";
    }
    return todos;
}

TEST_F(Xlsx, ABookNotWrittenWholeLeavesTheEarlierFileAsItWas) {
    escribir("u.toml", "tamano = 1\n");
    escribir("u.dat", std::string(200000, '\x01'));
    escribir("u.xlsx", "anterior");
    // A size limit of 2 KiB stops the book part-way (a failed write, not death).
    const auto r = soporte::ejecutar(
        "/bin/sh",
        {"-c", "ulimit -f 4; " + std::string(DIRECTO) + " exportar u.dat --esquema u.toml --xlsx u.xlsx --reemplazar"},
        "", dir.ruta());
    EXPECT_EQ(r.estado, 1) << r.errores;
    EXPECT_EQ(r.errores,
              "directo: u.xlsx: no se pudo escribir la hoja: archivo demasiado grande; no se exporta nada\n");
    EXPECT_EQ(bytes("u.xlsx"), "anterior");
    EXPECT_EQ(nombres(dir.ruta()).size(), std::string("u.toml u.dat u.xlsx ").size()) << nombres(dir.ruta());
    // Whole, it takes the name, and nothing else is left beside it.
    const auto bien = directo({"exportar", "u.dat", "--esquema", "u.toml", "--xlsx", "u.xlsx", "--reemplazar"});
    EXPECT_EQ(bien.estado, 0) << bien.errores;
    EXPECT_NE(bytes("u.xlsx"), "anterior");
    EXPECT_EQ(nombres(dir.ruta()).size(), std::string("u.toml u.dat u.xlsx ").size()) << nombres(dir.ruta());
}

} // namespace
