// directo editar line by line: scripts through pipes, each with its exact
// output, errors, exit status and file bytes; a terminal where a refused
// answer is asked again.
#include "editar_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using editar_prueba::clientes_vacios;
using editar_prueba::con_slot;
using editar_prueba::terminal;

// A script: its standard input, and what the run must give.
struct guion {
    // Streamed into every expectation of correr, so a failure tells which script of the table it
    // belongs to.
    const char* nombre;
    // Passed to the run as its whole standard input, one answer to a line. After the last line the
    // program meets end of input, which some scripts use on purpose.
    std::string entrada;
    std::string salida;
    std::string errores;
    int estado;
    // Compared as a whole, so a write that strays into a neighbouring slot or changes the file's
    // length fails too.
    std::string archivo; // the data file's bytes afterwards
};

// Each script gets a folder of its own and a new copy of base, so no edit reaches the next script
// and their order doesn't matter. The checks are EXPECT, not ASSERT: one failing script still lets
// the rest run.
void correr(const std::vector<guion>& guiones, const std::string& base, const char* toml) {
    for (const guion& k : guiones) {
        const soporte::directorio_temporal dir;
        soporte::escribir_bytes(dir / "d.dat", base);
        const auto r = soporte::ejecutar(DIRECTO, {"editar", "d.dat", "--esquema", toml}, k.entrada, dir.ruta());
        EXPECT_EQ(r.salida, k.salida) << k.nombre;
        EXPECT_EQ(r.errores, k.errores) << k.nombre;
        EXPECT_EQ(r.estado, k.estado) << k.nombre;
        EXPECT_EQ(soporte::leer_bytes(dir / "d.dat"), k.archivo) << k.nombre;
    }
}

