// The maintenance loop on a real slot file, with callbacks of the test's own:
// an 8-byte record of the status byte and a text of up to 5 characters.
#include "directo/directo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace directo;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr std::int32_t tamano = 8;

void ingresar(void* registro) { ingreso_cadena(static_cast<char*>(registro) + 1, "Dato:", tamano - 1); }

void mostrar(void* registro) {
    const auto* bytes = static_cast<const char*>(registro);
    std::printf("estado %d dato [%.7s]\n", bytes[0], bytes + 1);
}

std::string slot(char estado, std::string texto) {
    texto.resize(tamano - 1, '\0');
    return estado + texto;
}

const std::string vacio = slot(0, "");
const std::string ocupado = slot(1, "viejo");
const std::string borrado = slot(2, "viejo");

struct corrida {
    std::string salida;
    std::string archivo;
};

// Runs the loop over a file holding `slots`, with `entrada` on standard input.
corrida correr(const std::string& slots, const std::string& entrada, std::int32_t cantidad = 3,
               edicion modo = edicion::con_pregunta) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "slots.dat";
    soporte::escribir_bytes(ruta, slots);
    soporte::entrada_desde(entrada);
    CaptureStdout();
    EXPECT_TRUE(abmg_archivo(ruta.c_str(), cantidad, tamano, ingresar, mostrar, modo));
    return {GetCapturedStdout(), soporte::leer_bytes(ruta)};
}

const std::string lei0 = "lei_registro(): registro 0 leido Ok!\n";
const std::string continuar = "Desea continuar? (S,N):\n";

TEST(Abm, EachStatusFollowsTheStateTable) {
    struct caso {
        const char* nombre;
        std::string antes, entrada, despues, salida;
        edicion modo = edicion::con_pregunta;
    };
    const std::string mostrado_ocupado = "estado 1 dato [viejo]\n";
    const caso casos[] = {
        {"empty: entered and written", vacio, "0\nnuevo\nN\n", slot(1, "nuevo"),
         "Registro:\n" + lei0 + "estado 0 dato []\nDato:\ngrabar_registro(): registro 0 grabado Ok!\n" + continuar},
        {"occupied, delete", ocupado, "0\ns\nN\n", borrado,
         "Registro:\n" + lei0 + mostrado_ocupado + mostrado_ocupado +
             "Desea borrarlo? (S,N):\n"
             "cambio_estado_registro(): registro 0 cambio a estado borrado Ok!\n" +
             continuar},
        {"occupied, edit", ocupado, "0\nN\nsi\nab\nN\n", slot(1, "ab"),
         "Registro:\n" + lei0 + mostrado_ocupado + mostrado_ocupado +
             "Desea borrarlo? (S,N):\nDesea editarlo? (S,N):\nDato:\nestado 1 dato [ab]\n"
             "grabar_registro(): registro 0 grabado Ok!\n" +
             continuar},
        {"occupied, left alone", ocupado, "0\nN\nN\nN\n", ocupado,
         "Registro:\n" + lei0 + mostrado_ocupado + mostrado_ocupado +
             "Desea borrarlo? (S,N):\nDesea editarlo? (S,N):\n" + continuar},
        {"occupied, edit without the question", ocupado, "0\n\nab\nN\n", slot(1, "ab"),
         "Registro:\n" + lei0 + mostrado_ocupado + mostrado_ocupado +
             "Desea borrarlo? (S,N):\nDato:\nestado 1 dato [ab]\n"
             "grabar_registro(): registro 0 grabado Ok!\n" +
             continuar,
         edicion::sin_pregunta},
        {"deleted, recovered", borrado, "0\nS\nN\n", ocupado,
         "Registro:\n" + lei0 +
             "estado 2 dato [viejo]\nDesea recuperar registro? (S,N):\n"
             "cambio_estado_registro(): registro 0 cambio a estado ocupado Ok!\n" +
             continuar},
        {"deleted, wiped", borrado, "0\nno\nN\n", vacio,
         "Registro:\n" + lei0 +
             "estado 2 dato [viejo]\nDesea recuperar registro? (S,N):\n"
             "grabar_registro(): registro 0 grabado Ok!\n" +
             continuar},
        {"unknown status", slot(7, "raro"), "0\nN\n", slot(7, "raro"),
         "Registro:\n" + lei0 + "estado 7 dato [raro]\n" + continuar},
    };
    for (const caso& c : casos) {
        const std::string resto = vacio + ocupado;
        const corrida r = correr(c.antes + resto, c.entrada, 3, c.modo);
        EXPECT_EQ(r.salida, c.salida) << c.nombre;
        EXPECT_EQ(r.archivo, c.despues + resto) << c.nombre;
    }
}

