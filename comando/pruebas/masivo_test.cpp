// directo at size and as spreadsheet and shell users use it, run as a
// program: peak memory of big imports, listings and exports read from the
// kernel, imports killed at varied moments, the options of importar,
// listar and info as tables, and the progress line on a terminal.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

class Masivo : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    void SetUp() override { std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml"); }

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }

    // `n` client rows for slots 0 to n - 1, as CSV or JSON Lines.
    void filas(const std::string& nombre, std::int64_t n, bool json) const {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir / nombre).c_str(), "wb"), std::fclose);
        ASSERT_TRUE(f);
        if (!json) {
            std::fputs("registro,estado,codigo,apellido,nombre\n", f.get());
        }
        for (std::int64_t i = 0; i < n; ++i) {
            if (json) {
                std::fprintf(f.get(),
                             "{\"registro\":%lld,\"estado\":\"ocupado\",\"codigo\":%lld,\"apellido\":\"Apellido%lld\","
                             "\"nombre\":\"Nombre%lld\"}\n",
                             static_cast<long long>(i), static_cast<long long>(i), static_cast<long long>(i),
                             static_cast<long long>(i));
            } else {
                std::fprintf(f.get(), "%lld,ocupado,%lld,Apellido%lld,Nombre%lld\n", static_cast<long long>(i),
                             static_cast<long long>(i), static_cast<long long>(i), static_cast<long long>(i));
            }
        }
    }

    // Runs directo with `argumentos` in a child of its own, output to
    // /dev/null, and returns its peak resident size in KiB; it must exit
    // with `esperado`.
    long pico(const std::vector<std::string>& argumentos, int esperado = 0) const {
        const pid_t hijo = fork();
        if (hijo == 0) {
            if (chdir(dir.ruta().c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr ||
                freopen("/dev/null", "w", stderr) == nullptr) {
                _exit(127);
            }
            std::vector<char*> argv{const_cast<char*>(DIRECTO)};
            for (const std::string& a : argumentos) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(DIRECTO, argv.data());
            _exit(127);
        }
        int estado = 0;
        rusage uso{};
        EXPECT_EQ(wait4(hijo, &estado, 0, &uso), hijo);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == esperado) << argumentos[0] << " " << argumentos[1];
        return uso.ru_maxrss;
    }
};

// Memory does not grow with the rows: 2,000,000 rows stay far below what
// holding them would take (416 MB of slots alone).
TEST_F(Masivo, PeakMemoryIsBoundedWhateverTheRows) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own memory is no measure of the command's";
#endif
    constexpr std::int64_t n = 2000000;
    filas("filas.csv", n, false);
    filas("filas.jsonl", n, true);
    const std::string cantidad = std::to_string(n);
    ASSERT_EQ(directo({"crear", "a.dat", "--cantidad", cantidad, "--esquema", "cliente.toml"}).estado, 0);
    ASSERT_EQ(directo({"crear", "b.dat", "--cantidad", cantidad, "--esquema", "cliente.toml"}).estado, 0);
    constexpr long limite = 64 * 1024; // KiB
    EXPECT_LT(pico({"importar", "a.dat", "filas.csv", "--esquema", "cliente.toml"}), limite);
    EXPECT_LT(pico({"importar", "b.dat", "filas.jsonl", "--formato", "jsonl", "--esquema", "cliente.toml"}), limite);
    for (const std::string formato : {"tabla", "csv", "jsonl"}) {
        EXPECT_LT(pico({"listar", "a.dat", "--esquema", "cliente.toml", "--formato", formato}), limite) << formato;
    }
    EXPECT_LT(pico({"exportar", "a.dat", "--esquema", "cliente.toml", "--sqlite", "a.db"}), limite);

    // Nor with one value or one row: no value or row longer than the layout
    // holds is kept (each of these, kept whole, took three times its size).
    // Written a piece at a time: what this process holds when it forks counts
    // in a child's peak.
    const auto escribir = [&](const char* nombre, const char* antes, const char* pieza, int veces,
                              const char* despues) {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir / nombre).c_str(), "wb"), std::fclose);
        ASSERT_TRUE(f);
        std::fputs(antes, f.get());
        for (int i = 0; i < veces; ++i) {
            std::fputs(pieza, f.get());
        }
        std::fputs(despues, f.get());
    };
    const std::string mil(1000, 'x');
    escribir("valor.csv", "registro,codigo,apellido,nombre\n1,2,", mil.c_str(), 32000, ",b\n");
    escribir("cadena.jsonl", "{\"registro\":1,\"codigo\":1,\"apellido\":\"", mil.c_str(), 32000,
             "\",\"nombre\":\"b\"}\n");
    escribir("columnas.csv", "registro,codigo,apellido,nombre\n1,2,a,b", ",1", 3000000, "\n");
    for (const char* entrada : {"valor.csv", "columnas.csv"}) {
        EXPECT_LT(pico({"importar", "a.dat", entrada, "--esquema", "cliente.toml"}, 1), limite) << entrada;
    }
    EXPECT_LT(pico({"importar", "a.dat", "cadena.jsonl", "--formato", "jsonl", "--esquema", "cliente.toml"}, 1),
              limite);
    EXPECT_EQ(bytes("a.dat"), bytes("b.dat"));
    EXPECT_EQ(std::filesystem::file_size(dir / "a.dat"), n * tamano);
}

