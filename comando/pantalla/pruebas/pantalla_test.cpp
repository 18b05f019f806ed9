// directo editar on a full screen, through a real terminal (tmux): the
// screen's text and the data file's bytes checked.
#include "editar_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using editar_prueba::clientes_vacios;
using editar_prueba::con_slot;
using editar_prueba::terminal;

std::string editar(const std::string& archivo) {
    return std::string("'") + DIRECTO + "' editar " + archivo + " --esquema '" + CLIENTE_TOML + "'";
}

// One long session in which datos follows what the file should hold, so each comparison covers all
// 30 slots and would also show a write to the wrong one.
TEST(Pantalla, MovesGoesSearchesEditsDeletesAndRecovers) {
    const soporte::directorio_temporal dir;
    std::string datos = con_slot(clientes_vacios(30), 2, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    datos = con_slot(datos, 5, soporte::slot_cliente(2, 7, "Paz", "Ana"));
    // Slot 25 mixes a two-byte letter, an escape sequence that would clear the screen if it were
    // sent as it is, and characters two columns wide.
    datos = con_slot(datos, 25, soporte::slot_cliente(1, 9, "G\xc3\xb3mez\x1b[2J", "\xe6\x97\xa5\xe6\x9c\xac"));
    soporte::escribir_bytes(dir / "c.dat", datos);
    const terminal t(dir, editar("c.dat"));
    ASSERT_TRUE(t.esperar("registro 0 de 30"));
    EXPECT_EQ(t.linea(0), " registro  estado            codigo  apellido              nombre");
    EXPECT_EQ(t.linea(3), "        2  ocupado               42  Perez                 Juan");
    EXPECT_EQ(t.linea(23), "?:ayuda q:salir Enter:editar /:buscar n:siguiente f:filtro |:filtrar g:ir");
    t.teclas({"?"});
    ASSERT_TRUE(t.esperar_linea(0, "Teclas de directo editar"));
    EXPECT_EQ(t.linea(7), "/             buscar, desde la fila actual; al llegar al final sigue desde");
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar_linea(0, " registro  estado            codigo  apellido              nombre"));
    t.teclas({"Down", "Down"});
    ASSERT_TRUE(t.esperar("registro 2 de 30"));
    t.teclas({"g"});
    t.escribir("25");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("registro 25 de 30"));
    // The escape byte shows as the four characters \x1b. The surname then takes 5 + 4 + 3 = 12
    // columns, and 10 spaces fill its column of 22. The row is 17 because the last page starts at
    // record 30 - 21 = 9, on row 1.
    EXPECT_EQ(t.linea(17),
              "       25  ocupado                9  G\xc3\xb3mez\\x1b[2J          \xe6\x97\xa5\xe6\x9c\xac");
    t.teclas({"Home", "/"});
    // Capitals find "Paz", and in a slot whose status is deleted: a search ignores case and does
    // not skip deleted records.
    t.escribir("PAZ");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("hallado en el registro 5"));
    t.teclas({"/"}); // the question starts empty; the up arrow brings back the last search
    ASSERT_TRUE(t.esperar_linea(22, "Buscar:"));
    t.teclas({"Up"});
    ASSERT_TRUE(t.esperar_linea(22, "Buscar: PAZ"));
    t.teclas({"C-u"});
    t.escribir("g\xc3\xb3m");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("hallado en el registro 25"));
    t.teclas({"g"});
    t.escribir("2");
    // The first Enter answers the question, the second opens the form of the record it went to.
    t.teclas({"Enter", "Enter"});
    ASSERT_TRUE(t.esperar("Registro 2 (ocupado)"));
    EXPECT_EQ(t.linea(2), "codigo    42");
    // The cursor starts at the end of the field, so 42 becomes 4 and then 4x. The save is refused,
    // and the form stays open with the bad text in it.
    t.teclas({"BSpace"});
    t.escribir("x");
    t.teclas({"C-s"});
    ASSERT_TRUE(t.esperar("campo codigo: no es un entero de 32 bits: 4x"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    // Carries on from the 4x still in the field: it becomes 43, two fields down "ito" turns Juan
    // into Juanito, and Enter in the last field saves.
    t.teclas({"BSpace", "3", "Down", "Down", "End"});
    t.escribir("ito");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("registro 2 grabado"));
    datos = con_slot(datos, 2, soporte::slot_cliente(1, 43, "Perez", "Juanito"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    EXPECT_EQ(t.linea(1), "        2  ocupado               43  Perez                 Juanito");
    t.teclas({"d"});
    ASSERT_TRUE(t.esperar("registro 2 borrado"));
    // Deleting changes the status from 1 to 2 and keeps the rest, which is what lets the recovery
    // below bring back the same bytes.
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), con_slot(datos, 2, soporte::slot_cliente(2, 43, "Perez", "Juanito")));
    t.teclas({"r"});
    ASSERT_TRUE(t.esperar("registro 2 recuperado"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 2 (ocupado)"));
    // Text typed into a field and then abandoned must not reach the file; the undo further down
    // compares against the same datos.
    t.teclas({"Down"});
    t.escribir("zzz");
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar("sin cambios"));
    t.teclas({"x"});
    ASSERT_TRUE(t.esperar("\xc2\xbfLimpiar el registro 2? (s/n)"));
    t.teclas({"s"});
    ASSERT_TRUE(t.esperar("registro 2 limpiado"));
    // A wipe leaves zeros in all 208 bytes of the slot, not just in its status.
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), con_slot(datos, 2, std::string(208, '\0')));
    t.teclas({"u"});
    ASSERT_TRUE(t.esperar("deshecho: registro 2 como estaba"));
    // Only the wipe is undone: the record returns with 43 and Juanito, not with the values it had
    // at the start.
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
    EXPECT_TRUE(t.esperar("icanon echo"));
}

