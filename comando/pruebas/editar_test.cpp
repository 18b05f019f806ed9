// directo editar's model over slots held in memory (what is read, the
// filter, the search, the form and the locks) and the text shown on the
// screen.
#include "editar_modelo.hpp"
#include "editar_prueba.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "soporte.hpp"
#include "terminal.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

using comando::campo;
using comando::tipo_campo;
using editar_prueba::bytes_de;
using editar_prueba::campo_de;
using editar_prueba::clientes;
using editar_prueba::memoria;

// Gives the slot numbers of the rows now on screen, top to bottom, so a test can check the window
// and the filter together.
std::vector<std::int32_t> indices(const comando::editor& m) {
    std::vector<std::int32_t> v;
    for (const comando::fila_tabla& f : m.filas()) {
        v.push_back(f.indice);
    }
    return v;
}

// GoogleTest builds this fixture anew for each test, so slots, locks and counters start fresh. The
// editors work on f itself: what a test changes there later, such as its locks or its end, affects
// their next operation.
class Modelo : public testing::Test {
protected:
    comando::esquema e = clientes();
    memoria f{20, 208};

    // Puts a record straight into the memory file, past the editor and its locks. Rows already
    // read do not change by this, so the tests call it before dimensionar.
    void poner(std::int32_t i, char estado, std::int32_t codigo, const std::string& apellido,
               const std::string& nombre = "") {
        f.slots[i] = bytes_de(soporte::slot_cliente(estado, codigo, apellido, nombre));
    }
};

// ---------------------------------------------------------------- the model

TEST_F(Modelo, OnlyTheSlotsOnScreenAreReadWhateverTheFileSize) {
    // Ten million slots cost little here, since f.slots holds entries just for slots that were
    // filled or written.
    memoria grande(10'000'000, 208);
    comando::editor m(e, grande);
    m.dimensionar(21);
    // One read per visible row: 21 rows, 21 reads, however long the file is.
    EXPECT_EQ(grande.lecturas, 21);
    EXPECT_EQ(grande.vistas, 0);
    EXPECT_EQ(indices(m).front(), 0);
    grande.lecturas = 0;
    m.al_final();
    EXPECT_EQ(m.cursor(), 9'999'999);
    // The last screen is full and ends at the last slot: 9,999,999 - 20 = 9,999,979.
    EXPECT_EQ(indices(m).front(), 9'999'979);
    EXPECT_EQ(grande.lecturas, 21 * 2); // the rows where the cursor was put, then the last screen
    EXPECT_EQ(grande.vistas, 0);
}

TEST_F(Modelo, MovesPagesAndTheCursorStaysOnScreen) {
    comando::editor m(e, f);
    m.dimensionar(5);
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    m.bajar(6);
    EXPECT_EQ(m.cursor(), 6);
    // The window scrolls only as far as needed to keep the cursor visible, which leaves slot 6 on
    // the bottom row.
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
    m.pagina_abajo();
    EXPECT_EQ(m.cursor(), 11);
    EXPECT_EQ(indices(m).back(), 11);
    m.pagina_arriba();
    // The rows are now 7 to 11 with the cursor at the bottom. The first page up goes to the top
    // row, 7, and the next one moves a full 5 slots, to 2.
    EXPECT_EQ(m.cursor(), 7);
    m.pagina_arriba();
    EXPECT_EQ(m.cursor(), 2);
    EXPECT_EQ(indices(m).front(), 2);
    m.subir(10);
    // Moving up 10 from slot 2 stops at the first slot instead of going below zero.
    EXPECT_EQ(m.cursor(), 0);
    // Slots count from 0, so 20 is one past the last.
    EXPECT_FALSE(m.ir_a(20));
    EXPECT_EQ(m.mensaje(), "no hay registro 20: el archivo tiene 20 registros");
    EXPECT_TRUE(m.ir_a(17));
    // The window ends at the last slot and stays full, rather than leaving blank rows under slot
    // 17.
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{15, 16, 17, 18, 19}));
}

