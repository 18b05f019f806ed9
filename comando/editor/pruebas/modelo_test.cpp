// directo editar's model over slots held in memory (what is read, the
// filter, the search, the form and the locks) and the text shown on the
// screen.
#include "avisos_capturados.hpp"
#include "editar_archivo.hpp"
#include "editar_modelo.hpp"
#include "editar_prueba.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"
#include "terminal.hpp"

#include <directo/diario.hpp>
#include <directo/salidas.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using comando::campo;
using editar_prueba::bytes_de;
using editar_prueba::campo_de;
using editar_prueba::clientes;
using editar_prueba::memoria;

// The slots of the rows now held for the screen, top to bottom: both the view's order and where
// its window stands.
std::vector<std::int64_t> indices(const comando::editor& m) {
    std::vector<std::int64_t> v;
    for (const comando::fila_tabla& f : m.filas()) {
        v.push_back(f.indice);
    }
    return v;
}

// A clock the test moves.
struct reloj_prueba {
    std::chrono::steady_clock::time_point t{};
    comando::editor::reloj funcion() {
        // The function reads t through this object, so the clock has to outlive the editor it is
        // given to and must not be moved in memory.
        return [this] { return t; };
    }
    void pasar(std::chrono::milliseconds d) { t += d; }
};

// Fixture with the client layout and a source of 20 slots of 208 bytes, all empty until poner
// fills some. Each test makes its own editor over them and may change slots, locks or length
// before or after it reads.
class Modelo : public testing::Test {
protected:
    comando::esquema e = clientes();
    memoria f{20, 208};
    reloj_prueba reloj;

    // Writes the map directly, past the editor: before the editor exists it sets up the file,
    // afterwards it plays another program's write. Status 0 is empty, 1 occupied, 2 deleted.
    void poner(std::int64_t i, char estado, std::int32_t codigo, const std::string& apellido,
               const std::string& nombre = "") {
        f.slots[i] = bytes_de(soporte::slot_cliente(estado, codigo, apellido, nombre));
    }
    // Does every piece of work in the background.
    static void terminar(comando::editor& m) {
        // With the latest time there is as the deadline, the clock does not cut the background
        // work short. The ASSERT below ends only this function, not the test that calls it.
        m.trabajar(std::chrono::steady_clock::time_point::max());
        ASSERT_FALSE(m.trabajando());
    }
};

// ---------------------------------------------------------------- the model

TEST_F(Modelo, OnlyTheSlotsOnScreenAreReadWhateverTheFileSize) {
    // The source's counters prove the cost: 21 rows on screen are 21 slots read out of ten
    // million. leidos goes back to 0 before the later moves, so each check counts those moves
    // alone.
    memoria grande(10'000'000, 208);
    comando::editor m(e, grande);
    m.dimensionar(21);
    EXPECT_EQ(grande.leidos, 21);
    EXPECT_EQ(grande.lecturas, 1); // in one read
    EXPECT_EQ(indices(m).front(), 0);
    grande.leidos = 0;
    m.al_final();
    EXPECT_EQ(m.cursor(), 9'999'999);
    // The last screen of 21 rows begins at 10,000,000 - 21 = 9,999,979.
    EXPECT_EQ(indices(m).front(), 9'999'979);
    EXPECT_EQ(grande.leidos, 21 * 2); // the rows where the cursor was put, then the last screen
    grande.leidos = 0;
    m.pagina_arriba();
    m.pagina_arriba();
    EXPECT_EQ(grande.leidos, 21 * 3);
}

TEST_F(Modelo, MovesPagesAndTheCursorStaysOnScreen) {
    comando::editor m(e, f);
    m.dimensionar(5);
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    m.bajar(6);
    EXPECT_EQ(m.cursor(), 6);
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    m.pagina_abajo();
    EXPECT_EQ(m.cursor(), 11);
    EXPECT_EQ(indices(m).back(), 11);
    // The first page up ends at 7, the top of the rows 7 to 11 then on screen; the next goes back
    // five, to 2.
    m.pagina_arriba();
    EXPECT_EQ(m.cursor(), 7);
    m.pagina_arriba();
    EXPECT_EQ(m.cursor(), 2);
    EXPECT_EQ(indices(m).front(), 2);
    m.subir(10);
    EXPECT_EQ(m.cursor(), 0);
    EXPECT_FALSE(m.ir_a(20));
    EXPECT_EQ(m.mensaje(), "no hay registro 20: el archivo tiene 20 registros");
    EXPECT_TRUE(m.ir_a(17));
    // Slot 17 comes up in the middle of the five rows, which here are also the last of the file.
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{15, 16, 17, 18, 19}));
}

TEST_F(Modelo, WhatIsOnScreenIsWhatIsInTheFileWithinASecondAndAfterEveryMove) {
    poner(2, 1, 42, "Perez", "Juan");
    poner(7, 1, 8, "Lopez");
    comando::editor m(e, f, reloj.funcion());
    m.dimensionar(5);
    // Another program writes a row on screen.
    poner(2, 1, 43, "Perez", "Juana");
    reloj.pasar(std::chrono::milliseconds(999));
    // The rows are read again once a second: at 999 ms one is left and the old bytes must still
    // show; one more and slot 2 is read anew.
    EXPECT_EQ(m.hasta_releer(), std::chrono::milliseconds(1));
    m.al_pasar_el_tiempo();
    EXPECT_EQ(m.filas()[2].registro, bytes_de(soporte::slot_cliente(1, 42, "Perez", "Juan")));
    reloj.pasar(std::chrono::milliseconds(1));
    m.al_pasar_el_tiempo();
    EXPECT_EQ(m.filas()[2].registro, f.slot(2));
    // A row whose bytes changed between two readings is marked until marca_cambio has passed; slot
    // 1 did not change, so it is not. The mark wears off by time alone.
    EXPECT_TRUE(m.marcada(m.filas()[2]));
    EXPECT_FALSE(m.marcada(m.filas()[1]));
    reloj.pasar(comando::editor::marca_cambio);
    EXPECT_FALSE(m.marcada(m.filas()[2]));
    // A key that moves the view reads the rows it shows, with no wait.
    m.pagina_abajo();
    m.pagina_abajo();
    poner(9, 2, 9, "Ruiz");
    m.pagina_arriba();
    EXPECT_EQ(indices(m).front(), 5);
    EXPECT_EQ(m.filas()[4].registro, f.slot(9));
    poner(7, 2, 8, "Lopez");
    // The cursor goes from 5 to 6 and the rows stay 5 to 9, yet they are read again: slot 7 shows
    // its new bytes.
    m.bajar();
    EXPECT_EQ(m.filas()[2].registro, f.slot(7));
    // Cut short: the rows past its end are gone, and marked so.
    f.fin = 7;
    reloj.pasar(comando::editor::cada_relectura);
    m.al_pasar_el_tiempo();
    const auto cols = m.columnas(80);
    // The file now holds slots 0 to 6, so of the rows 5 to 9 the second is still there and empty,
    // and the third, slot 7, is not. Its bytes remain in the map, but its fields must show blank,
    // and the loss counts as a change.
    EXPECT_EQ(m.celda(m.filas()[1], cols[1]), "vacio");
    EXPECT_EQ(m.filas()[2].leida, comando::lectura::fuera);
    EXPECT_EQ(m.celda(m.filas()[2], cols[1]), "no existe");
    EXPECT_EQ(m.celda(m.filas()[2], cols[3]), "");
    EXPECT_TRUE(m.marcada(m.filas()[2]));
    // Grown: the table takes the new slots.
    f.fin = 25;
    reloj.pasar(comando::editor::cada_relectura);
    m.al_pasar_el_tiempo();
    // The source's own cantidad() stays at 20 whatever fin is, so the editor can only learn of the
    // 25 slots by reading past the end it knew.
    EXPECT_EQ(m.cantidad(), 25);
    m.al_final();
    EXPECT_EQ(m.cursor(), 24);
}