TEST(Abm, SlotNumbersOutOfRangeOrUnreadableSkipToTheContinueQuestion) {
    struct caso {
        const char* respuesta;
        std::int32_t cantidad;
    };
    // -1 and the slot count are out of range; slot 2 is past the end of a
    // two-slot file; with no slots at all every number is out of range.
    for (const caso c : {caso{"-1", 3}, caso{"3", 3}, caso{"2", 3}, caso{"0", 0}, caso{"0", -5}}) {
        const std::string antes = ocupado + borrado;
        const corrida r = correr(antes, std::string(c.respuesta) + "\nS\n1\n", c.cantidad);
        const std::string segunda = c.cantidad > 1 ? "lei_registro(): registro 1 leido Ok!\nestado 2 dato [viejo]\n"
                                                     "Desea recuperar registro? (S,N):\n"
                                                   : "";
        EXPECT_EQ(r.salida, "Registro:\n" + continuar + "Registro:\n" + segunda + (c.cantidad > 1 ? "" : continuar))
            << c.respuesta;
        EXPECT_EQ(r.archivo, antes) << c.respuesta;
    }
}

TEST(Abm, NonNumbersSelectSlotZeroAndOnlySContinues) {
    const corrida r = correr(slot(7, "a") + vacio, "abc\nS\n\nSi\n1\nx\nN\n");
    EXPECT_EQ(r.salida, "Registro:\n" + lei0 + "estado 7 dato [a]\n" + continuar + "Registro:\n" + lei0 +
                            "estado 7 dato [a]\n" + continuar +
                            "Registro:\n"
                            "lei_registro(): registro 1 leido Ok!\nestado 0 dato []\nDato:\n"
                            "grabar_registro(): registro 1 grabado Ok!\n" +
                            continuar);
    EXPECT_EQ(r.archivo, slot(7, "a") + slot(1, "x"));
}

TEST(Abm, MissingFileOrBadSizePrintsNothing) {
    soporte::directorio_temporal dir;
    soporte::entrada_desde("0\nS\n");
    CaptureStdout();
    EXPECT_FALSE(abmg_archivo((dir / "falta.dat").c_str(), 3, tamano, ingresar, mostrar));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "falta.dat"));

    soporte::escribir_bytes(dir / "hay.dat", vacio);
    CaptureStdout();
    EXPECT_FALSE(abmg_archivo((dir / "hay.dat").c_str(), 3, 0, ingresar, mostrar));
    EXPECT_EQ(GetCapturedStdout(), "");
}

