// Files framed by a header and a trailer: every subcommand keeps their
// bytes, crear writes them, info reports them, and rows appended past the
// last slot move the trailer and set the header's count in one write that
// a kill, a full disk or a size limit leaves whole or undone.
#include "con_directo.hpp"
#include "en_proceso.hpp"
#include "espera.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Five-byte slots (the status byte and a text) after a 4-byte header whose
// bytes 2..3 count them (big-endian), and a 2-byte trailer.
constexpr const char* esquema_enmarcado = R"(tamano = 5
[cabecera]
bytes = 4
contenido = "4b"
cuenta = { desplazamiento = 2, bytes = 2, orden = "big" }
[cola]
bytes = 2
contenido = "0d0a"
[[campo]]
nombre = "n"
tipo = "texto"
largo = 4
desplazamiento = 1
relleno = "espacios"
)";

std::string en_hexadecimal(const std::string& bytes) {
    static constexpr const char* cifras = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += cifras[b >> 4U];
        hex += cifras[b & 0xFU];
    }
    return hex;
}

class Enmarcado : public soporte::con_directo {
protected:
    void SetUp() override { escribir("f.toml", esquema_enmarcado); }
};

// One file through every subcommand in turn: each step's exact output and
// the file's exact bytes after it.
TEST_F(Enmarcado, EverySubcommandKeepsTheHeaderAndTheTrailer) {
    struct paso {
        std::vector<std::string> argumentos;
        std::string entrada, salida, errores;
        int estado;
        std::string despues; // the file, in hexadecimal
    };
    const std::string creado = "4b000002"
                               "0000000000"
                               "0000000000"
                               "0d0a";
    const std::string con_ab = "4b000002"
                               "0161622020"
                               "0000000000"
                               "0d0a";
    const std::string crecido = "4b000004"
                                "0161622020"
                                "0000000000"
                                "0163642020"
                                "0165662020"
                                "0d0a";
    const std::string actualizado = "4b000004"
                                    "0161622020"
                                    "0000000000"
                                    "017a7a2020"
                                    "0165662020"
                                    "0d0a";
    const std::string cambiado = "4b000004"
                                 "0161622020"
                                 "0000000000"
                                 "017a7a2020"
                                 "0265662020"
                                 "0d0a";
    const std::string purgado = "4b000004"
                                "0161622020"
                                "0000000000"
                                "017a7a2020"
                                "0000000000"
                                "0d0a";
    const paso pasos[] = {
        {{"crear", "f.dat", "--cantidad", "2"}, "", "2 registros creados\n", "", 0, creado},
        {{"importar", "f.dat", "-"}, "registro,n\n0,ab\n", "1 registro importado\n", "", 0, con_ab},
        {{"importar", "f.dat", "-", "--libres"},
         "n\ncd\nef\n",
         "2 registros importados en los registros 2 a 3\n",
         "",
         0,
         crecido},
        {{"listar", "f.dat"},
         "",
         "registro  estado       n\n       0  ocupado      ab\n       2  ocupado      cd\n       3  ocupado      ef\n",
         "",
         0,
         crecido},
        {{"listar", "f.dat", "--formato", "csv", "--estado", "vacio"},
         "",
         "registro,estado,n\n1,vacio,\n",
         "",
         0,
         crecido},
        {{"info", "f.dat"},
         "",
         "tamaño: 5\nbytes: 26\ncabecera: 4 bytes\ncuenta de la cabecera: 4\ncola: 2 bytes\nregistros: 4\nvacíos: "
         "1\nocupados: 3\nborrados: 0\ndesconocidos: 0\n",
         "",
         0,
         crecido},
        {{"verificar", "f.dat"}, "", "0 problemas\n", "", 0, crecido},
        {{"exportar", "f.dat", "--sqlite", "f.db"}, "", "3 registros exportados\n", "", 0, crecido},
        {{"sql", "f.dat", "UPDATE f SET n = 'zz' WHERE registro = 2"}, "", "1 fila cambiada\n", "", 0, actualizado},
        {{"sql", "f.dat", "INSERT INTO f (n) VALUES ('qq')"},
         "",
         "",
         "directo: f.dat: su cabecera cuenta los registros: los nuevos van tras el último, y INSERT sin registro no "
         "los agrega (directo importar --libres sí); no se cambia nada\n",
         1,
         actualizado},
        {{"importar", "f.dat", "-", "--reemplazar"},
         "registro,estado,n\n2,ocupado,zz\n3,borrado,ef\n",
         "2 registros importados\n",
         "",
         0,
         cambiado},
        {{"purgar", "f.dat"}, "", "1 registro purgado\n", "", 0, purgado},
    };
    for (const paso& p : pasos) {
        std::vector<std::string> argumentos = p.argumentos;
        argumentos.insert(argumentos.end(), {"--esquema", "f.toml"});
        const auto r = directo(argumentos, p.entrada);
        const std::string que = p.argumentos[0];
        EXPECT_EQ(r.salida, p.salida) << que;
        EXPECT_EQ(r.errores, p.errores) << que;
        EXPECT_EQ(r.estado, p.estado) << que;
        EXPECT_EQ(en_hexadecimal(bytes("f.dat")), p.despues) << que;
    }
}

