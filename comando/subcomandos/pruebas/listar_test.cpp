// directo listar, run as a program: every format, the status filter, the
// table's escapes and widths, and a listing that stops at its first lost
// output.
#include "con_directo.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

class Directo : public soporte::con_directo {};

// ---------------------------------------------------------------- listar

// A client file written by abm_clientes itself, then texts at the edges
// written as bytes: one with no terminator in all 100 bytes, one with a line
// end, and one with a byte above 127 that is not UTF-8.
class Listar : public Directo {
protected:
    std::string archivo;

    void SetUp() override {
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        escribir("cliente4.dat", std::string(1000 * tamano, '\0'));
        const auto abm = soporte::ejecutar(ABM_CLIENTES,
                                           "3\n42\nPerez\nJuan\nS\n"
                                           "5\n-7\nPaz, \"Ana\"\nMaria Jose\nS\n"
                                           "6\n8\nNu\xc3\xb1"
                                           "ez\nIv\xc3\xa1n\nS\n"
                                           "5\nS\nN\n",
                                           dir.ruta());
        ASSERT_EQ(abm.estado, 0);
        archivo = bytes("cliente4.dat");
        archivo.replace(9 * tamano, tamano, soporte::slot_cliente(1, 2147483647, std::string(100, 'L'), "lleno"));
        archivo.replace(10 * tamano, tamano, soporte::slot_cliente(7, -2147483647 - 1, "dos\nlineas", "a\rb"));
        archivo.replace(12 * tamano, tamano, soporte::slot_cliente(1, 0, "Mu\xf1oz", ""));
        escribir("cliente4.dat", archivo);
    }

