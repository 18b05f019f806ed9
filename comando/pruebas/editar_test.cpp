// directo editar: the editor's model over slots held in memory (what is read,
// the filter, the search, the form and the locks), the text shown on the
// screen, the line mode through pipes, and the full screen through a real
// terminal (tmux) with the screen's text and the data file's bytes checked.
#include "editar_modelo.hpp"
#include "editar_valores.hpp"
#include "pantalla_texto.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

// The client layout: 208 bytes, codigo at 4, apellido at 8, nombre at 108.
comando::esquema clientes() {
    return {"cliente",
            208,
            {{"codigo", tipo_campo::entero, 4, 4},
             {"apellido", tipo_campo::texto, 8, 100},
             {"nombre", tipo_campo::texto, 108, 100}}};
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

    std::vector<unsigned char> slot(std::int32_t i) const {
        const auto s = slots.find(i);
        return s == slots.end() ? std::vector<unsigned char>(static_cast<std::size_t>(tamano_)) : s->second;
    }

    std::int32_t cantidad() const override { return cantidad_; }
    std::int32_t tamano() const override { return tamano_; }
    directo::resultado leer(std::int32_t i, unsigned char* r) override {
        ++lecturas;
        if (i < 0 || i >= cantidad_) {
            return {directo::desenlace::fuera_del_archivo};
        }
        const auto s = slot(i);
        std::memcpy(r, s.data(), s.size());
        return {};
    }
    directo::resultado ver(std::int32_t i, const unsigned char*& r) override {
        ++vistas;
        if (i < 0 || i >= cantidad_) {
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

TEST_F(Modelo, ColumnsFitTheWidthAndScrollByField) {
    comando::esquema ancho = e;
    ancho.campos.push_back({"observaciones", tipo_campo::texto, 4, 4});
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
    const campo codigo{"codigo", tipo_campo::entero, 4, 4};
    const campo nombre{"nombre", tipo_campo::texto, 8, 4};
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
    struct caso {
        std::string texto;
        std::string visto;
        int ancho;
    };
    const caso casos[] = {
        {"Perez", "Perez", 5},
        {"\x1b]0;t\x07", "\\x1b]0;t\\x07", 12},
        {"a\x7f", "a\\x7f", 5},
        {"\x85", "\\x85", 4},                   // a raw C1 byte
        {"\xc2\x85", "\\u{0085}", 8},           // C1 as UTF-8
        {"ab\xe2\x80\xae" "cd", "ab\\u{202e}cd", 12}, // right-to-left override
        {"\xe2\x81\xa6", "\\u{2066}", 8},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", 4}, // wide
        {"e\xcc\x81", "e\xcc\x81", 1},                               // combining acute
        {"\xff" "a", "\\xffa", 5},
    };
    for (const caso& k : casos) {
        EXPECT_EQ(comando::visible(k.texto), k.visto) << k.texto;
        EXPECT_EQ(comando::ancho(comando::visible(k.texto)), k.ancho) << k.texto;
    }
    EXPECT_EQ(comando::visible("G\xc3\xb3mez", false), "G\\u{00f3}mez");
    int usadas = 0;
    EXPECT_EQ(comando::cortar("\xe6\x97\xa5\xe6\x9c\xac", 3, &usadas), "\xe6\x97\xa5");
    EXPECT_EQ(usadas, 2);
    EXPECT_EQ(comando::cortar("ae\xcc\x81x", 2), "ae\xcc\x81");
    EXPECT_EQ(comando::saltar("\xe6\x97\xa5" "ab", 2), "ab");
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

} // namespace