// A count the slots disagree with is a problem verificar names, and an
// import that would append refuses; listar shows the slots the file holds.
TEST_F(Enmarcado, ACountTheSlotsDisagreeWith) {
    const std::string datos = std::string("K\0\0\7", 4) + "\1ab  " + "\r\n";
    escribir("f.dat", datos);
    const auto verificar = directo({"verificar", "f.dat", "--esquema", "f.toml"});
    EXPECT_EQ(verificar.salida, "la cabecera cuenta 7 registros y el archivo tiene 1\n1 problema\n");
    EXPECT_EQ(verificar.estado, 1);
    EXPECT_EQ(directo({"listar", "f.dat", "--esquema", "f.toml", "--formato", "csv"}).salida,
              "registro,estado,n\n0,ocupado,ab\n");
    const auto importar = directo({"importar", "f.dat", "-", "--esquema", "f.toml", "--libres"}, "n\ncd\n");
    EXPECT_EQ(importar.errores,
              "directo: f.dat: la cabecera cuenta 7 registros y el archivo tiene 1; no se importa nada\n");
    EXPECT_EQ(importar.estado, 1);
    EXPECT_EQ(bytes("f.dat"), datos);
    escribir("corto.dat", std::string("K\0", 2));
    EXPECT_EQ(directo({"listar", "corto.dat", "--esquema", "f.toml"}).errores,
              "directo: corto.dat: tiene 2 bytes, menos que su cabecera y su cola (6 bytes)\n");
}

TEST_F(Enmarcado, AFrameThatCannotBeIsRefusedAtLoad) {
    struct caso {
        std::string toml, error;
    };
    const caso casos[] = {
        {"[cabecera]\nbytes = 2\ncontenido = \"414243\"\n",
         "m.toml:4: cabecera: contenido tiene 3 bytes y la cabecera 2"},
        {"[cabecera]\nbytes = 2\ncontenido = \"4x\"\n",
         "m.toml:4: cabecera: contenido debe ser hexadecimal, dos cifras por byte"},
        {"[cabecera]\nbytes = 4\ncuenta = { desplazamiento = 2, bytes = 4 }\n",
         "m.toml:4: cabecera: cuenta: queda fuera de la cabecera (bytes 2 a 5 de una cabecera de 4)"},
        {"[cabecera]\nbytes = 8\ncuenta = { desplazamiento = 0, bytes = 3 }\n",
         "m.toml:4: cabecera: cuenta: bytes debe ser 1, 2, 4 u 8"},
        {"[cabecera]\nbytes = 8\ncuenta = { desplazamiento = 0, orden = \"medio\" }\n",
         "m.toml:4: cabecera: cuenta: orden debe ser \"little\" o \"big\""},
        {"[cabecera]\nbytes = 8\ncuenta = 4\n",
         "m.toml:4: cabecera: cuenta debe ser una tabla: { desplazamiento = 4, bytes = 4, orden = \"little\" }"},
        {"[cola]\nbytes = \"todo\"\n",
         "m.toml:3: cola: bytes debe ser un entero entre 1 y 16777216 o \"resto\" (lo que siga al último registro "
         "entero)"},
        {"[cola]\nbytes = \"resto\"\ncontenido = \"1a1a1a\"\n",
         "m.toml:4: cola: con bytes = \"resto\", contenido debe tener menos bytes que un registro (3): lo demás se "
         "leería como un registro"},
        {"[cola]\nbytes = 1\ncontenido = \"1a1a\"\n", "m.toml:4: cola: contenido tiene 2 bytes y la cola 1"},
        {"[cola]\ncontenido = \"1a\"\n", "m.toml:2: cola: falta bytes"},
        {"cola = 1\n", "m.toml:2: cola debe ser una tabla [cola]"},
        {"[cabecera]\nbytes = 1\nfin = 2\n", "m.toml:4: cabecera: clave desconocida: fin"},
    };
    escribir("x.dat", "");
    for (const caso& c : casos) {
        escribir("m.toml", "tamano = 3\n" + c.toml);
        const auto r = directo({"info", "x.dat", "--esquema", "m.toml"});
        EXPECT_EQ(r.errores, "directo: " + c.error + "\n") << c.toml;
        EXPECT_EQ(r.estado, 2) << c.toml;
    }
}