// Standard input ending before a pass's answers have all come: the loop stops
// at once and the file is as the completed passes left it. Each case gives
// the full answers of one pass on slot 0; every shorter prefix must change
// nothing, and the full answers (the last one without its line end) must.
TEST(Abm, EndOfInputNeverActsOnAnswersThatDidNotCome) {
    struct caso {
        const char* nombre;
        std::string antes;
        std::vector<std::string> respuestas;
        std::string despues;
        edicion modo = edicion::con_pregunta;
    };
    const caso casos[] = {
        {"add", vacio, {"0", "x"}, slot(1, "x")},
        {"delete", ocupado, {"0", "S"}, borrado},
        {"edit", ocupado, {"0", "N", "S", "x"}, slot(1, "x")},
        {"edit without the question", ocupado, {"0", "N", "x"}, slot(1, "x"), edicion::sin_pregunta},
        {"recover", borrado, {"0", "S"}, ocupado},
        {"wipe", borrado, {"0", "N"}, vacio},
    };
    const std::string resto = ocupado + borrado;
    for (const caso& c : casos) {
        // A completed pass on slot 2 first, to show it is kept.
        const std::string previa = "2\nS\nS\n";
        const std::string tras_previa = resto.substr(0, tamano) + ocupado;
        for (std::size_t dadas = 0; dadas <= c.respuestas.size(); ++dadas) {
            std::string entrada = previa;
            for (std::size_t i = 0; i < dadas; ++i) {
                entrada += (i > 0 ? "\n" : "") + c.respuestas[i];
            }
            const bool completas = dadas == c.respuestas.size();
            const corrida r = correr(c.antes + resto, entrada, 3, c.modo);
            EXPECT_EQ(r.archivo, (completas ? c.despues : c.antes) + tras_previa)
                << c.nombre << ", " << dadas << " answers";
            if (!completas) {
                EXPECT_EQ(r.salida.find(continuar, r.salida.rfind("Registro:")), std::string::npos)
                    << c.nombre << ", " << dadas << " answers: the pass went on";
            }
        }
    }
}

// Another open file holding a slot: the visit is answered "Registro en uso!"
// and goes to the continue question without reading or writing; the next
// visit to a free slot works as always.
TEST(Abm, SlotHeldElsewhereIsInUse) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "slots.dat";
    soporte::escribir_bytes(ruta, vacio + vacio + ocupado);
    flujo otro = abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
    ASSERT_EQ(bloquear_registro(1, tamano, otro), 1);
    soporte::entrada_desde("1\nS\n0\nx\nN\n");
    CaptureStdout();
    EXPECT_TRUE(abmg_archivo(ruta.c_str(), 3, tamano, ingresar, mostrar));
    EXPECT_EQ(GetCapturedStdout(), "Registro:\nRegistro en uso!\n" + continuar + "Registro:\n" + lei0 +
                                       "estado 0 dato []\nDato:\ngrabar_registro(): registro 0 grabado Ok!\n" +
                                       continuar);
    EXPECT_EQ(soporte::leer_bytes(ruta), slot(1, "x") + vacio + ocupado);
}

// What another open file sees of the slots while the loop runs, recorded by
// the record callback as each visit shows its slot.
flujo* observador = nullptr;
std::vector<int> libres; // per visit: slot 0 free?, slot 1 free?

void mostrar_y_observar(void* registro) {
    mostrar(registro);
    for (std::int32_t i = 0; i < 2; ++i) {
        const int libre = bloquear_registro(i, tamano, *observador);
        libres.push_back(libre);
        if (libre != 0) {
            desbloquear_registro(i, tamano, *observador);
        }
    }
}

// A visit holds its slot from before the read until it is done, and only its
// slot; it lets go before the next visit.
TEST(Abm, AVisitHoldsItsSlotUntilDone) {
    soporte::directorio_temporal dir;
    const auto ruta = dir / "slots.dat";
    soporte::escribir_bytes(ruta, vacio + borrado + ocupado);
    flujo otro = abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out);
    observador = &otro;
    libres.clear();
    soporte::entrada_desde("0\nx\nS\n1\nN\nN\n");
    CaptureStdout();
    EXPECT_TRUE(abmg_archivo(ruta.c_str(), 3, tamano, ingresar, mostrar_y_observar));
    GetCapturedStdout();
    EXPECT_EQ(libres, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(soporte::leer_bytes(ruta), slot(1, "x") + vacio + ocupado);
}

// Where the file system has no record locks, the loop runs unlocked and the
// user sees exactly what a locked run shows.
TEST(Abm, WithoutLockSupportRunsUnlocked) {
    const std::string entrada = "0\nN\nS\nab\nS\n1\nx\nN\n";
    const corrida bloqueada = correr(ocupado + vacio + borrado, entrada);
    prueba::sistema_prueba s;
    s.fallar_siempre(prueba::llamada::bloquear, ENOLCK);
    const corrida libre = correr(ocupado + vacio + borrado, entrada);
    EXPECT_EQ(libre.salida, bloqueada.salida);
    EXPECT_EQ(libre.archivo, bloqueada.archivo);
    EXPECT_EQ(libre.archivo, slot(1, "ab") + slot(1, "x") + borrado);
    EXPECT_EQ(s.llamadas(prueba::llamada::bloquear), 1); // the lock byte, then no more tries
}

} // namespace

