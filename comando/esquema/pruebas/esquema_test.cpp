// The layout files shipped with abm_clientes and graba_clientes describe
// their C++ records exactly, so the two cannot drift apart; every type's
// options are read as written, and bad layouts are refused naming the line
// and the rule.
#include "cliente.hpp"
#include "cliente_sin_estado.hpp"
#include "esquema.hpp"
#include "fallo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// The expected offsets and widths come from offsetof and sizeof, so no number is copied by hand: a
// member added, widened or moved in cliente fails here until the layout file follows.
TEST(ClienteToml, DescribesTheClientRecord) {
    const comando::esquema e = comando::cargar_esquema(CLIENTE_TOML);
    EXPECT_EQ(e.nombre, "cliente");
    // sizeof counts any padding the compiler puts in the struct, so the layout's tamano has to
    // count it as well.
    EXPECT_EQ(e.tamano, static_cast<std::int32_t>(sizeof(cliente)));
    // tipo is a string_view, which makes the comparison with the type's name one of characters and
    // not of pointers.
    struct esperado {
        const char* nombre;
        std::string_view tipo;
        std::size_t desplazamiento, largo;
    };
    // The rows stand in the order in which the layout lists its fields, because the loop below
    // pairs them by index.
    const esperado campos[] = {
        {"codigo", "entero", offsetof(cliente, codigo), sizeof(cliente::codigo)},
        {"apellido", "texto", offsetof(cliente, apellido), sizeof(cliente::apellido)},
        {"nombre", "texto", offsetof(cliente, nombre), sizeof(cliente::nombre)},
    };
    // ASSERT and not EXPECT: the loop indexes e.campos by the size of the expected table, so a
    // layout with fewer fields must end the test here. A layout with an extra field fails here
    // too.
    ASSERT_EQ(e.campos.size(), std::size(campos));
    for (std::size_t i = 0; i < std::size(campos); ++i) {
        EXPECT_EQ(e.campos[i].nombre, campos[i].nombre);
        EXPECT_EQ(e.campos[i].tipo->nombre, campos[i].tipo) << campos[i].nombre;
        // The casts bring both sides to std::size_t. A negative offset or width would turn into a
        // huge number and fail the comparison instead of passing.
        EXPECT_EQ(static_cast<std::size_t>(e.campos[i].desplazamiento), campos[i].desplazamiento) << campos[i].nombre;
        EXPECT_EQ(static_cast<std::size_t>(e.campos[i].largo), campos[i].largo) << campos[i].nombre;
    }
}

// The same comparison for the record that starts without a status byte, with the fields' sign,
// byte order and padding checked as well.
TEST(ClientesbToml, DescribesTheRecordWithoutStatusByte) {
    const comando::esquema e = comando::cargar_esquema(CLIENTESB_TOML);
    EXPECT_EQ(e.nombre, "clientesb");
    // A layout that says nothing about estado gets a status byte, as TextsAreUtf8ByDefault shows,
    // so this file has to ask for ninguno explicitly.
    EXPECT_EQ(e.estado, comando::estado_registro::ninguno);
    EXPECT_EQ(e.tamano, static_cast<std::int32_t>(sizeof(cliente_sin_estado)));
    struct esperado {
        const char* nombre;
        std::string_view tipo;
        std::size_t desplazamiento, largo;
    };
    const esperado campos[] = {
        {"codigo", "entero", offsetof(cliente_sin_estado, codigo), sizeof(cliente_sin_estado::codigo)},
        {"apellido", "texto", offsetof(cliente_sin_estado, apellido), sizeof(cliente_sin_estado::apellido)},
        {"nombre", "texto", offsetof(cliente_sin_estado, nombre), sizeof(cliente_sin_estado::nombre)},
    };
    // Guards the indexing below, so a wrong number of fields stops the test before e.campos is
    // read past its end.
    ASSERT_EQ(e.campos.size(), std::size(campos));
    for (std::size_t i = 0; i < std::size(campos); ++i) {
        const comando::campo& c = e.campos[i];
        EXPECT_EQ(c.nombre, campos[i].nombre);
        EXPECT_EQ(c.tipo->nombre, campos[i].tipo) << campos[i].nombre;
        EXPECT_EQ(static_cast<std::size_t>(c.desplazamiento), campos[i].desplazamiento) << campos[i].nombre;
        EXPECT_EQ(static_cast<std::size_t>(c.largo), campos[i].largo) << campos[i].nombre;
        // Sign, byte order and padding are expected on all three fields whatever their type, so a
        // text must keep the integer's settings at these values, and the integer the text's
        // padding.
        EXPECT_TRUE(c.signo) << campos[i].nombre;
        EXPECT_EQ(c.orden, comando::orden_bytes::little) << campos[i].nombre;
        EXPECT_EQ(c.relleno, comando::relleno_texto::cero) << campos[i].nombre;
    }
}

