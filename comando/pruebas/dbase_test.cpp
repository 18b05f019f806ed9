// dBASE files, written by python3-dbf (Debian's dBASE library, run as the
// foreign program it is) or byte by byte, and the layout `directo esquema
// --dbase` makes from their header: every field kind as its descriptor says
// it, the code page the header names, and what no layout can hold refused
// naming its descriptor or the header's bytes.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* python = "/usr/bin/python3";

class Dbase : public soporte::con_directo {
protected:
    // Runs a Python program with python3-dbf imported as dbf; skips the
    // test when the library is missing.
    soporte::resultado con_dbf(const std::string& programa) const {
        escribir("programa.py", "import dbf, datetime\n" + programa);
        return soporte::ejecutar(python, {"programa.py"}, "", dir.ruta());
    }

    bool hay_dbf() const {
        return std::filesystem::exists(python) &&
               soporte::ejecutar(python, {"-c", "import dbf"}, "", dir.ruta()).estado == 0;
    }

    // A dBASE III table t.dbf of the fields `campos`, in python3-dbf's
    // words for a table ("NOMBRE C(10); SALDO N(8,2)"), holding `filas` (a
    // Python list of tuples), in `pagina` (empty: none named), its date of
    // change set to 1999-12-31 so that its bytes are known.
    void tabla(const std::string& campos, const std::string& filas, const std::string& pagina = "",
               const std::string& despues = "") const {
        const auto r = con_dbf("t = dbf.Table('t.dbf', '" + campos + "', dbf_type='db3'" +
                               (pagina.empty() ? "" : ", codepage='" + pagina + "'") +
                               ")\n"
                               "t.open(dbf.READ_WRITE)\n"
                               "for f in " +
                               filas + ":\n    t.append(f)\n" + despues +
                               "t.close()\n"
                               "with open('t.dbf', 'r+b') as a:\n    a.seek(1)\n    a.write(bytes([99, 12, 31]))\n");
        ASSERT_EQ(r.estado, 0) << r.errores;
    }
};

// What python3-dbf reads: the count of records, then each one, * when it
// is deleted, its fields after it (empty for none).
constexpr const char* lector = R"(
t = dbf.Table('t.dbf')
t.open(dbf.READ_ONLY)
print(len(t))
for r in t:
    print('*' if dbf.is_deleted(r) else ' ', '|'.join('' if v is None else str(v).strip() for v in r))
t.close()
)";

// The fields of a layout: what follows its [estado] table.
std::string campos_de(const std::string& toml) {
    const std::string fin_estado = "borrado = \"*\"\n";
    const std::size_t en = toml.find(fin_estado);
    return en == std::string::npos ? toml : toml.substr(en + fin_estado.size());
}

TEST_F(Dbase, TheLayoutOfATableOfEveryKind) {
    if (!hay_dbf()) {
        GTEST_SKIP() << "python3-dbf no está instalado";
    }
    tabla("nombre C(10); saldo N(10,2); alta D; activo L",
          "[('Perez', -123.45, datetime.date(2026, 12, 25), True), ('Paz', 5, None, None)]", "cp850");
    const auto r = directo({"esquema", "--dbase", "t.dbf"});
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.salida,
              R"(# Formato hecho por directo esquema desde t.dbf (dBASE, versión 03): 4 campos, registros de 30 bytes.
tamano = 30
# La página de códigos de los textos: la del byte de idioma (29), 0x02.
codificacion = "cp850"

# La cabecera y los descriptores de los campos, como crear los escribe: la fecha de t.dbf, ningún registro.
[cabecera]
bytes = 161
contenido = "03630c1f00000000a1001e0000000000000000000000000000000000000200004e4f4d425245000000000043010000000a00000000000000000000000000000053414c444f0000000000004e0b0000000a020000000000000000000000000000414c54410000000000000044150000000800000000000000000000000000000041435449564f00000000004c1d000000010000000000000000000000000000000d"
cuenta = { desplazamiento = 4, bytes = 4, orden = "little" }

# Tras el último registro, la marca de fin de dBASE (0x1A), si la hay.
[cola]
bytes = "resto"
contenido = "1a"

# El primer byte de cada registro: un blanco en uno vivo, * en uno borrado; no hay registros vacíos.
[estado]
desplazamiento = 0
tipo = "texto"
largo = 1
relleno = "espacios"
ocupado = " "
borrado = "*"

# descriptor 1: NOMBRE C 10
[[campo]]
nombre = "NOMBRE"
tipo = "texto"
largo = 10
relleno = "espacios"
desplazamiento = 1

# descriptor 2: SALDO N 10,2
[[campo]]
nombre = "SALDO"
tipo = "decimal"
formato = "texto"
punto = true
escala = 2
largo = 10
desplazamiento = 11

# descriptor 3: ALTA D 8
[[campo]]
nombre = "ALTA"
tipo = "fecha"
formato = "%Y%m%d"
largo = 8
desplazamiento = 21

# descriptor 4: ACTIVO L 1
[[campo]]
nombre = "ACTIVO"
tipo = "logico"
verdadero = "T"
falso = "F"
desconocido = "?"
desplazamiento = 29
)");
}

