// SQL over slot files: `directo sql` and the sqlite3 shell with the extension
// loaded, run as programs. Queries are checked against the same queries on
// the tables `exportar --sqlite` makes of the same files; writes by the
// file's bytes afterwards; refusals by the file left as it was.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A layout of every kind of value, with bytes no field describes (1 to 3,
// 52 to 63).
const char* const tipos = R"(tamano = 64
[[campo]]
nombre = "codigo"
tipo = "entero"
desplazamiento = 4
[[campo]]
nombre = "saldo"
tipo = "decimal"
escala = 2
formato = "empaquetado"
largo = 5
desplazamiento = 8
[[campo]]
nombre = "alta"
tipo = "fecha"
formato = "%Y%m%d"
largo = 8
desplazamiento = 13
[[campo]]
nombre = "activo"
tipo = "logico"
verdadero = "S"
falso = "N"
desplazamiento = 21
[[campo]]
nombre = "clave"
tipo = "bytes"
largo = 2
desplazamiento = 22
[[campo]]
nombre = "peso"
tipo = "real"
bytes = 8
desplazamiento = 24
[[campo]]
nombre = "nombre"
tipo = "texto"
largo = 20
desplazamiento = 32
)";

const char* const cabecera = "registro,estado,codigo,saldo,alta,activo,clave,peso,nombre\n";

class Sql : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    void SetUp() override {
        soporte::escribir_bytes(dir / "tipos.toml", tipos);
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    }

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    // The sqlite3 shell on `base`, the extension loaded first.
    soporte::resultado shell(const std::string& base, std::vector<std::string> sentencias, bool con_extension = true,
                             const std::vector<std::string>& opciones = {"-csv", "-header"}) const {
        std::vector<std::string> argumentos = opciones;
        argumentos.push_back(base);
        if (con_extension) {
            sentencias.insert(sentencias.begin(), std::string(".load ") + EXTENSION);
        }
        argumentos.insert(argumentos.end(), sentencias.begin(), sentencias.end());
        return soporte::ejecutar(SQLITE3, argumentos, "", dir.ruta());
    }
    // A file of `cantidad` empty slots of the layout, then the rows.
    void llenar(const std::string& archivo, const std::string& esquema, int cantidad, const std::string& filas) const {
        ASSERT_EQ(directo({"crear", archivo, "--cantidad", std::to_string(cantidad), "--esquema", esquema}).estado, 0);
        const auto r = directo({"importar", archivo, "--esquema", esquema}, filas);
        ASSERT_EQ(r.estado, 0) << r.errores;
    }
    std::string bytes(const std::string& archivo) const { return soporte::leer_bytes(dir / archivo); }
};

const std::string filas_uno = std::string(cabecera) + "0,ocupado,5,12.50,2026-01-31,true,00ff,1.5,Ana\n"
                                                      "1,ocupado,-3,-0.07,,false,abcd,0.1,Bruno\n"
                                                      "2,borrado,7,184.66,2025-12-01,true,0000,-2,Carla\n"
                                                      "4,ocupado,0,0.00,2024-02-29,false,1234,1e+300,Diego\n"
                                                      "5,ocupado,-11,99999.99,2026-06-15,true,ffff,-0.5,Ana\n"
                                                      "7,ocupado,5,1.00,2026-01-31,false,0102,3.25,\"Eva, la\"\n"
                                                      "9,ocupado,12,-5.5,2020-10-10,true,0a0b,100,\xc3\x91"
                                                      "and\xc3\xba\n"
                                                      "11,ocupado,3,7,,false,0000,2.5,Bruno\n";
const std::string filas_dos = std::string(cabecera) + "0,ocupado,5,1,2026-01-01,true,0001,1,Ana\n"
                                                      "1,ocupado,12,2,2026-01-02,false,0002,2,Zoe\n"
                                                      "3,ocupado,3,3,2026-01-03,true,0003,3,Bruno\n"
                                                      "6,borrado,-3,4,2026-01-04,false,0004,4,Carla\n";