// Writes the layout to a file and loads it the way a real one is loaded, so a bad layout comes out
// as the exception of cargar_esquema. The file name is fixed, which lets a test build the start of
// the expected message from dir / "prueba.toml".
comando::esquema leer(const soporte::directorio_temporal& dir, const std::string& toml) {
    soporte::escribir_bytes(dir / "prueba.toml", toml);
    return comando::cargar_esquema((dir / "prueba.toml").string());
}

// Every type with options other than the defaults, a repeated field, the
// texts' default code page at the top, and byte 0 in a field.
TEST(Esquema, ReadsEveryTypeAndOption) {
    const soporte::directorio_temporal dir;
    // The fields follow one another without a gap from byte 0 to byte 49: t takes 30 to 41 with
    // its three repetitions, e 42 to 45 and x 46 to 49. Bytes 50 to 63 belong to no field, and the
    // layout is still accepted. Field n can sit at byte 0 only because estado is "ninguno".
    const comando::esquema e = leer(dir, R"(tamano = 64
estado = "ninguno"
codificacion = "latin1"
[[campo]]
nombre = "n"
tipo = "entero"
bytes = 2
signo = false
orden = "big"
desplazamiento = 0
[[campo]]
nombre = "r"
tipo = "real"
bytes = 8
desplazamiento = 2
[[campo]]
nombre = "d"
tipo = "decimal"
escala = 2
formato = "empaquetado"
largo = 3
desplazamiento = 10
[[campo]]
nombre = "f"
tipo = "fecha"
formato = "%d/%m/%Y"
largo = 10
desplazamiento = 13
[[campo]]
nombre = "u"
tipo = "fecha"
formato = "unix"
bytes = 4
orden = "big"
desplazamiento = 23
[[campo]]
nombre = "l"
tipo = "lógico"
verdadero = "S"
falso = 78
desplazamiento = 27
[[campo]]
nombre = "b"
tipo = "bytes"
largo = 2
desplazamiento = 28
[[campo]]
nombre = "t"
tipo = "texto"
largo = 4
relleno = "espacios"
repeticiones = 3
desplazamiento = 30
[[campo]]
nombre = "e"
tipo = "texto"
largo = 4
codificacion = "ibm037"
relleno = "ceros"
desplazamiento = 42
[[campo]]
nombre = "x"
tipo = "texto"
largo = 4
codificacion = "binario"
desplazamiento = 46
)");
    EXPECT_EQ(e.estado, comando::estado_registro::ninguno);
    std::vector<std::string> nombres;
    // Each field is folded into name@offset+width, so one comparison covers the names, the order,
    // the offsets and the widths, and a failure prints the whole list.
    for (const auto& c : e.campos) {
        nombres.push_back(c.nombre + "@" + std::to_string(c.desplazamiento) + "+" + std::to_string(c.largo));
    }
    // Ten tables give twelve fields. t repeats 3 times at a width of 4, so its copies start at 30,
    // 34 and 38 and are named t_1 to t_3. The width of u comes from bytes = 4, and l, which states
    // none, takes 1.
    EXPECT_EQ(nombres, (std::vector<std::string>{"n@0+2", "r@2+8", "d@10+3", "f@13+10", "u@23+4", "l@27+1", "b@28+2",
                                                 "t_1@30+4", "t_2@34+4", "t_3@38+4", "e@42+4", "x@46+4"}));
    // The indices below count the expanded fields: the copies of t are 7 to 9, so e is 10 and x is
    // 11.
    const auto& c = e.campos;
    EXPECT_FALSE(c[0].signo);
    EXPECT_EQ(c[0].orden, comando::orden_bytes::big);
    EXPECT_EQ(c[1].tipo->nombre, "real");
    // The layout gives r no orden, so this is the default, next to the "big" that n asks for.
    EXPECT_EQ(c[1].orden, comando::orden_bytes::little);
    EXPECT_EQ(c[2].formato, comando::formato_decimal::empaquetado);
    EXPECT_EQ(c[2].escala, 2);
    EXPECT_EQ(c[3].patron, "%d/%m/%Y");
    // A unix date leaves patron empty, while the date before it keeps its pattern exactly as
    // written.
    EXPECT_EQ(c[4].patron, "");
    EXPECT_EQ(c[4].orden, comando::orden_bytes::big);
    // The two marks are written in the two forms the layout takes: "S" as a character and 78 as a
    // number, which is ASCII N. Both end up as a plain byte.
    EXPECT_EQ(c[5].verdadero, 'S');
    EXPECT_EQ(c[5].falso, 'N');
    EXPECT_EQ(c[7].relleno, comando::relleno_texto::espacios);
    // Stops the test on a missing page, since the next line dereferences it. t names no
    // codificacion, so its latin1 comes from the top of the file.
    ASSERT_TRUE(c[7].pagina);
    EXPECT_EQ(c[7].pagina->nombre(), "latin1");
    EXPECT_EQ(c[7].pagina, c[9].pagina) << "one code page opened once for all its fields";
    ASSERT_TRUE(c[10].pagina);
    EXPECT_EQ(c[10].pagina->nombre(), "ibm037");
    // In the EBCDIC page 037 a space is the byte 0x40, not ASCII's 0x20, so padding has to take
    // its byte from the page.
    EXPECT_EQ(c[10].pagina->espacio(), 0x40);
    EXPECT_EQ(c[10].relleno, comando::relleno_texto::ceros);
    // "binario" on the field overrides the latin1 set at the top and leaves the field without any
    // page.
    EXPECT_FALSE(c[11].pagina);
}