TEST_F(Modelo, TheFilterShowsOnlyItsSlotsCountsThemAndGoingToAnotherShowsAll) {
    poner(3, 1, 42, "Perez");
    poner(5, 2, 7, "Paz");
    poner(9, 1, 8, "Lopez");
    comando::editor m(e, f);
    m.dimensionar(5);
    EXPECT_FALSE(m.trabajando()); // every row passes: nothing to count
    // Each call takes the next status filter: all, occupied, deleted, empty, and all again. Under
    // a filter the slots must be gone through to be counted, so filas_que_pasan holds nothing
    // until the background work ends. The cursor leaves slot 0 for the first that passes.
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: ocupados");
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{3, 9}));
    EXPECT_EQ(m.cursor(), 3);
    EXPECT_FALSE(m.filas_que_pasan());
    EXPECT_EQ(m.progreso(), "contando filas 0%");
    terminar(m);
    EXPECT_EQ(m.filas_que_pasan(), 2);
    m.bajar();
    EXPECT_EQ(m.cursor(), 9);
    // Slot 9 becomes deleted and drops out of the occupied rows: the count goes from 2 to 1 with
    // no further background work, and the cursor falls back to 3, the row left.
    m.borrar(); // leaves the filter: one row less
    EXPECT_EQ(m.filas_que_pasan(), 1);
    EXPECT_EQ(m.cursor(), 3);
    m.cambiar_filtro();
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{5, 9}));
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: vacíos");
    EXPECT_EQ(indices(m).size(), 5U);
    EXPECT_EQ(m.cursor(), 6); // the next empty slot from where the cursor was
    m.detener();
    EXPECT_EQ(m.mensaje(), "cuenta de filas detenida");
    EXPECT_FALSE(m.trabajando());
    m.cambiar_filtro();
    m.cambiar_filtro();
    EXPECT_TRUE(m.ir_a(5)); // not occupied: the filter gives way
    EXPECT_EQ(m.filtro_actual(), comando::filtro_estado::todos);
    EXPECT_EQ(m.cursor(), 5);
}

TEST_F(Modelo, SearchIgnoresCaseAndAccentsGoesOnFromTheOtherEndAndLooksInOneFieldOrAValue) {
    poner(1, 1, 1042, "Perezoso");
    poner(3, 1, 42, "P\xc3\xa9rez", "Juan");
    poner(6, 2, 7,
          "\xc3\x91"
          "and\xc3\xba",
          "Ana");
    poner(12, 1, -5, "Ruiz");
    comando::editor m(e, f);
    m.dimensionar(5);
    struct caso {
        std::string texto;
        bool exacta;
        std::int64_t desde;
        std::int64_t hallado; // -1: not found
        std::string mensaje;
    };
    // Past the last slot the search goes on from the first, and the message says so. A plain text
    // may be part of a value; a condition on a field compares the whole value, so apellido=perez
    // passes over Perezoso and nombre=juana does not find Juan. Apellido != perez from slot 2
    // stops at 6: slot 3 is equal once folded, and 4 and 5 are empty, so their blank fields do not
    // count. Some literals are split where the next letter would be read as one more digit of a
    // hex escape.
    const caso casos[] = {
        {"\xc3\xb1"
         "and\xc3\xba",
         false, 0, 6, "hallado en el registro 6"},
        {"NANDU", false, 0, 6, "hallado en el registro 6"},
        {"perez", false, 2, 3, "hallado en el registro 3"},
        {"perez", true, 2, -1, "no se encontr\xc3\xb3: perez"},
        {"P\xc3\xa9rez", true, 0, 3, "hallado en el registro 3"},
        {"P\xc3\xa9rez", false, 9, 1, "hallado en el registro 1 (la b\xc3\xbasqueda sigui\xc3\xb3 desde el principio)"},
        {"borr", false, 0, 6, "hallado en el registro 6"},        // the status too
        {"vac", false, 1, 2, "hallado en el registro 2"},         // an empty slot shows its status only
        {"codigo = 42", false, 0, 3, "hallado en el registro 3"}, // a value, not a text: 1042 is not 42
        {"codigo=042", false, 4, 3, "hallado en el registro 3 (la b\xc3\xbasqueda sigui\xc3\xb3 desde el principio)"},
        {"codigo > 100", false, 2, 1, "hallado en el registro 1 (la b\xc3\xbasqueda sigui\xc3\xb3 desde el principio)"},
        {"codigo<0", false, 0, 12, "hallado en el registro 12"},
        {"apellido=perez", false, 0, 3, "hallado en el registro 3"},
        {"Apellido != perez", false, 2, 6, "hallado en el registro 6"},
        {"estado=borrado", false, 0, 6, "hallado en el registro 6"},
        {"nombre=juana", false, 0, -1, "no se encontr\xc3\xb3: nombre=juana"},
        {"codigo = x", false, 0, -1, "campo codigo: no es un entero de 32 bits: x"},
        {"apellido < b", false, 0, -1, "campo apellido: < y > comparan n\xc3\xbameros y fechas"},
        {"a=b", false, 0, -1, "no se encontr\xc3\xb3: a=b"}, // no field a: a text
    };
    for (const caso& k : casos) {
        // One editor runs all the cases, so the cursor and exacta are set anew each time. A search
        // that fails must leave the cursor where it was.
        ASSERT_TRUE(m.ir_a(k.desde));
        m.poner_exacta(k.exacta);
        const comando::hallazgo h = m.buscar(k.texto);
        EXPECT_EQ(h == comando::hallazgo::hallado, k.hallado >= 0) << k.texto;
        EXPECT_EQ(m.cursor(), k.hallado >= 0 ? k.hallado : k.desde) << k.texto;
        EXPECT_EQ(m.mensaje(), k.mensaje) << k.texto;
    }
    m.poner_exacta(false);
    ASSERT_TRUE(m.ir_a(0));
    EXPECT_EQ(m.buscar("perez"), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 1);
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 3);
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 1);
    EXPECT_EQ(m.mensaje(), "hallado en el registro 1 (la b\xc3\xbasqueda sigui\xc3\xb3 desde el principio)");
    EXPECT_EQ(m.buscar_anterior(), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 3);
    EXPECT_EQ(m.mensaje(), "hallado en el registro 3 (la b\xc3\xbasqueda sigui\xc3\xb3 desde el final)");

    memoria grande(1'000'000, 208);
    comando::editor g(e, grande);
    g.dimensionar(5);
    int llamadas = 0;
    // The search reports its progress through this function and goes on while it returns true. The
    // third call returns false and stops it: the cursor stays at 0 and fewer than 4 * 4096 =
    // 16,384 of the million slots have been read.
    g.al_avanzar([&](std::int64_t hecho, std::int64_t total) {
        EXPECT_EQ(total, 1'000'000);
        EXPECT_LT(hecho, total);
        return ++llamadas < 3;
    });
    EXPECT_EQ(g.buscar("x"), comando::hallazgo::detenido);
    EXPECT_EQ(g.mensaje(), "b\xc3\xbasqueda detenida");
    EXPECT_EQ(g.cursor(), 0);
    EXPECT_LT(grande.leidos, 4 * 4096);
    g.bajar(3);
    // The function shares llamadas, so from 2 its very next call returns false: the look for an
    // occupied slot that the new filter needs is stopped at its first report.
    llamadas = 2;
    g.cambiar_filtro(); // stopped before any occupied slot was found: the filter stays
    EXPECT_EQ(g.mensaje(), "b\xc3\xbasqueda detenida; filtro: todos");
    EXPECT_EQ(g.filtro_actual(), comando::filtro_estado::todos);
    EXPECT_EQ(g.cursor(), 3);
}