TEST_F(Modelo, TheFilterShowsOnlyItsSlotsAndGoingToAnotherShowsAll) {
    poner(3, 1, 42, "Perez");
    poner(5, 2, 7, "Paz");
    poner(9, 1, 8, "Lopez");
    comando::editor m(e, f);
    m.dimensionar(5);
    // Successive calls go through occupied, deleted, empty and back to all.
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: ocupados");
    // Just two slots in the whole file match, so there are fewer rows than the screen could hold.
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{3, 9}));
    EXPECT_EQ(m.cursor(), 3);
    m.bajar();
    EXPECT_EQ(m.cursor(), 9);
    m.bajar();
    // Slot 9 is the last match, so the cursor stays instead of moving to a slot the filter hides.
    EXPECT_EQ(m.cursor(), 9);
    m.cambiar_filtro();
    // The only deleted slot lies before the cursor, which was at 9, so the change of filter must
    // also look backwards.
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{5}));
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: vacios");
    EXPECT_EQ(indices(m).size(), 5U);
    EXPECT_EQ(m.cursor(), 6); // the next empty slot from where the cursor was
    // Two changes lead from empty through all to occupied, a filter that slot 5, being deleted,
    // does not pass.
    m.cambiar_filtro();
    m.cambiar_filtro();
    EXPECT_TRUE(m.ir_a(5)); // not occupied: the filter gives way
    EXPECT_EQ(m.filtro_actual(), comando::filtro::todos);
    EXPECT_EQ(m.cursor(), 5);
}

TEST_F(Modelo, SearchFindsATextInAnyFieldFromTheCursorOnAndCanBeStopped) {
    poner(2, 1, 42, "Perez", "Juan");
    poner(7, 2, 7, "Paz", "Ana Juana");
    poner(12, 1, 1042, "Ruiz");
    comando::editor m(e, f);
    m.dimensionar(5);
    EXPECT_EQ(m.buscar("Juan"), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 2);
    EXPECT_EQ(m.mensaje(), "hallado en el registro 2");
    // Searching on starts after the cursor, so slot 2 is not found again. Part of a word is
    // enough: Juan matches Ana Juana.
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 7);
    // Slot 7 was outside rows 0 to 4 and becomes the top row.
    EXPECT_EQ(indices(m).front(), 7);
    // The search does not wrap round to slot 2, and a failed search leaves the cursor where it
    // was.
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::no_hallado);
    EXPECT_EQ(m.cursor(), 7);
    EXPECT_EQ(m.mensaje(), "no se encontro: Juan");
    // A number is searched as text: 042 is found inside 1042.
    EXPECT_EQ(m.buscar("042"), comando::hallazgo::hallado); // numbers as listar writes them
    EXPECT_EQ(m.cursor(), 12);
    // A new search includes the slot under the cursor, unlike buscar_siguiente: 12 is found again
    // without moving.
    EXPECT_EQ(m.buscar("0"), comando::hallazgo::hallado); // empty slots hold nothing to find
    EXPECT_EQ(m.cursor(), 12);

    memoria grande(1'000'000, 208);
    comando::editor g(e, grande);
    g.dimensionar(5);
    int llamadas = 0;
    // The callback is asked during a long scan and stops it by returning false, here on its third
    // call.
    g.al_avanzar([&](std::int32_t hecho, std::int32_t total) {
        EXPECT_EQ(total, 1'000'000);
        EXPECT_LT(hecho, total);
        return ++llamadas < 3;
    });
    EXPECT_EQ(g.buscar("x"), comando::hallazgo::detenido);
    EXPECT_EQ(g.mensaje(), "busqueda detenida");
    EXPECT_EQ(g.cursor(), 0);
    // Being stopped at the third call bounds the work to 3 * 4096 = 12,288 slots out of a million.
    EXPECT_LT(grande.vistas, 3 * 4096 + 1);
    g.bajar(3);
    // With the count at 2, the very next call returns false, so the filter's scan stops at its
    // first report. The cursor was moved to 3 beforehand to show that it is kept.
    llamadas = 2;
    g.cambiar_filtro(); // stopped before any occupied slot was found: the filter stays
    EXPECT_EQ(g.mensaje(), "busqueda detenida; filtro: todos");
    EXPECT_EQ(g.filtro_actual(), comando::filtro::todos);
    EXPECT_EQ(g.cursor(), 3);
}