// A file laid out as dBASE writes one, by hand: a 32-byte header (its
// record count at byte 4, little-endian; its own size at 8 and the record's
// at 10), one 32-byte field descriptor and 0x0D; records of a deletion flag
// and a 5-byte text; 0x1A after the last. One record appended: the count
// goes from 2 to 3 and the 0x1A moves after it; nothing else changes.
TEST_F(Enmarcado, ADbaseShapedFileKeepsItsCount) {
    std::string cabecera(32, '\0');
    cabecera[0] = '\x03';
    cabecera[4] = '\2';
    cabecera[8] = 65;
    cabecera[10] = 6;
    std::string descriptor(32, '\0');
    descriptor.replace(0, 6, "NOMBRE");
    descriptor[11] = 'C';
    descriptor[16] = 5;
    const std::string antes = cabecera + descriptor + "\r" + " Ana  " + "*Beto " + "\x1a";
    escribir("d.dbf", antes);
    escribir("d.toml", R"(tamano = 6
[estado]
desplazamiento = 0
tipo = "texto"
largo = 1
relleno = "espacios"
ocupado = " "
borrado = "*"
[cabecera]
bytes = 65
cuenta = { desplazamiento = 4, bytes = 4, orden = "little" }
[cola]
bytes = "resto"
contenido = "1a"
[[campo]]
nombre = "nombre"
tipo = "texto"
largo = 5
desplazamiento = 1
relleno = "espacios"
)");
    EXPECT_EQ(directo({"listar", "d.dbf", "--esquema", "d.toml", "--formato", "csv"}).salida,
              "registro,estado,nombre\n0,ocupado,Ana\n1,borrado,Beto\n");
    const auto r = directo({"importar", "d.dbf", "-", "--esquema", "d.toml", "--libres"}, "nombre\nCora\n");
    EXPECT_EQ(r.salida, "1 registro importado en el registro 2\n");
    EXPECT_EQ(r.errores, "");
    std::string despues = antes.substr(0, antes.size() - 1) + " Cora " + "\x1a";
    despues[4] = '\3';
    EXPECT_EQ(bytes("d.dbf"), despues);
    EXPECT_EQ(directo({"verificar", "d.dbf", "--esquema", "d.toml"}).salida, "0 problemas\n");
    // Without its 0x1A, the layout's trailer is what follows the new record.
    escribir("d.dbf", antes.substr(0, antes.size() - 1));
    EXPECT_EQ(directo({"importar", "d.dbf", "-", "--esquema", "d.toml", "--libres"}, "nombre\nCora\n").salida,
              "1 registro importado en el registro 2\n");
    EXPECT_EQ(bytes("d.dbf"), despues);
    // crear writes the header's contents with the count, and the trailer.
    EXPECT_EQ(directo({"crear", "n.dbf", "--esquema", "d.toml", "--cantidad", "1"}).salida, "1 registro creado\n");
    EXPECT_EQ(bytes("n.dbf"),
              std::string("\0\0\0\0\1", 5) + std::string(60, '\0') + " " + std::string(5, '\0') + "\x1a");
}

// importar --libres appending two rows, run in this process beneath the
// test seam: killed right after any of its writing calls, the file the next
// program opens is the one before or the one after, byte for byte; any one
// write refused (a full disk, `ulimit -f`) leaves the one before.
class EnmarcadoInterrumpido : public Enmarcado {
protected:
    const std::string antes = std::string("K\0\0\2", 4) + "\1ab  " + "\1cd  " + "\r\n";
    const std::string despues = std::string("K\0\0\4", 4) + "\1ab  " + "\1cd  " + "\1ef  " + "\1gh  " + "\r\n";