// Another program works on the same file while the editor shows it. Its prompts are waited for, so
// that its hold on the slot is known before the editor's keys are sent.
TEST(Pantalla, ASlotARunningProgramHoldsIsMarkedAndRefused) {
    const soporte::directorio_temporal dir;
    const std::string datos = con_slot(clientes_vacios(1000), 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "cliente4.dat", datos);
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:");
    const terminal t(dir, editar("cliente4.dat"));
    ASSERT_TRUE(t.esperar("registro 0 de 1000"));
    EXPECT_EQ(t.linea(4), "        3  ocupado               42  Perez                 Juan");
    abm.escribir("3\n");
    abm.esperar_a("Desea borrarlo? (S,N):");
    ASSERT_TRUE(t.esperar("*       3  ocupado")); // within a second
    // Row 4 is record 3, reached with three Downs. The refusal must leave the table on screen,
    // which the heading in row 0 shows.
    t.teclas({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.esperar("Registro en uso"));
    EXPECT_EQ(t.linea(0), " registro  estado            codigo  apellido              nombre");
    t.teclas({"d"});
    ASSERT_TRUE(t.esperar("Registro en uso"));
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), datos);
    // It writes the slot: the new values show, marked, within a second.
    abm.escribir("N\n77\nRuiz\nAna\n");
    abm.esperar_a("Desea continuar? (S,N):");
    ASSERT_TRUE(t.esperar_linea(4, "!       3  ocupado               77  Ruiz                  Ana"));
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 3 (ocupado)"));
    EXPECT_EQ(t.linea(2), "codigo    77");
    t.teclas({"Escape"});
    abm.escribir("N\n");
    abm.terminar();
    // Another import, and then the file cut short.
    soporte::escribir_bytes(dir / "filas.csv", "registro,estado,codigo,apellido,nombre\n5,ocupado,5,Sosa,Eva\n");
    const auto r = soporte::ejecutar(DIRECTO, {"importar", "cliente4.dat", "filas.csv", "--esquema", CLIENTE_TOML}, "",
                                     dir.ruta());
    ASSERT_EQ(r.estado, 0) << r.errores;
    ASSERT_TRUE(t.esperar_linea(6, "!       5  ocupado                5  Sosa                  Eva"));
    // Four slots of 208 bytes remain, records 0 to 3, so the row of record 5 no longer has
    // anything behind it.
    ASSERT_EQ(::truncate((dir / "cliente4.dat").c_str(), 4 * 208), 0);
    ASSERT_TRUE(t.esperar_linea(6, "!       5  no existe"));
    // The first column is skipped because the mark of a recent change may or may not still be
    // there at this moment.
    EXPECT_EQ(t.linea(4).substr(1), "       3  ocupado               77  Ruiz                  Ana");
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