// Covers two defaults at once: a text without codificacion, and a layout without estado. The field
// starts at byte 1 because the default status byte holds byte 0.
TEST(Esquema, TextsAreUtf8ByDefault) {
    const soporte::directorio_temporal dir;
    const comando::esquema e =
        leer(dir, "tamano = 8\n[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 4\ndesplazamiento = 1\n");
    // at(0) throws if no field was read, which keeps the plain indexing on the next line within
    // bounds.
    ASSERT_TRUE(e.campos.at(0).pagina);
    EXPECT_TRUE(e.campos[0].pagina->utf8());
    EXPECT_EQ(e.estado, comando::estado_registro::byte);
}

// Each case is one layout with a single thing wrong, and its message is compared whole, so
// rewording an error or moving it to another line fails here.
TEST(Esquema, BadOptionsAreRefusedNamingTheLineAndTheRule) {
    // The pieces of one layout: the loop below puts tamano = 8 before cabecera, and the table's
    // header with nombre = "a" between cabecera and campo. error is the message without the file's
    // path and the colon after it.
    struct caso {
        const char* cabecera; // before the field
        const char* campo;    // the field's keys after nombre = "a"
        const char* error;
    };
    const caso casos[] = {
        {"estado = \"otro\"\n", "tipo = \"entero\"\ndesplazamiento = 1\n",
         "2: estado debe ser \"byte\", \"ninguno\" o una tabla [estado] con el campo del estado y sus valores"},
        {"codificacion = \"klingon\"\n", "tipo = \"entero\"\ndesplazamiento = 1\n",
         "2: codificación desconocida: klingon (utf-8, binario o un nombre de iconv)"},
        {"", "tipo = \"entero\"\nbytes = 3\ndesplazamiento = 1\n", "5: campo a: bytes debe ser 1, 2, 4 u 8"},
        {"", "tipo = \"entero\"\nsigno = 1\ndesplazamiento = 1\n", "5: campo a: signo debe ser true o false"},
        {"", "tipo = \"entero\"\norden = \"middle\"\ndesplazamiento = 1\n",
         "5: campo a: orden debe ser \"little\" o \"big\""},
        {"", "tipo = \"real\"\ndesplazamiento = 1\n", "2: campo a: falta bytes"},
        {"", "tipo = \"real\"\nbytes = 2\ndesplazamiento = 1\n", "5: campo a: bytes debe ser 4 u 8"},
        {"", "tipo = \"real\"\nbytes = 4\nsigno = true\ndesplazamiento = 1\n",
         "6: campo a: signo no corresponde a un campo real"},
        {"", "tipo = \"decimal\"\nformato = \"binario\"\ndesplazamiento = 1\n", "2: campo a: falta escala"},
        {"", "tipo = \"decimal\"\nescala = 31\nformato = \"binario\"\ndesplazamiento = 1\n",
         "5: campo a: escala debe ser un entero entre 0 y 30"},
        {"", "tipo = \"decimal\"\nescala = 2\nformato = \"raro\"\ndesplazamiento = 1\n",
         "6: campo a: formato debe ser \"binario\", \"empaquetado\", \"texto\" o \"zonado\""},
        {"",
         "tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nlargo = 3\nlugar_signo = \"final\"\n"
         "desplazamiento = 1\n",
         "8: campo a: lugar_signo no corresponde a un decimal empaquetado"},
        {"",
         "tipo = \"decimal\"\nescala = 2\nformato = \"zonado\"\nlargo = 3\nlugar_signo = \"medio\"\n"
         "desplazamiento = 1\n",
         "8: campo a: lugar_signo debe ser \"inicial\" o \"final\""},
        {"",
         "tipo = \"decimal\"\nescala = 2\nformato = \"zonado\"\nlargo = 3\ncodificacion = \"UTF-16\"\n"
         "desplazamiento = 1\n",
         "8: campo a: la codificación UTF-16 no escribe \"0\" en un byte"},
        {"",
         "tipo = \"fecha\"\nformato = \"%d·%m·%Y\"\nlargo = 14\ncodificacion = \"ibm037\"\n"
         "desplazamiento = 1\n",
         "7: campo a: con la codificación ibm037 solo lleva caracteres ASCII"},
        {"", "tipo = \"fecha\"\nformato = \"%y%m%d\"\nlargo = 6\ndesplazamiento = 1\n",
         "5: campo a: %y pide pivote: el primero de los cien años que nombran sus dos cifras (1950, por ejemplo)"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%j\"\nlargo = 9\ndesplazamiento = 1\n",
         "5: campo a: formato: una fecha lleva %Y o %y, y %m y %d o %j"},
        {"", "tipo = \"fecha\"\nformato = \"unix\"\nbytes = 4\nsin_fecha = true\ndesplazamiento = 1\n",
         "7: campo a: sin_fecha debe ser un entero (los segundos que son sin fecha) o false"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\nsigno = false\ndesplazamiento = 1\n",
         "7: campo a: signo no corresponde a una fecha con patrón"},
        {"", "tipo = \"decimal\"\nescala = 2\nformato = \"empaquetado\"\nbytes = 4\nlargo = 3\ndesplazamiento = 1\n",
         "7: campo a: bytes no corresponde a un decimal empaquetado (su ancho lo da largo)"},
        {"", "tipo = \"decimal\"\nescala = 2\nformato = \"binario\"\nlargo = 3\ndesplazamiento = 1\n",
         "7: campo a: largo no corresponde a un decimal binario (su ancho lo da bytes)"},
        {"", "tipo = \"decimal\"\nescala = 2\nformato = \"texto\"\ndesplazamiento = 1\n", "2: campo a: falta largo"},
        {"", "tipo = \"fecha\"\nlargo = 6\ndesplazamiento = 1\n", "2: campo a: falta formato"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m\"\nlargo = 6\ndesplazamiento = 1\n",
         "5: campo a: formato: una fecha lleva %Y o %y, y %m y %d o %j"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d%q\"\nlargo = 10\ndesplazamiento = 1\n",
         "5: campo a: formato: % debe ir seguido de Y, y, m, d, j, H, M o S"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d%Y\"\nlargo = 12\ndesplazamiento = 1\n",
         "5: campo a: formato: %Y repetido"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d%S\"\nlargo = 10\ndesplazamiento = 1\n",
         "5: campo a: formato: %M lleva %H, y %S lleva %M"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 6\ndesplazamiento = 1\n",
         "6: campo a: el formato %Y%m%d ocupa 8 bytes y largo es 6"},
        {"", "tipo = \"fecha\"\nformato = \"unix\"\nlargo = 4\ndesplazamiento = 1\n",
         "6: campo a: largo no corresponde a una fecha unix (su ancho lo da bytes)"},
        {"", "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\nbytes = 4\ndesplazamiento = 1\n",
         "7: campo a: bytes no corresponde a una fecha con patrón (su ancho lo da largo)"},
        {"", "tipo = \"lógico\"\nverdadero = \"SI\"\ndesplazamiento = 1\n",
         "5: campo a: verdadero debe ser un entero entre 0 y 255 o un carácter ASCII"},
        {"", "tipo = \"lógico\"\nfalso = 256\ndesplazamiento = 1\n",
         "5: campo a: falso debe ser un entero entre 0 y 255 o un carácter ASCII"},
        {"", "tipo = \"lógico\"\nverdadero = 0\ndesplazamiento = 1\n",
         "2: campo a: verdadero y falso deben ser distintos"},
        {"", "tipo = \"lógico\"\nlargo = 1\ndesplazamiento = 1\n",
         "5: campo a: largo no corresponde a un campo lógico"},
        {"", "tipo = \"bytes\"\ndesplazamiento = 1\n", "2: campo a: falta largo"},
        {"", "tipo = \"texto\"\nlargo = 4\nrelleno = \"nada\"\ndesplazamiento = 1\n",
         "6: campo a: relleno debe ser \"cero\", \"ceros\" o \"espacios\""},
        {"", "tipo = \"texto\"\nlargo = 4\ncodificacion = \"klingon\"\ndesplazamiento = 1\n",
         "6: campo a: codificación desconocida: klingon (utf-8, binario o un nombre de iconv)"},
        {"", "tipo = \"texto\"\nlargo = 4\ncodificacion = \"UTF-16LE\"\nrelleno = \"ceros\"\ndesplazamiento = 1\n",
         "6: campo a: la codificación UTF-16LE escribe bytes cero dentro de sus caracteres y relleno es \"ceros\" (un "
         "byte cero termina el texto): use relleno = \"espacios\" o otra codificación"},
        {"", "tipo = \"texto\"\nlargo = 4\ncodificacion = \"UTF-16\"\ndesplazamiento = 1\n",
         "6: campo a: la codificación UTF-16 escribe bytes cero dentro de sus caracteres y relleno es \"cero\" (un "
         "byte cero termina el texto): use relleno = \"espacios\" o otra codificación"},
        {"", "tipo = \"texto\"\nlargo = 4\ncodificacion = \"UTF-16\"\nrelleno = \"espacios\"\ndesplazamiento = 1\n",
         "6: campo a: la codificación UTF-16 no escribe el espacio en un byte y relleno es \"espacios\""},
        {"", "tipo = \"entero\"\ncodificacion = \"latin1\"\ndesplazamiento = 1\n",
         "5: campo a: codificación no corresponde a un campo entero"},
        {"", "tipo = \"entero\"\nrepeticiones = 0\ndesplazamiento = 1\n",
         "5: campo a: repeticiones debe ser un entero entre 1 y 65536"},
        {"", "tipo = \"entero\"\nrepeticiones = 3\ndesplazamiento = 1\n",
         "6: campo a: queda fuera del registro (bytes 1 a 12 de un registro de 8)"},
        {"",
         "tipo = \"entero\"\nrepeticiones = 1\ndesplazamiento = 1\n[[campo]]\nnombre = \"a_1\"\n"
         "tipo = \"lógico\"\ndesplazamiento = 6\n",
         "7: campo a_1: nombre repetido"},
        // Names as a CSV header gives them: regardless of ASCII case.
        {"",
         "tipo = \"entero\"\ndesplazamiento = 1\n[[campo]]\nnombre = \"A\"\ntipo = \"lógico\"\ndesplazamiento = 6\n",
         "6: campo A: nombre repetido (ya hay un campo a, y los nombres no distinguen mayúsculas de minúsculas)"},
        {"",
         "tipo = \"bytes\"\nlargo = 2\nrepeticiones = 2\ndesplazamiento = 1\n[[campo]]\nnombre = \"b\"\n"
         "tipo = \"lógico\"\ndesplazamiento = 4\n",
         "8: campo b: se superpone con el campo a"},
        {"estado = \"ninguno\"\n", "tipo = \"entero\"\ndesplazamiento = 5\n",
         "6: campo a: queda fuera del registro (bytes 5 a 8 de un registro de 8)"},
        // Bytes every record holds, where nothing else is.
        {"", "tipo = \"entero\"\ndesplazamiento = 1\n[[constante]]\ndesplazamiento = 3\ncontenido = \"0a\"\n",
         "6: constante: se superpone con el campo a"},
        {"", "tipo = \"entero\"\ndesplazamiento = 1\n[[constante]]\ndesplazamiento = 7\ncontenido = \"0d0a\"\n",
         "6: constante: queda fuera del registro (bytes 7 a 8 de un registro de 8)"},
        {"", "tipo = \"entero\"\ndesplazamiento = 1\n[[constante]]\ndesplazamiento = 0\ncontenido = \"0a\"\n",
         "6: constante: el byte 0 es el estado del registro"},
        {"", "tipo = \"entero\"\ndesplazamiento = 1\n[[constante]]\ndesplazamiento = 6\ncontenido = \"zz\"\n",
         "8: constante: contenido debe ser hexadecimal, dos cifras por byte"},
        {"",
         "tipo = \"entero\"\ndesplazamiento = 1\n[[constante]]\ndesplazamiento = 5\ncontenido = \"0d0a\"\n"
         "[[constante]]\ndesplazamiento = 6\ncontenido = \"0a\"\n",
         "9: constante: se superpone con otra constante"},
    };
    const soporte::directorio_temporal dir;
    for (const caso& c : casos) {
        // cabecera has to stand before [[campo]], because in TOML a key after a table's header
        // belongs to that table and no longer to the top level.
        const std::string toml = std::string("tamano = 8\n") + c.cabecera + "[[campo]]\nnombre = \"a\"\n" + c.campo;
        // Caught by hand so that the exception's own members can be compared. An exception of
        // another type is not caught here and fails the test.
        try {
            (void)leer(dir, toml);
            // Records the failure without leaving the test, so the remaining cases still run; the
            // layout is printed because the cases have no names.
            ADD_FAILURE() << "accepted:\n" << toml;
        } catch (const comando::fallo& f) {
            // The kind of error counts as well as its words: a bad layout is reported as uso.
            EXPECT_EQ(f.estado, comando::uso) << toml;
            EXPECT_EQ(f.mensaje, (dir / "prueba.toml").string() + ":" + c.error) << toml;
        }
    }
}

