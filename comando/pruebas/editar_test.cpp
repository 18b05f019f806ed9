// directo editar: the editor's model over slots held in memory (what is read,
// the filter, the search, the form and the locks), the text shown on the
// screen, the line mode through pipes, and the full screen through a real
// terminal (tmux) with the screen's text and the data file's bytes checked.
#include "editar_modelo.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "soporte.hpp"
#include "terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using comando::campo;
using comando::tipo_campo;

campo campo_de(const std::string& nombre, tipo_campo tipo, std::int32_t desplazamiento, std::int32_t largo) {
    campo c;
    c.nombre = nombre;
    c.tipo = tipo;
    c.desplazamiento = desplazamiento;
    c.largo = largo;
    return c;
}

// The client layout: 208 bytes, codigo at 4, apellido at 8, nombre at 108.
comando::esquema clientes() {
    comando::esquema e;
    e.nombre = "cliente";
    e.tamano = 208;
    e.campos = {campo_de("codigo", tipo_campo::entero, 4, 4), campo_de("apellido", tipo_campo::texto, 8, 100),
                campo_de("nombre", tipo_campo::texto, 108, 100)};
    return e;
}

std::vector<unsigned char> bytes_de(const std::string& s) { return {s.begin(), s.end()}; }

// Slots in memory: only the non-empty ones are stored, so a source of ten
// million slots costs nothing. Counts its reads; another program's locks
// are the set `ajenos`.
class memoria final : public comando::fuente_registros {
public:
    memoria(std::int32_t cantidad, std::int32_t tamano) : cantidad_(cantidad), tamano_(tamano) {}

    std::map<std::int32_t, std::vector<unsigned char>> slots;
    std::set<std::int32_t> ajenos;
    std::set<std::int32_t> mios;
    int lecturas = 0;
    int vistas = 0;
    std::int32_t fin = INT32_MAX; // slots from here on are past the file's end (it shrank)

    std::vector<unsigned char> slot(std::int32_t i) const {
        const auto s = slots.find(i);
        return s == slots.end() ? std::vector<unsigned char>(static_cast<std::size_t>(tamano_)) : s->second;
    }

    std::int32_t cantidad() const override { return cantidad_; }
    std::int32_t tamano() const override { return tamano_; }
    directo::resultado leer(std::int32_t i, unsigned char* r) override {
        ++lecturas;
        if (i < 0 || i >= std::min(cantidad_, fin)) {
            return {directo::desenlace::fuera_del_archivo};
        }
        const auto s = slot(i);
        std::memcpy(r, s.data(), s.size());
        return {};
    }
    directo::resultado ver(std::int32_t i, const unsigned char*& r) override {
        ++vistas;
        if (i < 0 || i >= std::min(cantidad_, fin)) {
            return {directo::desenlace::fuera_del_archivo};
        }
        visto_ = slot(i);
        r = visto_.data();
        return {};
    }
    directo::resultado grabar(std::int32_t i, const unsigned char* r) override {
        slots[i].assign(r, r + tamano_);
        return {};
    }
    directo::resultado cambiar_estado(std::int32_t i, unsigned char nuevo) override {
        auto s = slot(i);
        s[0] = nuevo;
        slots[i] = s;
        return {};
    }
    directo::resultado inicializar(std::int32_t i) override {
        slots.erase(i);
        return {};
    }
    directo::resultado bloquear(std::int32_t i) override {
        if (ajenos.count(i) != 0) {
            return {directo::desenlace::en_uso};
        }
        mios.insert(i);
        return {};
    }
    directo::resultado desbloquear(std::int32_t i) override {
        mios.erase(i);
        return {};
    }
    directo::resultado probar_bloqueo(std::int32_t i, bool& tomado) override {
        tomado = ajenos.count(i) != 0;
        return {};
    }

private:
    std::int32_t cantidad_;
    std::int32_t tamano_;
    std::vector<unsigned char> visto_;
};

