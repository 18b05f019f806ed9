// Writes the seed corpora of the property targets that no one writes by
// hand: fuzz_semillas CARPETA fills CARPETA/esquema (beside the layouts
// copied there), CARPETA/valores, CARPETA/ida_vuelta, CARPETA/diario and
// CARPETA/editor (fuzz/corpus is what it wrote). Values are written into their slots by the command's own
// writer, through layouts read by its own reader, each picked as the
// targets pick them (catalogo.hpp); journals are written by the library.
#include "archivos.hpp"
#include "catalogo.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using eleccion = std::array<unsigned char, bytes_de_eleccion>;

// Values of every type, some of them for each field: those its field takes.
const std::vector<std::string> valores = {"-42",
                                          "0",
                                          "255",
                                          "-128",
                                          "9223372036854775807",
                                          "18446744073709551615",
                                          "-0",
                                          "nan",
                                          "inf",
                                          "-inf",
                                          "0.1",
                                          "1e+300",
                                          "-2.2250738585072014e-308",
                                          "-1234.50",
                                          "12.5",
                                          "0.01",
                                          "99999",
                                          "2026-12-23",
                                          "2026-12-23T11",
                                          "2026-12-23T11:47",
                                          "2026-12-23T11:47:25",
                                          "2026-12-23T11:47:25Z",
                                          "1970-01-01T00:00:01Z",
                                          "0001-01-01",
                                          "",
                                          "true",
                                          "false",
                                          "00ff7a",
                                          "0123456789abcdef0123456789ABCDEF",
                                          "A\xc3\xb1 \xc3\xa9",
                                          "a, \"b\"",
                                          "\xe6\x97\xa5\xe6\x9c\xac",
                                          "x",
                                          "a\tb",
                                          "ab  "};

// The fields of the seeds: each type, each of its options.
std::vector<eleccion> campos() {
    std::vector<eleccion> c;
    for (unsigned a = 0; a < 16; ++a) {
        c.push_back({0, static_cast<unsigned char>(a), 0}); // integers: width, sign, order
    }
    c.push_back({0, 0x42, 0}); // 4 bytes, no bytes key
    for (unsigned a = 0; a < 4; ++a) {
        c.push_back({1, static_cast<unsigned char>(a), 0}); // reals: width, order
    }
    for (unsigned a = 0; a < 48; ++a) {
        c.push_back({2, static_cast<unsigned char>(a), static_cast<unsigned char>(a % 3 == 0 ? 2 : a % 7)});
    }
    c.push_back({2, 1, 30});
    c.push_back({2, 2, 0});
    for (unsigned a = 0; a < 10; ++a) {
        c.push_back({3, static_cast<unsigned char>(a), 0}); // dates: unix widths, each pattern
        c.push_back({3, static_cast<unsigned char>(a), 1});
    }
    for (unsigned a = 0; a < 6; ++a) {
        c.push_back({4, static_cast<unsigned char>(a), 0}); // flags: their values
    }
    for (const unsigned a : {0U, 3U, 11U}) {
        c.push_back({5, static_cast<unsigned char>(a), 0});
    }
    for (unsigned a = 0; a < 96; ++a) {
        c.push_back({6, static_cast<unsigned char>(a), 9}); // texts: padding, code page; 10 bytes
    }
    for (const unsigned a : {0U, 3U, 70U, 74U}) {
        c.push_back({6, static_cast<unsigned char>(a), 2}); // 3 bytes
    }
    return c;
}

void semilla(const fs::path& carpeta, int& n, const std::string& bytes) {
    fs::create_directories(carpeta);
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "s%05d", n++);
    escribir(carpeta / nombre, bytes);
}

// A layout of one field at `desplazamiento`, `despues` bytes after it.
std::shared_ptr<const comando::esquema> uno(const eleccion& e, bool sin_estado, std::int32_t despues) {
    const campo_elegido c = elegir_campo(e.data(), "v", sin_estado ? 0 : 1);
    return esquema_de_texto("tamano = " + std::to_string((sin_estado ? 0 : 1) + c.largo + despues) + "\n" +
                            (sin_estado ? "estado = \"ninguno\"\n" : "") + c.toml);
}

