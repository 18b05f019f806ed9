// directo editar line by line: scripts through pipes, each with its exact
// output, errors, exit status and file bytes; a terminal where a refused
// answer is asked again.
#include "editar_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using editar_prueba::clientes_vacios;
using editar_prueba::con_slot;
using editar_prueba::terminal;

// Each case runs the command once over the same starting file and compares everything it leaves
// behind. The expected output holds the prompts but not the answers, because input read from a
// pipe is not echoed.
TEST(Lineas, TheLoopAsksAndShowsTheLayoutsFieldsThroughPipes) {
    const std::string ocupado = soporte::slot_cliente(1, 42, "Perez", "Juan");
    const std::string borrado = soporte::slot_cliente(2, 7, "Paz", "Ana");
    // Slot 1 is occupied (status 1) and slot 2 deleted (status 2), while 0 and 3 stay empty. With
    // four slots, 4 is the first number out of range.
    const std::string base = con_slot(con_slot(clientes_vacios(4), 1, ocupado), 2, borrado);
    const std::string muestra_vacio = "estado: vacio\ncodigo: 0\napellido: \nnombre: \n";
    const std::string muestra_ocupado = "estado: ocupado\ncodigo: 42\napellido: Perez\nnombre: Juan\n";
    const std::string muestra_borrado = "estado: borrado\ncodigo: 7\napellido: Paz\nnombre: Ana\n";
    struct caso {
        const char* nombre;
        std::string entrada;
        std::string salida;
        std::string errores;
        std::string archivo;
    };
    // The input holds one answer per line. In the first case 0 picks the slot, x1 is refused so
    // codigo is asked again, 5 is taken, 100 letters are refused, then Gomez and Luis complete the
    // record and N ends the loop. In the edit case the byte 0x01 is stored raw and escaped only
    // when shown. In the wipe case the first N turns down the recovery, and the deleted slot
    // becomes 208 zero bytes.
    const caso casos[] = {
        {"add, with a bad number and a text too long asked again",
         "0\nx1\n5\n" + std::string(100, 'a') + "\nGomez\nLuis\nN\n",
         "Registro:\n" + muestra_vacio + "codigo:\ncodigo:\napellido:\napellido:\nnombre:\nDesea continuar? (S,N):\n",
         "directo: campo codigo: no es un entero de 32 bits: x1\n"
         "directo: campo apellido: texto de 100 bytes; caben 99\n",
         con_slot(base, 0, soporte::slot_cliente(1, 5, "Gomez", "Luis"))},
        {"edit", "1\nN\nS\n-3\nPerez\n\xc3\x91u\x01\nN\n",
         "Registro:\n" + muestra_ocupado + muestra_ocupado +
             "Desea borrarlo? (S,N):\nDesea editarlo? (S,N):\ncodigo:\napellido:\nnombre:\n"
             "estado: ocupado\ncodigo: -3\napellido: Perez\nnombre: \xc3\x91u\\x01\nDesea continuar? (S,N):\n",
         "", con_slot(base, 1, soporte::slot_cliente(1, -3, "Perez", "\xc3\x91u\x01"))},
        {"delete", "1\nS\nN\n",
         "Registro:\n" + muestra_ocupado + muestra_ocupado + "Desea borrarlo? (S,N):\nDesea continuar? (S,N):\n", "",
         con_slot(base, 1, soporte::slot_cliente(2, 42, "Perez", "Juan"))},
        {"recover", "2\nS\nN\n",
         "Registro:\n" + muestra_borrado + "Desea recuperar registro? (S,N):\nDesea continuar? (S,N):\n", "",
         con_slot(base, 2, soporte::slot_cliente(1, 7, "Paz", "Ana"))},
        {"wipe", "2\nN\nN\n",
         "Registro:\n" + muestra_borrado + "Desea recuperar registro? (S,N):\nDesea continuar? (S,N):\n", "",
         con_slot(base, 2, std::string(208, '\0'))},
        {"input ends inside the entry: nothing written", "3\n9\nRuiz\n",
         "Registro:\nestado: vacio\ncodigo: 0\napellido: \nnombre: \ncodigo:\napellido:\nnombre:\n", "", base},
        {"out of range", "4\nN\n", "Registro:\nDesea continuar? (S,N):\n", "", base},
    };
    // A fresh directory and file per case keep the write of one case out of the next.
    for (const caso& k : casos) {
        const soporte::directorio_temporal dir;
        soporte::escribir_bytes(dir / "c.dat", base);
        const auto r =
            soporte::ejecutar(DIRECTO, {"editar", "c.dat", "--esquema", CLIENTE_TOML}, k.entrada, dir.ruta());
        // Refused answers, a number out of range and input that ends early all still end with
        // status 0.
        EXPECT_EQ(r.estado, 0) << k.nombre;
        EXPECT_EQ(r.salida, k.salida) << k.nombre;
        EXPECT_EQ(r.errores, k.errores) << k.nombre;
        EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), k.archivo) << k.nombre;
    }
}