std::vector<std::int32_t> indices(const comando::editor& m) {
    std::vector<std::int32_t> v;
    for (const comando::fila_tabla& f : m.filas()) {
        v.push_back(f.indice);
    }
    return v;
}

class Modelo : public testing::Test {
protected:
    comando::esquema e = clientes();
    memoria f{20, 208};

    void poner(std::int32_t i, char estado, std::int32_t codigo, const std::string& apellido,
               const std::string& nombre = "") {
        f.slots[i] = bytes_de(soporte::slot_cliente(estado, codigo, apellido, nombre));
    }
};

// ---------------------------------------------------------------- the model

TEST_F(Modelo, OnlyTheSlotsOnScreenAreReadWhateverTheFileSize) {
    memoria grande(10'000'000, 208);
    comando::editor m(e, grande);
    m.dimensionar(21);
    EXPECT_EQ(grande.lecturas, 21);
    EXPECT_EQ(grande.vistas, 0);
    EXPECT_EQ(indices(m).front(), 0);
    grande.lecturas = 0;
    m.al_final();
    EXPECT_EQ(m.cursor(), 9'999'999);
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
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
    m.pagina_abajo();
    EXPECT_EQ(m.cursor(), 11);
    EXPECT_EQ(indices(m).back(), 11);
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
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{15, 16, 17, 18, 19}));
}

TEST_F(Modelo, TheFilterShowsOnlyItsSlotsAndGoingToAnotherShowsAll) {
    poner(3, 1, 42, "Perez");
    poner(5, 2, 7, "Paz");
    poner(9, 1, 8, "Lopez");
    comando::editor m(e, f);
    m.dimensionar(5);
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: ocupados");
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{3, 9}));
    EXPECT_EQ(m.cursor(), 3);
    m.bajar();
    EXPECT_EQ(m.cursor(), 9);
    m.bajar();
    EXPECT_EQ(m.cursor(), 9);
    m.cambiar_filtro();
    EXPECT_EQ(indices(m), (std::vector<std::int32_t>{5}));
    m.cambiar_filtro();
    EXPECT_EQ(m.mensaje(), "filtro: vacios");
    EXPECT_EQ(indices(m).size(), 5U);
    EXPECT_EQ(m.cursor(), 6); // the next empty slot from where the cursor was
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
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::hallado);
    EXPECT_EQ(m.cursor(), 7);
    EXPECT_EQ(indices(m).front(), 7);
    EXPECT_EQ(m.buscar_siguiente(), comando::hallazgo::no_hallado);
    EXPECT_EQ(m.cursor(), 7);
    EXPECT_EQ(m.mensaje(), "no se encontro: Juan");
    EXPECT_EQ(m.buscar("042"), comando::hallazgo::hallado); // numbers as listar writes them
    EXPECT_EQ(m.cursor(), 12);
    EXPECT_EQ(m.buscar("0"), comando::hallazgo::hallado); // empty slots hold nothing to find
    EXPECT_EQ(m.cursor(), 12);

    memoria grande(1'000'000, 208);
    comando::editor g(e, grande);
    g.dimensionar(5);
    int llamadas = 0;
    g.al_avanzar([&](std::int32_t hecho, std::int32_t total) {
        EXPECT_EQ(total, 1'000'000);
        EXPECT_LT(hecho, total);
        return ++llamadas < 3;
    });
    EXPECT_EQ(g.buscar("x"), comando::hallazgo::detenido);
    EXPECT_EQ(g.mensaje(), "busqueda detenida");
    EXPECT_EQ(g.cursor(), 0);
    EXPECT_LT(grande.vistas, 3 * 4096 + 1);
    g.bajar(3);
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
    EXPECT_EQ(f.mios, (std::set<std::int32_t>{4}));
    comando::formulario& forma = m.forma_editable();
    EXPECT_EQ(forma.campos[0].texto, "42");
    EXPECT_EQ(forma.campos[2].texto, "Juan");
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
    EXPECT_EQ(m.filas()[4].indice, 4);
    EXPECT_EQ(m.filas()[4].registro, f.slot(4)); // read again after the write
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
    EXPECT_EQ(f.slot(1), bytes_de(soporte::slot_cliente(2, 5, "Sosa")));
    m.borrar();
    EXPECT_EQ(m.mensaje(), "el registro 1 esta borrado");
    m.recuperar();
    EXPECT_EQ(f.slot(1)[0], 1);
    m.limpiar();
    EXPECT_EQ(m.mensaje(), "registro 1 limpiado");
    EXPECT_EQ(f.slot(1), std::vector<unsigned char>(208));
    EXPECT_TRUE(f.mios.empty());
}