// Uses a file so large that a search through it lasts long enough to be interrupted, then checks
// how the rows are laid out at several sizes.
TEST(Pantalla, FollowsAResizeAndCtrlCRestoresTheTerminal) {
    const soporte::directorio_temporal dir;
    // Ten million empty slots of 8 bytes, as a sparse file.
    soporte::escribir_bytes(dir / "t.toml",
                            "tamano = 8\n[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\ndesplazamiento = 4\n");
    {
        const int fd = ::open((dir / "g.dat").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 80'000'000), 0);
        ::close(fd);
    }
    const terminal t(dir, std::string("'") + DIRECTO + "' editar g.dat --esquema t.toml");
    ASSERT_TRUE(t.esperar("registro 0 de 10000000"));
    EXPECT_EQ(t.linea(1), "        0  vacio");
    // Of 24 rows, the heading, the status line and the key list take 3. The other 21 show records
    // 0 to 20 on rows 1 to 21.
    EXPECT_EQ(t.linea(21), "       20  vacio");
    t.teclas({"End"});
    ASSERT_TRUE(t.esperar("registro 9999999 de 10000000"));
    EXPECT_EQ(t.linea(21), "  9999999  vacio");
    t.teclas({"/"});
    // The slots hold only zero bytes, so no field contains a 1 and the search would have to go
    // through all of them.
    t.escribir("1");
    // A key typed during a search waits for its end; an Escape stops it.
    t.teclas({"Enter", "Home", "Escape"});
    ASSERT_TRUE(t.esperar("b\xc3\xbasqueda detenida"));
    ASSERT_TRUE(t.esperar("registro 0 de 10000000"));
    t.redimensionar(100, 30);
    // The key list is cut between entries, never inside one. Up to []:ordenar it takes 94 columns,
    // and F:frecuencias with its space would need 108.
    ASSERT_TRUE(t.esperar_linea(
        29, "?:ayuda q:salir Enter:editar /:buscar n:siguiente f:filtro |:filtrar g:ir c:columna []:ordenar"));
    EXPECT_EQ(t.linea(27), "       26  vacio");
    EXPECT_NE(t.linea(28).find("registro 0 de 10000000"), std::string::npos);
    t.redimensionar(160, 30);
    ASSERT_TRUE(t.esperar_linea(29,
                                "?:ayuda q:salir Enter:editar /:buscar n:siguiente f:filtro |:filtrar g:ir "
                                "c:columna []:ordenar F:frecuencias a:alta A:al final d:borrar r:recuperar x:limpiar"));
    t.redimensionar(40, 10);
    // Ten rows leave seven for the table, so record 6 is on the last of them.
    ASSERT_TRUE(t.esperar_linea(7, "        6  vacio"));
    // The message first, the position as it fits.
    EXPECT_EQ(t.linea(8), "b\xc3\xbasqueda detenida             0/10000000");
    // These four entries take 37 of the 40 columns; the next one would bring it to 49.
    EXPECT_EQ(t.linea(9), "?:ayuda q:salir Enter:editar /:buscar");
    // At 20 columns, the least it takes, a field and the position show.
    t.redimensionar(20, 10);
    // A heading that does not fit ends in > where it was cut.
    ASSERT_TRUE(t.esperar_linea(0, " regist>           n"));
    t.teclas({"Down"}); // a key clears the message
    ASSERT_TRUE(t.esperar_linea(8, "          1/10000000"));
    t.redimensionar(40, 10);
    // During a search, a key and a resize come before the Escape: the Escape
    // still stops it, then the key and the new size are taken. The editor is
    // stopped while they are given, so that the search cannot end first: the
    // Enter that starts it, End, the resize and the Escape all wait for it.
    t.teclas({"Home"});
    ASSERT_TRUE(t.esperar_linea(8, "         f:todos  registro 0 de 10000000"));
    t.teclas({"/", "Up"});
    ASSERT_TRUE(t.esperar_linea(8, "Buscar: 1"));
    t.detener();
    t.teclas({"Enter", "End"});
    t.redimensionar(80, 24);
    t.teclas({"Escape"});
    // The six bytes are 1 for Enter, 4 for End and 1 for Escape. The result is kept and checked
    // only after seguir, because a failed ASSERT returns at once and would leave the editor
    // stopped.
    const bool dadas = t.esperar_entrada(6, 80, 24); // \r, End's \e[4~, \e
    t.seguir();
    ASSERT_TRUE(dadas);
    // The last record shows that the End typed during the search was kept and carried out after
    // the stop.
    ASSERT_TRUE(t.esperar("registro 9999999 de 10000000"));
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // status line begins with the message.
    EXPECT_EQ(t.linea(22).rfind("b\xc3\xbasqueda detenida ", 0), 0U) << t.pantalla();
    t.teclas({"C-c"});
    ASSERT_TRUE(t.esperar("fin 0"));
    EXPECT_TRUE(t.esperar("icanon echo"));
}