    prueba::corrida importar() const {
        return prueba::correr(comando::preparar_importar, {(dir / "f.dat").string(), (dir / "f.toml").string(), 0},
                              {(dir / "filas.csv").string(), "--libres"});
    }

    void SetUp() override {
        Enmarcado::SetUp();
        escribir("filas.csv", "n\nef\ngh\n");
    }
};

TEST_F(EnmarcadoInterrumpido, KilledAtAnyWriteTheFileIsBeforeOrAfter) {
    bool terminado = false;
    int antes_vistos = 0;
    for (int k = 1; !terminado && k < 1000; ++k) {
        escribir("f.dat", antes);
        const pid_t hijo = fork();
        if (hijo == 0) {
            prueba::sistema_prueba s;
            s.morir_en(prueba::llamada::escribir, k);
            _exit(importar().estado == 0 ? 3 : 4);
        }
        int estado = 0;
        while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(estado)) << k;
        terminado = WEXITSTATUS(estado) == 3;
        // The next program to open it puts a dead write's journal back.
        EXPECT_EQ(directo({"verificar", "f.dat", "--esquema", "f.toml"}).salida, "0 problemas\n") << k;
        const std::string visto = bytes("f.dat");
        if (visto == antes) {
            ++antes_vistos;
        } else {
            EXPECT_EQ(en_hexadecimal(visto), en_hexadecimal(despues)) << k;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "f.dat-diario")) << k;
    }
    EXPECT_TRUE(terminado);
    EXPECT_GT(antes_vistos, 3);
}

TEST_F(EnmarcadoInterrumpido, AWriteRefusedLeavesTheFileAsBefore) {
    for (const int error : {ENOSPC, EFBIG}) {
        bool terminado = false;
        for (int k = 1; !terminado && k < 1000; ++k) {
            escribir("f.dat", antes);
            prueba::corrida r;
            {
                prueba::sistema_prueba s;
                s.fallar(prueba::llamada::escribir, k, error);
                r = importar();
            }
            terminado = r.estado == 0;
            EXPECT_EQ(en_hexadecimal(bytes("f.dat")), en_hexadecimal(terminado ? despues : antes))
                << k << ", " << error << ": " << r.avisos;
        }
        EXPECT_TRUE(terminado);
    }
}

// A listing that waited for an appending write reads the file as that
// write left it: every slot appended, within the moved trailer.
TEST_F(EnmarcadoInterrumpido, AListingThatWaitedSeesTheSlotsAppended) {
    using namespace std::chrono_literals;
    const std::string ruta = (dir / "f.dat").string();
    escribir("f.dat", antes);
    directo::destino_traza(nullptr); // the run below puts standard output back
    const directo::marco m{4, 2, false};
    directo::archivo_registros escritor;
    ASSERT_TRUE(directo::archivo_registros::abrir(ruta, 5, directo::apertura::escritura, escritor, m));
    directo::diario d;
    ASSERT_TRUE(directo::diario::empezar(escritor, d));
    ASSERT_TRUE(d.anotar(2, 2));
    ASSERT_TRUE(d.anotar_bytes(4 + 4 * 5, 2));
    ASSERT_TRUE(d.anotar_bytes(2, 2));
    ASSERT_TRUE(d.sellar());
    std::chrono::steady_clock::time_point ahora{};
    int pausas = 0;
    const comando::espera falsa{
        [&] { return ahora; },
        [&](std::chrono::milliseconds pausa) {
            ahora += pausa;
            if (++pausas == 2) {
                EXPECT_TRUE(escritor.grabar_tramo(2, 2, despues.data() + 4 + 2 * 5));
                EXPECT_TRUE(escritor.grabar_bytes(4 + 4 * 5, 2, "\r\n"));
                EXPECT_TRUE(escritor.grabar_bytes(2, 2, "\0\4"));
                EXPECT_TRUE(d.confirmar());
            }
        },
        [] { return false; },
    };
    comando::usar_espera(&falsa);
    const prueba::corrida r =
        prueba::correr(comando::preparar_listar, {ruta, (dir / "f.toml").string(), 0}, {"--formato", "csv"});
    comando::usar_espera(nullptr);
    EXPECT_EQ(pausas, 2);
    EXPECT_EQ(r.salida, "registro,estado,n\n0,ocupado,ab\n1,ocupado,cd\n2,ocupado,ef\n3,ocupado,gh\n");
    EXPECT_EQ(r.estado, 0) << r.avisos;
    EXPECT_EQ(bytes("f.dat"), despues);
}

} // namespace