TEST_F(Modelo, SlotsAFileNoLongerHoldsAreShownUnreadAndNeverWritten) {
    poner(3, 1, 42, "Perez", "Juan");
    comando::editor m(e, f);
    m.dimensionar(5);
    ASSERT_TRUE(m.ir_a(3));
    ASSERT_TRUE(m.abrir_actual());
    f.fin = 2; // another program cuts the file to two slots
    EXPECT_FALSE(m.grabar());
    EXPECT_EQ(m.mensaje(), "registro 3: no se pudo grabar: fuera del archivo");
    m.cerrar();
    EXPECT_EQ(f.slots.size(), 1U); // nothing written
    m.releer();
    const auto cols = m.columnas(80);
    const comando::fila_tabla& fila = m.filas()[3];
    EXPECT_EQ(fila.indice, 3);
    EXPECT_EQ(m.celda(fila, cols[1]), "ilegible");
    EXPECT_EQ(m.celda(fila, cols[2]), "");
    EXPECT_EQ(m.celda(m.filas()[1], cols[1]), "vacio");
    m.borrar();
    m.limpiar();
    EXPECT_EQ(m.mensaje(), "registro 3: fuera del archivo");
    EXPECT_EQ(f.slot(3)[0], 1);
    EXPECT_FALSE(m.abrir_actual());
}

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
    EXPECT_EQ(f.slot(3), bytes_de(soporte::slot_cliente(1, 0, "Nuevo")));
    EXPECT_EQ(m.cursor(), 3);
}

TEST(ModeloSinEstado, EverySlotIsARecordAndNothingIsDeletedRecoveredOrWiped) {
    comando::esquema e;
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
    const auto antes = f.slots;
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
    EXPECT_EQ(f.slot(1), (std::vector<unsigned char>{2, 1, 0, 0, 'A', 'n', 'a', 0, 0, 0, 0, 0}));
}

TEST_F(Modelo, ColumnsFitTheWidthAndScrollByField) {
    comando::esquema ancho = e;
    ancho.campos.push_back(campo_de("observaciones", tipo_campo::texto, 4, 4));
    comando::editor m(ancho, f);
    const auto cols = m.columnas(80);
    ASSERT_EQ(cols.size(), 5U); // registro, estado and the client fields; observaciones does not fit
    EXPECT_EQ(cols[0].x, 1);
    EXPECT_EQ(cols[2].x, 24);
    EXPECT_EQ(cols[4].campo, 2);
    EXPECT_EQ(cols[4].x + cols[4].ancho, 79);
    m.columna_derecha(80);
    EXPECT_EQ(m.columnas(80)[2].campo, 1);
    EXPECT_EQ(m.columnas(80).back().campo, 2);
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
    EXPECT_EQ(comando::cortar("ae\xcc\x81x", 2), "ae\xcc\x81");
    EXPECT_EQ(comando::saltar("\xe6\x97\xa5"
                              "ab",
                              2),
              "ab");
    comando::linea_editable l{"a\xc3\xb3", 3};
    l.izquierda();
    EXPECT_EQ(l.cursor, 1U);
    l.borrar_adelante();
    EXPECT_EQ(l.texto, "a");
    l.insertar(comando::utf8_de(L'\u65e5'));
    EXPECT_EQ(l.texto, "a\xe6\x97\xa5");
    l.borrar_atras();
    EXPECT_EQ(l.texto, "a");
}