// Runs the editor under a shell with job control and compares the terminal modes twice, while it
// is suspended and after it has quit.
TEST(Pantalla, CtrlZSuspendsWithTheTerminalAsBeforeAndFgRedraws) {
    const soporte::directorio_temporal dir;
    const std::string datos = con_slot(clientes_vacios(10), 2, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "c.dat", datos);
    // An interactive shell, with job control.
    const terminal t(dir, "PS1='listo>' bash --norc --noprofile -i");
    // The typed command also appears on the screen, but there "modos: " is followed by $(, so
    // waiting for "modos: icanon echo" matches only its output. With -x, grep takes whole words
    // and tells echo from -echo.
    const std::string modos =
        "echo \"modos: $(stty -a | tr ' ' '\\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\\n' ' ')\"";
    ASSERT_TRUE(t.esperar("listo>"));
    t.escribir(editar("c.dat"));
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("registro 0 de 10"));
    t.teclas({"C-z"});
    ASSERT_TRUE(t.esperar("Stopped"));
    t.escribir("a; " + modos); // for the shell, not for the editor
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("modos: icanon echo"));
    t.escribir("fg");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar_linea(0, " registro  estado            codigo  apellido              nombre"));
    EXPECT_EQ(t.linea(3), "        2  ocupado               42  Perez                 Juan");
    t.teclas({"Down"});
    ASSERT_TRUE(t.esperar("registro 1 de 10"));
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("listo>"));
    t.escribir(modos + "; exit");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("fin 0"));
    const std::string p = t.pantalla();
    // Looks for a second occurrence after the first: one was printed during the suspension, the
    // other after quitting.
    EXPECT_NE(p.find("modos: icanon echo", p.find("modos: icanon echo") + 1), std::string::npos) << p;
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
}

// The records here are 204 bytes long and start directly with the code, so a status written by
// mistake would damage a field and show in the comparison at the end.
TEST(Pantalla, ALayoutWithoutAStatusByteOffersNoDeleteRecoverOrWipe) {
    const soporte::directorio_temporal dir;
    std::string datos(2 * 204, '\0');
    datos.replace(0, 1, "\x01");
    datos.replace(4, 6, "Quesal");
    // The second record starts at byte 204 with its code, and its surname follows 4 bytes later,
    // at 208.
    datos.replace(204, 1, "\x02");
    datos.replace(208, 3, "Paz");
    soporte::escribir_bytes(dir / "b.dat", datos);
    const terminal t(dir, std::string("'") + DIRECTO + "' editar b.dat --esquema '" + CLIENTESB_TOML + "'");
    ASSERT_TRUE(t.esperar("registro 0 de 2"));
    EXPECT_EQ(t.linea(0), " registro       codigo  apellido              nombre");
    EXPECT_EQ(t.linea(2), "        1            2  Paz");
    EXPECT_EQ(t.linea(23), "?:ayuda q:salir Enter:editar /:buscar n:siguiente |:filtrar g:ir c:columna");
    t.teclas({"Down", "d"});
    ASSERT_TRUE(t.esperar("este formato no tiene byte de estado"));
    // None of these keys may do anything here. The s would answer yes if x had asked its question,
    // and the Enter that follows must still open record 1.
    t.teclas({"x", "s", "r", "a", "f"});
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 1  b.dat"));
    t.teclas({"BSpace"});
    t.escribir("3");
    t.teclas({"C-s"});
    ASSERT_TRUE(t.esperar("registro 1 grabado"));
    // The code is stored with its low byte first, so changing 2 to 3 alters this single byte and
    // nothing else.
    datos[204] = '\x03';
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), datos);
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

