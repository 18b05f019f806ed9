// What a hostile user or an unlucky operator does to the command, each case
// reduced to the smallest run that showed a fault.
#include "en_proceso.hpp"
#include "espera.hpp"
#include "soporte.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The peak resident size of this process, in KiB, as the kernel counts it.
long pico_propio() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return -1;
    }
    std::array<char, 256> linea{};
    long pico = -1;
    while (std::fgets(linea.data(), static_cast<int>(linea.size()), f) != nullptr) {
        if (std::sscanf(linea.data(), "VmHWM: %ld kB", &pico) == 1) {
            break;
        }
    }
    std::fclose(f);
    return pico;
}

class Romper : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    void escribir(const std::string& nombre, const std::string& bytes) const {
        soporte::escribir_bytes(dir / nombre, bytes);
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }
};

// A pattern's date of zero digits between the pattern's own bytes is no
// date, as blanks and zero bytes are: a listing gives it empty, and that
// empty value given back leaves the zeros as they were.
TEST_F(Romper, APatternDateOfZeroDigitsSurvivesANoChangeRoundTrip) {
    escribir("f.toml", "tamano = 30\n"
                       "[[campo]]\nnombre = \"día\"\ntipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n"
                       "desplazamiento = 1\n"
                       "[[campo]]\nnombre = \"momento\"\ntipo = \"fecha\"\nformato = \"%d/%m/%Y %H:%M:%S\"\n"
                       "largo = 19\ndesplazamiento = 10\n");
    const std::string slot = "\x01"
                             "00000000|00/00/0000 00:00:00\n";
    ASSERT_EQ(slot.size(), 30U);
    for (const char* formato : {"csv", "jsonl"}) {
        escribir("f.dat", slot);
        const soporte::resultado listado = directo({"listar", "f.dat", "--esquema", "f.toml", "--formato", formato});
        ASSERT_EQ(listado.estado, 0) << listado.errores;
        const soporte::resultado r = directo(
            {"importar", "f.dat", "-", "--esquema", "f.toml", "--formato", formato, "--reemplazar"}, listado.salida);
        EXPECT_EQ(r.salida, "1 registro importado\n") << formato;
        EXPECT_EQ(r.estado, 0) << r.errores;
        EXPECT_EQ(bytes("f.dat"), slot) << formato;
    }
}

// A slot number past the end of a file of one slot is named in the singular.
TEST_F(Romper, ASlotPastTheEndOfAOneSlotFileIsToldInTheSingular) {
    escribir("f.toml", "tamano = 2\n[[campo]]\nnombre = \"x\"\ntipo = \"entero\"\nbytes = 1\ndesplazamiento = 1\n");
    escribir("f.dat", std::string("\x01\x07", 2));
    const soporte::resultado r = directo({"editar", "f.dat", "--esquema", "f.toml", "--líneas"}, "1\n");
    EXPECT_EQ(r.salida, "Registro:\n");
    EXPECT_EQ(r.errores, "directo: no hay registro 1: el archivo tiene 1 registro\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("f.dat"), std::string("\x01\x07", 2));
}

// A bulk writer that dies while a reader waits for it on a terminal: the
// reader's next try puts the journal back, and the library's line saying so
// starts on a line of its own, the waiting line erased before it.
TEST_F(Romper, TheWaitingLineIsGoneBeforeTheLineOfAJournalPutBack) {
    using namespace std::chrono_literals;
    const std::string ruta = (dir / "w.dat").string();
    escribir("w.dat", std::string(4 * 208, '\0'));
    std::array<int, 2> listo{};
    std::array<int, 2> fin{};
    ASSERT_EQ(pipe(listo.data()), 0);
    ASSERT_EQ(pipe(fin.data()), 0);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        // The writer: its journal sealed and two slots written, then dead
        // without a word, as a killed import is.
        close(listo[0]);
        close(fin[1]);
        directo::destino_traza(nullptr);
        directo::archivo_registros escritor;
        directo::diario d;
        const std::string dos = soporte::slot_cliente(1, 1, "a") + soporte::slot_cliente(1, 2, "b");
        const bool bien = directo::archivo_registros::abrir(ruta, 208, directo::apertura::escritura, escritor) &&
                          escritor.bloquear(0, 4) && directo::diario::empezar(escritor, d) && d.anotar(0, 4) &&
                          d.sellar() && escritor.grabar_tramo(0, 2, dos.data());
        const char c = bien ? 1 : 0;
        char nada = 0;
        if (write(listo[1], &c, 1) == 1) {
            (void)read(fin[0], &nada, 1);
        }
        _exit(0);
    }
    close(listo[1]);
    close(fin[0]);
    char c = 0;
    ASSERT_EQ(read(listo[0], &c, 1), 1);
    close(listo[0]);
    ASSERT_EQ(c, 1);

    std::chrono::steady_clock::time_point ahora{};
    int pausas = 0;
    const comando::espera falsa{
        [&] { return ahora; },
        [&](std::chrono::milliseconds pausa) {
            ahora += 4 * pausa;
            if (++pausas == 3) {
                close(fin[1]); // the writer goes
                int estado = 0;
                EXPECT_EQ(waitpid(hijo, &estado, 0), hijo);
            }
        },
        [] { return true; },
    };
    comando::usar_espera(&falsa);
    testing::internal::CaptureStderr();
    const prueba::corrida r = prueba::correr(comando::preparar_listar, {ruta, "", 208}, {"--formato", "csv"});
    const std::string errores = testing::internal::GetCapturedStderr();
    comando::usar_espera(nullptr);
    EXPECT_EQ(r.salida, "registro,estado\n");
    EXPECT_EQ(r.estado, 0) << r.avisos;
    EXPECT_EQ(errores, "\r\033[Kdirecto: " + ruta + ": se espera a que termine una importación en curso (0 s)\r\033[K" +
                           ruta +
                           ": se deshizo una escritura en bloque interrumpida: 4 registros puestos como estaban " +
                           "(desde " + ruta + "-diario)\n");
    EXPECT_EQ(bytes("w.dat"), std::string(4 * 208, '\0'));
}