TEST_F(Modelo, AFilterBySearchShowsOnlyWhereItIsFoundAndCountsThem) {
    poner(1, 1, 1042, "Perezoso");
    poner(3, 1, 42, "P\xc3\xa9rez", "Juan");
    poner(6, 2, 7, "PEREZ", "Ana");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.filtrar("perez"));
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{1, 3, 6}));
    EXPECT_EQ(m.mensaje(), "filtro: perez");
    terminar(m);
    EXPECT_EQ(m.filas_que_pasan(), 3);
    // The two filters hold together: slot 6 has the text but is deleted, so only 1 and 3 stay.
    m.cambiar_filtro(); // and occupied
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{1, 3}));
    terminar(m);
    EXPECT_EQ(m.filas_que_pasan(), 2);
    EXPECT_FALSE(m.filtrar("codigo < x"));
    EXPECT_EQ(m.mensaje(), "campo codigo: no es un entero de 32 bits: x");
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{1, 3})); // the filter stays
    // An empty text takes off the search but not the status filter. The rows are the same two
    // because 1 and 3 are all the occupied slots there are.
    ASSERT_TRUE(m.filtrar(""));
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{1, 3}));
    terminar(m);
    EXPECT_EQ(m.filas_que_pasan(), 2);
}

TEST_F(Modelo, TheFormWritesOnlyWhatChangedAndNothingOnABadValue) {
    poner(4, 1, 42, "Perez", "Juan");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(4));
    ASSERT_TRUE(m.abrir_actual());
    EXPECT_EQ(f.mios, (std::set<std::int64_t>{4}));
    comando::formulario& forma = m.forma_editable();
    EXPECT_EQ(forma.campos[0].texto, "42");
    EXPECT_EQ(forma.campos[2].texto, "Juan");
    // The text 42 becomes 4 and then 4x, no integer. The current field is set to the last one so
    // that the refused save can be seen to move it back to the bad one.
    forma.campos[0].borrar_atras();
    forma.campos[0].insertar("x");
    forma.actual = 2;
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "campo codigo: no es un entero de 32 bits: 4x");
    EXPECT_EQ(m.forma()->actual, 0U); // the cursor goes to the bad field
    EXPECT_EQ(f.slot(4), bytes_de(soporte::slot_cliente(1, 42, "Perez", "Juan")));
    m.forma_editable().campos[0].borrar_atras();
    m.forma_editable().campos[0].insertar("3");
    m.forma_editable().campos[1].texto = "G\xc3\xb3mez";
    EXPECT_TRUE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 4 grabado");
    EXPECT_FALSE(m.forma());
    EXPECT_TRUE(f.mios.empty());
    EXPECT_EQ(f.slot(4), bytes_de(soporte::slot_cliente(1, 43, "G\xc3\xb3mez", "Juan")));
    EXPECT_EQ(m.filas()[4].registro, f.slot(4));
    EXPECT_FALSE(m.marcada(m.filas()[4])); // its own write is no change by another

    // A text its field would not take (no terminator): left as it is, its
    // bytes stay, and the other fields can be saved.
    std::vector<unsigned char> roto = bytes_de(soporte::slot_cliente(1, 7, "", "Ana"));
    // All 100 bytes of apellido are z, with no zero among them, while a text stored there may take
    // 99 at most. If saving stored every field again, this one would be refused and hold back the
    // change of nombre; only fields whose text changed are stored.
    std::fill(roto.begin() + 8, roto.begin() + 108, 'z');
    f.slots[5] = roto;
    ASSERT_TRUE(m.ir_a(5));
    ASSERT_TRUE(m.abrir_actual());
    EXPECT_EQ(m.forma()->campos[1].texto, std::string(100, 'z'));
    m.forma_editable().campos[2].texto = "Eva";
    EXPECT_TRUE(m.grabar());
    roto[108] = 'E';
    roto[109] = 'v';
    roto[110] = 'a';
    EXPECT_EQ(f.slot(5), roto);
}

TEST_F(Modelo, AnEmptySlotsFormStartsFromZeroValuesThatTypingReplaces) {
    comando::editor m(e, f);
    m.dimensionar(5);
    // Slot 0 is all zeros, so codigo opens as 0, already selected: the first character typed
    // replaces it and ends the selection, and the second goes after it, giving -5 and not 0-5.
    ASSERT_TRUE(m.abrir_actual());
    comando::linea_editable& codigo = m.forma_editable().campos[0];
    EXPECT_EQ(codigo.texto, "0");
    EXPECT_TRUE(codigo.seleccionada);
    codigo.insertar("-");
    codigo.insertar("5");
    EXPECT_EQ(codigo.texto, "-5");
    EXPECT_TRUE(m.grabar());
    EXPECT_EQ(f.slot(0), bytes_de(soporte::slot_cliente(1, -5, "")));
}

// An empty slot may still hold a record's old bytes (another program
// emptied it by its status byte alone). Its form shows the values of zero
// bytes, so a field left as the form showed it saves zero bytes, never the
// old value the form did not show; bytes no field describes stay.
TEST_F(Modelo, AnEmptySlotsOldBytesAreNotSavedUnderFieldsTheFormShowedBlank) {
    poner(3, 0, 42, "Perez", "Juan");
    f.slots[3][1] = 'x'; // no field describes bytes 1 to 3
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(3));
    ASSERT_TRUE(m.abrir_actual());
    EXPECT_EQ(m.forma()->campos[0].texto, "0");
    EXPECT_EQ(m.forma()->campos[1].texto, "");
    m.forma_editable().actual = 2;
    m.forma_editable().campos[2].insertar("Ana");
    EXPECT_TRUE(m.grabar());
    std::vector<unsigned char> esperado = bytes_de(soporte::slot_cliente(1, 0, "", "Ana"));
    esperado[1] = 'x';
    EXPECT_EQ(f.slot(3), esperado);

    // As the fuzz target found it: a date of seconds since 1970 and an
    // integer of one byte, with a byte no field describes after each.
    comando::esquema fechas;
    fechas.nombre = "fechas";
    fechas.tamano = 8;
    fechas.campos = {campo_de("c0", "fecha", 1, 4), campo_de("c1", "entero", 6, 1)};
    memoria g{3, 8};
    // By the layout, bytes 1 to 4 are the date, 6 is the integer, and 5 and 7 belong to no field.
    // With status 0 the form shows the zero values; saving it untouched writes zeros to both
    // fields and keeps bytes 5 and 7.
    g.slots[2] = {0, 0x36, 0x08, 0x07, 0x09, 0x09, 0x05, 0x06};
    comando::editor n(fechas, g);
    n.dimensionar(3);
    ASSERT_TRUE(n.ir_a(2));
    ASSERT_TRUE(n.abrir_actual());
    EXPECT_EQ(n.forma()->campos[0].texto, "");
    EXPECT_EQ(n.forma()->campos[1].texto, "0");
    EXPECT_TRUE(n.grabar());
    EXPECT_EQ(g.slot(2), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0x09, 0, 0x06}));

    // A field whose zero bytes hold no value (a packed decimal's) shows
    // blank: left so, the form is not saved, for the record would not pass
    // the check; given a value, it is.
    comando::esquema empaquetado;
    empaquetado.nombre = "empaquetado";
    empaquetado.tamano = 17;
    campo fecha = campo_de("c0", "fecha", 1, 12);
    fecha.patron = "%Y%m%d%H%M";
    fecha.partes = 5;
    // Where each part of the pattern begins in the 12 bytes: year at 0, month at 4, day at 6, hour
    // at 8, minute at 10. The sixth, -1, is a part the pattern does not have.
    fecha.donde_partes = {0, 4, 6, 8, 10, -1};
    campo decimal = campo_de("c1", "decimal", 14, 2);
    decimal.formato = comando::formato_decimal::empaquetado;
    empaquetado.campos = {fecha, decimal};
    memoria h{1, 17};
    comando::editor o(empaquetado, h);
    o.dimensionar(1);
    ASSERT_TRUE(o.abrir_actual());
    // A packed decimal keeps its sign in its last half byte, and 0 is no sign, so two zero bytes
    // are no number and the field opens blank. The refused save leaves the form open on that field
    // and the slot all zeros.
    EXPECT_EQ(o.forma()->campos[1].texto, "");
    EXPECT_FALSE(o.grabar());
    EXPECT_EQ(o.mensaje(), "el campo c1 no es un decimal empaquetado válido (escriba un valor)");
    EXPECT_EQ(o.forma()->actual, 1U);
    EXPECT_EQ(h.slot(0), std::vector<unsigned char>(17, 0));
    o.forma_editable().campos[1].insertar("5");
    EXPECT_TRUE(o.grabar());
    std::vector<unsigned char> con_valor(17, 0);
    con_valor[0] = 1;
    // 5 in two bytes is 00 5C: the digits 0, 0 and 5, then C for a positive sign. Byte 14 is the
    // 00, already there.
    con_valor[15] = 0x5C;
    EXPECT_EQ(h.slot(0), con_valor);
}