// ---------------------------------------------------------------- the line mode

std::string clientes_vacios(int cantidad) { return std::string(static_cast<std::size_t>(cantidad) * 208, '\0'); }

std::string con_slot(std::string archivo, int i, const std::string& slot) {
    archivo.replace(static_cast<std::size_t>(i) * 208, 208, slot);
    return archivo;
}

TEST(Lineas, TheLoopAsksAndShowsTheLayoutsFieldsThroughPipes) {
    const std::string ocupado = soporte::slot_cliente(1, 42, "Perez", "Juan");
    const std::string borrado = soporte::slot_cliente(2, 7, "Paz", "Ana");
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
    for (const caso& k : casos) {
        const soporte::directorio_temporal dir;
        soporte::escribir_bytes(dir / "c.dat", base);
        const auto r =
            soporte::ejecutar(DIRECTO, {"editar", "c.dat", "--esquema", CLIENTE_TOML}, k.entrada, dir.ruta());
        EXPECT_EQ(r.estado, 0) << k.nombre;
        EXPECT_EQ(r.salida, k.salida) << k.nombre;
        EXPECT_EQ(r.errores, k.errores) << k.nombre;
        EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), k.archivo) << k.nombre;
    }
}

TEST(Lineas, ALayoutWithoutAStatusByteShowsAndEditsEverySlot) {
    // graba_clientes's records: codigo at 0, apellido at 4, nombre at 104; 204 bytes.
    const auto registro = [](std::int32_t codigo, const std::string& apellido, const std::string& nombre) {
        std::string r(204, '\0');
        const auto bits = static_cast<std::uint32_t>(codigo);
        for (std::size_t i = 0; i < 4; ++i) {
            r[i] = static_cast<char>((bits >> (8U * i)) & 0xffU);
        }
        r.replace(4, apellido.size(), apellido);
        r.replace(104, nombre.size(), nombre);
        return r;
    };
    const std::string base = registro(1, "Quesal", "Olmo") + registro(2, "Paz", "Ana");
    const std::string muestra = "codigo: 2\napellido: Paz\nnombre: Ana\n";
    struct caso {
        const char* nombre;
        std::string entrada;
        std::string salida;
        std::string errores;
        std::string archivo;
    };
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
        EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), k.archivo) << k.nombre;
    }
}

TEST(Lineas, AFileThatCannotBeOpenedIsOneLineAndStatusOne) {
    const soporte::directorio_temporal dir;
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "no.dat", "--esquema", CLIENTE_TOML}, "", dir.ruta());
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores.rfind("directo: no.dat: ", 0), 0U) << r.errores;
    EXPECT_EQ(r.errores.find('\n'), r.errores.size() - 1);
}

TEST(Lineas, ASlotARunningProgramHoldsIsLeftAlone) {
    const soporte::directorio_temporal dir;
    const std::string base = con_slot(clientes_vacios(1000), 3, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    soporte::escribir_bytes(dir / "cliente4.dat", base);
    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:");
    abm.escribir("3\n");
    abm.esperar_a("Desea borrarlo? (S,N):");
    const auto r =
        soporte::ejecutar(DIRECTO, {"editar", "cliente4.dat", "--esquema", CLIENTE_TOML}, "3\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\nDesea continuar? (S,N):\n");
    abm.escribir("N\nN\nN\n");
    abm.terminar();
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), base);
}

// ---------------------------------------------------------------- the full screen