// A file with its layout beside it: the editor names the layout, as info and
// verificar do; slots numbered from 1 and a status field (GnuCOBOL's record
// length) that delete, recover and wipe write.
TEST(Pantalla, NamesTheLayoutBesideTheFileAndWritesItsStatusField) {
    const soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "r.dat.toml",
                            "tamano = 11\nprimer_registro = 1\n[estado]\ntipo = \"entero\"\nbytes = 8\nsigno = "
                            "false\ndesplazamiento = 0\nocupado = 3\nborrado = 0\nvacio = 0\n[[campo]]\nnombre = "
                            "\"n\"\ntipo = \"texto\"\nlargo = 3\nrelleno = \"espacios\"\ndesplazamiento = 8\n");
    // The length is given because the text contains zero bytes, at which the constructor would
    // otherwise stop: 8 bytes of status and 3 of text make 11.
    const std::string ana("\3\0\0\0\0\0\0\0Ana", 11);
    const std::string bea("\0\0\0\0\0\0\0\0Bea", 11);
    soporte::escribir_bytes(dir / "r.dat", ana + bea);
    const terminal t(dir, std::string("'") + DIRECTO + "' editar r.dat");
    ASSERT_TRUE(t.esperar("registro 1 de 2"));
    EXPECT_EQ(t.linea(22).substr(0, 19), "esquema: r.dat.toml");
    // The layout gives deleted and empty the same status, 0. With text still in its field, the
    // slot is shown as deleted.
    EXPECT_EQ(t.linea(2), "        2  borrado      Bea");
    t.teclas({"d"});
    ASSERT_TRUE(t.esperar("registro 1 borrado"));
    t.teclas({"Down", "r"});
    ASSERT_TRUE(t.esperar("registro 2 recuperado"));
    // The two records have exchanged their 8 status bytes and kept their texts: the first is now 0
    // with Ana, the second 3 with Bea.
    EXPECT_EQ(soporte::leer_bytes(dir / "r.dat"), bea.substr(0, 8) + "Ana" + ana.substr(0, 8) + "Bea");
    t.teclas({"x"});
    ASSERT_TRUE(t.esperar("Limpiar el registro 2"));
    t.teclas({"s"});
    ASSERT_TRUE(t.esperar("registro 2 limpiado"));
    // The wipe puts zeros in the text as well, although the layout pads that field with spaces.
    EXPECT_EQ(soporte::leer_bytes(dir / "r.dat"), bea.substr(0, 8) + "Ana" + std::string(11, '\0'));
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

// Covers two different failures: dumb is a known terminal type that cannot move the cursor, and
// the other name has no description at all.
TEST(Pantalla, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLine) {
    for (const std::string tipo : {"dumb", "no-hay-tal-terminal"}) {
        const soporte::directorio_temporal dir; // a tmux server (and socket) of its own
        soporte::escribir_bytes(dir / "c.dat", clientes_vacios(3));
        // The width of 120 keeps the message on one row. With the longer name it takes 98 columns,
        // and it would wrap at 80.
        const terminal t(dir, "TERM=" + tipo + " " + editar("c.dat"), 120, 24);
        ASSERT_TRUE(t.esperar("fin 1")) << tipo;
        EXPECT_EQ(t.linea(0),
                  "directo: la terminal no se puede usar a pantalla completa (TERM=" + tipo + "); use --líneas")
            << t.pantalla();
        EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), clientes_vacios(3));
    }
}