TEST_F(Modelo, ASlotAnotherProgramHoldsIsMarkedAndNeitherOpensNorChanges) {
    poner(1, 1, 5, "Sosa");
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
    EXPECT_EQ(f.slot(1)[0], 1);
    f.ajenos.clear();
    m.releer();
    EXPECT_FALSE(m.filas()[1].en_uso);
    m.borrar();
    EXPECT_EQ(m.mensaje(), "registro 1 borrado");
    // Deleting changes the status to 2 and nothing else, which is why recuperar can bring the
    // record back whole. limpiar is the one that loses it: all 208 bytes become zero.
    EXPECT_EQ(f.slot(1), bytes_de(soporte::slot_cliente(2, 5, "Sosa")));
    m.borrar();
    EXPECT_EQ(m.mensaje(), "el registro 1 est\xc3\xa1 borrado");
    m.recuperar();
    EXPECT_EQ(f.slot(1)[0], 1);
    m.limpiar();
    EXPECT_EQ(m.mensaje(), "registro 1 limpiado");
    EXPECT_EQ(f.slot(1), std::vector<unsigned char>(208));
    EXPECT_TRUE(f.mios.empty());
}

TEST_F(Modelo, SlotsAFileNoLongerHoldsAreNeverWritten) {
    poner(3, 1, 42, "Perez", "Juan");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(3));
    ASSERT_TRUE(m.abrir_actual());
    m.forma_editable().campos[0].texto = "7";
    f.fin = 2; // another program cuts the file to two slots
    // The source's grabar does not look at fin, so the refusal has to come from the editor, which
    // must find out that the slot is gone before it writes.
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 3: no se pudo grabar: fuera del archivo");
    m.cerrar();
    EXPECT_EQ(f.slot(3), bytes_de(soporte::slot_cliente(1, 42, "Perez", "Juan")));
    m.borrar();
    EXPECT_EQ(m.mensaje(), "registro 3: fuera del archivo");
    m.limpiar();
    EXPECT_EQ(f.slot(3)[0], 1);
    EXPECT_FALSE(m.abrir_actual());
    // Not even with leave to overwrite: slot 1 exists, but the slot to copy from is gone.
    EXPECT_EQ(m.copiar(1, true), comando::copia::no_hecha);
}

TEST_F(Modelo, AddOpensTheFirstEmptySlotFromTheCursorOrANewOneAtTheEnd) {
    poner(0, 1, 1, "a");
    poner(1, 2, 2, "b");
    f.ajenos.insert(2); // another program is filling it
    comando::editor m(e, f);
    m.dimensionar(5);
    // From the cursor at 0, the occupied slot 0, the deleted 1 and the locked 2 are passed over,
    // so the form opens on 3. A deleted slot still holds a record that can be recovered, and is
    // not reused.
    ASSERT_TRUE(m.alta());
    EXPECT_EQ(m.forma()->indice, 3);
    EXPECT_EQ(m.forma()->campos[0].texto, "0");
    m.forma_editable().campos[1].texto = "Nuevo";
    EXPECT_TRUE(m.grabar());
    EXPECT_EQ(f.slot(3), bytes_de(soporte::slot_cliente(1, 0, "Nuevo")));
    EXPECT_EQ(m.cursor(), 3);

    // The form is for slot 20, one past the last, and locks that number before the slot exists, so
    // that another program can see the place is being filled.
    ASSERT_TRUE(m.alta_al_final());
    EXPECT_EQ(m.forma()->indice, 20);
    EXPECT_TRUE(f.mios.count(20));
    m.forma_editable().campos[1].texto = "Final";
    EXPECT_TRUE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 20 agregado al final");
    EXPECT_EQ(f.fin, 21);
    EXPECT_EQ(m.cantidad(), 21);
    EXPECT_EQ(m.cursor(), 20);
    EXPECT_EQ(f.slot(20), bytes_de(soporte::slot_cliente(1, 0, "Final")));
    // Another program adds one meanwhile: nothing is written over it.
    ASSERT_TRUE(m.alta_al_final());
    f.fin = 22;
    // The form was opened for slot 21, but fin is 22, so agregar answers that the place is taken.
    // Slot 21 keeps what the other program put there, here zeros.
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 21: no se pudo agregar: Registro en uso");
    m.cerrar();
    EXPECT_EQ(f.slot(21), std::vector<unsigned char>(208));
    f.ajenos.insert(23);
    f.fin = 23;
    EXPECT_FALSE(m.alta_al_final());
    EXPECT_EQ(m.mensaje(), "otro programa est\xc3\xa1 agregando un registro al final");
}

