// Files GnuCOBOL writes, worked on through the layout `directo esquema`
// makes from their copybook, used as it is: a SEQUENTIAL, a fixed LINE
// SEQUENTIAL and a RELATIVE file of a record in every USAGE, listed and
// checked as COBOL reads them, and a change imported that COBOL reads back,
// with every other byte as it was.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* cobc = "/usr/bin/cobc";

class Cobol : public soporte::con_directo {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(cobc)) {
            GTEST_SKIP() << "GnuCOBOL (cobc) no está instalado";
        }
        for (const char* f : {"cliente.cpy", "escribe.cob", "lee.cob"}) {
            std::filesystem::copy_file(std::filesystem::path(FUENTES_COBOL) / f, dir / f);
        }
        for (const char* programa : {"escribe", "lee"}) {
            const auto r =
                soporte::ejecutar(cobc, {"-x", "-o", programa, std::string(programa) + ".cob"}, "", dir.ruta());
            ASSERT_EQ(r.estado, 0) << r.errores;
        }
        ASSERT_EQ(cobol("escribe").estado, 0);
    }

    // A COBOL program of the test, LINE SEQUENTIAL records fixed.
    soporte::resultado cobol(const std::string& programa) const {
        return soporte::ejecutar("/usr/bin/env", {"COB_LS_FIXED=TRUE", "./" + programa}, "", dir.ruta());
    }
};

const std::string cabecera = "registro,estado,CLI-CODIGO,CLI-NOMBRE,CLI-SALDO,CLI-DEUDA,CLI-ANT,CLI-AJUSTE,CLI-PREVIO,"
                             "CLI-VISITAS,CLI-CUOTA,CLI-PUNTOS,CLI-TEL_1,CLI-TEL_2,CLI-ANIO,CLI-MES,CLI-ESTADO\n";
const std::string perez = "42,Perez,-123.45,-12.5,-7,-8,9,300,-1234.56,-2,1111,2222,2026,12,A";
const std::string paz = "7,Paz,5.00,5.0,5,5,5,300,-1234.56,-2,1111,2222,2026,12,A";
const std::string paz_cambiado = "8,Paz Gil,-0.01,-99.9,-999,-3,-4,9999,21474836.47,-32768,abcd,efgh,1999,01,B";

const std::string como_cobol = "00042|Perez     |   -123.45|  -12.5|   -7|   -8|    9|0300|    -1234.56|-00002|1111|"
                               "2222|2026|12|A\n";
const std::string paz_en_cobol = "00007|Paz       |      5.00|    5.0|    5|    5|    5|0300|    -1234.56|-00002|1111|"
                                 "2222|2026|12|A\n";
const std::string cambio_en_cobol = "00008|Paz Gil   |     -0.01|  -99.9| -999|   -3|   -4|9999| 21474836.47|-32768|"
                                    "abcd|efgh|1999|01|B\n";