// The values `c` takes, each as the bytes of a slot of `tamano` (status 1).
std::vector<std::pair<std::string, std::string>> escritos(const comando::campo& c, std::int32_t tamano) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const std::string& v : valores) {
        std::string slot(static_cast<std::size_t>(tamano), '\0');
        auto* b = reinterpret_cast<unsigned char*>(slot.data());
        if (!comando::escribir_texto(c, v, b)) {
            r.emplace_back(v, slot);
        }
    }
    return r;
}

// Layout files: one of each field of campos(), with and without a status
// byte, repeated, and the rules' refusals (names alike but for case, a
// reserved name, an overlap, a field past the slot).
void de_esquema(const fs::path& carpeta) {
    int n = 100; // after the project's layouts and the README's, named by hand
    const std::vector<eleccion> todos = campos();
    for (std::size_t i = 0; i < todos.size(); ++i) {
        const campo_elegido c = elegir_campo(todos[i].data(), "campo", i % 2 == 0 ? 1 : 0);
        std::string toml = c.toml;
        if (i % 5 == 0) {
            toml.insert(toml.find("tipo"), "repeticiones = 3\n");
        }
        semilla(carpeta, n,
                "tamano = " + std::to_string(1 + 3 * c.largo) + "\n" + (i % 2 == 0 ? "" : "estado = \"ninguno\"\n") +
                    toml);
    }
    const std::string a = "[[campo]]\nnombre = \"a\"\ntipo = \"entero\"\ndesplazamiento = 1\n";
    for (const std::string& mal : std::vector<std::string>{
             "tamano = 9\n" + a + "[[campo]]\nnombre = \"A\"\ntipo = \"entero\"\ndesplazamiento = 5\n",
             "tamano = 9\n[[campo]]\nnombre = \"Registro\"\ntipo = \"entero\"\ndesplazamiento = 1\n",
             "tamano = 9\n" + a + "[[campo]]\nnombre = \"b\"\ntipo = \"entero\"\ndesplazamiento = 4\n",
             "tamano = 4\n" + a,
             "tamano = 9\n[[campo]]\nnombre = \"a\"\ntipo = \"texto\"\nlargo = 8\nrelleno = \"espacios\"\n"
             "codificacion = \"utf-16\"\ndesplazamiento = 1\n",
             "tamano = 9\n" + a +
                 "[[campo]]\nnombre = \"a_1\"\ntipo = \"entero\"\ndesplazamiento = 5\n"
                 "repeticiones = 1\n",
         }) {
        semilla(carpeta, n, mal);
    }
}

void de_valores(const fs::path& carpeta) {
    int n = 0;
    const std::vector<eleccion> todos = campos();
    for (std::size_t i = 0; i < todos.size(); ++i) {
        const eleccion& e = todos[i];
        // A status byte, none, or one and a byte after the field.
        const unsigned forma = i % 3;
        const auto l = uno(e, forma == 1, forma == 2 ? 1 : 0);
        if (!l) {
            continue;
        }
        const auto hechos = escritos(l->campos[0], l->tamano);
        if (!hechos.empty()) {
            std::string s(e.begin(), e.end());
            s += static_cast<char>(forma);
            s += hechos[i % hechos.size()].second;
            s += hechos[(i + 1) % hechos.size()].first; // a value to import
            semilla(carpeta, n, s);
        }
    }
}

// Slots of every status for `l`: empty (zeros), then records of its
// fields' values (each field its k-th value taken), occupied and deleted;
// bytes no field describes hold `relleno`, the last byte a line end.
std::string archivo(const comando::esquema& l, char relleno) {
    const bool con_estado = l.estado == comando::estado_registro::byte;
    std::string todo = con_estado ? std::string(static_cast<std::size_t>(l.tamano), '\0') : "";
    for (std::size_t k = 0; k < 3; ++k) {
        std::string slot(static_cast<std::size_t>(l.tamano), relleno);
        slot.back() = '\n';
        if (con_estado) {
            slot[0] = static_cast<char>(k == 1 ? 2 : 1);
        }
        for (const comando::campo& c : l.campos) {
            const auto hechos = escritos(c, l.tamano);
            if (!hechos.empty()) {
                const std::string& de = hechos[k % hechos.size()].second;
                slot.replace(static_cast<std::size_t>(c.desplazamiento), static_cast<std::size_t>(c.largo), de,
                             static_cast<std::size_t>(c.desplazamiento), static_cast<std::size_t>(c.largo));
            }
        }
        todo += slot;
    }
    return todo;
}

