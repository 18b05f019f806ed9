// abm_clientes, run as a program on a real "cliente4.dat": exact standard
// output for a given standard input, and the exact bytes of the file after.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

// What mostrar_registro prints for a non-empty slot.
std::string mostrado(const std::string& linea_estado, std::int32_t codigo, const std::string& apellido,
                     const std::string& nombre) {
    return linea_estado + "Codigo: " + std::to_string(codigo) + "\nApellido: " + apellido + "\nNombre: " + nombre +
           "\n";
}

std::string lei(int n) { return "lei_registro(): registro " + std::to_string(n) + " leido Ok!\n"; }
std::string grabe(int n) { return "grabar_registro(): registro " + std::to_string(n) + " grabado Ok!\n"; }
const std::string continuar = "Desea continuar? (S,N):\n";
const std::string ocupado = "Registro ocupado!\n";
const std::string borrado = "Registro borrado!\n";

struct archivo_clientes {
    soporte::directorio_temporal dir;
    std::string bytes;

    explicit archivo_clientes(const std::map<int, std::string>& slots, std::size_t cantidad = 1000)
        : bytes(cantidad * tamano, '\0') {
        for (const auto& [n, slot] : slots) {
            bytes.replace(static_cast<std::size_t>(n) * tamano, tamano, slot);
        }
        soporte::escribir_bytes(dir / "cliente4.dat", bytes);
    }
    soporte::resultado correr(const std::string& entrada) const {
        soporte::resultado r = soporte::ejecutar(ABM_CLIENTES, entrada, dir.ruta());
        EXPECT_EQ(r.estado, 0);
        EXPECT_EQ(r.errores, "");
        return r;
    }
    std::string ahora() const { return soporte::leer_bytes(dir / "cliente4.dat"); }
    std::string slot(int n) const { return ahora().substr(static_cast<std::size_t>(n) * tamano, tamano); }
};

TEST(AbmClientes, AddsAClientToAnEmptySlot) {
    archivo_clientes a({});
    const auto r = a.correr("3\n42\nPerez\nJuan Carlos\nN\n");
    EXPECT_EQ(r.salida, "Registro:\n" + lei(3) +
                            "Registro libre!\nCodigo:\nApellido:\nape[Perez]\nNombre:\n"
                            "nom[Juan Carlos]\n" +
                            grabe(3) + continuar);
    std::string esperado = a.bytes;
    esperado.replace(3 * tamano, tamano, soporte::slot_cliente(1, 42, "Perez", "Juan Carlos"));
    EXPECT_EQ(a.ahora(), esperado);
}

// Not S to the delete question edits at once: no "Desea editarlo?".
TEST(AbmClientes, DecliningTheDeleteEditsTheClient) {
    archivo_clientes a({{3, soporte::slot_cliente(1, 42, "Perezoso", "Juan Carlos")}});
    const auto r = a.correr("3\nN\n7\nPaz\nAna\nN\n");
    const std::string viejo = mostrado(ocupado, 42, "Perezoso", "Juan Carlos");
    EXPECT_EQ(r.salida, "Registro:\n" + lei(3) + viejo + viejo +
                            "Desea borrarlo? (S,N):\nCodigo:\nApellido:\n"
                            "ape[Paz]\nNombre:\nnom[Ana]\n" +
                            mostrado(ocupado, 7, "Paz", "Ana") + grabe(3) + continuar);
    EXPECT_EQ(a.slot(3), soporte::slot_cliente(1, 7, "Paz", "Ana")); // nothing of "Perezoso" is left
}

TEST(AbmClientes, DeleteThenRecoverOrWipe) {
    const std::string antes = soporte::slot_cliente(1, 42, "Perez", "Juan");
    archivo_clientes a({{3, antes}});
    auto r = a.correr("3\nS\nN\n");
    EXPECT_EQ(r.salida, "Registro:\n" + lei(3) + mostrado(ocupado, 42, "Perez", "Juan") +
                            mostrado(ocupado, 42, "Perez", "Juan") +
                            "Desea borrarlo? (S,N):\n"
                            "cambio_estado_registro(): registro 3 cambio a estado borrado Ok!\n" +
                            continuar);
    std::string esperado = a.bytes;
    esperado[3 * tamano] = 2;
    EXPECT_EQ(a.ahora(), esperado);

    const std::string visita_borrado =
        "Registro:\n" + lei(3) + mostrado(borrado, 42, "Perez", "Juan") + "Desea recuperar registro? (S,N):\n";
    r = a.correr("3\ns\nN\n");
    EXPECT_EQ(r.salida,
              visita_borrado + "cambio_estado_registro(): registro 3 cambio a estado ocupado Ok!\n" + continuar);
    EXPECT_EQ(a.ahora(), a.bytes);

    a.correr("3\nS\nN\n");
    r = a.correr("3\nno\nN\n");
    EXPECT_EQ(r.salida, visita_borrado + grabe(3) + continuar);
    EXPECT_EQ(a.ahora(), std::string(1000 * tamano, '\0'));
}