TEST_F(Modelo, UndoPutsBackEachKindOfChangeUnlessAnotherProgramChangedTheSlotSince) {
    poner(2, 1, 42, "Perez", "Juan");
    poner(4, 2, 7, "Paz");
    const auto inicio = f.slots;
    comando::editor m(e, f);
    m.dimensionar(10);
    ASSERT_TRUE(m.ir_a(2));
    ASSERT_TRUE(m.abrir_actual());
    m.forma_editable().campos[1].texto = "Gomez";
    ASSERT_TRUE(m.grabar()); // a write
    m.borrar();              // a delete
    ASSERT_TRUE(m.ir_a(4));
    m.recuperar();                                        // a recovery
    m.limpiar();                                          // a wipe
    ASSERT_EQ(m.copiar(6, false), comando::copia::hecha); // a copy of the (now empty) slot 4
    ASSERT_TRUE(m.alta_al_final());                       // an added slot
    ASSERT_TRUE(m.grabar());
    ASSERT_EQ(f.fin, 21);
    // The six changes are undone from the last to the first, one per call. Undoing an added slot
    // empties it but does not cut the file, so slot 20 becomes zeros.
    EXPECT_TRUE(m.deshacer());
    EXPECT_EQ(m.mensaje(), "deshecho: registro 20 vac\xc3\xado (el archivo conserva su largo)");
    EXPECT_EQ(f.slot(20), std::vector<unsigned char>(208));
    EXPECT_TRUE(m.deshacer()); // the copy
    // Both slots of the copy were empty, so the bytes tell nothing here; the cursor going to 6
    // shows which change was undone.
    EXPECT_EQ(m.cursor(), 6);
    EXPECT_TRUE(m.deshacer()); // the wipe
    EXPECT_EQ(f.slot(4), bytes_de(soporte::slot_cliente(1, 7, "Paz")));
    EXPECT_TRUE(m.deshacer()); // the recovery
    EXPECT_EQ(f.slot(4), inicio.at(4));
    EXPECT_TRUE(m.deshacer()); // the delete
    EXPECT_EQ(m.mensaje(), "deshecho: registro 2 como estaba");
    EXPECT_EQ(f.slot(2), bytes_de(soporte::slot_cliente(1, 42, "Gomez", "Juan")));
    // Another program writes the slot: the last change stays.
    poner(2, 1, 99, "Otro");
    // The change left is the first save, which had put Gomez in slot 2. The slot no longer holds
    // those bytes, so putting Perez back would destroy the other program's write. The change is
    // refused and also forgotten: the next call finds nothing to undo.
    EXPECT_FALSE(m.deshacer());
    EXPECT_EQ(m.mensaje(), "no se deshace: otro programa cambi\xc3\xb3 el registro 2 despu\xc3\xa9s");
    EXPECT_EQ(f.slot(2), bytes_de(soporte::slot_cliente(1, 99, "Otro")));
    EXPECT_FALSE(m.deshacer());
    EXPECT_EQ(m.mensaje(), "nada que deshacer");
    EXPECT_EQ(f.slot(6), std::vector<unsigned char>(208));
    EXPECT_TRUE(f.mios.empty());
}

TEST_F(Modelo, ARecordIsCopiedOverAnotherOnlyWhenItMayBeReplaced) {
    poner(2, 1, 42, "Perez", "Juan");
    poner(5, 1, 7, "Paz");
    comando::editor m(e, f);
    m.dimensionar(10);
    ASSERT_TRUE(m.ir_a(2));
    // The second argument says whether a slot that is not empty may be replaced. Without it the
    // answer is ocupado and nothing is written, so a caller can ask and try again with true.
    EXPECT_EQ(m.copiar(5, false), comando::copia::ocupado);
    EXPECT_EQ(m.mensaje(), "el registro 5 no est\xc3\xa1 vac\xc3\xado");
    EXPECT_EQ(f.slot(5), bytes_de(soporte::slot_cliente(1, 7, "Paz")));
    EXPECT_EQ(m.copiar(5, true), comando::copia::hecha);
    EXPECT_EQ(m.mensaje(), "registro 2 copiado al registro 5");
    EXPECT_EQ(f.slot(5), f.slot(2));
    EXPECT_EQ(m.cursor(), 5);
    EXPECT_EQ(m.copiar(20, false), comando::copia::no_hecha);
    EXPECT_EQ(m.mensaje(), "no hay registro 20: el archivo tiene 20 registros");
    f.ajenos.insert(7);
    // Slot 7 is empty, so it is the lock alone that stops this copy, whose source is now slot 5.
    EXPECT_EQ(m.copiar(7, false), comando::copia::no_hecha);
    EXPECT_EQ(m.mensaje(), "Registro en uso");
}

TEST_F(Modelo, TheViewIsSortedByAColumnInTheBackgroundAndKeepsItsRow) {
    poner(1, 1, 30,
          "\xc3\x91"
          "and\xc3\xba");
    poner(3, 1, -2, "alvarez");
    poner(5, 2, 10, "Zapata");
    poner(8, 1, 10, "nunez");
    comando::editor m(e, f);
    m.dimensionar(6);
    m.cambiar_filtro(); // the occupied ones
    terminar(m);
    ASSERT_TRUE(m.ir_a(8));
    m.ordenar(false); // by codigo, the current column
    EXPECT_EQ(m.progreso(), "ordenando por codigo 0%");
    terminar(m);
    EXPECT_EQ(m.orden(), "codigo ascendente");
    EXPECT_EQ(m.mensaje(), "orden: codigo ascendente (3 filas)");
    // As numbers, -2, 10 and 30 give slots 3, 8 and 1; slot 5 is deleted and stays out. The cursor
    // keeps to its record, slot 8, wherever that row goes.
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{3, 8, 1}));
    EXPECT_EQ(m.cursor(), 8);
    m.columna_derecha();
    m.ordenar(true);
    terminar(m);
    // Folded, the names are nunez, nandu and alvarez; by raw bytes Ñandú, which begins with 0xC3,
    // would come first in this descending order.
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{8, 1, 3})); // nunez, Ñandú, alvarez
    m.al_principio();
    EXPECT_EQ(m.cursor(), 8);
    m.bajar();
    EXPECT_EQ(m.cursor(), 1);
    EXPECT_EQ(m.buscar("alv"), comando::hallazgo::hallado); // in the view's order
    EXPECT_EQ(m.cursor(), 3);
    m.cambiar_filtro(); // another filter: slot order again
    EXPECT_EQ(m.orden(), "");
    EXPECT_EQ(m.mensaje(), "filtro: borrados; orden: por registro");
    m.cambiar_filtro();
    m.cambiar_filtro();
    // From apellido, three steps left pass codigo and estado and reach registro. registro is
    // column -1 and estado -2; the fields count from 0.
    m.columna_izquierda();
    m.columna_izquierda();
    m.columna_izquierda();
    EXPECT_EQ(m.columna_actual(), -1);
    const std::int64_t estaba = m.cursor();
    // Slots are already in order by number, so going backwards needs no sort and leaves no
    // background work; the first row is then 19, the last slot.
    m.ordenar(true); // by registro: the file's order backwards
    EXPECT_FALSE(m.trabajando());
    EXPECT_EQ(m.cursor(), estaba);
    EXPECT_EQ(m.orden(), "registro descendente");
    m.al_principio();
    EXPECT_EQ(indices(m).front(), 19);
    EXPECT_EQ(indices(m)[1], 18);
    m.ordenar(false);
    EXPECT_EQ(m.orden(), "");
    m.al_principio();
    EXPECT_EQ(indices(m).front(), 0);
    m.columna_derecha();
    m.ordenar(false); // by estado
    m.detener();
    EXPECT_EQ(m.mensaje(), "orden detenido");
    EXPECT_EQ(m.orden(), "");
}

TEST_F(Modelo, AColumnsValuesAreCountedInTheBackground) {
    poner(1, 1, 30, "Paz");
    poner(3, 1, 31, "Paz");
    poner(5, 2, 32, "Ruiz");
    poner(8, 1, 33, "Paz");
    comando::editor m(e, f);
    m.dimensionar(6);
    m.columna_derecha(); // apellido
    m.contar_valores();
    EXPECT_EQ(m.progreso(), "contando los valores de apellido 0%");
    EXPECT_FALSE(m.tomar_frecuencias());
    terminar(m);
    const std::optional<comando::tabla_frecuencias> t = m.tomar_frecuencias();
    ASSERT_TRUE(t);
    EXPECT_FALSE(m.tomar_frecuencias()); // given once
    EXPECT_TRUE(t->exacta);
    // All 20 slots count, the deleted Ruiz too: 16 empty, 3 with Paz and 1 with Ruiz, hence three
    // values.
    EXPECT_EQ(t->total, 20U);
    EXPECT_EQ(t->campo, 1);
    ASSERT_EQ(t->valores.size(), 3U);
    // The first byte of a value tells its kind, 0 for an empty slot and 1 for a field's text, so a
    // record whose text is v is not counted with the empty slots. The zero byte is built apart
    // because a plain literal would end at it.
    EXPECT_EQ(t->valores[0].valor, std::string(1, '\0') + "v"); // the 16 empty slots
    EXPECT_EQ(t->valores[0].cuenta, 16U);
    EXPECT_EQ(t->valores[1].valor, "\x01Paz");
    EXPECT_EQ(t->valores[1].cuenta, 3U);
    ASSERT_TRUE(m.filtrar_valor(1, "Paz"));
    EXPECT_EQ(indices(m), (std::vector<std::int64_t>{1, 3, 8}));
}