// With no status byte there is nothing to delete or recover, so a visit shows the record and asks
// only whether to edit it.
TEST(Lineas, ALayoutWithoutAStatusByteShowsAndEditsEverySlot) {
    // graba_clientes's records: codigo at 0, apellido at 4, nombre at 104; 204 bytes.
    const auto registro = [](std::int32_t codigo, const std::string& apellido, const std::string& nombre) {
        // The zeros both end and pad the texts: 4 bytes of codigo and two fields of 100 make 204.
        std::string r(204, '\0');
        // Shifting an unsigned value keeps negative codes well defined: -7 becomes 0xfffffff9 and
        // is laid out low byte first as f9 ff ff ff.
        const auto bits = static_cast<std::uint32_t>(codigo);
        for (std::size_t i = 0; i < 4; ++i) {
            r[i] = static_cast<char>((bits >> (8U * i)) & 0xffU);
        }
        // As many bytes are replaced as are put in, so the record keeps its length and nombre
        // stays at 104.
        r.replace(4, apellido.size(), apellido);
        r.replace(104, nombre.size(), nombre);
        return r;
    };
    // Only slots 0 and 1 exist here, so 2 is already out of range.
    const std::string base = registro(1, "Quesal", "Olmo") + registro(2, "Paz", "Ana");
    const std::string muestra = "codigo: 2\napellido: Paz\nnombre: Ana\n";
    struct caso {
        const char* nombre;
        std::string entrada;
        std::string salida;
        std::string errores;
        std::string archivo;
    };
    // In the second case N declines the edit, S asks for another record, and 0 shows the first
    // one. In the last case 9 is accepted for codigo but the input ends at apellido, and the file
    // must stay as it was: an entry is not written field by field.
    const caso casos[] = {
        {"edit, with a bad number asked again", "1\nS\nx\n-7\nRuiz\nLuis\nN\n",
         "Registro:\n" + muestra +
             "Desea editarlo? (S,N):\ncodigo:\ncodigo:\napellido:\nnombre:\nDesea continuar? (S,N):\n",
         "directo: campo codigo: no es un entero de 32 bits: x\n",
         registro(1, "Quesal", "Olmo") + registro(-7, "Ruiz", "Luis")},
        {"look, then another", "1\nN\nS\n0\nN\nN\n",
         "Registro:\n" + muestra +
             "Desea editarlo? (S,N):\nDesea continuar? (S,N):\nRegistro:\n"
             "codigo: 1\napellido: Quesal\nnombre: Olmo\nDesea editarlo? (S,N):\nDesea continuar? (S,N):\n",
         "", base},
        {"out of range", "2\nN\n", "Registro:\nDesea continuar? (S,N):\n", "", base},
        {"input ends inside the entry: nothing written", "1\nS\n9\n",
         "Registro:\n" + muestra + "Desea editarlo? (S,N):\ncodigo:\napellido:\n", "", base},
    };
    for (const caso& k : casos) {
        const soporte::directorio_temporal dir;
        soporte::escribir_bytes(dir / "b.dat", base);
        const auto r =
            soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, k.entrada, dir.ruta());
        EXPECT_EQ(r.estado, 0) << k.nombre;
        EXPECT_EQ(r.salida, k.salida) << k.nombre;
        EXPECT_EQ(r.errores, k.errores) << k.nombre;
        // The whole file is compared, so a write that spilled into the neighbouring slot would
        // show.
        EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), k.archivo) << k.nombre;
    }
}

TEST(Lineas, AFileThatCannotBeOpenedIsOneLineAndStatusOne) {
    const soporte::directorio_temporal dir;
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "no.dat", "--esquema", CLIENTE_TOML}, "", dir.ruta());
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The system's own reason after the prefix is left open.
    EXPECT_EQ(r.errores.rfind("directo: no.dat: ", 0), 0U) << r.errores;
    // The first newline must be the last character, which means exactly one line. On an empty text
    // both sides would be npos, a case the prefix check rules out.
    EXPECT_EQ(r.errores.find('\n'), r.errores.size() - 1);
}

TEST(Lineas, ASlotARunningProgramHoldsIsLeftAlone) {
    const soporte::directorio_temporal dir;
    const std::string base = con_slot(clientes_vacios(1000), 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "cliente4.dat", base);
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:");
    abm.escribir("3\n");
    // Waiting for this question ensures the other program is inside its visit to slot 3 before
    // directo starts; otherwise the two would race.
    abm.esperar_a("Desea borrarlo? (S,N):");
    const auto r =
        soporte::ejecutar(DIRECTO, {"editar", "cliente4.dat", "--esquema", CLIENTE_TOML}, "3\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\nDesea continuar? (S,N):\n");
    // The first N answers the pending delete question, so the other program leaves the record
    // alone too and the file can be compared with the original bytes.
    abm.escribir("N\nN\nN\n");
    abm.terminar();
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), base);
}

TEST(Lineas, WithoutAStatusByteASlotHeldElsewhereIsLeftAlone) {
    // Declared before the terminal, the directory is destroyed after it, so it outlives the
    // session working in it.
    const soporte::directorio_temporal dir;
    const std::string datos(3 * 204, '\0');
    soporte::escribir_bytes(dir / "b.dat", datos);
    // The line mode on a terminal, stopped inside its visit of slot 1.
    const terminal t(dir, std::string("'") + DIRECTO + "' editar b.dat --lineas --esquema '" + CLIENTESB_TOML + "'");
    ASSERT_TRUE(t.esperar("Registro:"));
    t.escribir("1");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Desea editarlo? (S,N):"));
    // The second run meets slot 1 while the first still waits at its question, so it goes straight
    // on to asking whether to continue.
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "1\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\nDesea continuar? (S,N):\n");
    // Slot 2 of the same file can still be edited, which shows that the hold covers one slot and
    // not the file.
    const auto otro =
        soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "2\nS\n5\nA\nB\nN\n", dir.ruta());
    EXPECT_EQ(otro.errores, "");
    std::string esperado = datos;
    // The explicit length of 5 is needed because the literal contains zero bytes; without it the
    // text would end after \x05 and the file image would shrink. The slot starts at 2 * 204 = 408,
    // so its nombre starts at 512.
    esperado.replace(2 * 204, 5, "\x05\0\0\0A", 5); // codigo 5, apellido A
    esperado[2 * 204 + 104] = 'B';                  // nombre B
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), esperado);
}

} // namespace