// Each field kind, and what the records of a logical field write: some
// writers put Y and N, or a blank for unknown, where python3-dbf puts T, F
// and ?; the layout takes the records' own bytes.
TEST_F(Dbase, EachFieldAsItsDescriptorSays) {
    if (!hay_dbf()) {
        GTEST_SKIP() << "python3-dbf no está instalado";
    }
    struct caso {
        const char* campos;
        const char* filas;
        std::string cambio; // a byte of record 0's first field written over, after python3-dbf
        const char* toml;
    };
    const caso casos[] = {
        {"nombre C(1)", "[('a',)]", "",
         "# descriptor 1: NOMBRE C 1\n[[campo]]\nnombre = \"NOMBRE\"\ntipo = \"texto\"\nlargo = 1\nrelleno = "
         "\"espacios\"\ndesplazamiento = 1\n"},
        {"c N(5,0)", "[(42,)]", "",
         "# descriptor 1: C N 5,0\n[[campo]]\nnombre = \"C\"\ntipo = \"decimal\"\nformato = \"texto\"\npunto = "
         "true\nescala = 0\nlargo = 5\ndesplazamiento = 1\n"},
        {"peso F(8,3)", "[(-0.25,)]", "",
         "# descriptor 1: PESO F 8,3\n[[campo]]\nnombre = \"PESO\"\ntipo = \"decimal\"\nformato = \"texto\"\npunto = "
         "true\nescala = 3\nlargo = 8\ndesplazamiento = 1\n"},
        {"alta D", "[(None,)]", "",
         "# descriptor 1: ALTA D 8\n[[campo]]\nnombre = \"ALTA\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = "
         "8\ndesplazamiento = 1\n"},
        {"si L", "[(True,), (False,)]", "Y",
         "# descriptor 1: SI L 1\n[[campo]]\nnombre = \"SI\"\ntipo = \"logico\"\nverdadero = \"Y\"\nfalso = "
         "\"F\"\ndesconocido = \"?\"\ndesplazamiento = 1\n"},
        {"si L", "[(False,), (None,)]", "N",
         "# descriptor 1: SI L 1\n[[campo]]\nnombre = \"SI\"\ntipo = \"logico\"\nverdadero = \"T\"\nfalso = "
         "\"N\"\ndesconocido = \"?\"\ndesplazamiento = 1\n"},
        {"si L", "[(None,), (True,)]", " ",
         "# descriptor 1: SI L 1\n[[campo]]\nnombre = \"SI\"\ntipo = \"logico\"\nverdadero = \"T\"\nfalso = "
         "\"F\"\ndesconocido = \" \"\ndesplazamiento = 1\n"},
        // The listing's own column, estado, in any case: the field takes a suffix.
        {"estado C(2); estado_2 C(2)", "[]", "",
         "# descriptor 1: ESTADO C 2 (aquí ESTADO_3, pues ESTADO nombra otra columna)\n[[campo]]\nnombre = "
         "\"ESTADO_3\"\ntipo = \"texto\"\nlargo = 2\nrelleno = \"espacios\"\ndesplazamiento = 1\n\n# descriptor 2: "
         "ESTADO_2 C 2\n[[campo]]\nnombre = \"ESTADO_2\"\ntipo = \"texto\"\nlargo = 2\nrelleno = "
         "\"espacios\"\ndesplazamiento = 3\n"},
    };
    for (const caso& c : casos) {
        tabla(c.campos, c.filas);
        if (!c.cambio.empty()) {
            std::string b = bytes("t.dbf");
            b.at(b.find('\r') + 2) = c.cambio.front();
            escribir("t.dbf", b);
        }
        const auto r = directo({"esquema", "--dbase", "t.dbf"});
        EXPECT_EQ(r.errores, "") << c.campos;
        EXPECT_EQ(campos_de(r.salida), std::string("\n") + c.toml) << c.campos;
    }
}

