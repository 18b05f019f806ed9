// The status of a slot in every shape a layout gives it, through every
// feature that reads or writes it: the classic byte 0, dBASE's ' ' and '*'
// (no empty slot), GnuCOBOL's relative record length (0 with zeros empty, 0
// with data deleted, slots numbered from 1) and an integer code at the end
// of the slot. The real program's exact output and the file's bytes after.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Estados : public soporte::con_directo {};

// A shape: its layout (a 4-byte text "nombre" and the status), and its
// slots' bytes for each status (empty "" where none is ever empty).
struct forma {
    const char* que;
    std::string esquema;
    std::string ocupado;                                                        // the status bytes of an occupied slot
    std::string borrado;                                                        // of a deleted one
    std::string vacio;                                                          // a whole empty slot; "" without one
    std::string desconocido;                                                    // status bytes of no status
    std::size_t en;                                                             // where the status lies in the slot
    std::size_t nombre;                                                         // where the name lies
    std::int64_t primero;                                                       // the first slot's number
    std::string verificado;                                                     // verificar's line of the unknown slot
    std::string hueco() const { return std::string(ocupado.size() + 4, '\0'); } // a slot of zeros
};

std::string slot(const forma& f, const std::string& estado, const std::string& nombre) {
    std::string s(f.ocupado.size() + 4, '\0');
    s.replace(f.en, estado.size(), estado);
    s.replace(f.nombre, 4, (nombre + std::string(4, ' ')).substr(0, 4));
    return s;
}

const std::vector<forma>& formas() {
    static const std::vector<forma> todas{
        {"byte",
         "tamano = 5\n[[campo]]\nnombre = \"nombre\"\ntipo = \"texto\"\nlargo = 4\nrelleno = "
         "\"espacios\"\ndesplazamiento = 1\n",
         std::string(1, '\1'), std::string(1, '\2'), std::string(5, '\0'), std::string(1, '\7'), 0, 1, 0,
         "estado desconocido 7"},
        {"dbase",
         "tamano = 5\n[estado]\ndesplazamiento = 0\ntipo = \"texto\"\nlargo = 1\nrelleno = "
         "\"espacios\"\nocupado = \" \"\nborrado = \"*\"\n[[campo]]\nnombre = \"nombre\"\ntipo = "
         "\"texto\"\nlargo = 4\nrelleno = \"espacios\"\ndesplazamiento = 1\n",
         " ", "*", "", "?", 0, 1, 0, "estado desconocido (byte 3f, \"?\")"},
        {"cobol",
         "tamano = 12\nprimer_registro = 1\n[estado]\ntipo = \"entero\"\nbytes = 8\nsigno = "
         "false\ndesplazamiento = 0\nocupado = 4\nborrado = 0\nvacio = 0\n[[campo]]\nnombre = "
         "\"nombre\"\ntipo = \"texto\"\nlargo = 4\nrelleno = \"espacios\"\ndesplazamiento = 8\n",
         std::string("\4\0\0\0\0\0\0\0", 8), std::string(8, '\0'), std::string(12, '\0'),
         std::string("\5\0\0\0\0\0\0\0", 8), 0, 8, 1, "estado desconocido (bytes 05 00 00 00 00 00 00 00)"},
        // An empty slot is its empty value and zeros (the layout's empty
        // record of a text).
        {"código",
         "tamano = 6\n[estado]\ntipo = \"entero\"\nbytes = 2\norden = \"big\"\ndesplazamiento = "
         "4\nocupado = 1\nborrado = 2\nvacio = 9\n[[campo]]\nnombre = \"nombre\"\ntipo = "
         "\"texto\"\nlargo = 4\nrelleno = \"espacios\"\ndesplazamiento = 0\n",
         std::string("\0\1", 2), std::string("\0\2", 2), std::string("\0\0\0\0\0\x09", 6), std::string("\0\5", 2), 4, 0,
         0, "estado desconocido (bytes 00 05)"},
    };
    return todas;
}