TEST_F(Modelo, TheFormWritesNothingOnABadValueAndTheWholeSlotOnAGoodOne) {
    poner(4, 1, 42, "Perez", "Juan");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(4));
    ASSERT_TRUE(m.abrir_actual());
    // Opening the form takes the lock on the slot, and it is held while the form stays open.
    EXPECT_EQ(f.mios, (std::set<std::int32_t>{4}));
    comando::formulario& forma = m.forma_editable();
    EXPECT_EQ(forma.campos[0].texto, "42");
    EXPECT_EQ(forma.campos[2].texto, "Juan");
    // The edit position starts at the end of the text, so 42 becomes 4 and then 4x.
    forma.campos[0].borrar_atras();
    forma.campos[0].insertar("x");
    forma.actual = 2;
    // A refused value keeps the form open with the slot untouched, so the entry can be corrected
    // and saved again.
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "campo codigo: no es un entero de 32 bits: 4x");
    EXPECT_EQ(m.forma()->actual, 0U); // the cursor goes to the bad field
    EXPECT_EQ(f.slot(4), bytes_de(soporte::slot_cliente(1, 42, "Perez", "Juan")));
    m.forma_editable().campos[0].borrar_atras();
    m.forma_editable().campos[0].insertar("3");
    m.forma_editable().campos[1].texto = "G\xc3\xb3mez";
    EXPECT_TRUE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 4 grabado");
    // A successful save closes the form and releases the lock.
    EXPECT_FALSE(m.forma());
    EXPECT_TRUE(f.mios.empty());
    EXPECT_EQ(f.slot(4), bytes_de(soporte::slot_cliente(1, 43, "G\xc3\xb3mez", "Juan")));
    EXPECT_EQ(m.filas()[4].indice, 4);
    EXPECT_EQ(m.filas()[4].registro, f.slot(4)); // read again after the write
}

TEST_F(Modelo, ASlotAnotherProgramHoldsIsMarkedAndNeitherOpensNorChanges) {
    poner(1, 1, 5, "Sosa");
    // ajenos are slots locked by someone else. They can still be read and shown, but not opened or
    // changed.
    f.ajenos.insert(1);
    comando::editor m(e, f);
    m.dimensionar(5);
    EXPECT_FALSE(m.filas()[0].en_uso);
    EXPECT_TRUE(m.filas()[1].en_uso);
    m.bajar();
    EXPECT_FALSE(m.abrir_actual());
    EXPECT_EQ(m.mensaje(), "Registro en uso");
    EXPECT_FALSE(m.forma());
    m.borrar();
    EXPECT_EQ(m.mensaje(), "Registro en uso");
    // The status byte is still 1: the refused delete wrote nothing.
    EXPECT_EQ(f.slot(1)[0], 1);
    f.ajenos.clear();
    // The in-use mark dates from when the row was read, so a released lock shows only after
    // reading again.
    m.releer();
    EXPECT_FALSE(m.filas()[1].en_uso);
    m.borrar();
    EXPECT_EQ(m.mensaje(), "registro 1 borrado");
    // Deleting changes just the status from 1 to 2. The data stays, and that is what lets
    // recuperar bring the record back.
    EXPECT_EQ(f.slot(1), bytes_de(soporte::slot_cliente(2, 5, "Sosa")));
    m.borrar();
    EXPECT_EQ(m.mensaje(), "el registro 1 esta borrado");
    m.recuperar();
    EXPECT_EQ(f.slot(1)[0], 1);
    m.limpiar();
    EXPECT_EQ(m.mensaje(), "registro 1 limpiado");
    // Wiping clears all 208 bytes, status included, so nothing is left to recover.
    EXPECT_EQ(f.slot(1), std::vector<unsigned char>(208));
    // Each action must give back the lock it took, or other programs would go on finding the slot
    // in use.
    EXPECT_TRUE(f.mios.empty());
}