// A terminal of its own (a tmux server on a socket in the test's folder)
// running one shell command; its screen is read as text.
class terminal {
public:
    terminal(const soporte::directorio_temporal& dir, const std::string& orden, int columnas = 80, int filas = 24)
        : dir_(dir), socket_((dir / "tmux.sock").string()) {
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columnas), "-y", std::to_string(filas),
              "cd '" + dir.ruta().string() + "' && TERM=screen LC_ALL=C.UTF-8 " + orden +
                  "; echo \"fin $?\"; stty -a | tr ' ' '\\n' | grep -x -e icanon -e -icanon -e echo -e -echo "
                  "| tr '\\n' ' '; echo; exec sleep 600"});
    }
    ~terminal() { tmux({"kill-server"}); }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    std::string pantalla() const { return tmux({"capture-pane", "-p"}); }
    // Line `n` of the screen (from 0), without trailing blanks.
    std::string linea(int n) const {
        const std::string p = pantalla();
        std::size_t desde = 0;
        for (int i = 0; i < n && desde != std::string::npos; ++i) {
            desde = p.find('\n', desde);
            desde = desde == std::string::npos ? desde : desde + 1;
        }
        if (desde == std::string::npos) {
            return {};
        }
        std::string l = p.substr(desde, p.find('\n', desde) - desde);
        l.erase(l.find_last_not_of(' ') + 1);
        return l;
    }
    void teclas(const std::vector<std::string>& nombres) const {
        std::vector<std::string> a{"send-keys"};
        a.insert(a.end(), nombres.begin(), nombres.end());
        tmux(a);
    }
    void escribir(const std::string& texto) const { tmux({"send-keys", "-l", texto}); }
    void redimensionar(int columnas, int filas) const {
        tmux({"resize-window", "-x", std::to_string(columnas), "-y", std::to_string(filas)});
    }
    // Waits until line `n` is `texto`; fails the test after 10 seconds.
    bool esperar_linea(int n, const std::string& texto) const {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limite) {
            if (linea(n) == texto) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ADD_FAILURE() << "line " << n << " never was: " << texto << "\nscreen:\n" << pantalla();
        return false;
    }
    // Waits until the screen shows `texto`; fails the test after 10 seconds.
    bool esperar(const std::string& texto) const {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string p;
        while (std::chrono::steady_clock::now() < limite) {
            p = pantalla();
            if (p.find(texto) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ADD_FAILURE() << "never saw: " << texto << "\nscreen:\n" << p;
        return false;
    }

private:
    std::string tmux(const std::vector<std::string>& argumentos) const {
        std::vector<std::string> a{"-S", socket_};
        a.insert(a.end(), argumentos.begin(), argumentos.end());
        return soporte::ejecutar(TMUX, a, "", dir_.ruta()).salida;
    }
    const soporte::directorio_temporal& dir_;
    std::string socket_;
};

std::string editar(const std::string& archivo) {
    return std::string("'") + DIRECTO + "' editar " + archivo + " --esquema '" + CLIENTE_TOML + "'";
}

TEST(Pantalla, MovesGoesSearchesEditsDeletesAndRecovers) {
    const soporte::directorio_temporal dir;
    std::string datos = con_slot(clientes_vacios(30), 2, soporte::slot_cliente(1, 42, "Perez", "Juan"));
    datos = con_slot(datos, 5, soporte::slot_cliente(2, 7, "Paz", "Ana"));
    datos = con_slot(datos, 25, soporte::slot_cliente(1, 9, "G\xc3\xb3mez\x1b[2J", "\xe6\x97\xa5\xe6\x9c\xac"));
    soporte::escribir_bytes(dir / "c.dat", datos);
    const terminal t(dir, editar("c.dat"));
    ASSERT_TRUE(t.esperar("registro 0 de 30"));
    EXPECT_EQ(t.linea(0), " registro  estado            codigo  apellido              nombre");
    EXPECT_EQ(t.linea(3), "        2  ocupado               42  Perez                 Juan");
    EXPECT_EQ(t.linea(23), "?:ayuda q:salir Enter:editar a:alta d:borrar r:recuperar x:limpiar /:buscar g:ir");
    t.teclas({"?"});
    ASSERT_TRUE(t.esperar_linea(0, "Teclas de directo editar"));
    EXPECT_EQ(t.linea(6), "  /             buscar un texto en cualquier campo, desde la fila actual");
    EXPECT_EQ(t.linea(11), "  d  r          borrar (los datos quedan), recuperar");
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar_linea(0, " registro  estado            codigo  apellido              nombre"));
    t.teclas({"Down", "Down"});
    ASSERT_TRUE(t.esperar("registro 2 de 30"));
    t.teclas({"g"});
    t.escribir("25");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("registro 25 de 30"));
    EXPECT_EQ(t.linea(17),
              "       25  ocupado                9  G\xc3\xb3mez\\x1b[2J          \xe6\x97\xa5\xe6\x9c\xac");
    t.teclas({"Home", "/"});
    t.escribir("Paz");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("hallado en el registro 5"));
    t.teclas({"g"});
    t.escribir("2");
    t.teclas({"Enter", "Enter"});
    ASSERT_TRUE(t.esperar("Registro 2 (ocupado)"));
    EXPECT_EQ(t.linea(2), "codigo    42");
    t.teclas({"BSpace"});
    t.escribir("x");
    t.teclas({"C-s"});
    ASSERT_TRUE(t.esperar("campo codigo: no es un entero de 32 bits: 4x"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"BSpace", "3", "Down", "Down", "End"});
    t.escribir("ito");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("registro 2 grabado"));
    datos = con_slot(datos, 2, soporte::slot_cliente(1, 43, "Perez", "Juanito"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    EXPECT_EQ(t.linea(3), "        2  ocupado               43  Perez                 Juanito");
    t.teclas({"d"});
    ASSERT_TRUE(t.esperar("registro 2 borrado"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), con_slot(datos, 2, soporte::slot_cliente(2, 43, "Perez", "Juanito")));
    t.teclas({"r"});
    ASSERT_TRUE(t.esperar("registro 2 recuperado"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 2 (ocupado)"));
    t.teclas({"Down"});
    t.escribir("zzz");
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar("sin cambios"));
    t.teclas({"x"});
    ASSERT_TRUE(t.esperar("Limpiar el registro 2? (s/n)"));
    t.teclas({"s"});
    ASSERT_TRUE(t.esperar("registro 2 limpiado"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), con_slot(datos, 2, std::string(208, '\0')));
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
    EXPECT_TRUE(t.esperar("icanon echo"));
}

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
    t.teclas({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.esperar("Registro en uso"));
    EXPECT_EQ(t.linea(0), " registro  estado            codigo  apellido              nombre");
    t.teclas({"d"});
    ASSERT_TRUE(t.esperar("Registro en uso"));
    EXPECT_EQ(soporte::leer_bytes(dir / "cliente4.dat"), datos);
    abm.matar(); // its lock goes with it
    ASSERT_TRUE(t.esperar_linea(4, "        3  ocupado               42  Perez                 Juan"));
    EXPECT_EQ(t.linea(4), "        3  ocupado               42  Perez                 Juan");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 3 (ocupado)"));
    t.teclas({"Escape", "q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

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
    EXPECT_EQ(t.linea(21), "       20  vacio");
    t.teclas({"End"});
    ASSERT_TRUE(t.esperar("registro 9999999 de 10000000"));
    EXPECT_EQ(t.linea(21), "  9999999  vacio");
    t.teclas({"/"});
    t.escribir("1");
    // Keys typed during the first search wait for its end; the Escape stops the second.
    t.teclas({"Enter", "Home", "/", "Enter", "Escape"});
    ASSERT_TRUE(t.esperar("busqueda detenida"));
    t.redimensionar(100, 30);
    ASSERT_TRUE(
        t.esperar_linea(29, "?:ayuda q:salir Enter:editar a:alta d:borrar r:recuperar x:limpiar /:buscar g:ir n"));
    EXPECT_EQ(t.linea(27), "       26  vacio");
    EXPECT_NE(t.linea(28).find("registro 0 de 10000000"), std::string::npos);
    t.redimensionar(40, 10);
    ASSERT_TRUE(t.esperar_linea(7, "        6  vacio"));
    EXPECT_EQ(t.linea(8), "busqueda detenida"); // the message before the position, when both do not fit
    EXPECT_EQ(t.linea(9), "?:ayuda q:salir Enter:editar a:alta d:bo");
    // During a search, a key and a resize come before the Escape: the Escape
    // still stops it, then the key and the new size are taken.
    t.teclas({"Home"});
    ASSERT_TRUE(t.esperar_linea(1, "        0  vacio"));
    t.teclas({"/", "Enter", "End"});
    t.redimensionar(80, 24);
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar("registro 9999999 de 10000000"));
    EXPECT_EQ(t.linea(22).rfind("busqueda detenida ", 0), 0U) << t.pantalla();
    EXPECT_EQ(t.linea(23), "?:ayuda q:salir Enter:editar a:alta d:borrar r:recuperar x:limpiar /:buscar g:ir");
    t.teclas({"C-c"});
    ASSERT_TRUE(t.esperar("fin 0"));
    EXPECT_TRUE(t.esperar("icanon echo"));
}

TEST(Pantalla, ALayoutWithoutAStatusByteOffersNoDeleteRecoverOrWipe) {
    const soporte::directorio_temporal dir;
    std::string datos(2 * 204, '\0');
    datos.replace(0, 1, "\x01");
    datos.replace(4, 6, "Quesal");
    datos.replace(204, 1, "\x02");
    datos.replace(208, 3, "Paz");
    soporte::escribir_bytes(dir / "b.dat", datos);
    const terminal t(dir, std::string("'") + DIRECTO + "' editar b.dat --esquema '" + CLIENTESB_TOML + "'");
    ASSERT_TRUE(t.esperar("registro 0 de 2"));
    EXPECT_EQ(t.linea(0), " registro       codigo  apellido              nombre");
    EXPECT_EQ(t.linea(2), "        1            2  Paz");
    EXPECT_EQ(t.linea(23), "?:ayuda q:salir Enter:editar /:buscar n:siguiente g:ir");
    t.teclas({"Down", "d"});
    ASSERT_TRUE(t.esperar("este formato no tiene byte de estado"));
    t.teclas({"x", "s", "r", "a", "f"});
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Registro 1  b.dat"));
    t.teclas({"BSpace"});
    t.escribir("3");
    t.teclas({"C-s"});
    ASSERT_TRUE(t.esperar("registro 1 grabado"));
    datos[204] = '\x03';
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), datos);
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

TEST(Lineas, WithoutAStatusByteASlotHeldElsewhereIsLeftAlone) {
    const soporte::directorio_temporal dir;
    const std::string datos(3 * 204, '\0');
    soporte::escribir_bytes(dir / "b.dat", datos);
    // The line mode on a terminal, stopped inside its visit of slot 1.
    const terminal t(dir, std::string("'") + DIRECTO + "' editar b.dat --lineas --esquema '" + CLIENTESB_TOML + "'");
    ASSERT_TRUE(t.esperar("Registro:"));
    t.escribir("1");
    t.teclas({"Enter"});
    ASSERT_TRUE(t.esperar("Desea editarlo? (S,N):"));
    const auto r = soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "1\nN\n", dir.ruta());
    EXPECT_EQ(r.salida, "Registro:\nRegistro en uso!\nDesea continuar? (S,N):\n");
    const auto otro =
        soporte::ejecutar(DIRECTO, {"editar", "b.dat", "--esquema", CLIENTESB_TOML}, "2\nS\n5\nA\nB\nN\n", dir.ruta());
    EXPECT_EQ(otro.errores, "");
    std::string esperado = datos;
    esperado.replace(2 * 204, 5, "\x05\0\0\0A", 5); // codigo 5, apellido A
    esperado[2 * 204 + 104] = 'B';                  // nombre B
    EXPECT_EQ(soporte::leer_bytes(dir / "b.dat"), esperado);
}

TEST(Pantalla, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLine) {
    for (const std::string tipo : {"dumb", "no-hay-tal-terminal"}) {
        const soporte::directorio_temporal dir; // a tmux server (and socket) of its own
        soporte::escribir_bytes(dir / "c.dat", clientes_vacios(3));
        const terminal t(dir, "TERM=" + tipo + " " + editar("c.dat"), 120, 24);
        ASSERT_TRUE(t.esperar("fin 1")) << tipo;
        EXPECT_EQ(t.linea(0),
                  "directo: la terminal no se puede usar a pantalla completa (TERM=" + tipo + "); use --lineas")
            << t.pantalla();
        EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), clientes_vacios(3));
    }
}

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
    t.escribir("99");
    t.teclas({"C-s", "Enter", "BSpace"});
    t.redimensionar(80, 24);
    ASSERT_TRUE(t.esperar_linea(2, "codigo    42"));
    t.teclas({"Escape"});
    ASSERT_TRUE(t.esperar("sin cambios"));
    t.redimensionar(15, 3);
    ASSERT_TRUE(t.esperar_linea(0, "pantalla muy ch"));
    t.teclas({"d", "x", "s", "Enter"});
    t.redimensionar(80, 24);
    ASSERT_TRUE(t.esperar_linea(3, "        2  ocupado               42  Perez                 Juan"));
    EXPECT_EQ(soporte::leer_bytes(dir / "c.dat"), datos);
    t.teclas({"q"});
    ASSERT_TRUE(t.esperar("fin 0"));
}