// A listing's rows may be far longer than their slots (here each byte is a
// flag whose key has 200 letters, 250 bytes of JSON): the rows in flight
// stay bounded by their bytes, not by their slots.
TEST_F(Masivo, PeakMemoryIsBoundedWhateverTheRowsHold) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own memory is no measure of the command's";
#endif
    soporte::escribir_bytes(dir / "largos.toml", "tamano = 256\n[[campo]]\nnombre = \"" + std::string(200, 'n') +
                                                     "\"\ntipo = \"logico\"\nrepeticiones = 255\n"
                                                     "desplazamiento = 1\n");
    soporte::escribir_bytes(dir / "largos.dat", std::string(std::size_t{256} * 4000, '\1'));
    for (const std::string formato : {"tabla", "csv", "jsonl"}) {
        EXPECT_LT(pico({"listar", "largos.dat", "--esquema", "largos.toml", "--formato", formato}), 64 * 1024)
            << formato;
    }
}

// Under a limit of address space (ulimit -v) a listing takes the threads it
// has room for, down to none, and lists as it would without one.
TEST_F(Masivo, ListingsFitTheAddressSpaceTheyAreGiven) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any such limit";
#endif
    std::string datos;
    for (int i = 0; i < 20000; ++i) {
        datos += soporte::slot_cliente(1, i, "Apellido" + std::to_string(i), "Nombre");
    }
    soporte::escribir_bytes(dir / "d.dat", datos);
    const auto sin_limite = directo({"listar", "d.dat", "--esquema", "cliente.toml", "--formato", "jsonl"});
    ASSERT_EQ(sin_limite.estado, 0);
    for (const char* kib : {"60000", "300000", "500000"}) {
        const auto r = soporte::ejecutar("/bin/sh",
                                         {"-c", std::string("ulimit -v ") + kib + "; exec " + DIRECTO +
                                                    " listar d.dat --esquema cliente.toml --formato jsonl"},
                                         "", dir.ruta());
        EXPECT_EQ(r.errores, "") << kib;
        EXPECT_EQ(r.estado, 0) << kib;
        EXPECT_TRUE(r.salida == sin_limite.salida) << kib;
    }
}

// Memory that cannot be had is told in words: here a row of 200 copies of
// a text of 65,534 control characters, 78 MB of JSON, within 100 MB of
// address space.
TEST_F(Masivo, MemoryThatCannotBeHadIsTold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any such limit";
#endif
    soporte::escribir_bytes(dir / "t.toml", "tamano = 65536\n[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\n"
                                            "largo = 65535\ndesplazamiento = 1\n");
    soporte::escribir_bytes(dir / "t.dat", std::string(65535, '\1') + '\0');
    std::string campos = "t";
    for (int i = 1; i < 200; ++i) {
        campos += ",t";
    }
    const auto r = soporte::ejecutar("/bin/sh",
                                     {"-c", std::string("ulimit -v 100000; exec ") + DIRECTO +
                                                " listar t.dat --esquema t.toml --formato jsonl --campos " + campos},
                                     "", dir.ruta());
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "directo: sin memoria\n");
    EXPECT_EQ(r.estado, 1);
}

// A listing of many blocks of slots, made on every core, comes out in slot
// order in every format, and stops at a slot that holds no value of its
// field after exactly the rows before it. (Under ThreadSanitizer this is
// also the test that the threads share nothing they write.)
TEST_F(Masivo, ListingsKeepSlotOrderAndStopAtTheFirstSlotWithoutAValue) {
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
    EXPECT_EQ(j.errores, "directo: datos.dat: registro 15001, campo apellido: el texto no es UTF-8 valido y JSON no "
                         "lo admite (use --formato csv)\n");
    EXPECT_EQ(j.estado, 1);
    const auto t = l({"--campos", "codigo"});
    EXPECT_EQ(t.salida, tabla);
    EXPECT_EQ(t.estado, 0) << t.errores;
}