// The listing's own columns are no field's, in any case.
TEST(Esquema, RegistroAndEstadoAreReservedInAnyCase) {
    const soporte::directorio_temporal dir;
    // The spellings cover lower case, a capital first letter and all capitals, so a comparison
    // that minds case would let at least one of them through.
    for (const std::string nombre : {"registro", "Registro", "ESTADO"}) {
        try {
            (void)leer(dir,
                       "tamano = 8\n[[campo]]\ntipo = \"entero\"\ndesplazamiento = 1\nnombre = \"" + nombre + "\"\n");
            ADD_FAILURE() << "accepted " << nombre;
        } catch (const comando::fallo& f) {
            EXPECT_EQ(f.mensaje, (dir / "prueba.toml").string() + ":5: campo " + nombre +
                                     ": el nombre está reservado a una columna del listado");
        }
    }
}

// A name a CSV header or a terminal would carry raw is refused at its line.
TEST(Esquema, FieldNamesHoldNoControlCharacters) {
    const soporte::directorio_temporal dir;
    for (const char* nombre : {"a\\u0000b", "a\\tb", "a\\u001bb", "a\\u007fb", "a\\u0085b"}) {
        const std::string toml =
            std::string("tamano = 8\n[[campo]]\ntipo = \"entero\"\ndesplazamiento = 1\nnombre = \"") + nombre + "\"\n";
        try {
            (void)leer(dir, toml);
            ADD_FAILURE() << "accepted " << nombre;
        } catch (const comando::fallo& f) {
            EXPECT_EQ(f.estado, comando::uso) << nombre;
            // Unlike the other messages about a field, this one does not include the name, so the
            // control character is not repeated in the error.
            EXPECT_EQ(f.mensaje, (dir / "prueba.toml").string() + ":5: nombre no debe tener caracteres de control")
                << nombre;
        }
    }
    // Printable text of any script is a name.
    EXPECT_EQ(leer(dir, "tamano = 8\n[[campo]]\nnombre = \"a\u00f1o \u20ac\"\ntipo = \"entero\"\ndesplazamiento = 1\n")
                  .campos.at(0)
                  .nombre,
              "a\xc3\xb1o \xe2\x82\xac");
}

} // namespace