TEST_F(Dbase, TheCodePageTheHeaderNames) {
    if (!hay_dbf()) {
        GTEST_SKIP() << "python3-dbf no está instalado";
    }
    struct caso {
        const char* pagina; // python3-dbf's; empty: none
        std::vector<std::string> opciones;
        const char* lineas; // the layout's between tamano and [cabecera]
    };
    const caso casos[] = {
        {"",
         {},
         "# La página de códigos de los textos: el byte de idioma (29) es 0 y no nombra ninguna: se toma cp437,\n# la "
         "de MS-DOS, en que escribía dBASE III; si los textos no se ven bien, cámbiela.\ncodificacion = \"cp437\"\n"},
        {"cp437",
         {},
         "# La página de códigos de los textos: la del byte de idioma (29), 0x01.\ncodificacion = \"cp437\"\n"},
        {"cp1252",
         {},
         "# La página de códigos de los textos: la del byte de idioma (29), 0x03.\ncodificacion = \"cp1252\"\n"},
        {"cp850", {"--codificación", "latin1"}, "codificacion = \"latin1\"\n"},
    };
    for (const caso& c : casos) {
        tabla("n C(3)", "[]", c.pagina);
        std::vector<std::string> argumentos{"esquema", "--dbase", "t.dbf"};
        argumentos.insert(argumentos.end(), c.opciones.begin(), c.opciones.end());
        const auto r = directo(argumentos);
        EXPECT_EQ(r.errores, "") << c.pagina;
        const std::size_t desde = r.salida.find('\n', r.salida.find("tamano = ")) + 1;
        EXPECT_EQ(r.salida.substr(desde, r.salida.find("\n\n") + 1 - desde), c.lineas) << c.pagina;
    }
}

// A dBASE file made byte by byte: a header of 32 bytes, a descriptor of 32
// for each field, 0x0D, the records and 0x1A.
struct descriptor {
    std::string nombre;
    char tipo;
    std::uint8_t largo;
    std::uint8_t decimales = 0;
};

std::string little(std::uint32_t v, int bytes) {
    std::string t;
    for (int i = 0; i < bytes; ++i, v >>= 8U) {
        t += static_cast<char>(v & 0xFFU);
    }
    return t;
}

// `detras`: bytes of the header after the descriptors' end (Visual FoxPro's).
std::string archivo_dbase(const std::vector<descriptor>& campos, const std::vector<std::string>& registros,
                          std::uint8_t version = 0x03, std::size_t detras = 0) {
    int registro = 1;
    for (const descriptor& d : campos) {
        registro += d.largo + (d.tipo == 'C' ? 256 * d.decimales : 0);
    }
    std::string t(32, '\0');
    t[0] = static_cast<char>(version);
    t.replace(4, 4, little(static_cast<std::uint32_t>(registros.size()), 4));
    t.replace(8, 2, little(static_cast<std::uint32_t>(32 + 32 * campos.size() + 1 + detras), 2));
    t.replace(10, 2, little(static_cast<std::uint32_t>(registro), 2));
    for (const descriptor& d : campos) {
        std::string e(32, '\0');
        e.replace(0, d.nombre.size(), d.nombre);
        e[11] = d.tipo;
        e[16] = static_cast<char>(d.largo);
        e[17] = static_cast<char>(d.decimales);
        t += e;
    }
    t += '\r';
    t.append(detras, '\0');
    for (const std::string& r : registros) {
        t += r;
    }
    return t + '\x1a';
}

