// directo at size, run as a program: peak memory of big imports, listings
// and exports read from the kernel, imports killed at varied moments, and
// the progress line on a terminal.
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
                                                     "\"\ntipo = \"lógico\"\nrepeticiones = 255\n"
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
        {"verificar", "verificar grande.dat --tamaño 1", cantidad, "0 problemas\n"},
        {"purgar", "purgar grande.dat --tamaño 1", cantidad, "0 registros purgados\n"},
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
    const auto r = directo({"verificar", "grande.dat", "--tamaño", "1"});
    unsetenv("DIRECTO_PROGRESO_MS");
    EXPECT_EQ(r.salida, "0 problemas\n");
    EXPECT_EQ(r.errores, "");
}

} // namespace