// Whichever write stops short, the file must end either as it was, 624 bytes, or with the whole
// new slot, 832, and no journal may remain.
TEST(ArchivoEditado, ASlotAddedAtTheEndIsAllOrNothingWhateverWriteFails) {
    const soporte::directorio_temporal dir;
    const std::string base =
        editar_prueba::con_slot(editar_prueba::clientes_vacios(3), 1, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    const std::string nuevo = soporte::slot_cliente(1, 0, "Final");
    const comando::esquema e = clientes();
    // The n-th write stops after 100 bytes and the next one fails, for every
    // n until none does.
    for (int n = 1;; ++n) {
        soporte::escribir_bytes(dir / "c.dat", base);
        bool grabado = false;
        {
            // Declared first in the block, it is destroyed last, after the editor and the file, so
            // it is in force while they close; the block ends before the bytes are checked.
            prueba::sistema_prueba so;
            // A write cut to 100 bytes followed by one that fails is how a disk that fills up
            // looks. n picks the write; once the save makes fewer than n writes nothing fails and
            // grabado is true.
            so.acortar(prueba::llamada::escribir, n, 100);
            so.fallar(prueba::llamada::escribir, n + 1, ENOSPC);
            directo::archivo_registros a;
            ASSERT_TRUE(
                directo::archivo_registros::abrir((dir / "c.dat").string(), 208, directo::apertura::escritura, a));
            comando::archivo_editado f(a);
            comando::editor m(e, f);
            m.dimensionar(5);
            ASSERT_TRUE(m.alta_al_final());
            m.forma_editable().campos[1].texto = "Final";
            grabado = m.grabar();
            EXPECT_EQ(m.mensaje(), grabado ? "registro 3 agregado al final"
                                           : "registro 3: no se pudo agregar: no queda espacio en el disco")
                << n;
            m.cerrar();
        }
        EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), grabado ? base + nuevo : base) << n;
        EXPECT_FALSE(std::filesystem::exists(dir / "c.dat-diario")) << n;
        if (grabado) {
            EXPECT_GT(n, 2); // the journal's write and the slot's have each failed in turn
            break;
        }
        // If no round ever saved, the loop would have no end; this ends the test at round 50.
        ASSERT_LT(n, 50);
    }
}

// A bulk write that dies while the editor has the file open: the next
// reading of the rows puts its journal back first, so the rows never show
// its half; a file renamed over the name is said, and written no more.
TEST(ArchivoEditado, TheRowsReadAgainAreNeverADeadWritesHalfNorAnotherFiles) {
    const soporte::directorio_temporal dir;
    const auto ruta = dir / "c.dat";
    const std::string perez = soporte::slot_cliente(1, 42, "Perez", "Juan");
    const std::string base = editar_prueba::con_slot(editar_prueba::clientes_vacios(4), 1, perez);
    soporte::escribir_bytes(ruta, base);
    const comando::esquema e = clientes();
    reloj_prueba reloj;
    const soporte::avisos_capturados avisos; // the replay's line, kept off the test's output
    directo::archivo_registros a;
    ASSERT_TRUE(directo::archivo_registros::abrir(ruta.string(), 208, directo::apertura::escritura, a));
    comando::archivo_editado f(a);
    comando::editor m(e, f, reloj.funcion());
    m.dimensionar(4);
    ASSERT_EQ(m.filas()[1].registro, bytes_de(perez));

    // The writer: its journal sealed and slots 0 to 2 written, then dead.
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        directo::destino_traza(nullptr);
        directo::archivo_registros escritor;
        directo::diario d;
        const std::string tres = soporte::slot_cliente(1, 7, "Medio") + soporte::slot_cliente(1, 7, "Medio") +
                                 soporte::slot_cliente(1, 7, "Medio");
        // The order matters: lock, note four slots in the journal, seal it, and only then
        // overwrite three of them. With the journal sealed first, the old bytes can be put back
        // whatever part was written. The chain stops at the first step that fails.
        const bool bien =
            directo::archivo_registros::abrir(ruta.string(), 208, directo::apertura::escritura, escritor) &&
            escritor.bloquear(0, 4) && directo::diario::empezar(escritor, d) && d.anotar(0, 4) && d.sellar() &&
            escritor.grabar_tramo(0, 3, tres.data());
        // _exit runs no destructors, so the journal stays on disk as after a sudden death. The
        // child cannot fail the test by itself; its exit status tells the parent whether every
        // step was done.
        _exit(bien ? 0 : 1);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    // Makes sure there is a half write to put right; otherwise the checks below would pass without
    // proving anything.
    ASSERT_NE(soporte::leer_bytes(ruta), base);
    reloj.pasar(comando::editor::cada_relectura);
    m.al_pasar_el_tiempo();
    // Slot 1 was overwritten with Medio and still shows Perez. The file itself is back to base,
    // not only the rows, and the journal is gone once used.
    EXPECT_EQ(m.filas()[1].registro, bytes_de(perez));
    EXPECT_EQ(m.filas()[0].registro, bytes_de(std::string(208, '\0')));
    EXPECT_EQ(soporte::leer_bytes(ruta), base);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.dat-diario"));

    // Another file renamed over the name: said at the next reading, and
    // every change refused.
    const std::string otro =
        editar_prueba::con_slot(editar_prueba::clientes_vacios(4), 1, soporte::slot_cliente(1, 9, "Otro"));
    soporte::escribir_bytes(dir / "otro.dat", otro);
    // The editor still has the old file open while the name now leads to the new one, so a change
    // saved there would not be found under the name.
    std::filesystem::rename(dir / "otro.dat", ruta);
    reloj.pasar(comando::editor::cada_relectura);
    m.al_pasar_el_tiempo();
    const std::string reemplazado =
        "su nombre lleva ahora a otro archivo (se lo reemplazó o borró mientras estaba abierto)";
    EXPECT_EQ(m.mensaje(), reemplazado + "; no se graba en él");
    EXPECT_FALSE(m.abrir(1));
    EXPECT_EQ(m.mensaje(), reemplazado);
    EXPECT_EQ(soporte::leer_bytes(ruta), otro);
}