// A bulk write that touched every other slot of a file leaves a journal of
// as many entries; the program that puts it back locks what they cover in a
// bounded number of stretches, and takes no memory for each entry.
TEST_F(Romper, PuttingBackAJournalOfManyEntriesTakesLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own memory is no measure of the library's";
#endif
    constexpr std::int32_t cantidad = 600000;
    const std::string ruta = (dir / "f.dat").string();
    escribir("f.dat", std::string(2 * cantidad, '\0'));
    const auto en_hijo = [](const std::function<int()>& hacer) {
        const pid_t hijo = fork();
        if (hijo == 0) {
            _exit(hacer());
        }
        int estado = 0;
        return hijo > 0 && waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    };
    // The writer: 300,000 entries sealed, then gone without a word.
    ASSERT_EQ(en_hijo([&] {
                  directo::archivo_registros a;
                  directo::diario d;
                  if (!directo::archivo_registros::abrir(ruta, 2, directo::apertura::escritura, a) ||
                      !directo::diario::empezar(a, d)) {
                      return 1;
                  }
                  for (std::int32_t i = 0; i < cantidad; i += 2) {
                      if (!d.anotar(i, 1)) {
                          return 1;
                      }
                  }
                  if (d.sellar()) {
                      _exit(0); // before the journal's destructor could undo the write
                  }
                  return 1;
              }),
              0);
    ASSERT_TRUE(std::filesystem::exists(dir / "f.dat-diario"));
    // The next open puts it back: its peak memory grows by a few MiB at most
    // (by 18 MiB, the bounds of every entry and a copy, when it kept them all).
    std::array<int, 2> tubo{};
    ASSERT_EQ(pipe(tubo.data()), 0);
    ASSERT_EQ(en_hijo([&] {
                  directo::destino_avisos(nullptr);
                  const long antes = pico_propio();
                  directo::archivo_registros a;
                  const bool abierto = directo::archivo_registros::abrir(ruta, 2, directo::apertura::lectura, a).bien();
                  const long crecio = pico_propio() - antes;
                  return abierto && write(tubo[1], &crecio, sizeof crecio) == sizeof crecio ? 0 : 1;
              }),
              0);
    long crecio = -1;
    ASSERT_EQ(read(tubo[0], &crecio, sizeof crecio), static_cast<ssize_t>(sizeof crecio));
    close(tubo[0]);
    close(tubo[1]);
    EXPECT_LT(crecio, 8 * 1024) << "KiB";
    EXPECT_FALSE(std::filesystem::exists(dir / "f.dat-diario"));
    EXPECT_EQ(bytes("f.dat"), std::string(2 * cantidad, '\0'));
}

} // namespace