// Killed at any moment, an import leaves the file as it was or with every
// row, as the next opening shows it.
TEST_F(Masivo, KilledImportsLeaveBeforeOrAfter) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under AddressSanitizer for the test's time limit";
#endif
    constexpr std::int64_t n = 1000000;
    filas("filas.csv", n, false);
    ASSERT_EQ(directo({"crear", "c.dat", "--cantidad", std::to_string(n), "--esquema", "cliente.toml"}).estado, 0);
    const std::string antes = bytes("c.dat");
    ASSERT_EQ(directo({"importar", "d.dat", "filas.csv", "--esquema", "cliente.toml"}).estado, 1);
    std::filesystem::copy_file(dir / "c.dat", dir / "d.dat");
    const auto empieza = std::chrono::steady_clock::now();
    ASSERT_EQ(directo({"importar", "d.dat", "filas.csv", "--esquema", "cliente.toml"}).estado, 0);
    const auto dura = std::chrono::steady_clock::now() - empieza;
    const std::string despues = bytes("d.dat");
    int antes_vistos = 0;
    int despues_vistos = 0;
    for (int k = 0; k < 10; ++k) {
        std::filesystem::remove(dir / "e.dat");
        std::filesystem::copy_file(dir / "c.dat", dir / "e.dat");
        const pid_t hijo = fork();
        if (hijo == 0) {
            if (chdir(dir.ruta().c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr) {
                _exit(127);
            }
            execl(DIRECTO, DIRECTO, "importar", "e.dat", "filas.csv", "--esquema", "cliente.toml", nullptr);
            _exit(127);
        }
        // From the first pass to the last writes and the sync, and past.
        std::this_thread::sleep_for(dura * (k + 1) / 9);
        kill(hijo, SIGKILL);
        int estado = 0;
        ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
        const auto info = directo({"info", "e.dat", "--esquema", "cliente.toml"});
        ASSERT_EQ(info.estado, 0) << info.errores;
        const std::string visto = bytes("e.dat");
        EXPECT_TRUE(visto == antes || visto == despues) << "kill " << k;
        antes_vistos += visto == antes ? 1 : 0;
        despues_vistos += visto == despues ? 1 : 0;
        EXPECT_FALSE(std::filesystem::exists(dir / "e.dat-diario")) << k;
    }
    std::printf("killed imports: %d before, %d after\n", antes_vistos, despues_vistos);
}

// ---------------------------------------------------------------- options as tables