TEST(Lineas, ScriptsDoWhatTheySayOrEndWithStatusOneSayingWhy) {
    // One slot for each state the editor tells apart: 0 and 3 empty, 1 occupied, 2 deleted. The
    // first argument of slot_cliente is the status, 1 shown as ocupado and 2 as borrado.
    const std::string base = con_slot(con_slot(clientes_vacios(4), 1, soporte::slot_cliente(1, 42, "Perez", "Juan")), 2,
                                      soporte::slot_cliente(2, 7, "Paz", "Ana"));
    const std::string vacio = "estado: vacio\ncodigo: 0\napellido: \nnombre: \n";
    // The scripts that pick slot 1 expect this block twice in a row before the delete question.
    const std::string ocupado = "estado: ocupado\ncodigo: 42\napellido: Perez\nnombre: Juan\n";
    // Deleting and recovering change the status alone, and the fields stay: slot 1 goes from (1,
    // 42, Perez, Juan) to (2, 42, Perez, Juan). Answering N to the recovery is what clears the
    // slot, to 208 zero bytes.
    const std::string borrado = "estado: borrado\ncodigo: 7\napellido: Paz\nnombre: Ana\n";
    const std::string alta = "codigo (Enter deja 0):\napellido (Enter lo deja vac\xc3\xado):\n"
                             "nombre (Enter lo deja vac\xc3\xado):\n";
    // The literal is cut after \xad because the next letter, a, is a hexadecimal digit and would
    // be taken into the escape. Before the o of "vacío" in alta no cut is needed.
    const std::string edicion = "codigo (Enter deja 42):\napellido (Enter deja Perez; \"\" lo vac\xc3\xad"
                                "a):\nnombre (Enter deja Juan; \"\" lo vac\xc3\xad"
                                "a):\n";
    const std::string borrar = "Desea borrarlo? (S,N):\n";
    const std::string continuar = "Desea continuar? (S,N):\n";
    // In the edit script, 1 picks the slot, N declines the delete, S accepts the edit, two empty
    // lines keep 42 and Perez, Juanito replaces Juan, and the last N ends the run. Input that ends
    // at a question gives status 0, but inside an entry it gives status 1 and writes nothing, not
    // even the fields already answered. A refused value also stops the run at once, so the lines
    // after it are never taken as answers to other fields.
    correr(
        {
            {"add", "0\n5\nGomez\nLuis\nN\n", "Registro:\n" + vacio + alta + continuar, "", 0,
             con_slot(base, 0, soporte::slot_cliente(1, 5, "Gomez", "Luis"))},
            {"edit: an empty answer keeps the value", "1\nN\nS\n\n\nJuanito\nN\n",
             "Registro:\n" + ocupado + ocupado + borrar + "Desea editarlo? (S,N):\n" + edicion +
                 "estado: ocupado\ncodigo: 42\napellido: Perez\nnombre: Juanito\n" + continuar,
             "", 0, con_slot(base, 1, soporte::slot_cliente(1, 42, "Perez", "Juanito"))},
            {"edit: \"\" empties a text, and a control is shown escaped",
             "1\nn\ns\xc3\xad\n-3\n\"\"\n\xc3\x91u\x01\\\nno\n",
             "Registro:\n" + ocupado + ocupado + borrar + "Desea editarlo? (S,N):\n" + edicion +
                 "estado: ocupado\ncodigo: -3\napellido: \nnombre: \xc3\x91u\\x01\\\\\n" + continuar,
             "", 0, con_slot(base, 1, soporte::slot_cliente(1, -3, "", "\xc3\x91u\x01\\"))},
            {"delete, then recover another", "1\nS\ns\n2\nsi\nN\n",
             "Registro:\n" + ocupado + ocupado + borrar + continuar + "Registro:\n" + borrado +
                 "Desea recuperar registro? (S,N):\n" + continuar,
             "", 0,
             con_slot(con_slot(base, 1, soporte::slot_cliente(2, 42, "Perez", "Juan")), 2,
                      soporte::slot_cliente(1, 7, "Paz", "Ana"))},
            {"wipe", "2\nN\nN\n", "Registro:\n" + borrado + "Desea recuperar registro? (S,N):\n" + continuar, "", 0,
             con_slot(base, 2, std::string(208, '\0'))},
            {"a look, then input ends", "1\n", "Registro:\n" + ocupado + ocupado + borrar, "", 0, base},
            {"no number", "N\n", "Registro:\n", "directo: no es un n\xc3\xbamero de registro: N\n", 1, base},
            {"a number with more after it", "1x\n", "Registro:\n", "directo: no es un n\xc3\xbamero de registro: 1x\n",
             1, base},
            {"no slot of the file", "4\n", "Registro:\n", "directo: no hay registro 4: el archivo tiene 4 registros\n",
             1, base},
            {"no slot of the file, below", "-1\n", "Registro:\n",
             "directo: no hay registro -1: el archivo tiene 4 registros\n", 1, base},
            {"a question answered neither S nor N", "1\nquizas\n", "Registro:\n" + ocupado + ocupado + borrar,
             "directo: conteste S o N: quizas\n", 1, base},
            {"a refused value ends the run: no answer is shifted",
             "0\n5\n" + std::string(100, 'a') + "\nGomez\nLuis\nN\n",
             "Registro:\n" + vacio + "codigo (Enter deja 0):\napellido (Enter lo deja vac\xc3\xado):\n",
             "directo: campo apellido: texto de 100 bytes; caben 99\n", 1, base},
            {"a value of another type", "1\nN\nS\nx1\n",
             "Registro:\n" + ocupado + ocupado + borrar + "Desea editarlo? (S,N):\ncodigo (Enter deja 42):\n",
             "directo: campo codigo: no es un entero de 32 bits: x1\n", 1, base},
            {"input ends inside the entry: nothing written", "3\n9\nRuiz\n", "Registro:\n" + vacio + alta,
             "directo: la entrada termin\xc3\xb3 a mitad del registro 3: no se grab\xc3\xb3\n", 1, base},
        },
        base, CLIENTE_TOML);
}