TEST_F(Cobol, EachOrganizationThroughTheLayoutItsCopybookMakes) {
    struct caso {
        const char* archivo;
        const char* organizacion;
        const char* letra;       // the reader's mark of the file
        std::int64_t primero;    // the number of the first slot
        std::string resto;       // listar's rows after the two records
        std::int64_t tamano;     // the slot
        std::int64_t desde_cero; // where the data of slot 0 starts
    };
    const caso casos[] = {
        {"sec.dat", "secuencial", "S", 0, "", 59, 0},
        {"lin.dat", "líneas", "L", 0, "", 60, 0},
        // Keys from 1; the never-written slot 3 is empty and not listed, the
        // deleted record 4 keeps its data.
        {"rel.dat", "relativo", "R", 1, "4,borrado,9,Paz,5.00,5.0,5,5,5,300,-1234.56,-2,1111,2222,2026,12,A\n", 67, 8},
    };
    const std::string lectura_original = "S " + como_cobol + "S " + paz_en_cobol + "L " + como_cobol + "L " +
                                         paz_en_cobol + "R " + como_cobol + "R " + paz_en_cobol;
    ASSERT_EQ(cobol("lee").salida, lectura_original);
    for (const caso& c : casos) {
        const std::string archivo = c.archivo;
        const auto hecho = directo({"esquema", "--cobol", "cliente.cpy", "--organización", c.organizacion});
        ASSERT_EQ(hecho.estado, 0) << hecho.errores;
        escribir(archivo + ".toml", hecho.salida);
        const std::string primero = std::to_string(c.primero);
        const std::string segundo = std::to_string(c.primero + 1);
        const auto lista = directo({"listar", archivo, "--formato", "csv"});
        EXPECT_EQ(lista.errores, "") << archivo;
        EXPECT_EQ(lista.salida,
                  cabecera + primero + ",ocupado," + perez + "\n" + segundo + ",ocupado," + paz + "\n" + c.resto)
            << archivo;
        EXPECT_EQ(directo({"verificar", archivo}).salida, "esquema: " + archivo + ".toml\n0 problemas\n") << archivo;
        const auto exportado = directo({"exportar", archivo, "--sqlite", archivo + ".db"});
        EXPECT_EQ(exportado.estado, 0) << exportado.errores;

        // A change to the second record that COBOL reads back; the first and
        // every byte no changed field holds stay as they were.
        const std::string antes = bytes(archivo);
        const auto importado =
            directo({"importar", archivo, "--reemplazar"}, cabecera + segundo + ",ocupado," + paz_cambiado + "\n");
        EXPECT_EQ(importado.estado, 0) << importado.errores;
        const std::string despues = bytes(archivo);
        ASSERT_EQ(despues.size(), antes.size()) << archivo;
        EXPECT_EQ(despues.substr(0, static_cast<std::size_t>(c.tamano)),
                  antes.substr(0, static_cast<std::size_t>(c.tamano)))
            << archivo;
        // The filler (bytes 42 and 43 of the record) and the slot's own bytes beside it.
        const auto en = static_cast<std::size_t>(c.tamano + c.desde_cero);
        EXPECT_EQ(despues.substr(en + 42, 2), antes.substr(en + 42, 2)) << archivo;
        EXPECT_EQ(despues.substr(static_cast<std::size_t>(c.tamano), static_cast<std::size_t>(c.desde_cero)),
                  antes.substr(static_cast<std::size_t>(c.tamano), static_cast<std::size_t>(c.desde_cero)));
        if (c.tamano == 60) {
            EXPECT_EQ(despues.back(), '\n');
        }
        const std::string lectura = cobol("lee").salida;
        const std::string propia = std::string(c.letra) + " " + como_cobol + c.letra + " " + cambio_en_cobol;
        EXPECT_NE(lectura.find(propia), std::string::npos) << lectura;
        if (c.primero == 1) {
            continue; // the relative file's added record has a test of its own
        }
        // A record added after the last, whole as COBOL writes one (a line
        // sequential record ends in its line feed), which COBOL reads too.
        const auto agregado =
            directo({"importar", archivo, "--libres"}, cabecera.substr(cabecera.find("CLI-")) + paz_cambiado + "\n");
        EXPECT_EQ(agregado.salida, "1 registro importado en el registro 2\n") << agregado.errores;
        const std::string con_otro = bytes(archivo);
        ASSERT_EQ(con_otro.size(), despues.size() + static_cast<std::size_t>(c.tamano)) << archivo;
        EXPECT_EQ(con_otro.substr(0, despues.size()), despues) << archivo;
        if (c.tamano == 60) {
            EXPECT_EQ(con_otro.back(), '\n');
        }
        EXPECT_NE(cobol("lee").salida.find(propia + c.letra + " " + cambio_en_cobol), std::string::npos) << archivo;
    }
}

// The RELATIVE file's status is the record length GnuCOBOL keeps before each
// record: a slot never written is empty, a deleted record keeps its data.
// Purged, the deleted slot is as COBOL leaves one never written; a record
// added where a slot is empty is one COBOL reads in its place.
TEST_F(Cobol, ARelativeFileHasItsDeletedAndNeverWrittenSlots) {
    const auto hecho = directo({"esquema", "--cobol", "cliente.cpy", "--organización", "relativo"});
    ASSERT_EQ(hecho.estado, 0) << hecho.errores;
    escribir("rel.dat.toml", hecho.salida);
    EXPECT_EQ(directo({"info", "rel.dat"}).salida, "esquema: rel.dat.toml\ntamaño: 67\nbytes: 268\nregistros: "
                                                   "4\nvacíos: 1\nocupados: 2\nborrados: 1\ndesconocidos: 0\n");
    EXPECT_EQ(directo({"listar", "rel.dat", "--formato", "csv", "--sin-encabezado", "--estado", "vacio"}).salida,
              "3,vacio,0,,0.00,0.0,0,0,0,0,0.00,0,,,0,0,\n");
    EXPECT_EQ(directo({"listar", "rel.dat", "--formato", "csv", "--campos", "CLI-CODIGO", "--desde", "2", "--hasta",
                       "4", "--estado", "todos"})
                  .salida,
              "registro,estado,CLI-CODIGO\n2,ocupado,7\n4,borrado,9\n");
    const std::string antes = bytes("rel.dat");
    EXPECT_EQ(directo({"purgar", "rel.dat", "--ensayo"}).salida, "registro 4\n1 registro se purgaría\n");
    EXPECT_EQ(directo({"purgar", "rel.dat"}).salida, "1 registro purgado\n");
    const auto agregado =
        directo({"importar", "rel.dat", "--libres"}, cabecera.substr(cabecera.find("CLI-")) + paz_cambiado + "\n");
    EXPECT_EQ(agregado.salida, "1 registro importado en el registro 3\n") << agregado.errores;
    const std::string despues = bytes("rel.dat");
    ASSERT_EQ(despues.size(), antes.size());
    EXPECT_EQ(despues.substr(0, 134), antes.substr(0, 134));
    EXPECT_EQ(despues.substr(134, 8), std::string("\x3b\0\0\0\0\0\0\0", 8)); // the length of a record: 59
    EXPECT_EQ(despues.substr(201), std::string(67, '\0'));
    const std::string lectura = cobol("lee").salida;
    EXPECT_EQ(lectura.substr(lectura.find("R ")), "R " + como_cobol + "R " + paz_en_cobol + "R " + cambio_en_cobol);
    EXPECT_EQ(directo({"listar", "rel.dat", "--desde", "0"}).errores,
              "directo: --desde: los registros se numeran desde 1\n");
}