// Slots: Ana occupied, Bea deleted, an empty one (a blank occupied one
// where none is empty), Dan of no status.
std::string archivo(const forma& f) {
    return slot(f, f.ocupado, "Ana") + slot(f, f.borrado, "Bea") +
           (f.vacio.empty() ? slot(f, f.ocupado, "") : f.vacio) + slot(f, f.desconocido, "Dan");
}

std::string numero(const forma& f, std::int64_t indice) { return std::to_string(indice + f.primero); }

TEST_F(Estados, EachShapeThroughEveryFeatureThatReadsTheStatus) {
    for (const forma& f : formas()) {
        escribir("a.dat.toml", f.esquema);
        escribir("a.dat", archivo(f));
        const bool vacio = !f.vacio.empty();
        const std::string tercero = vacio ? "" : numero(f, 2) + ",ocupado,\n";
        EXPECT_EQ(directo({"listar", "a.dat", "--formato", "csv"}).salida,
                  "registro,estado,nombre\n" + numero(f, 0) + ",ocupado,Ana\n" + numero(f, 1) + ",borrado,Bea\n" +
                      tercero + numero(f, 3) + ",desconocido,Dan\n")
            << f.que;
        EXPECT_EQ(directo({"listar", "a.dat", "--formato", "csv", "--sin-encabezado", "--estado", "borrado"}).salida,
                  numero(f, 1) + ",borrado,Bea\n")
            << f.que;
        EXPECT_EQ(directo({"listar", "a.dat", "--formato", "csv", "--sin-encabezado", "--estado", "vacio"}).salida,
                  vacio ? numero(f, 2) + ",vacio,\n" : "")
            << f.que;
        EXPECT_EQ(directo({"listar", "a.dat", "--formato", "jsonl", "--estado", "ocupado"}).salida,
                  "{\"registro\":" + numero(f, 0) + ",\"estado\":\"ocupado\",\"nombre\":\"Ana\"}\n" +
                      (vacio ? "" : "{\"registro\":" + numero(f, 2) + ",\"estado\":\"ocupado\",\"nombre\":\"\"}\n"))
            << f.que;
        EXPECT_EQ(directo({"info", "a.dat"}).salida,
                  "esquema: a.dat.toml\ntamaño: " + std::to_string(f.hueco().size()) + "\nbytes: " +
                      std::to_string(4 * f.hueco().size()) + "\nregistros: 4\nvacíos: " + (vacio ? "1" : "0") +
                      "\nocupados: " + (vacio ? "1" : "2") + "\nborrados: 1\ndesconocidos: 1\n")
            << f.que;
        const auto verificado = directo({"verificar", "a.dat"});
        EXPECT_EQ(verificado.salida,
                  "esquema: a.dat.toml\nregistro " + numero(f, 3) + ": " + f.verificado + "\n1 problema\n")
            << f.que;
        EXPECT_EQ(verificado.estado, 1) << f.que;
        EXPECT_EQ(directo({"purgar", "a.dat", "--ensayo"}).salida,
                  "registro " + numero(f, 1) + "\n1 registro se purgaría\n")
            << f.que;
        EXPECT_EQ(bytes("a.dat"), archivo(f)) << f.que;
        // A partial slot at the end is named by its number too.
        escribir("a.dat", archivo(f) + "xy");
        EXPECT_EQ(directo({"listar", "a.dat", "--estado", "borrado", "--formato", "csv", "--sin-encabezado"}).errores,
                  "directo: a.dat: registro " + numero(f, 4) + " incompleto: 2 bytes de " +
                      std::to_string(f.hueco().size()) + "\n")
            << f.que;
    }
}