// With no status in the layout there is nothing to delete or recover: the run goes from showing
// the record straight to the edit question. Nor is the record shown again after the edit, as it is
// with the client layout.
TEST(Lineas, WithoutAStatusByteEverySlotIsShownAndEdited) {
    // graba_clientes's records: codigo at 0, apellido at 4, nombre at 104; 204 bytes.
    const auto registro = [](std::int32_t codigo, const std::string& apellido, const std::string& nombre) {
        std::string r(204, '\0');
        // Shifting the unsigned form gives the two's complement bytes of a negative codigo, lowest
        // first: -7 becomes f9 ff ff ff.
        const auto bits = static_cast<std::uint32_t>(codigo);
        for (std::size_t i = 0; i < 4; ++i) {
            r[i] = static_cast<char>((bits >> (8U * i)) & 0xffU);
        }
        // As many bytes are replaced as are put in, so the record stays 204 bytes long and the
        // rest of each text field stays zero.
        r.replace(4, apellido.size(), apellido);
        r.replace(104, nombre.size(), nombre);
        return r;
    };
    const std::string base = registro(1, "Quesal", "Olmo") + registro(2, "Paz", "Ana");
    const std::string muestra = "codigo: 2\napellido: Paz\nnombre: Ana\n";
    const std::string campos = "codigo (Enter deja 2):\napellido (Enter deja Paz; \"\" lo vac\xc3\xad"
                               "a):\nnombre (Enter deja Ana; \"\" lo vac\xc3\xad"
                               "a):\n";
    correr(
        {
            {"edit", "1\nS\n-7\n\nLuis\nN\n",
             "Registro:\n" + muestra + "Desea editarlo? (S,N):\n" + campos + "Desea continuar? (S,N):\n", "", 0,
             registro(1, "Quesal", "Olmo") + registro(-7, "Paz", "Luis")},
            {"look, then another", "1\nN\nS\n0\nN\nN\n",
             "Registro:\n" + muestra +
                 "Desea editarlo? (S,N):\nDesea continuar? (S,N):\nRegistro:\n"
                 "codigo: 1\napellido: Quesal\nnombre: Olmo\nDesea editarlo? (S,N):\nDesea continuar? (S,N):\n",
             "", 0, base},
            {"a bad number", "1\nS\nx\n", "Registro:\n" + muestra + "Desea editarlo? (S,N):\ncodigo (Enter deja 2):\n",
             "directo: campo codigo: no es un entero de 32 bits: x\n", 1, base},
            {"no slot of the file", "2\nN\n", "Registro:\n",
             "directo: no hay registro 2: el archivo tiene 2 registros\n", 1, base},
        },
        base, CLIENTESB_TOML);
}

TEST(Lineas, AFileThatCannotBeOpenedIsOneLineAndStatusOne) {
    const soporte::directorio_temporal dir;
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "no.dat", "--esquema", CLIENTE_TOML}, "", dir.ruta());
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, "");
    // Only the start is fixed, since the rest is the reason for the failed open. rfind with
    // position 0 can match only at the beginning.
    EXPECT_EQ(r.errores.rfind("directo: no.dat: ", 0), 0U) << r.errores;
    // The first newline is also the last character, so the message is exactly one line. An empty
    // string would pass here, npos being equal to size() - 1, but the check above rules it out.
    EXPECT_EQ(r.errores.find('\n'), r.errores.size() - 1);
}

TEST(Lineas, ASlotARunningProgramHoldsIsLeftAlone) {
    const soporte::directorio_temporal dir;
    const std::string base = con_slot(clientes_vacios(1000), 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "cliente4.dat", base);
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:");
    abm.escribir("3\n");
    // By this question the other program has slot 3 in hand. Starting the editor earlier would be
    // a race over who gets the slot first.
    abm.esperar_a("Desea borrarlo? (S,N):");
    const auto r =
        soporte::ejecutar(DIRECTO, {"editar", "cliente4.dat", "--esquema", CLIENTE_TOML}, "3\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\n");
    EXPECT_EQ(r.errores, "directo: registro 3: otro programa lo tiene en uso\n");
    EXPECT_EQ(r.estado, 1);
    // Declines everything, so the final comparison shows that neither program changed the file.
    abm.escribir("N\nN\nN\n");
    abm.terminar();
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), base);
}