// A mainframe's file: EBCDIC texts and digits, the sign in the last digit's
// zone (D minus, C plus); and a Latin-1 one. Made by iconv from the text the
// records hold, listed through the layout of the copybook and its code page,
// and a change imported that iconv reads back.
TEST_F(Cobol, EbcdicAndLatin1RecordsMadeByIconv) {
    if (!std::filesystem::exists("/usr/bin/iconv")) {
        GTEST_SKIP() << "iconv no está instalado";
    }
    struct caso {
        const char* codificacion;
        std::string texto;   // the records as ASCII or UTF-8 text, before iconv
        std::string listado; // listar's rows
        std::string fila;    // the change imported
        std::string vuelta;  // what iconv reads back
    };
    const caso casos[] = {
        {"ibm037", "Perez1234N042Paz  0010{007", "0,ocupado,Perez,-123.45,42\n1,ocupado,Paz,1.00,7\n",
         "registro,NOMBRE,IMPORTE,CUENTA\n1,Gil,-0.07,100\n", "Perez1234N042Gil  0000P100"},
        {"latin1",
         "N\xc3\xba\xc3\xb1"
         "ez1234u042",
         "0,ocupado,N\xc3\xba\xc3\xb1"
         "ez,-123.45,42\n",
         "registro,NOMBRE,IMPORTE,CUENTA\n0,\xc3\x91u,5.00,1\n", "\xc3\x91u   00500001"},
    };
    escribir("m.cpy", "       01 R.\n          05 NOMBRE PIC X(5).\n          05 IMPORTE PIC S9(3)V99.\n"
                      "          05 CUENTA PIC 9(3).\n");
    for (const caso& c : casos) {
        escribir("m.txt", c.texto);
        const auto convertido =
            soporte::ejecutar("/usr/bin/iconv", {"-f", "utf-8", "-t", c.codificacion, "m.txt"}, "", dir.ruta());
        ASSERT_EQ(convertido.estado, 0) << convertido.errores;
        escribir("m.dat", convertido.salida);
        const auto hecho = directo({"esquema", "--cobol", "m.cpy", "--codificación", c.codificacion});
        ASSERT_EQ(hecho.estado, 0) << hecho.errores;
        escribir("m.dat.toml", hecho.salida);
        EXPECT_EQ(directo({"listar", "m.dat", "--formato", "csv", "--sin-encabezado"}).salida, c.listado)
            << c.codificacion;
        EXPECT_EQ(directo({"verificar", "m.dat"}).salida, "esquema: m.dat.toml\n0 problemas\n");
        const auto importado = directo({"importar", "m.dat", "--reemplazar"}, c.fila);
        EXPECT_EQ(importado.estado, 0) << importado.errores;
        const auto vuelta =
            soporte::ejecutar("/usr/bin/iconv", {"-f", c.codificacion, "-t", "utf-8", "m.dat"}, "", dir.ruta());
        EXPECT_EQ(vuelta.salida, c.vuelta) << c.codificacion;
    }
}

// What a copybook says that no layout can hold is refused naming its line.
TEST_F(Cobol, WhatTheLayoutCannotHoldIsRefusedNamingItsLine) {
    struct caso {
        const char* copybook;
        const char* error;
    };
    const caso casos[] = {
        {"       01 R.\n          05 A PIC 99PP.\n",
         "c.cpy:2: PIC 99PP: P tras las cifras (una escala negativa) no se puede describir"},
        {"       01 R.\n          05 A PIC X(3) SYNC.\n",
         "c.cpy:2: SYNCHRONIZED agrega bytes de alineación que no se calculan"},
        {"       01 R.\n          05 N PIC 9.\n          05 A PIC X OCCURS 1 TO 5 DEPENDING ON N.\n",
         "c.cpy:3: OCCURS DEPENDING ON hace registros de largo variable, que no se admiten"},
        {"       01 R.\n          05 A PIC X(3)\n", "c.cpy:2: falta el punto que termina la entrada"},
        {"       01 R.\n          05 A PIC X(3) COLOR 4.\n", "c.cpy:2: no se entiende COLOR"},
        {"       01 R.\n          05 A PIC X.\n          05 B REDEFINES Z PIC X.\n",
         "c.cpy:3: REDEFINES Z: no es un campo anterior de su grupo"},
    };
    for (const caso& c : casos) {
        escribir("c.cpy", c.copybook);
        const auto r = directo({"esquema", "--cobol", "c.cpy"});
        EXPECT_EQ(r.errores, std::string("directo: ") + c.error + "\n") << c.copybook;
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.estado, 2);
    }
}

} // namespace