TEST_F(Estados, EachShapeThroughEveryFeatureThatWritesTheStatus) {
    for (const forma& f : formas()) {
        escribir("a.dat.toml", f.esquema);
        const bool vacio = !f.vacio.empty();
        const std::size_t t = f.hueco().size();

        // purgar: the deleted slot becomes the layout's empty one; where
        // none is ever empty it is refused and nothing changes.
        escribir("a.dat", archivo(f));
        const auto purgado = directo({"purgar", "a.dat"});
        std::string esperado = archivo(f);
        if (vacio) {
            EXPECT_EQ(purgado.salida, "1 registro purgado\n") << f.que;
            esperado.replace(t, t, f.vacio);
        } else {
            EXPECT_EQ(purgado.errores, "directo: a.dat: su formato no tiene estado vacío ([estado] sin vacio): un "
                                       "registro borrado no se puede dejar vacío; no se purga nada\n")
                << f.que;
        }
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;

        // importar: a row without a number takes the empty slot, or goes
        // past the last where no slot is ever empty; an estado column
        // recovers the deleted one, its data kept, and deletes the first.
        escribir("a.dat", archivo(f));
        const auto libre = directo({"importar", "a.dat", "--libres"}, "nombre\nEva\n");
        esperado = archivo(f);
        if (vacio) {
            EXPECT_EQ(libre.salida, "1 registro importado en el registro " + numero(f, 2) + "\n") << f.que;
            esperado.replace(2 * t, t, slot(f, f.ocupado, "Eva"));
        } else {
            EXPECT_EQ(libre.salida, "1 registro importado en el registro " + numero(f, 4) + "\n") << f.que;
            esperado += slot(f, f.ocupado, "Eva");
        }
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;
        const auto cambiado = directo({"importar", "a.dat", "--actualizar"},
                                      "registro,estado\n" + numero(f, 1) + ",ocupado\n" + numero(f, 0) + ",borrado\n");
        EXPECT_EQ(cambiado.salida, "2 registros importados\n") << f.que << cambiado.errores;
        esperado.replace(0, t, slot(f, f.borrado, "Ana"));
        esperado.replace(t, t, slot(f, f.ocupado, "Bea"));
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;
        // Without an estado column the status stays as it is.
        const auto sin_estado =
            directo({"importar", "a.dat", "--actualizar"}, "registro,nombre\n" + numero(f, 0) + ",Ava\n");
        EXPECT_EQ(sin_estado.salida, "1 registro importado\n") << f.que << sin_estado.errores;
        esperado.replace(0, t, slot(f, f.borrado, "Ava"));
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;

        // The maintenance dialogue: the deleted slot recovered, then wiped
        // again by not recovering it (where a slot can be empty).
        escribir("a.dat", archivo(f));
        const auto dialogo = directo({"editar", "a.dat", "--lineas"},
                                     numero(f, 1) + "\nS\nS\n" + numero(f, 0) + "\nS\nS\n" + numero(f, 0) + "\nN\nN\n");
        EXPECT_EQ(
            dialogo.salida,
            "esquema: a.dat.toml\nRegistro:\nestado: borrado\nnombre: Bea\nDesea recuperar registro? (S,N):\nDesea "
            "continuar? (S,N):\nRegistro:\nestado: ocupado\nnombre: Ana\nestado: ocupado\nnombre: "
            "Ana\nDesea borrarlo? (S,N):\nDesea continuar? (S,N):\nRegistro:\nestado: "
            "borrado\nnombre: Ana\nDesea recuperar registro? (S,N):\nDesea continuar? (S,N):\n")
            << f.que << dialogo.errores;
        esperado = archivo(f);
        esperado.replace(0, t, vacio ? f.vacio : slot(f, f.borrado, "Ana"));
        esperado.replace(t, t, slot(f, f.ocupado, "Bea"));
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;
    }
}