    soporte::resultado listar(const std::vector<std::string>& mas) const {
        std::vector<std::string> argumentos{"listar", "cliente4.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        auto r = directo(argumentos);
        EXPECT_EQ(bytes("cliente4.dat"), archivo);
        return r;
    }
};

TEST_F(Listar, Csv) {
    const auto r = listar({"--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n"
                        "3,ocupado,42,Perez,Juan\n"
                        "5,borrado,-7,\"Paz, \"\"Ana\"\"\",Maria Jose\n"
                        "6,ocupado,8,Nu\xc3\xb1"
                        "ez,Iv\xc3\xa1n\n"
                        "9,ocupado,2147483647," +
                            std::string(100, 'L') +
                            ",lleno\n"
                            "10,desconocido,-2147483648,\"dos\nlineas\",\"a\rb\"\n"
                            "12,ocupado,0,Mu\xf1oz,\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST_F(Listar, TableAlignsColumnsAndShowsControlBytesEscaped) {
    const auto r = listar({"--estado", "todos"});
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    // Widths from the layout: registro 8, estado 11, codigo 11, a text 40
    // display columns at most (columns, not bytes: "\xc3\xb1" is one; a
    // longer value is cut with "\xe2\x80\xa6"), numbers to the right; the
    // last column unpadded.
    EXPECT_EQ(r.salida, "registro  estado" + sp(5) + "  " + sp(5) + "codigo  apellido" + sp(32) + "  nombre\n" + sp(7) +
                            "3  ocupado" + sp(4) + "  " + sp(9) + "42  Perez" + sp(35) + "  Juan\n" + sp(7) +
                            "5  borrado" + sp(4) + "  " + sp(9) + "-7  Paz, \"Ana\"" + sp(30) + "  Maria Jose\n" +
                            sp(7) + "6  ocupado" + sp(4) + "  " + sp(10) +
                            "8  Nu\xc3\xb1"
                            "ez" +
                            sp(35) + "  Iv\xc3\xa1n\n" + sp(7) + "9  ocupado" + sp(4) + "  " + sp(1) + "2147483647  " +
                            std::string(39, 'L') + "\xe2\x80\xa6  lleno\n" + sp(6) +
                            "10  desconocido  -2147483648  dos\\x0alineas" + sp(27) + "  a\\x0db\n" + sp(6) +
                            "12  ocupado" + sp(4) + "  " + sp(10) + "0  Mu\xf1oz\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.estado, 0);
}

TEST_F(Listar, StatusFilter) {
    auto r = listar({"--estado", "borrado", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n5,borrado,-7,\"Paz, \"\"Ana\"\"\",Maria Jose\n");
    r = listar({"--estado", "ocupado", "--formato", "csv"});
    EXPECT_EQ(r.salida.find("borrado"), std::string::npos);
    EXPECT_EQ(r.salida.find("desconocido"), std::string::npos);
    EXPECT_NE(r.salida.find("\n12,ocupado"), std::string::npos);
    // Without a layout: only the listing's own columns.
    r = directo({"listar", "cliente4.dat", "--tamaño", "208", "--formato", "csv", "--estado", "borrado"});
    EXPECT_EQ(r.salida, "registro,estado\n5,borrado\n");
}

// JSON Lines: UTF-8 passes as it is; a text that is not UTF-8 stops the
// listing, naming the slot and the field.
TEST_F(Listar, JsonLinesRefusesTextThatIsNotUtf8) {
    const auto r = listar({"--formato", "jsonl"});
    EXPECT_EQ(r.salida,
              "{\"registro\":3,\"estado\":\"ocupado\",\"codigo\":42,\"apellido\":\"Perez\",\"nombre\":\"Juan\"}\n"
              "{\"registro\":5,\"estado\":\"borrado\",\"codigo\":-7,\"apellido\":\"Paz, \\\"Ana\\\"\","
              "\"nombre\":\"Maria Jose\"}\n"
              "{\"registro\":6,\"estado\":\"ocupado\",\"codigo\":8,\"apellido\":\"Nu\xc3\xb1"
              "ez\","
              "\"nombre\":\"Iv\xc3\xa1n\"}\n"
              "{\"registro\":9,\"estado\":\"ocupado\",\"codigo\":2147483647,\"apellido\":\"" +
                  std::string(100, 'L') +
                  "\",\"nombre\":\"lleno\"}\n"
                  "{\"registro\":10,\"estado\":\"desconocido\",\"codigo\":-2147483648,"
                  "\"apellido\":\"dos\\nlineas\",\"nombre\":\"a\\rb\"}\n");
    EXPECT_EQ(r.errores, "directo: cliente4.dat: registro 12, campo apellido: el texto no es UTF-8 válido y JSON no "
                         "lo admite (use --formato csv)\n");
    EXPECT_EQ(r.estado, 1);
}

// Texts a terminal would act on: the table shows them escaped, CSV and
// JSON Lines give their bytes exactly.
TEST_F(Directo, TableEscapesWhatATerminalActsOnAndDataStaysExact) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    const std::string apellido = "\x1b]0;titulo\x07\x1b[2J\x9b"
                                 "1m";
    const std::string nombre = "\xc2\x9b"
                               "1m\xe2\x80\xae"
                               "al\xe2\x81\xa6\xc3\xb1";
    escribir("t.dat", soporte::slot_cliente(1, 1, apellido, nombre));
    auto r = directo({"listar", "t.dat", "--esquema", "cliente.toml"});
    // Widths from the layout: the escaped apellido takes 30 of its 40 columns.
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    EXPECT_EQ(r.salida, "registro  estado" + sp(5) + "  " + sp(5) + "codigo  apellido" + sp(32) + "  nombre\n" + sp(7) +
                            "0  ocupado" + sp(4) + "  " + sp(10) + "1  \\x1b]0;titulo\\x07\\x1b[2J\\x9b1m" + sp(10) +
                            "  \\u{009b}1m\\u{202e}al\\u{2066}\xc3\xb1\n");
    EXPECT_EQ(r.estado, 0);
    r = directo({"listar", "t.dat", "--esquema", "cliente.toml", "--formato", "csv"});
    EXPECT_EQ(r.salida, "registro,estado,codigo,apellido,nombre\n0,ocupado,1," + apellido + "," + nombre + "\n");
    r = directo({"listar", "t.dat", "--tamaño", "208", "--formato", "jsonl"});
    EXPECT_EQ(r.salida, "{\"registro\":0,\"estado\":\"ocupado\"}\n");
}

// A name from the command line that a terminal would act on is shown
// escaped in the error line too.

TEST_F(Directo, ListingStopsAtItsFirstLostOutput) {
    std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
    std::string datos;
    for (int i = 0; i <= 20000; ++i) {
        datos += soporte::slot_cliente(1, i, i == 20000 ? "\xff" : "Apellido", "Nombre");
    }
    escribir("d.dat", datos);
    const std::string listar = std::string(DIRECTO) + " listar d.dat --esquema cliente.toml --formato jsonl";
    const std::string razones[][2] = {
        {listar + " > /dev/full; echo estado $? >&2", "no queda espacio en el disco"},
        {"trap '' PIPE; (" + listar + "; echo estado $? >&2) | true", "el lector se cerro"},
    };
    for (const auto& [linea, razon] : razones) {
        const auto r = soporte::ejecutar("/bin/sh", {"-c", linea}, "", dir.ruta());
        EXPECT_EQ(r.errores, "directo: salida estándar: " + razon + "\nestado 1\n") << linea;
    }
}

// ---------------------------------------------------------------- rows on every core, options

class ListarEnHilos : public soporte::con_directo {
protected:
    void SetUp() override { std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml"); }
};

// A listing of many blocks of slots, made on every core, comes out in slot
// order in every format, and stops at a slot that holds no value of its
// field after exactly the rows before it. (Under ThreadSanitizer this is
// also the test that the threads share nothing they write.)
TEST_F(ListarEnHilos, KeepSlotOrderAndStopAtTheFirstSlotWithoutAValue) {
    constexpr int n = 20000;
    constexpr int malo = 15001;
    std::string datos;
    std::string csv = "registro,estado,codigo,apellido,nombre\n";
    std::string json;
    std::string tabla = "registro  estado" + std::string(12, ' ') + "codigo\n";
    for (int i = 0; i < n; ++i) {
        const bool borrado = i % 7 == 3;
        // Some texts not ASCII: each thread checks them through iconv.
        const std::string apellido = (i % 5 == 0 ? "Pe\xc3\xb1" : "A") + std::to_string(i);
        datos += soporte::slot_cliente(borrado ? 2 : 1, i * 3, i == malo ? "\xff" : apellido, "N");
        const char* estado = borrado ? "borrado" : "ocupado";
        csv += std::to_string(i) + "," + estado + "," + std::to_string(i * 3) + "," + (i == malo ? "\xff" : apellido) +
               ",N\n";
        if (i < malo) {
            json += "{\"registro\":" + std::to_string(i) + ",\"estado\":\"" + estado +
                    "\",\"codigo\":" + std::to_string(i * 3) + ",\"apellido\":\"" + apellido + "\",\"nombre\":\"N\"}\n";
        }
        std::array<char, 64> fila{};
        std::snprintf(fila.data(), fila.size(), "%8d  %-11s  %11d\n", i, estado, i * 3);
        tabla += fila.data();
    }
    soporte::escribir_bytes(dir / "datos.dat", datos);
    const auto l = [&](const std::vector<std::string>& mas) {
        std::vector<std::string> argumentos{"listar", "datos.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), mas.begin(), mas.end());
        return directo(argumentos);
    };
    const auto c = l({"--formato", "csv"});
    EXPECT_EQ(c.salida, csv);
    EXPECT_EQ(c.estado, 0) << c.errores;
    const auto j = l({"--formato", "jsonl"});
    EXPECT_EQ(j.salida, json);
    EXPECT_EQ(j.errores, "directo: datos.dat: registro 15001, campo apellido: el texto no es UTF-8 válido y JSON no "
                         "lo admite (use --formato csv)\n");
    EXPECT_EQ(j.estado, 1);
    const auto t = l({"--campos", "codigo"});
    EXPECT_EQ(t.salida, tabla);
    EXPECT_EQ(t.estado, 0) << t.errores;
}

TEST_F(ListarEnHilos, Options) {
    const std::string vacio(tamano, '\0');
    soporte::escribir_bytes(dir / "datos.dat",
                            soporte::slot_cliente(1, 1, "Perez", "Juan") + vacio +
                                soporte::slot_cliente(2, 2, "Gil;Paz", "Eva") + vacio +
                                soporte::slot_cliente(1, 4, "\xe4\xb8\xad\xe6\x96\x87", "e\xcc\x81"));
    struct caso {
        std::vector<std::string> mas;
        std::string salida;
        int estado;
    };
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    const caso casos[] = {
        {{"--formato", "csv", "--estado", "vacio"},
         "registro,estado,codigo,apellido,nombre\n1,vacio,0,,\n3,vacio,0,,\n",
         0},
        {{"--formato", "csv", "--campos", "NOMBRE,codigo"},
         "registro,estado,nombre,codigo\n0,ocupado,Juan,1\n"
         "2,borrado,Eva,2\n4,ocupado,e\xcc\x81,4\n",
         0},
        {{"--formato", "csv", "--desde", "1", "--hasta", "2", "--sin-encabezado"}, "2,borrado,2,Gil;Paz,Eva\n", 0},
        {{"--formato", "csv", "--separador", ";", "--campos", "apellido", "--hasta", "2"},
         "registro;estado;apellido\n0;ocupado;Perez\n2;borrado;\"Gil;Paz\"\n",
         0},
        {{"--formato", "jsonl", "--campos", "codigo", "--desde", "4"},
         "{\"registro\":4,\"estado\":\"ocupado\",\"codigo\":4}\n",
         0},
        {{"--formato", "csv", "--desde", "9"}, "registro,estado,codigo,apellido,nombre\n", 0},
        {{"--campos", "edad"}, "", 2},
        // Display widths: two CJK characters take 4 columns, e and a
        // combining accent one.
        {{"--campos", "apellido,nombre", "--desde", "4", "--sin-encabezado"},
         sp(7) + "4  ocupado" + sp(4) + "  \xe4\xb8\xad\xe6\x96\x87" + sp(36) + "  e\xcc\x81\n",
         0},
        {{"--campos", "apellido", "--estado", "borrado"},
         "registro  estado   apellido\n" + sp(7) + "2  borrado  Gil;Paz\n",
         0},
    };
    for (const caso& c : casos) {
        std::vector<std::string> argumentos{"listar", "datos.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), c.mas.begin(), c.mas.end());
        const auto r = directo(argumentos);
        EXPECT_EQ(r.salida, c.salida) << c.mas[0] << " " << c.mas[1];
        EXPECT_EQ(r.estado, c.estado) << c.mas[0] << " " << c.mas[1] << r.errores;
    }
    const auto info = directo({"info", "datos.dat", "--tamaño", "208"});
    EXPECT_EQ(info.salida, "tamaño: 208\nbytes: 1040\nregistros: 5\nvacíos: 2\nocupados: 2\nborrados: 1\n"
                           "desconocidos: 0\n");
}

} // namespace