void de_ida_vuelta(const fs::path& carpeta) {
    int n = 0;
    const char* const fijos[] = {"abm_clientes/cliente.toml", "graba_clientes/clientesb.toml",
                                 "bench/todos_los_tipos.toml"};
    for (unsigned f = 0; f < 3; ++f) {
        const auto l = esquema_de_texto(leer(fs::path(DIRECTO_FUENTE) / fijos[f]));
        for (unsigned forma = 0; forma < 8; ++forma) {
            const auto primero = static_cast<char>(f | (forma & 3U) << 2U | (forma & 4U) << 2U);
            // The client layouts' texts end at their zero: bytes after them are zeros.
            semilla(carpeta, n, primero + archivo(*l, f == 2 ? '\xaa' : '\0'));
        }
    }
    // Layouts of fields of each type, one to five, with filler between.
    const std::vector<eleccion> todos = campos();
    for (std::size_t i = 0; i < todos.size(); i += 3) {
        const std::size_t cuantos = 1 + i % 5;
        for (const unsigned sin_estado : {0U, 1U}) {
            const auto primero = static_cast<char>(3U | (i % 4) << 2U | (i % 2) << 4U);
            const auto forma = static_cast<char>(sin_estado | (cuantos - 1) << 1U | (i % 2) << 4U);
            std::string s{primero, forma};
            std::string toml;
            std::int32_t en = sin_estado != 0 ? 0 : 1;
            for (std::size_t k = 0; k < cuantos; ++k) {
                const eleccion& e = todos[(i + k * 37) % todos.size()];
                const auto hueco = static_cast<char>(k % 3);
                s += hueco;
                s.append(e.begin(), e.end());
                en += hueco;
                const campo_elegido c = elegir_campo(e.data(), "c" + std::to_string(k), en);
                toml += c.toml;
                en += c.largo;
            }
            en += 1 + (i % 2);
            const auto l = esquema_de_texto("tamano = " + std::to_string(en) + "\n" +
                                            (sin_estado != 0 ? "estado = \"ninguno\"\n" : "") + toml);
            if (l) {
                semilla(carpeta, n, s + archivo(*l, '\x55'));
            }
        }
    }
}

// The journal the library writes for slots 1 and 2 of a file of four
// 8-byte slots, and slot 5 past its end.
std::size_t largo_del_diario() {
    const fs::path d = carpeta_propia("fuzz_semillas") / "d.dat";
    escribir(d, std::string(32, 'a'));
    directo::archivo_registros a;
    directo::diario j;
    if (!directo::archivo_registros::abrir(d.string(), 8, directo::apertura::escritura, a) ||
        !directo::diario::empezar(a, j) || !j.anotar(1, 2) || !j.anotar(5, 1) || !j.sellar()) {
        std::fprintf(stderr, "no journal\n");
        std::exit(1);
    }
    const std::size_t largo = leer(d.string() + "-diario").size();
    (void)j.deshacer();
    return largo;
}