// SQL's estado column: read, and written by DELETE and UPDATE; its registro
// column numbers slots as the layout does.
TEST_F(Estados, EachShapeThroughTheSqlTable) {
    for (const forma& f : formas()) {
        escribir("a.dat.toml", f.esquema);
        escribir("a.dat", archivo(f));
        const bool vacio = !f.vacio.empty();
        const auto leido = directo({"sql", "a.dat", "--formato", "csv",
                                    "SELECT registro, estado, nombre FROM a WHERE registro >= " + numero(f, 1)});
        EXPECT_EQ(leido.salida, "registro,estado,nombre\n" + numero(f, 1) + ",borrado,Bea\n" +
                                    (vacio ? "" : numero(f, 2) + ",ocupado,\n") + numero(f, 3) + ",desconocido,Dan\n")
            << f.que << leido.errores;
        const auto escrito = directo({"sql", "a.dat",
                                      "DELETE FROM a WHERE registro = " + numero(f, 0) +
                                          "; UPDATE a SET estado = 'ocupado' WHERE nombre = 'Bea'"});
        EXPECT_EQ(escrito.salida, "1 fila cambiada\n1 fila cambiada\n") << f.que << escrito.errores;
        std::string esperado = archivo(f);
        const std::size_t t = f.hueco().size();
        esperado.replace(0, t, slot(f, f.borrado, "Ana"));
        esperado.replace(t, t, slot(f, f.ocupado, "Bea"));
        EXPECT_EQ(bytes("a.dat"), esperado) << f.que;
    }
}

// A status the layout cannot hold is refused when it is read, naming the line.
TEST_F(Estados, AStatusFieldThatCannotBeIsRefusedNamingItsLine) {
    const std::string campo = "[[campo]]\nnombre = \"n\"\ntipo = \"texto\"\nlargo = 2\ndesplazamiento = 2\n";
    struct caso {
        std::string esquema;
        const char* error;
    };
    const caso casos[] = {
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 0\nocupado = \"x\"\nborrado = 2\n",
         "e.toml:6: estado: ocupado: campo estado: no es un entero de 8 bits: x"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\nsigno = false\ndesplazamiento = 0\nocupado = "
         "300\nborrado = 2\n",
         "e.toml:7: estado: ocupado: campo estado: no es un entero de 8 bits sin signo: 300"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 0\nocupado = 1\nborrado = 1\n",
         "e.toml:7: estado: ocupado y borrado deben ser distintos"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 0\nocupado = 1\nborrado = 2\nvacio "
         "= 1\n",
         "e.toml:8: estado: vacio y ocupado deben ser distintos"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 2\ndesplazamiento = 3\nocupado = 1\nborrado = 2\n",
         "e.toml:5: estado: queda fuera del registro (bytes 3 a 4 de un registro de 4)"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 4\ndesplazamiento = 0\nocupado = 1\nborrado = 2\n" + campo,
         "e.toml:8: campo n: se superpone con el estado"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 0\nocupado = 1\n",
         "e.toml:2: estado: falta borrado"},
        {"tamano = 4\n[estado]\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 0\nocupado = 1\nborrado = "
         "2\nnombre = \"e\"\n",
         "e.toml:8: estado: clave desconocida: nombre"},
        {"tamano = 4\nprimer_registro = 2\n", "e.toml:2: primer_registro debe ser 0 o 1"},
    };
    escribir("a.dat", std::string(8, '\0'));
    for (const caso& c : casos) {
        escribir("e.toml", c.esquema);
        const auto r = directo({"info", "a.dat", "--esquema", "e.toml"});
        EXPECT_EQ(r.errores, std::string("directo: ") + c.error + "\n") << c.esquema;
        EXPECT_EQ(r.estado, 2) << c.esquema;
    }
}