TEST(AbmClientes, UnknownStatusShowsDataAndWritesNothing) {
    archivo_clientes a({{5, soporte::slot_cliente(7, -3, "Raro", "Estado")}});
    const auto r = a.correr("5\nN\n");
    EXPECT_EQ(r.salida, "Registro:\n" + lei(5) + mostrado("", -3, "Raro", "Estado") + continuar);
    EXPECT_EQ(a.ahora(), a.bytes);
}

// A damaged slot whose texts fill their 100 bytes without a zero.
TEST(AbmClientes, UnterminatedTextIsShownUpToItsField) {
    std::string slot = soporte::slot_cliente(2, 1, "", "");
    slot.replace(8, 200, std::string(100, 'A') + std::string(100, 'B'));
    archivo_clientes a({{0, slot}, {1, soporte::slot_cliente(1, 9, "Sigue", "Aqui")}});
    const auto r = a.correr("0\n");
    EXPECT_EQ(r.salida, "Registro:\n" + lei(0) + mostrado(borrado, 1, std::string(100, 'A'), std::string(100, 'B')) +
                            "Desea recuperar registro? (S,N):\n");
    EXPECT_EQ(a.ahora(), a.bytes);
}

TEST(AbmClientes, WhatTheSlotPromptAccepts) {
    struct caso {
        std::string respuesta;
        int slot; // -1: out of range
    };
    const caso casos[] = {{"-1", -1},    {"1000", -1},  {"abc", 0},         {"", 0},
                          {"  7xyz", 7}, {"+999", 999}, {"000000012345", 1}};
    for (const caso& c : casos) {
        archivo_clientes a({{0, soporte::slot_cliente(7, 0, "", "")},
                            {1, soporte::slot_cliente(7, 1, "", "")},
                            {7, soporte::slot_cliente(7, 7, "", "")},
                            {999, soporte::slot_cliente(7, 999, "", "")}});
        // The answer that follows must be read by the continue question:
        // the rest of an over-long line is dropped.
        const auto r = a.correr(c.respuesta + "\nN\n");
        const std::string visita = c.slot < 0 ? "" : lei(c.slot) + mostrado("", c.slot, "", "");
        EXPECT_EQ(r.salida, "Registro:\n" + visita + continuar) << c.respuesta;
        EXPECT_EQ(a.ahora(), a.bytes);
    }
    // The continue question reads the next line, not the dropped rest.
    archivo_clientes a({});
    EXPECT_EQ(a.correr("000000012345\n5\nS\nX\nN\n").salida,
              "Registro:\n" + lei(1) + "Registro libre!\nCodigo:\nApellido:\nape[S]\nNombre:\nnom[X]\n" + grabe(1) +
                  continuar);
    EXPECT_EQ(a.slot(1), soporte::slot_cliente(1, 5, "S", "X"));
}

TEST(AbmClientes, ShortFileSkipsSlotsPastItsEnd) {
    archivo_clientes a({{1, soporte::slot_cliente(1, 5, "Uno", "Dos")}}, 2);
    const auto r = a.correr("2\nS\n1\nS\nN\n");
    EXPECT_EQ(r.salida, "Registro:\n" + continuar + "Registro:\n" + lei(1) + mostrado(ocupado, 5, "Uno", "Dos") +
                            mostrado(ocupado, 5, "Uno", "Dos") +
                            "Desea borrarlo? (S,N):\n"
                            "cambio_estado_registro(): registro 1 cambio a estado borrado Ok!\n" +
                            continuar);
    EXPECT_EQ(a.ahora().size(), 2 * tamano);
}