TEST(ModeloSinEstado, EverySlotIsARecordAndNothingIsDeletedRecoveredOrWiped) {
    comando::esquema e;
    e.tamano = 12;
    e.estado = comando::estado_registro::ninguno;
    e.campos = {campo_de("codigo", "entero", 0, 4), campo_de("nombre", "texto", 4, 8)};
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
    EXPECT_EQ(m.filtro_actual(), comando::filtro_estado::todos);
    EXPECT_EQ(m.mensaje(), "este formato no tiene byte de estado");
    m.bajar();
    const auto antes = f.slots;
    // Pointers to members in one list need one type, so the three methods have to share a
    // signature. The whole map is compared after each, which would show a write to any slot, not
    // just to slot 1.
    for (const auto& accion : {&comando::editor::borrar, &comando::editor::recuperar, &comando::editor::limpiar}) {
        (m.*accion)();
        EXPECT_EQ(m.mensaje(), "este formato no tiene byte de estado");
        EXPECT_EQ(f.slots, antes);
    }
    EXPECT_FALSE(m.alta());
    EXPECT_EQ(f.slots, antes);
    ASSERT_TRUE(m.abrir_actual());
    EXPECT_EQ(m.forma()->campos[0].texto, "2");
    m.forma_editable().campos[0].texto = "258";
    EXPECT_TRUE(m.grabar());
    // 258 is 1 * 256 + 2, so the bytes are 2, 1, 0, 0. Had saving set a status of 1 in byte 0, the
    // code would read 257.
    EXPECT_EQ(f.slot(1), (std::vector<unsigned char>{2, 1, 0, 0, 'A', 'n', 'a', 0, 0, 0, 0, 0}));
    f.fin = 1;
    m.releer();
    EXPECT_EQ(m.celda(m.filas()[1], m.columnas(80)[1]), "no existe");
}

TEST_F(Modelo, TheCurrentColumnShowsWhateverTheWidthAndWidens) {
    comando::esquema ancho = e;
    ancho.campos.push_back(campo_de("observaciones", "texto", 4, 4));
    comando::editor m(ancho, f);
    // The fields shown at a width, left to right: -1 is registro, -2 estado, and from 0 on the
    // layout's fields. The view remembers how far it was scrolled, so a result depends on the
    // moves before it.
    const auto campos = [&](int w) {
        std::vector<int> v;
        for (const comando::columna_tabla& c : m.columnas(w)) {
            v.push_back(c.campo);
        }
        return v;
    };
    EXPECT_EQ(m.columna_actual(), 0);
    const auto cols = m.columnas(80);
    ASSERT_EQ(cols.size(), 5U); // registro, estado and the client fields; observaciones does not fit
    EXPECT_EQ(cols[0].x, 1);
    EXPECT_EQ(cols[2].x, 24);
    EXPECT_EQ(cols[4].x + cols[4].ancho, 79);
    m.columna_derecha();
    m.columna_derecha();
    EXPECT_EQ(campos(80), (std::vector<int>{-1, -2, 0, 1, 2}));
    m.columna_derecha(); // observaciones: the view scrolls to it
    EXPECT_EQ(campos(80), (std::vector<int>{-1, -2, 2, 3}));
    m.columna_izquierda(); // within what shows: no scroll
    EXPECT_EQ(campos(80), (std::vector<int>{-1, -2, 2, 3}));
    m.columna_izquierda();
    // Field 1 lies to the left of what shows, so the view goes back to begin with it, and field 3
    // no longer fits.
    EXPECT_EQ(campos(80), (std::vector<int>{-1, -2, 1, 2}));
    m.columna_izquierda();
    EXPECT_EQ(campos(80), (std::vector<int>{-1, -2, 0, 1, 2}));
    m.columna_derecha();
    m.columna_derecha();
    m.columna_derecha();
    EXPECT_EQ(campos(60), (std::vector<int>{-1, -2, 2, 3}));
    EXPECT_EQ(campos(100), (std::vector<int>{-1, -2, 0, 1, 2, 3})); // wider: codigo shows again
    // At 20 columns, the least the screen takes, the current field shows.
    m.columna_izquierda();
    m.columna_izquierda();
    m.columna_izquierda();
    // estado gives up its place so that the current field has one; when estado is itself the
    // current column, it comes back and the field goes.
    EXPECT_EQ(campos(20), (std::vector<int>{-1, 0}));
    EXPECT_EQ(m.columnas(20)[1].ancho, 11);
    m.columna_izquierda();
    EXPECT_EQ(campos(20), (std::vector<int>{-1, -2}));
    m.columna_derecha();
    m.columna_derecha();
    m.ensanchar(4);
    // apellido was 20 wide, and 4 more make 24. Taking 30 off would give -6; the width stops at 1.
    EXPECT_EQ(m.mensaje(), "ancho de apellido: 24");
    EXPECT_EQ(m.columnas(80)[3].ancho, 24);
    m.ensanchar(-30);
    EXPECT_EQ(m.columnas(80)[3].ancho, 1);
    EXPECT_TRUE(m.ir_a_columna("OBS"));
    EXPECT_EQ(m.columna_actual(), 3);
    EXPECT_TRUE(m.ir_a_columna("nom"));
    EXPECT_EQ(m.columna_actual(), 2);
    EXPECT_TRUE(m.ir_a_columna("estado"));
    EXPECT_EQ(m.columna_actual(), -2);
    EXPECT_FALSE(m.ir_a_columna("zz"));
    EXPECT_EQ(m.mensaje(), "no hay columna zz");
}

// ---------------------------------------------------------------- values and text

TEST(Valores, FieldsAreParsedAndCheckedAsImportarDoes) {
    const campo codigo = campo_de("codigo", "entero", 4, 4);
    const campo nombre = campo_de("nombre", "texto", 8, 4);
    struct caso {
        const campo* c;
        std::string texto;
        std::string problema;
    };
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
        // Filled with 0xee so that a stray write shows: a refused value must leave all 12 bytes as
        // they were, and an accepted one must read back as the text given.
        std::vector<unsigned char> r(12, 0xee);
        const auto antes = r;
        EXPECT_EQ(comando::guardar_campo(*k.c, k.texto, r.data()), k.problema) << k.texto;
        if (k.problema.empty()) {
            EXPECT_EQ(comando::texto_campo(*k.c, r.data()), k.texto);
        } else {
            EXPECT_EQ(r, antes) << k.texto;
        }
    }
    std::vector<unsigned char> r(12, 0xee);
    ASSERT_EQ(comando::guardar_campo(nombre, "a", r.data()), "");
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
    // Control bytes, the C1 range and the marks that change direction become visible escapes in
    // both outputs. The full screen also escapes U+2029 and bytes that are not UTF-8, such as
    // 0xF1. In the second row, two escapes of 4 columns around 4 characters make 12.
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
        EXPECT_EQ(comando::ancho(comando::para_terminal(k.texto, salida_terminal::pantalla)), k.ancho) << k.texto;
    }
    EXPECT_EQ(comando::para_terminal("G\xc3\xb3mez", salida_terminal::pantalla_ascii), "G\\u{00f3}mez");
    int usadas = 0;
    EXPECT_EQ(comando::cortar("\xe6\x97\xa5\xe6\x9c\xac", 3, &usadas), "\xe6\x97\xa5");
    EXPECT_EQ(usadas, 2);
    // The accent is a mark of its own with width 0, so it stays with the e even though both
    // columns are taken.
    EXPECT_EQ(comando::cortar("ae\xcc\x81x", 2), "ae\xcc\x81");
    EXPECT_EQ(comando::saltar("\xe6\x97\xa5"
                              "ab",
                              2),
              "ab");
    // The cursor counts bytes: the text is 3 long, and one step left skips both bytes of ó, to 1.
    // Erasing takes whole characters as well, the three bytes of the wide one included.
    comando::linea_editable l{"a\xc3\xb3", 3};
    l.izquierda();
    EXPECT_EQ(l.cursor, 1U);
    l.borrar_adelante();
    EXPECT_EQ(l.texto, "a");
    l.insertar(comando::utf8_de(L'\u65e5'));
    EXPECT_EQ(l.texto, "a\xe6\x97\xa5");
    l.borrar_atras();
    EXPECT_EQ(l.texto, "a");
    EXPECT_EQ(comando::para_terminal("a\\x41b", salida_terminal::pantalla), "a\\\\x41b"); // no escape look-alike
}