// The headers of other writers that share dBASE III's: each described with
// what it adds.
TEST_F(Dbase, HeadersThatShareDbaseIIIsLayout) {
    struct caso {
        std::string bytes;
        std::vector<std::string> partes; // of the layout, in order
    };
    const caso casos[] = {
        // Clipper's text of more than 255 bytes: its length's high byte in the decimals.
        {archivo_dbase({{"NOTA", 'C', 0x2C, 1}, {"N", 'N', 2}}, {" " + std::string(300, 'a') + "12"}),
         {"registros de 303 bytes", "tamano = 303", "# descriptor 1: NOTA C 300\n", "largo = 300\n",
          "desplazamiento = 301\n"}},
        // Visual FoxPro: 263 bytes after the descriptors' end, which the layout's header holds as zeros.
        {archivo_dbase({{"N", 'C', 1}}, {}, 0x30, 263),
         {"versión 30", "bytes = 328\ncontenido = \"30000000000000004801020000", "0d\"\n"}},
        // dBASE III with a memo file beside it, and no memo field.
        {archivo_dbase({{"N", 'C', 1}}, {" a"}, 0x83), {"versión 83", "tamano = 2"}},
    };
    for (const caso& c : casos) {
        escribir("t.dbf", c.bytes);
        const auto r = directo({"esquema", "--dbase", "t.dbf"});
        EXPECT_EQ(r.errores, "");
        std::size_t desde = 0;
        for (const std::string& p : c.partes) {
            const std::size_t en = r.salida.find(p, desde);
            EXPECT_NE(en, std::string::npos) << p << " en:\n" << r.salida;
            desde = en == std::string::npos ? desde : en + p.size();
        }
    }
}

// What a layout cannot hold, and a header that lies, are refused with the
// reason, naming the descriptor.
TEST_F(Dbase, WhatNoLayoutCanHoldIsRefusedWithItsReason) {
    const std::string bueno = archivo_dbase({{"NOMBRE", 'C', 3}}, {" abc", "*xyz"});
    const auto cambiado = [&](std::size_t en, const std::string& por) {
        std::string b = bueno;
        b.replace(en, por.size(), por);
        return b;
    };
    struct caso {
        std::string bytes;
        const char* error;
    };
    const caso casos[] = {
        {"\x03\x63\x0c", "t.dbf: tiene 3 bytes, menos que los 32 de la cabecera de un archivo dBASE"},
        {cambiado(0, "\x04"),
         "t.dbf: la versión 04 es de dBASE 7, cuyos descriptores de campo (de 48 bytes) no son los de dBASE III"},
        {cambiado(0, "\x02"), "t.dbf: la versión 02 no es de dBASE III ni de los que comparten su cabecera (03, 83, "
                              "8b, f5; 30, 31, 32 de Visual FoxPro)"},
        {cambiado(15, "\x01"), "t.dbf: sus registros están cifrados (el byte 15 de la cabecera es 01)"},
        {cambiado(29, "\x7f"), "t.dbf: el byte de idioma (29) es 0x7f, de una página de códigos que no se conoce: "
                               "nómbrela con --codificación"},
        {archivo_dbase({{"NOMBRE", 'C', 3}, {"NOTAS", 'M', 10}}, {}, 0x83),
         "t.dbf: descriptor 2: NOTAS M 10: un campo memo guarda en el registro el número de un bloque del archivo .dbt "
         "(o .fpt) que tiene el texto; un formato describe el registro, no ese archivo"},
        {archivo_dbase({{"HORA", 'T', 8}}, {}, 0x30),
         "t.dbf: descriptor 1: HORA: el tipo T no es de dBASE III (C, N, F, D o L)"},
        {archivo_dbase({{"X", '\x01', 8}}, {}),
         "t.dbf: descriptor 1: X: el tipo 0x01 no es de dBASE III (C, N, F, D o L)"},
        {archivo_dbase({{"ALTA", 'D', 6}}, {}),
         "t.dbf: descriptor 1: ALTA D 6: una fecha de dBASE ocupa 8 bytes (AAAAMMDD)"},
        {archivo_dbase({{"SI", 'L', 2}}, {}), "t.dbf: descriptor 1: SI L 2: un campo lógico de dBASE ocupa 1 byte"},
        {archivo_dbase({{"SALDO", 'N', 3, 2}}, {}),
         "t.dbf: descriptor 1: SALDO N 3,2: no caben una cifra, el punto y los 2 decimales"},
        {archivo_dbase({{"SI", 'L', 1}}, {" T", " Y", " N"}),
         "t.dbf: descriptor 1: SI L 1: sus registros escriben el verdadero de 2 maneras, \"T\" y \"Y\", y un formato "
         "lee una sola"},
        {archivo_dbase({{"A B", 'C', 1}}, {}),
         "t.dbf: descriptor 1: el nombre no es de letras, cifras y _ de ASCII (41 20 42 00 00 00 00 00 00 00 00)"},
        {archivo_dbase({}, {}), "t.dbf: la cabecera no describe ningún campo"},
        // A header that lies.
        {cambiado(10, std::string("\x05\x00", 2)),
         "t.dbf: los campos y el byte de borrado suman 4 bytes y la cabecera dice registros de 5"},
        {cambiado(8, std::string("\x40\x00", 2)),
         "t.dbf: el descriptor 1 pasa del final de la cabecera (de 64 bytes) sin el 0x0D que termina los descriptores"},
        {cambiado(8, std::string("\x20\x00", 2)),
         "t.dbf: la cabecera dice ocupar 32 bytes, menos que sus 32 y el fin de los descriptores"},
        {cambiado(8, std::string("\x00\x01", 2)), "t.dbf: la cabecera dice ocupar 256 bytes y el archivo tiene 74"},
        {cambiado(64, "X"),
         "t.dbf: el descriptor 2 pasa del final de la cabecera (de 65 bytes) sin el 0x0D que termina los descriptores"},
        {cambiado(4, "\x03"), "t.dbf: la cabecera cuenta 3 registros de 4 bytes y tras ella el archivo tiene 9 bytes"},
        {cambiado(4, "\x01"), "t.dbf: la cabecera cuenta 1 registro y el archivo tiene 2 de 4 bytes"},
    };
    for (const caso& c : casos) {
        escribir("t.dbf", c.bytes);
        const auto r = directo({"esquema", "--dbase", "t.dbf"});
        EXPECT_EQ(r.errores, std::string("directo: ") + c.error + "\n");
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.estado, 2);
    }
    escribir("t.dbf", bueno);
    EXPECT_EQ(directo({"esquema", "--dbase", "t.dbf"}).estado, 0);
    // A FIFO has no header to read by position, and nothing may write to
    // it: refused at once, as through a link to it.
    ASSERT_EQ(::mkfifo((dir / "tubo.dbf").c_str(), 0600), 0);
    std::filesystem::create_symlink("tubo.dbf", dir / "enlace.dbf");
    for (const std::string nombre : {"tubo.dbf", "enlace.dbf"}) {
        const auto r = directo({"esquema", "--dbase", nombre});
        EXPECT_EQ(r.errores, "directo: " + nombre + ": no es un archivo regular\n");
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.estado, 2);
    }
}