// Standard input ending at any prompt of a pass changes nothing; once every
// answer of the pass has come (the last one without a line end), it is done.
// Slot 0 holds a client, so empty answers would otherwise turn into an edit.
TEST(AbmClientes, EndOfInputAtEachPromptLeavesTheFileAlone) {
    struct caso {
        const char* nombre;
        std::vector<std::string> respuestas;
        int slot;            // the slot the pass acts on
        std::string despues; // that slot once every answer came
    };
    const std::string ocupado0 = soporte::slot_cliente(1, 42, "Perez", "Juan");
    const std::string borrado2 = soporte::slot_cliente(2, 9, "Paz", "Ana");
    std::string borrado0 = ocupado0;
    borrado0[0] = 2;
    std::string recuperado2 = borrado2;
    recuperado2[0] = 1;
    const caso casos[] = {
        {"edit", {"0", "N", "7", "Sosa", "Eva"}, 0, soporte::slot_cliente(1, 7, "Sosa", "Eva")},
        {"edit with empty answers", {"0", "", "", "", "x"}, 0, soporte::slot_cliente(1, 0, "", "x")},
        {"delete", {"0", "S"}, 0, borrado0},
        {"add", {"4", "1", "Nuevo", "Cliente"}, 4, soporte::slot_cliente(1, 1, "Nuevo", "Cliente")},
        {"recover", {"2", "S"}, 2, recuperado2},
        {"wipe", {"2", "N"}, 2, std::string(tamano, '\0')},
    };
    for (const caso& c : casos) {
        for (std::size_t dadas = 0; dadas <= c.respuestas.size(); ++dadas) {
            archivo_clientes a({{0, ocupado0}, {2, borrado2}});
            std::string entrada;
            for (std::size_t i = 0; i < dadas; ++i) {
                entrada += (i > 0 ? "\n" : "") + c.respuestas[i];
            }
            a.correr(entrada);
            std::string esperado = a.bytes;
            if (dadas == c.respuestas.size()) {
                esperado.replace(static_cast<std::size_t>(c.slot) * tamano, tamano, c.despues);
            }
            EXPECT_EQ(a.ahora(), esperado) << c.nombre << ", " << dadas << " answers";
        }
    }
}

} // namespace

namespace {

// Texts from the file that would act on the terminal are shown escaped: C0
// controls, DEL and C1 controls as bytes, C1 and bidirectional controls as
// UTF-8 characters; other UTF-8 and stray bytes as they are. A field without
// its zero is still read no further than its 100 bytes.
TEST(AbmClientes, ControlsInTextsAreShownEscaped) {
    struct caso {
        std::string guardado, mostrado;
    };
    const caso casos[] = {
        {"\x1b]0;titulo\x07", "\\x1b]0;titulo\\x07"},
        {"\x1b[2J\x7f\x01\x1f", "\\x1b[2J\\x7f\\x01\\x1f"},
        {"a\x80z\x9f\xa0", "a\\x80z\\x9f\xa0"},                     // raw C1 bytes; 0xa0 is no control
        {"\xc2\x85\xc2\x9f\xc2\xa0", "\\u{0085}\\u{009f}\xc2\xa0"}, // U+0085, U+009F; U+00A0 stays
        {"\xe2\x80\xae"
         "abc\xe2\x81\xa6\xe2\x81\xa9",
         "\\u{202e}abc\\u{2066}\\u{2069}"},                       // bidirectional controls
        {"\xe2\x80\xa9\xe2\x80\xaf", "\xe2\x80\xa9\xe2\x80\xaf"}, // U+2029, U+202F: not in the ranges
        {"Pe\xc3\xb1"
         "a \xe2\x82\xac",
         "Pe\xc3\xb1"
         "a \xe2\x82\xac"},                                             // UTF-8 whose bytes include 0x82
        {"\xc2\x1b\xe2\x80", "\xc2\\x1b\xe2\\x80"},                     // cut characters: bytes on their own
        {std::string(99, 'x') + "\xc2", std::string(99, 'x') + "\xc2"}, // cut by the field's end
        {std::string(99, 'x') + "\x1b", std::string(99, 'x') + "\\x1b"},
    };
    for (const caso& c : casos) {
        // The same text in apellido; nombre filled to its 100th byte.
        std::string nombre = c.guardado;
        nombre.resize(100, 'n');
        archivo_clientes a({{0, soporte::slot_cliente(2, 5, c.guardado, nombre)}});
        const auto r = a.correr("0\n");
        std::string visto_nombre = c.mostrado + std::string(100 - c.guardado.size(), 'n');
        EXPECT_EQ(r.salida, "Registro:\n" + lei(0) +
                                mostrado(borrado, 5, c.mostrado, c.guardado.size() < 100 ? visto_nombre : c.mostrado) +
                                "Desea recuperar registro? (S,N):\n")
            << c.mostrado;
        EXPECT_EQ(a.ahora(), a.bytes);
    }
}

} // namespace