TEST_F(Masivo, ImportarOptions) {
    const std::string uno = soporte::slot_cliente(1, 5, "Lleno", "Ya");
    const std::string vacio(tamano, '\0');
    // Slots: 0 empty, 1 occupied, 2 to 4 empty.
    const std::string base = vacio + uno + vacio + vacio + vacio;
    struct caso {
        std::vector<std::string> mas;
        std::string entrada;
        std::string salida;
        std::string errores;
        int estado;
        std::string archivo; // the file after, when it changes
    };
    const std::string ana = soporte::slot_cliente(1, 7, "Paz", "Ana");
    const std::string eva = soporte::slot_cliente(1, 8, "Gil", "Eva");
    const caso casos[] = {
        // Rows without a slot number into the empty slots, in slot order.
        {{"--libres"},
         "codigo,apellido,nombre\n7,Paz,Ana\n8,Gil,Eva\n",
         "2 registros importados en los registros 0 a 2\n",
         "",
         0,
         ana + uno + eva + vacio + vacio},
        {{"--libres"},
         "registro,codigo,apellido,nombre\n,7,Paz,Ana\n0,8,Gil,Eva\n",
         "2 registros importados en los registros 0 a 2\n",
         "",
         0,
         eva + uno + ana + vacio + vacio},
        {{"--libres"},
         "codigo,apellido,nombre\n1,a,b\n2,a,b\n3,a,b\n4,a,b\n5,a,b\n",
         "",
         "directo: datos.dat: 5 filas vienen sin numero de registro y hay 4 registros vacios libres; faltan 1; no se "
         "importa nada\n",
         1,
         base},
        {{"--libres", "--reemplazar"}, "codigo,apellido,nombre\n", "", "directo: ...", 2, base},
        // Spreadsheet CSV: a separator of their own, blank rows, names in any case.
        {{"--separador", ";"},
         "Registro;CODIGO;Apellido;nombre\r\n;;;\r\n\r\n0;7;Paz;Ana\r\n;;;\r\n",
         "1 registro importado\n",
         "",
         0,
         ana + uno + vacio + vacio + vacio},
        {{"--separador", "tab"},
         "registro\tcodigo\tapellido\tnombre\n3\t8\tGil\tEva\n",
         "1 registro importado\n",
         "",
         0,
         vacio + uno + vacio + eva + vacio},
        {{"--separador", "::"}, "", "", "directo: --separador: debe ser un byte, o tab: ::\n", 2, base},
        // No header: the columns given.
        {{"--columnas", "registro,codigo,apellido,nombre"},
         "4,8,Gil,Eva\n",
         "1 registro importado\n",
         "",
         0,
         vacio + uno + vacio + vacio + eva},
        {{"--columnas", "registro,edad"}, "4,8\n", "", "directo: --columnas: columna desconocida: edad\n", 2, base},
        // A file that is not a whole number of slots is refused.
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(dir / "datos.dat", base);
        std::vector<std::string> argumentos{"importar", "datos.dat", "--esquema", "cliente.toml"};
        argumentos.insert(argumentos.end(), c.mas.begin(), c.mas.end());
        const auto r = directo(argumentos, c.entrada);
        EXPECT_EQ(r.salida, c.salida) << c.entrada;
        if (c.errores == "directo: ...") {
            EXPECT_TRUE(r.errores.starts_with("directo: ")) << r.errores;
        } else {
            EXPECT_EQ(r.errores, c.errores) << c.entrada;
        }
        EXPECT_EQ(r.estado, c.estado) << c.entrada;
        EXPECT_EQ(bytes("datos.dat"), c.archivo) << c.entrada;
    }
    // A layout of the wrong size: the file is refused, unchanged.
    soporte::escribir_bytes(dir / "datos.dat", base + "x");
    const auto r = directo({"importar", "datos.dat", "--esquema", "cliente.toml"}, "registro,codigo,apellido,nombre\n");
    EXPECT_EQ(r.errores, "directo: datos.dat: tiene 1041 bytes, que no son un numero entero de registros de 208 bytes "
                         "(registro 5 incompleto: 1 byte de 208); no se modifica\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("datos.dat"), base + "x");
}

TEST_F(Masivo, ListarOptions) {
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
    const auto info = directo({"info", "datos.dat", "--tamano", "208"});
    EXPECT_EQ(info.salida, "tamano: 208\nbytes: 1040\nregistros: 5\nvacios: 2\nocupados: 2\nborrados: 1\n"
                           "desconocidos: 0\n");
}

// ---------------------------------------------------------------- progress

// On a terminal, long work shows a progress line on standard error and
// erases it before the result; through a pipe, nothing.
TEST_F(Masivo, ProgressOnATerminalOnly) {
    // With the moment before a line shows set to nothing, any work draws its
    // line at the first look at the clock (every 4096 slots or rows): the
    // test asks for no work that lasts, so that no machine is too fast or
    // too slow for it.
    const std::string cantidad = "200000";
    constexpr int filas = 20000;
    soporte::escribir_bytes(dir / "grande.dat", "");
    std::filesystem::resize_file(dir / "grande.dat", std::stoull(cantidad));
    soporte::escribir_bytes(dir / "uno.toml", "tamano = 1\n");
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir / "filas.csv").c_str(), "wb"),
                                                                std::fclose);
        ASSERT_TRUE(f);
        std::fputs("registro,estado\n", f.get());
        for (int i = 0; i < filas; ++i) {
            std::fprintf(f.get(), "%d,ocupado\n", i);
        }
    }
    const std::string importadas = std::to_string(filas);
    struct caso {
        const char* que;
        std::string argumentos;
        std::string total; // of the progress line
        std::string ultima;
    };
    const caso casos[] = {
        {"verificar", "verificar grande.dat --tamano 1", cantidad, "0 problemas\n"},
        {"purgar", "purgar grande.dat --tamano 1", cantidad, "0 registros purgados\n"},
        {"exportar", "exportar grande.dat --esquema uno.toml --sqlite uno.db", cantidad, "0 registros exportados\n"},
        {"importar", "importar grande.dat filas.csv --esquema uno.toml", importadas,
         importadas + " registros importados\n"},
    };
    for (const caso& c : casos) {
        const std::string guion = (dir / "guion.sh").string();
        soporte::escribir_bytes(guion, std::string("#!/bin/sh\nDIRECTO_PROGRESO_MS=0 exec ") + DIRECTO + " " +
                                           c.argumentos + "\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        std::filesystem::remove(dir / "uno.db");
        const std::string pantalla = soporte::ejecutar_en_terminal(guion, dir.ruta());
        EXPECT_NE(pantalla.find(std::string("\033[K") + c.que + ": "), std::string::npos) << pantalla;
        EXPECT_NE(pantalla.find(" de " + c.total + " registros ("), std::string::npos) << pantalla;
        EXPECT_TRUE(pantalla.ends_with(std::string("\033[K") + c.ultima)) << pantalla;
    }
    // Through a pipe: the result alone, however soon a line would show.
    setenv("DIRECTO_PROGRESO_MS", "0", 1);
    const auto r = directo({"verificar", "grande.dat", "--tamano", "1"});
    unsetenv("DIRECTO_PROGRESO_MS");
    EXPECT_EQ(r.salida, "0 problemas\n");
    EXPECT_EQ(r.errores, "");
}

} // namespace