TEST(Pantalla, ASignalRestoresTheTerminalAndEndsTheProgramByIt) {
    const soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "c.dat", clientes_vacios(10));
    const terminal t(dir, "sh -c 'echo $$ > pid; exec " + editar("c.dat") + "'");
    ASSERT_TRUE(t.esperar("registro 0 de 10"));
    t.teclas({"Enter"}); // a form open, its slot locked
    ASSERT_TRUE(t.esperar("Registro 0 (vacio)"));
    std::string pid = soporte::leer_bytes(dir / "pid");
    pid.erase(pid.find_last_not_of('\n') + 1);
    ASSERT_EQ(soporte::ejecutar("/bin/kill", {"-TERM", pid}, "", dir.ruta()).estado, 0);
    ASSERT_TRUE(t.esperar("fin 143")); // 128 + SIGTERM
    EXPECT_TRUE(t.esperar("icanon echo"));
}

TEST(Pantalla, EndsWhenItsTerminalGoesAwayWithoutAHangup) {
    const soporte::directorio_temporal dir;
    soporte::escribir_bytes(dir / "c.dat", clientes_vacios(10));
    std::string pid;
    {
        // Without a controlling terminal of its own, nobody sends it SIGHUP
        // when the terminal closes: its reads of keys fail from then on.
        const terminal t(dir, "setsid -w sh -c 'echo $$ > pid; exec " + editar("c.dat") + "'");
        ASSERT_TRUE(t.esperar("registro 0 de 10"));
        pid = soporte::leer_bytes(dir / "pid");
    }
    pid.erase(pid.find_last_not_of('\n') + 1);
    const std::string estado = "/proc/" + pid + "/stat";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool termino = false;
    while (!termino && std::chrono::steady_clock::now() < limite) {
        const std::string s = soporte::leer_bytes(estado);
        const std::size_t cierre = s.rfind(')');
        termino = cierre == std::string::npos || s.compare(cierre, 4, ") Z ") == 0; // gone, or dead and unreaped
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(termino) << "directo editar still runs as process " << pid;
}

} // namespace