// The same query on the two slot files as tables, and on the tables exportar
// makes of them, beside a table of the database: through directo sql (the
// file tables, temporary, come before the database's of the same name) and
// through the sqlite3 shell.
TEST_F(Sql, QueriesGiveWhatTheExportedTablesGive) {
    llenar("uno.dat", "tipos.toml", 12, filas_uno);
    llenar("dos.dat", "tipos.toml", 8, filas_dos);
    for (const auto& [archivo, tabla] : {std::pair{"uno.dat", "a"}, std::pair{"dos.dat", "b"}}) {
        const auto r =
            directo({"exportar", archivo, "--esquema", "tipos.toml", "--sqlite", "ref.db", "--tabla", tabla});
        ASSERT_EQ(r.estado, 0) << r.errores;
    }
    ASSERT_EQ(shell("ref.db",
                    {"CREATE TABLE ciudad (id INTEGER, ciudad TEXT)",
                     "INSERT INTO ciudad VALUES (0, 'Rosario'), (1, 'Salta'), (2, 'Lima')"},
                    false)
                  .estado,
              0);
    const std::vector<std::string> tablas{"--tabla", "a=uno.dat:tipos.toml", "--tabla", "b=dos.dat:tipos.toml"};
    const std::vector<std::string> crear{
        "CREATE VIRTUAL TABLE temp.a USING directo(archivo = 'uno.dat', esquema = 'tipos.toml')",
        "CREATE VIRTUAL TABLE temp.b USING directo(archivo = 'dos.dat', esquema = \"tipos.toml\")"};
    const char* const consultas[] = {
        "SELECT * FROM a ORDER BY registro",
        "SELECT * FROM b",
        "SELECT registro, nombre FROM a WHERE codigo < 0",
        "SELECT registro, saldo, typeof(saldo) FROM a WHERE saldo > 10.5 ORDER BY saldo DESC",
        "SELECT registro FROM a WHERE registro BETWEEN 2 AND 5",
        "SELECT registro, nombre FROM a WHERE registro IN (1, 4, 9, 30) ORDER BY registro",
        "SELECT * FROM a WHERE registro = 4",
        "SELECT * FROM a WHERE registro = 3",
        "SELECT registro FROM a WHERE registro > 3.5 AND registro <= 9",
        "SELECT registro FROM a WHERE registro < -1 OR registro >= 11",
        "SELECT nombre, registro FROM a ORDER BY nombre DESC, registro",
        "SELECT activo, count(*), sum(saldo), min(alta), max(peso), total(codigo) FROM a GROUP BY activo ORDER BY 1",
        "SELECT count(DISTINCT nombre), count(alta), count(*), avg(saldo) FROM a",
        "SELECT estado, count(*) FROM a GROUP BY estado ORDER BY estado",
        "SELECT a.registro, a.nombre, b.nombre FROM a JOIN b ON a.codigo = b.codigo ORDER BY a.registro, b.registro",
        "SELECT codigo FROM a EXCEPT SELECT codigo FROM b ORDER BY 1",
        "SELECT b.registro FROM b LEFT JOIN a USING (registro) WHERE a.registro IS NULL ORDER BY 1",
        "SELECT a.nombre, c.ciudad FROM a JOIN ciudad c ON c.id = abs(a.codigo) % 3 ORDER BY a.registro",
        "SELECT registro, hex(clave), typeof(clave), typeof(alta), typeof(activo), typeof(peso) FROM a ORDER BY 1",
        "SELECT registro FROM a ORDER BY registro LIMIT 3",
        "SELECT nombre FROM a WHERE nombre LIKE 'b%' ORDER BY registro",
    };
    for (const std::string consulta : consultas) {
        std::vector<std::string> en_archivos{"sql", "--bd", "ref.db", "--formato", "csv"};
        en_archivos.insert(en_archivos.end(), tablas.begin(), tablas.end());
        en_archivos.push_back(consulta);
        const auto de_archivos = directo(en_archivos);
        const auto exportadas =
            directo({"sql", "--bd", "ref.db", "--formato", "csv", "--tabla", "otra=uno.dat:tipos.toml", consulta});
        EXPECT_EQ(de_archivos.errores, "") << consulta;
        EXPECT_EQ(de_archivos.estado, 0) << consulta;
        EXPECT_EQ(exportadas.estado, 0) << consulta << exportadas.errores;
        EXPECT_EQ(de_archivos.salida, exportadas.salida) << consulta;
        EXPECT_NE(de_archivos.salida.find('\n'), std::string::npos) << consulta;

        std::vector<std::string> sentencias = crear;
        sentencias.push_back(consulta);
        const auto en_shell = shell("ref.db", sentencias);
        const auto en_shell_exportadas = shell("ref.db", {consulta}, false);
        EXPECT_EQ(en_shell.errores, "") << consulta;
        EXPECT_EQ(en_shell.salida, en_shell_exportadas.salida) << consulta;
    }
}

} // namespace