// Keys sent while the screen is too small are dropped, not kept for later: both times the screen
// is enlarged again and must show the same values as before.
TEST(Pantalla, ATinyScreenActsOnNoKeyItCannotShow) {
    const soporte::directorio_temporal dir;
    const std::string datos = con_slot(clientes_vacios(10), 2, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "c.dat", datos);
    const terminal t(dir, editar("c.dat"));
    ASSERT_TRUE(t.esperar("registro 0 de 10"));
    t.teclas({"Down", "Down", "Enter"});
    ASSERT_TRUE(t.esperar("Registro 2 (ocupado)"));
    t.redimensionar(80, 4); // room for the table, not for the form
    ASSERT_TRUE(t.esperar_linea(0, "pantalla muy chica"));
    // Had they been taken, these keys would have changed the code and saved the form. After
    // enlarging, it is still open with 42.
    t.escribir("99");
    t.teclas({"C-s", "Enter", "BSpace"});
    t.redimensionar(80, 24);
    ASSERT_TRUE(t.esperar_linea(2, "codigo    42"));
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar("sin cambios"));
    t.redimensionar(15, 3);
    // With 15 columns even the notice is cut, after its fifteenth character.
    ASSERT_TRUE(t.esperar_linea(0, "pantalla muy ch"));
    // In a normal table d would delete the record, and x followed by s would wipe it.
    t.teclas({"d", "x", "s", "Enter"});
    t.redimensionar(80, 24);
    ASSERT_TRUE(t.esperar_linea(3, "        2  ocupado               42  Perez                 Juan"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

// The signal arrives while a form is open, so the form has to be left as well as the screen. The
// exit status shows that the process died of the signal and did not simply return.
TEST(Pantalla, ASignalRestoresTheTerminalAndEndsTheProgramByIt) {
    const soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "c.dat", clientes_vacios(10));
    // The shell writes its own process number and exec then replaces it with the editor, which
    // keeps that number. The file therefore names the process to signal.
    const terminal t(dir, "sh -c 'echo $$ > pid; exec " + editar("c.dat") + "'");
    ASSERT_TRUE(t.esperar("registro 0 de 10"));
    t.teclas({"Enter"}); // a form open, its slot locked
    ASSERT_TRUE(t.esperar("Registro 0 (vacio)"));
    std::string pid = soporte::leer_bytes(dir / "pid");
    // Removes the newline written by echo, which would otherwise become part of the argument to
    // kill.
    pid.erase(pid.find_last_not_of('\n') + 1);
    ASSERT_EQ(soporte::ejecutar("/bin/kill", {"-TERM", pid}, "", dir.ruta()).estado, 0);
    ASSERT_TRUE(t.esperar("fin 143")); // 128 + SIGTERM
    EXPECT_TRUE(t.esperar("icanon echo"));
}

// The editor outlives the terminal object on purpose: leaving the inner block closes its terminal,
// and the process is then watched from outside by its number.
TEST(Pantalla, EndsWhenItsTerminalGoesAwayWithoutAHangup) {
    const soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "c.dat", clientes_vacios(10));
    std::string pid;
    {
        // Without a controlling terminal of its own, nobody sends it SIGHUP
        // when the terminal closes: its reads of keys fail from then on.
        const terminal t(dir, "setsid -w sh -c 'echo $$ > pid; exec " + editar("c.dat") + "'");
        ASSERT_TRUE(t.esperar("registro 0 de 10"));
        // Read while the editor is known to be running, since its first screen has already
        // appeared.
        pid = soporte::leer_bytes(dir / "pid");
    }
    pid.erase(pid.find_last_not_of('\n') + 1);
    const std::string estado = "/proc/" + pid + "/stat";
    // Ending takes a moment, so the state is polled every 50 ms for at most 10 seconds. A steady
    // clock is not affected by changes to the system time.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool termino = false;
    while (!termino && std::chrono::steady_clock::now() < limite) {
        const std::string s = soporte::leer_bytes(estado);
        // In this Linux file the process name stands in parentheses and may itself contain one, so
        // the last one is looked for. The state letter follows it: ") Z " is a zombie, and no
        // parenthesis at all is taken as a process that no longer exists.
        const std::size_t cierre = s.rfind(')');
        termino = cierre == std::string::npos || s.compare(cierre, 4, ") Z ") == 0; // gone, or dead and unreaped
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(termino) << "directo editar still runs as process " << pid;
}

} // namespace
