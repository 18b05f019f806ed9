// abm_clientes and every subcommand of directo under a file size limit
// (ulimit -f, with SIGXFSZ left at its default, which kills) and with a
// standard stream closed by their caller (>&-, <&-, 2>&-): the data file
// keeps every byte it should, no stream's text lands in it, and the exit
// status tells whether all went well.
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

// Twenty slots: 0 and 3 occupied, 5 and 19 deleted (19 straddles byte 4096,
// where `ulimit -f 8` stops a write), the rest empty. Slot 0's surname would
// answer the maintenance loop's questions, were the file standard input.
std::string base() {
    std::string d(20 * tamano, '\0');
    d.replace(0, tamano, soporte::slot_cliente(1, 7, "x\n0\nN\n666\nPWN\nED\nN\n", "Z"));
    d.replace(3 * tamano, tamano, soporte::slot_cliente(1, 3, "Perez", "Juan"));
    d.replace(5 * tamano, tamano, soporte::slot_cliente(2, 5, "Paz", "Ana"));
    d.replace(19 * tamano, tamano, soporte::slot_cliente(2, 19, "Ultimo", "U"));
    return d;
}

std::string con(std::string d, std::size_t indice, const std::string& slot) {
    d.replace(indice * tamano, tamano, slot);
    return d;
}

struct caso {
    std::string orden;   // the shell's words: a program of the suite, its arguments and redirections
    std::string entrada; // on standard input, when it is open
    int estado;
    std::string archivo; // what the data file holds afterwards
    std::string nombre = "d.dat";
};

TEST(Limites, SizeLimitsAndClosedStreamsKeepTheDataAndTellTheTruth) {
    const std::string b = base();
    const std::string directo = std::string(DIRECTO) + " ";
    const std::string esquema = " --esquema cliente.toml";
    const std::string tres = soporte::slot_cliente(1, 42, "Paz", "Ana");
    const std::string vacio(tamano, '\0');
    const std::string una_fila = "registro,estado,codigo,apellido,nombre\n19,ocupado,1,a,b\n";
    const caso casos[] = {
        // abm_clientes: the edit is made, the prompts are lost: exit 1.
        {std::string(ABM_CLIENTES) + " >&-", "3\nN\n42\nPaz\nAna\nN\n", 1, con(b, 3, tres), "cliente4.dat"},
        // No input: nothing asked is answered, nothing written.
        {std::string(ABM_CLIENTES) + " <&-", "", 0, b, "cliente4.dat"},
        // The wipe of slot 19 crosses the limit: undone; its Error line lost.
        {"ulimit -f 8; exec " + std::string(ABM_CLIENTES) + " 2>&-", "19\nN\nN\n", 1, b, "cliente4.dat"},
        {"ulimit -f 8; exec " + std::string(ABM_CLIENTES), "5\nN\nN\n", 0, con(b, 5, vacio), "cliente4.dat"},

        {directo + "info d.dat" + esquema + " >&-", "", 1, b},
        {directo + "info d.dat" + esquema + " 2>&- <&-", "", 0, b},
        {directo + "listar d.dat" + esquema + " >&-", "", 1, b},
        {directo + "verificar d.dat" + esquema + " >&-", "", 1, b},
        {"ulimit -f 8; exec " + directo + "purgar d.dat" + esquema, "", 1, con(b, 5, vacio)},
        {directo + "purgar d.dat" + esquema + " >&-", "", 1, con(con(b, 5, vacio), 19, vacio)},
        {"ulimit -f 8; exec " + directo + "importar d.dat --reemplazar" + esquema, una_fila, 1, b},
        // Its report could never be given: nothing is imported.
        {directo + "importar d.dat --reemplazar" + esquema + " >&-", una_fila, 1, b},
        {directo + "importar d.dat --reemplazar" + esquema + " 2>&-", una_fila, 0,
         con(b, 19, soporte::slot_cliente(1, 1, "a", "b"))},
        {directo + "importar d.dat" + esquema + " <&-", "", 1, b},
        {"ulimit -f 1; exec " + directo + "exportar d.dat --sqlite d.db" + esquema, "", 1, b},
        {directo + "exportar d.dat --sqlite d.db" + esquema + " >&-", "", 1, b},
        {"ulimit -f 8; exec " + directo + "editar d.dat --líneas" + esquema, "19\nN\nN\n", 1, b},
        {directo + "editar d.dat --líneas" + esquema + " >&-", "3\nN\nS\n42\nPaz\nAna\nN\n", 1, con(b, 3, tres)},
        {directo + "editar d.dat --líneas" + esquema + " <&-", "", 0, b},
        // A new file past the limit is never made; an old one is kept whole.
        {"ulimit -f 8; exec " + directo + "crear d.dat --cantidad 30 --reemplazar" + esquema, "", 1, b},
        {directo + "crear d.dat --cantidad 2 --reemplazar" + esquema + " >&-", "", 1, vacio + vacio},
    };
    for (const caso& c : casos) {
        soporte::directorio_temporal dir;
        std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml");
        soporte::escribir_bytes(dir / c.nombre, b);
        const auto r = soporte::ejecutar("/bin/sh", {"-c", c.orden}, c.entrada, dir.ruta());
        EXPECT_EQ(r.estado, c.estado) << c.orden << "\n" << r.errores;
        EXPECT_EQ(soporte::leer_bytes(dir / c.nombre), c.archivo) << c.orden;
        // Nothing else left beside the file but what the case makes.
        for (const auto& e : std::filesystem::directory_iterator(dir.ruta())) {
            const std::string hoja = e.path().filename().string();
            EXPECT_TRUE(hoja == c.nombre || hoja == "cliente.toml" || hoja == "d.db") << c.orden << ": " << hoja;
        }
    }
}

} // namespace