TEST_F(Modelo, SlotsAFileNoLongerHoldsAreShownUnreadAndNeverWritten) {
    poner(3, 1, 42, "Perez", "Juan");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(3));
    ASSERT_TRUE(m.abrir_actual());
    // Only slots 0 and 1 remain, while the open form still belongs to slot 3.
    f.fin = 2; // another program cuts the file to two slots
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 3: no se pudo grabar: fuera del archivo");
    // The failed save left the form open, so it has to be closed explicitly.
    m.cerrar();
    EXPECT_EQ(f.slots.size(), 1U); // nothing written
    m.releer();
    const auto cols = m.columnas(80);
    const comando::fila_tabla& fila = m.filas()[3];
    // The row keeps its place and number, but its status reads ilegible and its fields are blank,
    // so it cannot be mistaken for an empty slot such as 1.
    EXPECT_EQ(fila.indice, 3);
    EXPECT_EQ(m.celda(fila, cols[1]), "ilegible");
    EXPECT_EQ(m.celda(fila, cols[2]), "");
    EXPECT_EQ(m.celda(m.filas()[1], cols[1]), "vacio");
    m.borrar();
    m.limpiar();
    EXPECT_EQ(m.mensaje(), "registro 3: fuera del archivo");
    // The record is still occupied in the memory behind the file, so neither the delete nor the
    // wipe got through.
    EXPECT_EQ(f.slot(3)[0], 1);
    EXPECT_FALSE(m.abrir_actual());
}

// Slot 0 is occupied, slot 1 deleted and slot 2 empty but locked, so 3 is the first one that can
// be taken. A deleted slot is not reused, since its record may still be recovered.
TEST_F(Modelo, AddOpensTheFirstEmptySlotFromTheCursorAndMarksItOccupied) {
    poner(0, 1, 1, "a");
    poner(1, 2, 2, "b");
    f.ajenos.insert(2); // another program is filling it
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.alta());
    EXPECT_EQ(m.forma()->indice, 3);
    EXPECT_EQ(m.forma()->campos[0].texto, "0");
    m.forma_editable().campos[1].texto = "Nuevo";
    EXPECT_TRUE(m.grabar());
    // Saving sets the status to 1 although the form has no field for it. The codigo nobody typed
    // is stored as 0.
    EXPECT_EQ(f.slot(3), bytes_de(soporte::slot_cliente(1, 0, "Nuevo")));
    EXPECT_EQ(m.cursor(), 3);
}

TEST(ModeloSinEstado, EverySlotIsARecordAndNothingIsDeletedRecoveredOrWiped) {
    comando::esquema e;
    // The record is the two fields and nothing more: 4 + 8 = 12 bytes.
    e.tamano = 12;
    e.estado = comando::estado_registro::ninguno;
    e.campos = {campo_de("codigo", tipo_campo::entero, 0, 4), campo_de("nombre", tipo_campo::texto, 4, 8)};
    memoria f(4, 12);
    f.slots[1] = {2, 0, 0, 0, 'A', 'n', 'a', 0, 0, 0, 0, 0}; // byte 0 is codigo's, not a status
    comando::editor m(e, f);
    m.dimensionar(5);
    const auto cols = m.columnas(80);
    ASSERT_EQ(cols.size(), 3U); // registro and the fields: no estado
    EXPECT_EQ(cols[1].campo, 0);
    EXPECT_EQ(m.celda(m.filas()[0], cols[1]), "0"); // all zeros is a record too
    EXPECT_EQ(m.celda(m.filas()[1], cols[2]), "Ana");
    m.cambiar_filtro();
    EXPECT_EQ(m.filtro_actual(), comando::filtro::todos);
    EXPECT_EQ(m.mensaje(), "este formato no tiene byte de estado");
    m.bajar();
    // The copy catches a write to any slot: one to a slot not filled yet would add an entry to
    // f.slots.
    const auto antes = f.slots;
    // The list holds pointers to member functions, so one loop puts the three actions through the
    // same checks.
    for (const auto& accion : {&comando::editor::borrar, &comando::editor::recuperar, &comando::editor::limpiar}) {
        (m.*accion)();
        EXPECT_EQ(m.mensaje(), "este formato no tiene byte de estado");
        EXPECT_EQ(f.slots, antes);
    }
    // Without a status no slot counts as empty, so there is none to add a record in.
    EXPECT_FALSE(m.alta());
    EXPECT_EQ(f.slots, antes);
    ASSERT_TRUE(m.abrir_actual());
    EXPECT_EQ(m.forma()->campos[0].texto, "2");
    m.forma_editable().campos[0].texto = "258";
    EXPECT_TRUE(m.grabar());
    // 258 is 0x0102, stored low byte first as 2, 1, 0, 0. If saving also set a status of 1 in byte
    // 0, the code would come out as 257.
    EXPECT_EQ(f.slot(1), (std::vector<unsigned char>{2, 1, 0, 0, 'A', 'n', 'a', 0, 0, 0, 0, 0}));
}