// A table python3-dbf writes, with a deleted record, worked on through the
// layout its header makes, used as it is: what every subcommand shows is
// what python3-dbf reads, and what importar changes or adds python3-dbf
// reads back, the count with it, every other byte as it was.
TEST_F(Dbase, WorkedOnThroughTheLayoutItsHeaderMakes) {
    if (!hay_dbf()) {
        GTEST_SKIP() << "python3-dbf no está instalado";
    }
    tabla("nombre C(10); saldo N(10,2); cuenta N(5,0); peso F(8,3); alta D; activo L",
          "[('Núñez', -123.45, 42, 1.5, datetime.date(2026, 12, 25), True), ('Paz', 5, 7, -0.25, None, None), "
          "('Gil', 1, None, 1, datetime.date(2000, 1, 1), False)]",
          "cp850", "dbf.delete(t[2])\n");
    const auto leer = [&] { return con_dbf(lector).salida; };
    const std::string como_dbf = "3\n"
                                 "  Núñez|-123.45|42|1.5|2026-12-25|True\n"
                                 "  Paz|5.0|7|-0.25||\n"
                                 "* Gil|1.0||1.0|2000-01-01|False\n";
    ASSERT_EQ(leer(), como_dbf);
    const auto hecho = directo({"esquema", "--dbase", "t.dbf"});
    ASSERT_EQ(hecho.estado, 0) << hecho.errores;
    escribir("t.dbf.toml", hecho.salida);
    const std::string original = bytes("t.dbf");
    constexpr std::size_t cabeza = 225; // 32, six descriptors of 32 and their end
    constexpr std::size_t registro = 43;
    ASSERT_EQ(original.size(), cabeza + 3 * registro + 1);

    const std::string columnas = "registro,estado,NOMBRE,SALDO,CUENTA,PESO,ALTA,ACTIVO\n";
    const std::string filas = "0,ocupado,Núñez,-123.45,42,1.500,2026-12-25,true\n"
                              "1,ocupado,Paz,5.00,7,-0.250,,\n"
                              "2,borrado,Gil,1.00,,1.000,2000-01-01,false\n";
    const auto lista = directo({"listar", "t.dbf", "--estado", "todos", "--formato", "csv"});
    EXPECT_EQ(lista.errores, "");
    EXPECT_EQ(lista.salida, columnas + filas);
    EXPECT_EQ(directo({"verificar", "t.dbf"}).salida, "esquema: t.dbf.toml\n0 problemas\n");
    const auto exportado = directo({"exportar", "t.dbf", "--sqlite", "t.db", "--tabla", "t", "--estado", "todos"});
    EXPECT_EQ(exportado.salida, "3 registros exportados\n") << exportado.errores;
    if (std::filesystem::exists("/usr/bin/sqlite3")) {
        const auto tabla = soporte::ejecutar("/usr/bin/sqlite3", {"t.db", "SELECT * FROM t"}, "", dir.ruta());
        EXPECT_EQ(tabla.salida, "0|ocupado|Núñez|-123.45|42|1.5|2026-12-25|1\n"
                                "1|ocupado|Paz|5|7|-0.25||\n"
                                "2|borrado|Gil|1||1|2000-01-01|0\n");
    }

    // No record of dBASE is ever empty: a deleted one cannot be wiped.
    const auto purgado = directo({"purgar", "t.dbf"});
    EXPECT_EQ(purgado.errores, "directo: t.dbf: su formato no tiene estado vacío ([estado] sin vacio): un registro "
                               "borrado no se puede dejar vacío; no se purga nada\n");
    EXPECT_EQ(purgado.estado, 1);
    EXPECT_EQ(bytes("t.dbf"), original);

    // Deleted through the editor's dialogue, and recovered: dBASE's flag.
    const auto borrado = directo({"editar", "t.dbf", "--lineas"}, "1\nS\nN\n");
    EXPECT_EQ(borrado.estado, 0) << borrado.errores;
    const std::string paz = "estado: ocupado\nNOMBRE: Paz\nSALDO: 5.00\nCUENTA: 7\nPESO: -0.250\nALTA: \nACTIVO: \n";
    EXPECT_EQ(borrado.salida,
              "esquema: t.dbf.toml\nRegistro:\n" + paz + paz + "Desea borrarlo? (S,N):\nDesea continuar? (S,N):\n");
    EXPECT_EQ(leer(), "3\n"
                      "  Núñez|-123.45|42|1.5|2026-12-25|True\n"
                      "* Paz|5.0|7|-0.25||\n"
                      "* Gil|1.0||1.0|2000-01-01|False\n");
    const auto recuperado = directo({"editar", "t.dbf", "--lineas"}, "1\nS\nN\n");
    EXPECT_EQ(recuperado.estado, 0) << recuperado.errores;
    EXPECT_EQ(bytes("t.dbf"), original);

    // A change: record 0 alone, its every field.
    const auto cambiado = directo({"importar", "t.dbf", "--reemplazar"},
                                  columnas + "0,ocupado,Ñandú,0.05,-1234,-9.125,1999-01-31,false\n");
    EXPECT_EQ(cambiado.estado, 0) << cambiado.errores;
    EXPECT_EQ(leer(), "3\n"
                      "  Ñandú|0.05|-1234|-9.125|1999-01-31|False\n"
                      "  Paz|5.0|7|-0.25||\n"
                      "* Gil|1.0||1.0|2000-01-01|False\n");
    std::string esperado = original;
    // Ñandú in cp850, each number right-aligned in its width.
    esperado.replace(cabeza, registro,
                     std::string(" \xa5"
                                 "and\xa3     ") +
                         "      0.05" + "-1234" + "  -9.125" + "19990131" + "F");
    EXPECT_EQ(bytes("t.dbf"), esperado);

    // A record added where none is free: after the last, the count and the
    // end mark with it.
    const auto agregado = directo({"importar", "t.dbf", "--libres"},
                                  "NOMBRE,SALDO,CUENTA,PESO,ALTA,ACTIVO\nNuevo,9.99,,0.5,2020-02-29,\n");
    EXPECT_EQ(agregado.estado, 0) << agregado.errores;
    EXPECT_EQ(leer(), "4\n"
                      "  Ñandú|0.05|-1234|-9.125|1999-01-31|False\n"
                      "  Paz|5.0|7|-0.25||\n"
                      "* Gil|1.0||1.0|2000-01-01|False\n"
                      "  Nuevo|9.99||0.5|2020-02-29|\n");
    esperado.replace(4, 1, "\x04");
    esperado.insert(cabeza + 3 * registro,
                    std::string(" Nuevo     ") + "      9.99" + "     " + "   0.500" + "20200229" + "?");
    EXPECT_EQ(bytes("t.dbf"), esperado);
}

} // namespace