namespace {

// A write the system takes only part of, or none of: the slot is put back as
// it was read, one line on standard error tells which slot and why, and
// standard output is what a working write shows, less its trace line.
TEST(Abm, AFailedWriteLeavesTheSlotAsItWasAndIsTold) {
    struct caso {
        const char* nombre;
        std::string antes, entrada, linea; // linea: the write's trace line
        bool un_byte;                      // a status change: whole or nothing
    };
    const std::string grabe = "grabar_registro(): registro 0 grabado Ok!\n";
    const caso casos[] = {
        {"add", vacio, "0\nnuevo\nN\n", grabe, false},
        {"edit", ocupado, "0\nN\nS\nab\nN\n", grabe, false},
        {"wipe", borrado, "0\nN\nN\n", grabe, false},
        {"delete", ocupado, "0\nS\nN\n", "cambio_estado_registro(): registro 0 cambio a estado borrado Ok!\n", true},
        {"recover", borrado, "0\nS\nN\n", "cambio_estado_registro(): registro 0 cambio a estado ocupado Ok!\n", true},
    };
    const std::string resto = vacio + ocupado;
    for (const caso& c : casos) {
        const corrida bien = correr(c.antes + resto, c.entrada);
        ASSERT_NE(bien.salida.find(c.linea), std::string::npos) << c.nombre;
        std::string sin_linea = bien.salida;
        sin_linea.erase(sin_linea.find(c.linea), c.linea.size());
        // 0: the write fails whole; k: it takes k bytes, then the disk is full.
        for (std::size_t k = 0; k < (c.un_byte ? 1U : static_cast<std::size_t>(tamano)); ++k) {
            soporte::directorio_temporal dir;
            const auto ruta = dir / "slots.dat";
            soporte::escribir_bytes(ruta, c.antes + resto);
            prueba::sistema_prueba s;
            if (k > 0) {
                s.acortar(prueba::llamada::escribir, 1, k);
                s.fallar(prueba::llamada::escribir, 2, ENOSPC);
            } else {
                s.fallar(prueba::llamada::escribir, 1, ENOSPC);
            }
            soporte::entrada_desde(c.entrada);
            CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(abmg_archivo(ruta.c_str(), 3, tamano, ingresar, mostrar));
            EXPECT_EQ(GetCapturedStdout(), sin_linea) << c.nombre << ", " << k;
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "Error: no se pudo grabar el registro 0: no queda espacio en el disco\n")
                << c.nombre << ", " << k;
            EXPECT_EQ(soporte::leer_bytes(ruta), c.antes + resto) << c.nombre << ", " << k;
        }
    }
}

// The reason, in the user's words, for the usual causes.
TEST(Abm, AFailedWriteNamesItsCause) {
    struct caso {
        int error;
        std::string razon;
    };
    const caso casos[] = {
        {ENOSPC, "no queda espacio en el disco"},
        {EROFS, "sistema de archivos de solo lectura"},
        {EACCES, "permiso denegado"},
        {EPERM, "permiso denegado"},
        {EIO, "error de entrada y salida del dispositivo"},
        {EFBIG, "archivo demasiado grande"},
        {EBADF, std::string("error del sistema: ") + std::strerror(EBADF)},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "slots.dat";
        soporte::escribir_bytes(ruta, ocupado + vacio);
        prueba::sistema_prueba s;
        s.fallar(prueba::llamada::escribir, 1, c.error);
        soporte::entrada_desde("1\nx\nN\n");
        CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(abmg_archivo(ruta.c_str(), 2, tamano, ingresar, mostrar)); // it ran: the write failed
        GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: no se pudo grabar el registro 1: " + c.razon + "\n");
        EXPECT_EQ(soporte::leer_bytes(ruta), ocupado + vacio);
    }
}