TEST_F(Modelo, ColumnsFitTheWidthAndScrollByField) {
    // A copy is widened so that the fixture's own layout keeps its three fields.
    comando::esquema ancho = e;
    ancho.campos.push_back(campo_de("observaciones", tipo_campo::texto, 4, 4));
    comando::editor m(ancho, f);
    const auto cols = m.columnas(80);
    ASSERT_EQ(cols.size(), 5U); // registro, estado and the client fields; observaciones does not fit
    EXPECT_EQ(cols[0].x, 1);
    EXPECT_EQ(cols[2].x, 24);
    EXPECT_EQ(cols[4].campo, 2);
    // The last column ends at 79, inside the width of 80.
    EXPECT_EQ(cols[4].x + cols[4].ancho, 79);
    // Scrolling drops whole fields from the left while registro and estado stay, so index 2 is
    // always the first scrolled field.
    m.columna_derecha(80);
    EXPECT_EQ(m.columnas(80)[2].campo, 1);
    EXPECT_EQ(m.columnas(80).back().campo, 2);
    // Dropping a second field makes room for observaciones, field 3.
    m.columna_derecha(80);
    EXPECT_EQ(m.columnas(80)[2].campo, 2);
    EXPECT_EQ(m.columnas(80).back().campo, 3);
    m.columna_derecha(80); // the last field shows whole: no further
    EXPECT_EQ(m.columnas(80)[2].campo, 2);
    m.columna_izquierda();
    EXPECT_EQ(m.columnas(80)[2].campo, 1);
    EXPECT_EQ(m.columnas(20).size(), 2U); // the fixed columns, the first field cut
    EXPECT_EQ(m.columnas(20)[1].ancho, 9);
}

// ---------------------------------------------------------------- values and text

TEST(Valores, FieldsAreParsedAndCheckedAsImportarDoes) {
    const campo codigo = campo_de("codigo", tipo_campo::entero, 4, 4);
    const campo nombre = campo_de("nombre", tipo_campo::texto, 8, 4);
    struct caso {
        const campo* c;
        std::string texto;
        std::string problema;
    };
    // An integer must be the whole text, with no space, plus sign or newline around it, and must
    // fit in 32 bits. A text field keeps one byte for the closing zero, so 4 bytes hold 3, and a
    // zero inside the text is refused because it would end the text early.
    const caso casos[] = {
        {&codigo, "-2147483648", ""},
        {&codigo, "2147483648", "campo codigo: no es un entero de 32 bits: 2147483648"},
        {&codigo, "", "campo codigo: no es un entero de 32 bits: "},
        {&codigo, " 1", "campo codigo: no es un entero de 32 bits:  1"},
        {&codigo, "+1", "campo codigo: no es un entero de 32 bits: +1"},
        {&codigo, "1\n", "campo codigo: no es un entero de 32 bits: 1\\x0a"},
        {&nombre, "abc", ""},
        {&nombre, "abcd", "campo nombre: texto de 4 bytes; caben 3"},
        {&nombre, std::string("a\0b", 3), "campo nombre: el texto tiene un byte cero"},
    };
    for (const caso& k : casos) {
        // The filler 0xee is neither zero nor any value written here, so touched bytes stand out.
        // codigo takes bytes 4 to 7 and nombre 8 to 11.
        std::vector<unsigned char> r(12, 0xee);
        const auto antes = r;
        EXPECT_EQ(comando::guardar_campo(*k.c, k.texto, r.data()), k.problema) << k.texto;
        if (k.problema.empty()) {
            EXPECT_EQ(comando::texto_campo(*k.c, r.data()), k.texto);
        } else {
            // A refused value must leave the record whole, with nothing partly written.
            EXPECT_EQ(r, antes) << k.texto;
        }
    }
    std::vector<unsigned char> r(12, 0xee);
    ASSERT_EQ(comando::guardar_campo(nombre, "a", r.data()), "");
    // The rest of the field is zeroed, so no bytes of a longer earlier text survive behind the new
    // one.
    EXPECT_EQ(std::vector<unsigned char>(r.begin() + 8, r.end()), (std::vector<unsigned char>{'a', 0, 0, 0}));
}