TEST(Texto, ALineIsEditedWithTheKeysOfAShellsLine) {
    comando::linea_editable l{"uno dos  tres", 13};
    // From the end, tres goes and the blanks before it stay; the next call takes those blanks and
    // dos with them.
    l.borrar_palabra(); // Ctrl-W
    EXPECT_EQ(l.texto, "uno dos  ");
    l.borrar_palabra();
    EXPECT_EQ(l.texto, "uno ");
    l.insertar("cu\xc3\xa1tro");
    l.izquierda();
    l.izquierda();
    l.borrar_hasta_fin(); // Ctrl-K
    EXPECT_EQ(l.texto, "uno cu\xc3\xa1t");
    l.inicio(); // Ctrl-A
    l.derecha();
    l.borrar_hasta_inicio(); // Ctrl-U
    EXPECT_EQ(l.texto, "no cu\xc3\xa1t");
    EXPECT_EQ(l.cursor, 0U);
    l.fin(); // Ctrl-E
    EXPECT_EQ(l.cursor, l.texto.size());
    comando::linea_editable dada{"0", 1, true}; // a value given, selected
    dada.insertar("7");
    EXPECT_EQ(dada.texto, "7");
    dada.insertar("5");
    EXPECT_EQ(dada.texto, "75");
    comando::linea_editable otra{"123", 3, true};
    otra.izquierda(); // a move ends the selection
    otra.insertar("x");
    EXPECT_EQ(otra.texto, "12x3");
    comando::linea_editable borrada{"123", 3, true};
    borrada.borrar_atras();
    EXPECT_EQ(borrada.texto, "");
}

} // namespace

namespace {

// Delete, recover and wipe on a status of another shape than byte 0, and
// the slot numbers as the layout counts them.
TEST(ModeloEstados, DeleteRecoverAndWipeWriteTheLayoutsOwnStatus) {
    struct caso {
        const char* que;
        std::string esquema;
        std::string ocupado; // an occupied slot "Ana", its deleted and its wiped form
        std::string borrado;
        std::string limpio; // "" where none is ever empty
        std::string mensaje_limpiar;
        const char* numero; // the slot's number
    };
    // In the first layout the status is a character, a space or an asterisk, and none means empty.
    // In the second it is an 8-byte integer in which 0 means both deleted and empty; the bytes
    // after it tell them apart, since a slot with Ana still in it is reported as deleted. The
    // lengths of 11 are given because those strings hold zero bytes.
    const caso casos[] = {
        {"dbase",
         "tamano = 4\n[estado]\ndesplazamiento = 0\ntipo = \"texto\"\nlargo = 1\nrelleno = \"espacios\"\nocupado = "
         "\" \"\nborrado = \"*\"\n[[campo]]\nnombre = \"n\"\ntipo = \"texto\"\nlargo = 3\nrelleno = "
         "\"espacios\"\ndesplazamiento = 1\n",
         " Ana", "*Ana", "", "este formato no tiene estado vac\xc3\xado: un registro se borra, no se limpia", "1"},
        {"cobol",
         "tamano = 11\nprimer_registro = 1\n[estado]\ntipo = \"entero\"\nbytes = 8\nsigno = false\ndesplazamiento = "
         "0\nocupado = 3\nborrado = 0\nvacio = 0\n[[campo]]\nnombre = \"n\"\ntipo = \"texto\"\nlargo = 3\nrelleno = "
         "\"espacios\"\ndesplazamiento = 8\n",
         std::string("\3\0\0\0\0\0\0\0Ana", 11), std::string("\0\0\0\0\0\0\0\0Ana", 11), std::string(11, '\0'),
         "registro 2 limpiado", "2"},
    };
    for (const caso& c : casos) {
        const soporte::directorio_temporal dir;
        soporte::escribir_bytes(dir / "e.toml", c.esquema);
        const comando::esquema e = comando::cargar_esquema((dir / "e.toml").string());
        editar_prueba::memoria f(3, e.tamano);
        for (std::int64_t i = 0; i < 3; ++i) {
            // All three slots are occupied, so that a write to a neighbour of slot 1 shows at the
            // end.
            f.slots[i] = editar_prueba::bytes_de(c.ocupado);
        }
        comando::editor m(e, f);
        m.dimensionar(5);
        m.bajar();
        // With primer_registro = 1 the messages call this slot 2, while the writes still go to
        // slot 1.
        const std::string registro = std::string("registro ") + c.numero;
        m.borrar();
        EXPECT_EQ(m.mensaje(), registro + " borrado") << c.que;
        EXPECT_EQ(f.slot(1), editar_prueba::bytes_de(c.borrado)) << c.que;
        m.borrar();
        EXPECT_EQ(m.mensaje(), "el " + registro + " est\xc3\xa1 borrado") << c.que;
        m.recuperar();
        EXPECT_EQ(m.mensaje(), registro + " recuperado") << c.que;
        EXPECT_EQ(f.slot(1), editar_prueba::bytes_de(c.ocupado)) << c.que;
        m.limpiar();
        EXPECT_EQ(m.mensaje(), c.mensaje_limpiar) << c.que;
        EXPECT_EQ(f.slot(1), editar_prueba::bytes_de(c.limpio.empty() ? c.ocupado : c.limpio)) << c.que;
        EXPECT_EQ(f.slot(0), editar_prueba::bytes_de(c.ocupado)) << c.que;
        EXPECT_EQ(f.slot(2), editar_prueba::bytes_de(c.ocupado)) << c.que;
        EXPECT_TRUE(f.mios.empty()) << c.que;
    }
}

} // namespace

namespace {

// A slot added at the end of a framed file: the trailer moves after it and
// the header's count follows, every other byte as it was; a slot there
// already (another program's) is in use, and nothing is written.
TEST(ArchivoEditado, ASlotAddedAtTheEndMovesTheTrailerAndSetsTheCount) {
    const soporte::directorio_temporal dir;
    const auto ruta = dir / "f.dat";
    // Four bytes of header, with the count in the last two, high byte first; one slot of five
    // bytes; and a trailer of two: 11 bytes in all.
    const std::string antes = std::string("K\0\0\1", 4) + "\1ab  " + "\r\n";
    soporte::escribir_bytes(ruta, antes);
    comando::esquema e = comando::solo_tamano(5);
    e.marco.cabecera = 4;
    e.marco.cuenta = comando::cuenta_cabecera{2, 2, comando::orden_bytes::big};
    e.marco.con_cola = true;
    e.marco.contenido_cola = "\r\n";
    directo::archivo_registros a;
    ASSERT_TRUE(
        directo::archivo_registros::abrir(ruta.string(), 5, directo::apertura::escritura, a, comando::marco_de(e)));
    comando::archivo_editado f(a, &e);
    const std::string nuevo = "\1cd  ";
    ASSERT_TRUE(f.agregar(1, bytes_de(nuevo).data()));
    // The new slot takes bytes 9 to 13, where the trailer began, the trailer moves to 14, and the
    // count goes from 1 to 2.
    EXPECT_EQ(soporte::leer_bytes(ruta), std::string("K\0\0\2", 4) + "\1ab  " + "\1cd  " + "\r\n");
    // Where the editor thinks the file ends, slot 1 stands now.
    EXPECT_EQ(f.agregar(1, bytes_de(nuevo).data()).que, directo::desenlace::en_uso);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.dat-diario"));
}

} // namespace