// What happens to the file while the user types a slot's data, once.
std::function<void()> mientras_escribe; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void ingresar_y_cambiar(void* registro) {
    if (mientras_escribe) {
        std::exchange(mientras_escribe, nullptr)();
    }
    ingresar(registro);
}

// A file renamed over, or removed, while the loop has it open: nothing more
// is written into the old file, neither the slot being typed nor any slot
// asked for after, each refusal told; the file at the name is not touched.
TEST(Abm, AFileReplacedWhileOpenIsNoLongerWritten) {
    struct caso {
        const char* que;
        std::function<void(const std::filesystem::path& ruta, const std::filesystem::path& otro)> cambiar;
        bool queda_otro; // the other file stands at the name afterwards
    };
    const caso casos[] = {
        {"another file renamed over it",
         [](const std::filesystem::path& ruta, const std::filesystem::path& otro) {
             std::filesystem::rename(otro, ruta);
         },
         true},
        {"its name removed",
         [](const std::filesystem::path& ruta, const std::filesystem::path&) { std::filesystem::remove(ruta); }, false},
    };
    const std::string razon = "su nombre lleva ahora a otro archivo (se lo reemplazó o borró mientras estaba abierto)";
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        const auto ruta = dir / "slots.dat";
        const auto otro = dir / "otro.dat";
        soporte::escribir_bytes(ruta, vacio + ocupado + vacio);
        soporte::escribir_bytes(otro, ocupado + ocupado + ocupado);
        const int viejo = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(viejo, 0);
        mientras_escribe = [&] { c.cambiar(ruta, otro); };
        soporte::entrada_desde("0\nnuevo\nS\n1\nN\n");
        CaptureStdout();
        testing::internal::CaptureStderr();
        resultado fallida;
        EXPECT_TRUE(
            abmg_archivo(ruta.c_str(), 3, tamano, ingresar_y_cambiar, mostrar, edicion::con_pregunta, &fallida));
        EXPECT_EQ(GetCapturedStdout(),
                  "Registro:\n" + lei0 + "estado 0 dato []\nDato:\n" + continuar + "Registro:\n" + continuar)
            << c.que;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: no se pudo grabar el registro 0: " + razon +
                                                              "\nError: no se pudo bloquear el registro 1: " + razon +
                                                              "\n")
            << c.que;
        EXPECT_EQ(fallida.que, desenlace::reemplazado) << c.que;
        std::string antiguo(3 * tamano, 'x');
        EXPECT_EQ(::pread(viejo, antiguo.data(), antiguo.size(), 0), static_cast<ssize_t>(antiguo.size()));
        ::close(viejo);
        EXPECT_EQ(antiguo, vacio + ocupado + vacio) << c.que;
        EXPECT_EQ(std::filesystem::exists(ruta), c.queda_otro) << c.que;
        if (c.queda_otro) {
            EXPECT_EQ(soporte::leer_bytes(ruta), ocupado + ocupado + ocupado) << c.que;
        }
    }
}

// The loop tells its caller whether it ran, and prints nothing when it did not.
TEST(Abm, TellsWhetherItRan) {
    soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "hay.dat", vacio);
    struct caso {
        std::filesystem::path ruta;
        std::int32_t tamano;
        desenlace que;
        int error;
    };
    const caso casos[] = {
        {dir / "hay.dat", tamano, desenlace::hecho, 0},
        {dir / "falta.dat", tamano, desenlace::error_sistema, ENOENT},
        {dir.ruta(), tamano, desenlace::error_sistema, EISDIR},
        {dir / "hay.dat", 0, desenlace::error_sistema, EINVAL},
    };
    for (const caso& c : casos) {
        soporte::entrada_desde("-1\nN\n");
        CaptureStdout();
        const resultado r = abmg_archivo(c.ruta.c_str(), 3, c.tamano, ingresar, mostrar);
        const std::string salida = GetCapturedStdout();
        EXPECT_EQ(r.que, c.que) << c.ruta;
        EXPECT_EQ(r.error, c.error) << c.ruta;
        EXPECT_EQ(salida, c.que == desenlace::hecho ? "Registro:\n" + continuar : "") << c.ruta;
    }
}

} // namespace