TEST(Texto, ControlsAreEscapedAndWidthsAreColumns) {
    using comando::salida_terminal;
    struct caso {
        std::string texto;
        std::string en_lineas;   // listar's table, the line mode
        std::string en_pantalla; // the full screen
        int ancho;               // of en_pantalla
    };
    // Literals are split after a hex escape when a hex digit follows, as in ab...cd, because the
    // escape would swallow it. Raw Latin-1 passes in line output but is escaped on the full
    // screen, where Mu\xf1oz takes 2 + 4 + 2 = 8 columns. In the cut character, line output
    // escapes just the byte 0x80, which falls in the C1 range.
    const caso casos[] = {
        {"Perez", "Perez", "Perez", 5},
        {"\x1b]0;t\x07", "\\x1b]0;t\\x07", "\\x1b]0;t\\x07", 12},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b", 6},
        {"a\x7f", "a\\x7f", "a\\x7f", 5},
        {"\x85", "\\x85", "\\x85", 4},             // a raw C1 byte
        {"\x9b[2J", "\\x9b[2J", "\\x9b[2J", 7},    // a raw 8-bit CSI
        {"\xc2\x85", "\\u{0085}", "\\u{0085}", 8}, // C1 as UTF-8
        {"\xc2\x9b", "\\u{009b}", "\\u{009b}", 8},
        {"ab\xe2\x80\xae"
         "cd",
         "ab\\u{202e}cd", "ab\\u{202e}cd", 12}, // right-to-left override
        {"\xe2\x80\xaa", "\\u{202a}", "\\u{202a}", 8},
        {"\xe2\x81\xa6", "\\u{2066}", "\\u{2066}", 8},
        {"\xe2\x81\xa9", "\\u{2069}", "\\u{2069}", 8},
        {"\xe2\x80\xa9", "\xe2\x80\xa9", "\\u{2029}", 8},                                        // no display width
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", 4}, // wide
        {"e\xcc\x81", "e\xcc\x81", "e\xcc\x81", 1},                                              // combining acute
        {"Mu\xf1oz", "Mu\xf1oz", "Mu\\xf1oz", 8},                                                // Latin-1, not UTF-8
        {"\xe2\x80", "\xe2\\x80", "\\xe2\\x80", 8},                                              // a cut character
    };
    for (const caso& k : casos) {
        EXPECT_EQ(comando::para_terminal(k.texto), k.en_lineas) << k.texto;
        EXPECT_EQ(comando::para_terminal(k.texto, salida_terminal::pantalla), k.en_pantalla) << k.texto;
        // The width is measured on the escaped text, since that is what takes up columns.
        EXPECT_EQ(comando::ancho(comando::para_terminal(k.texto, salida_terminal::pantalla)), k.ancho) << k.texto;
    }
    // The ASCII screen also escapes printable characters beyond ASCII.
    EXPECT_EQ(comando::para_terminal("G\xc3\xb3mez", salida_terminal::pantalla_ascii), "G\\u{00f3}mez");
    int usadas = 0;
    // Each of these characters takes 2 columns. The second would need 4 in all, so the cut stops
    // at 2 used of the 3 allowed and does not split it.
    EXPECT_EQ(comando::cortar("\xe6\x97\xa5\xe6\x9c\xac", 3, &usadas), "\xe6\x97\xa5");
    EXPECT_EQ(usadas, 2);
    // The combining accent has no width, so it stays with its e even though both columns are
    // already used.
    EXPECT_EQ(comando::cortar("ae\xcc\x81x", 2), "ae\xcc\x81");
    // Skipping counts columns too: the 2 asked for are one wide character of 3 bytes.
    EXPECT_EQ(comando::saltar("\xe6\x97\xa5"
                              "ab",
                              2),
              "ab");
    // The cursor is a byte offset that must stay on character boundaries. Moving left from 3 goes
    // to 1, past both bytes of the accented letter, and deleting forward removes both.
    comando::linea_editable l{"a\xc3\xb3", 3};
    l.izquierda();
    EXPECT_EQ(l.cursor, 1U);
    l.borrar_adelante();
    EXPECT_EQ(l.texto, "a");
    l.insertar(comando::utf8_de(L'\u65e5'));
    EXPECT_EQ(l.texto, "a\xe6\x97\xa5");
    // Inserting leaves the cursor after the new text, so deleting backwards takes out the whole
    // 3-byte character.
    l.borrar_atras();
    EXPECT_EQ(l.texto, "a");
}

} // namespace