TEST(Lineas, ASlotAFileNoLongerHoldsIsNeverWritten) {
    const soporte::directorio_temporal dir;
    const std::string base = con_slot(clientes_vacios(4), 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "c.dat", base);
    // exec puts the editor in the shell's place, so it inherits the same standard input and the
    // answers written later reach it.
    soporte::escribir_bytes(dir / "editar.sh",
                            std::string("exec '") + DIRECTO + "' editar c.dat --esquema '" + CLIENTE_TOML + "'\n");
    soporte::proceso editor("/bin/sh", dir.ruta()); // reads the script from its standard input first
    editor.escribir(". ./editar.sh\n");
    editor.esperar_a("Registro:");
    editor.escribir("3\nN\nS\n");
    // The editor has read slot 3 and is inside the entry when this prompt appears, so the cut
    // below falls between its read and its write.
    editor.esperar_a("codigo (Enter deja 42):");
    // 416 bytes remain, slots 0 and 1, while slot 3 would begin at byte 624.
    ASSERT_EQ(::truncate((dir / "c.dat").c_str(), 2 * 208), 0); // another program cuts the file short
    // Completes the entry, 43 and two kept texts, which is what makes the editor try to write.
    editor.escribir("43\n\n\n");
    EXPECT_NE(editor.terminar().find("Error: no se pudo grabar el registro 3: fuera del archivo"), std::string::npos);
    // A write at the old position would have made the file grow again, so the length matters here
    // as much as the bytes.
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), base.substr(0, 2 * 208));
}

TEST(Lineas, OnATerminalARefusedAnswerIsAskedAgain) {
    const soporte::directorio_temporal dir;
    const std::string datos(3 * 204, '\0');
    soporte::escribir_bytes(dir / "b.dat", datos);
    const terminal t(dir, std::string("'") + DIRECTO + "' editar b.dat --líneas --esquema '" + CLIENTESB_TOML + "'");
    ASSERT_TRUE(t.esperar("Registro:"));
    t.escribir("abc");
    t.teclas({"Enter"});
    // Waits for a given line, because the first prompt is still on the screen and a plain search
    // for the text would succeed at once.
    ASSERT_TRUE(t.esperar_linea(3, "Registro:"));
    EXPECT_EQ(t.linea(2), "directo: no es un n\xc3\xbamero de registro: abc");
    t.escribir("1");
    t.teclas({"Enter"});
    // From here until its last answers the terminal session holds slot 1, and both piped runs
    // below depend on that.
    ASSERT_TRUE(t.esperar("Desea editarlo? (S,N):"));
    // Another run, through a pipe, on the slot this one holds: refused, nothing written.
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "1\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\n");
    EXPECT_EQ(r.estado, 1);
    // The hold covers one slot, not the file: slot 2 can be edited while slot 1 is in use.
    const auto otro =
        soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "2\nS\n5\nA\nB\nN\n", dir.ruta());
    EXPECT_EQ(otro.errores, "");
    EXPECT_EQ(otro.estado, 0);
    std::string esperado = datos;
    // The length is given because the literal contains zero bytes. Four bytes are codigo, lowest
    // first, and the fifth is the first byte of apellido at offset 4.
    esperado.replace(2 * 204, 5, "\x05\0\0\0A", 5); // codigo 5, apellido A
    esperado[2 * 204 + 104] = 'B';                  // nombre B
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), esperado);
    // The same kind of answer ends a piped run with status 1; here the session goes on and takes
    // the lower-case n that follows.
    t.escribir("tal vez");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("directo: conteste S o N: tal vez"));
    t.escribir("n");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Desea continuar? (S,N):"));
    t.escribir("N");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("fin 0"));
    // The session that declined its edit has left slot 1 as it was and has not undone what the
    // other run wrote to slot 2 meanwhile.
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), esperado);
}

} // namespace