// What breaking the status found: each case a layout, a file, a run, and its
// exact output and the file's bytes after.
TEST_F(Estados, WhatBreakingTheStatusFound) {
    // A 2-byte code after a 4-byte name; zeros are the deleted code.
    const std::string cero_borrado =
        "tamano = 6\nprimer_registro = 1\n[estado]\ntipo = \"entero\"\nbytes = 2\norden = "
        "\"big\"\ndesplazamiento = 4\nocupado = 1\nborrado = 0\nvacio = 9\n[[campo]]\nnombre "
        "= \"n\"\ntipo = \"texto\"\nlargo = 4\nrelleno = \"espacios\"\ndesplazamiento = 0\n";
    const std::string ana = std::string("Ana \0\1", 6);
    const std::string vacio = std::string("\0\0\0\0\0\x09", 6);
    struct caso {
        const char* que;
        std::string archivo;
        std::vector<std::string> argumentos;
        std::string entrada;
        std::string salida;
        std::string errores;
        int estado;
        std::string despues;
    };
    const caso casos[] = {
        {"one slot is named so",
         ana,
         {"importar", "a.dat", "--reemplazar"},
         "registro,n\n2,Eva\n",
         "",
         "directo: línea 2: registro 2 fuera del archivo, que tiene 1 registro\n",
         1,
         ana},
        {"one free slot is named so",
         ana + vacio,
         {"importar", "a.dat", "--libres"},
         "n\nEva\nFio\n",
         "",
         "directo: a.dat: 2 filas vienen sin número de registro y hay 1 registro vacío libre; faltan 1; no se importa "
         "nada\n",
         1,
         ana + vacio},
        {"an update without estado leaves no data in an empty slot",
         ana + vacio,
         {"importar", "a.dat", "--actualizar"},
         "registro,n\n2,Eva\n1,Ava\n",
         "",
         "directo: línea 2: el registro 2 está vacío (--actualizar sin la columna estado no lo llena)\n",
         1,
         ana + vacio},
        {"an update with estado fills it",
         ana + vacio,
         {"importar", "a.dat", "--actualizar"},
         "registro,estado,n\n2,ocupado,Eva\n",
         "1 registro importado\n",
         "",
         0,
         ana + std::string("Eva \0\1", 6)},
    };
    for (const caso& c : casos) {
        escribir("a.dat.toml", cero_borrado);
        escribir("a.dat", c.archivo);
        const auto r = directo(c.argumentos, c.entrada);
        EXPECT_EQ(r.salida, c.salida) << c.que;
        EXPECT_EQ(r.errores, c.errores) << c.que;
        EXPECT_EQ(r.estado, c.estado) << c.que;
        EXPECT_EQ(bytes("a.dat"), c.despues) << c.que;
    }
}

// A hole of a sparse file reads as zeros: where zeros are the deleted value,
// purgar purges its slots as --ensayo names them.
TEST_F(Estados, APurgeReachesTheDeletedSlotsOfAHole) {
    escribir("a.dat.toml", "tamano = 6\n[estado]\ntipo = \"entero\"\nbytes = 2\norden = \"big\"\ndesplazamiento = "
                           "4\nocupado = 1\nborrado = 0\nvacio = 9\n[[campo]]\nnombre = \"n\"\ntipo = \"texto\"\nlargo "
                           "= 4\nrelleno = \"espacios\"\ndesplazamiento = 0\n");
    const std::string ana("Ana \0\1", 6);
    const std::int64_t cantidad = 200000; // a hole of whole pages between the two records
    escribir("a.dat", ana);
    std::filesystem::resize_file(dir / "a.dat", static_cast<std::uintmax_t>(6 * (cantidad - 1)));
    {
        std::ofstream mas(dir / "a.dat", std::ios::binary | std::ios::app);
        mas << ana;
    }
    const std::string ensayo = directo({"purgar", "a.dat", "--ensayo"}).salida;
    EXPECT_TRUE(ensayo.ends_with("\nregistro " + std::to_string(cantidad - 2) + "\n" + std::to_string(cantidad - 2) +
                                 " registros se purgarían\n"))
        << ensayo.substr(ensayo.size() - std::min<std::size_t>(ensayo.size(), 80));
    const auto r = directo({"purgar", "a.dat"});
    EXPECT_EQ(r.salida, std::to_string(cantidad - 2) + " registros purgados\n") << r.errores;
    std::string esperado = ana;
    for (std::int64_t i = 2; i < cantidad; ++i) {
        esperado += std::string("\0\0\0\0\0\x09", 6);
    }
    esperado += ana;
    EXPECT_EQ(bytes("a.dat"), esperado);
}

} // namespace