void de_diario(const fs::path& carpeta) {
    int n = 0;
    // modo, abridor, tamano 8 (1 + 7), 4 slots, their bytes, two runs (1,2)
    // and (5,1), every byte of the writes, the writes, no change of size.
    const auto comun = [](unsigned modo, unsigned abridor) {
        std::string s{static_cast<char>(modo), static_cast<char>(abridor), 7, 4};
        for (char c = 'a'; c < 'e'; ++c) {
            s += std::string(1, '\1') + std::string(7, c);
        }
        s += std::string{2, 1, 1, 5, 0};
        s += std::string{'\xff', '\x7f'};
        s += std::string(24, 'N');
        s += '\0';
        return s;
    };
    // Each way the journal is found (ten), in this format and (ten more) in
    // the one before.
    for (unsigned modo = 0; modo < 20; ++modo) {
        for (unsigned abridor = 0; abridor < 6; ++abridor) {
            std::string s = comun(modo, abridor);
            s += std::string{'\x10', '\0', '\x03', '\x05', '\x00'}; // a cut, a change, a lock's place
            semilla(carpeta, n, s);
        }
    }
    // Cut at every length, and never sealed at every length.
    const std::size_t largo = largo_del_diario();
    for (const unsigned modo : {1U, 6U}) {
        for (std::size_t l = 0; l <= largo; ++l) {
            std::string s = comun(modo, l % 6);
            s += static_cast<char>(l & 0xffU);
            s += static_cast<char>(l >> 8U);
            semilla(carpeta, n, s);
        }
    }
    // Never sealed, its header written up to each of its bytes.
    for (std::size_t escrito = 0; escrito <= 96; ++escrito) {
        std::string s = comun(6, escrito % 6);
        s += static_cast<char>(largo & 0xffU);
        s += static_cast<char>(largo >> 8U);
        s += static_cast<char>(escrito);
        semilla(carpeta, n, s);
    }
    // Bytes changed at each place of the header.
    for (std::size_t donde = 0; donde < 96; donde += 4) {
        std::string s = comun(2, donde % 6);
        s += std::string{'\0', static_cast<char>(donde), '\0', '\x01'};
        semilla(carpeta, n, s);
    }
}

void de_editor(const fs::path& carpeta) {
    int n = 0;
    // The client layout, 6 slots, 3 of them filled, 4 rows; then keys.
    std::string inicio{0, 6, 3};
    for (int k = 0; k < 3; ++k) {
        std::string slot(208, '\0');
        slot[0] = static_cast<char>(k == 2 ? 2 : 1);
        slot[4] = static_cast<char>(40 + k);
        slot.replace(8, 5, "Perez");
        slot.replace(108, 4, "Juan");
        inicio += slot;
        inicio += static_cast<char>(k * 2);
    }
    inicio += '\3';
    // Each key (table keys % 24, then a byte for what happens after it) as
    // the target reads them.
    const std::vector<std::string> guiones = {
        {14, 9, 0, 2, 'x', '9', 9, 7, 9},             // a form: type, save
        {14, 9, 6, 9, 2, 9, 0, 2, 'O', 'k', 9, 8, 9}, // a form: next field, edit, save
        {9, 9, 10, 9, 11, 9, 13, 9, 13, 9},           // delete, recover, wipe, undo, undo
        {5, 9, 5, 9, 6, 3, 'P', 'e', 'r', 9, 7, 2, 'J', 'u', 9, 8, 1, 9},
        {18, 1, 1, 19, 1, 17, 1, 9, 18, 0, 1}, // sort, count, in the background
        {16, 9, 0, 2, 'z', 9, 7, 9, 13, 9},    // a slot added at the end, undone
        {12, 9, 9, 12, 11, 9, 13, 9},          // copies
        {15, 9, 0, 1, '7', 5, 7, 5},           // a form on an empty slot, failing write
        {0, 1, 9, 2, 4, 9, 22, 5, 9, 3, 1, 3, 4, 9, 23, 40, 9},
        {14, 2, 3, 9, 0, 4, 2, 9, 7, 9},        // another holds it; the file cut
        {21, 1, 0, 9, 21, 3, 1, 'J', 9, 20, 9}, // filters by value
    };
    for (const std::string& g : guiones) {
        semilla(carpeta, n, inicio + g);
    }
    // Without a status byte, and fields of each type.
    semilla(carpeta, n, std::string{1, 4, 0, 3} + guiones[0]);
    for (unsigned t = 0; t < 7; ++t) {
        semilla(carpeta, n,
                std::string{2, 0, 1, static_cast<char>(t), static_cast<char>(t * 5), 9, 4, 0, 3} + guiones[t % 3]);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "fuzz_semillas CARPETA\n");
        return 2;
    }
    directo::destino_traza(nullptr);
    const fs::path carpeta = argv[1];
    de_esquema(carpeta / "esquema");
    de_valores(carpeta / "valores");
    de_ida_vuelta(carpeta / "ida_vuelta");
    de_diario(carpeta / "diario");
    de_editor(carpeta / "editor");
    return 0;
}
