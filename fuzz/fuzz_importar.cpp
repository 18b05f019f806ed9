// directo importar on arbitrary input, CSV or JSON Lines (the first byte
// picks the format, --reemplazar and the layout's status: the classic byte,
// or a 2-byte code at the end of slots numbered from 1), against an 8-slot
// file of a small layout. It never crashes; it either refuses, leaving the file byte for byte
// as it was, or imports exactly the rows a plain model accepts. The model
// reads JSON with the same JSON library but applies the rules on its own,
// and reads CSV only when it has no quote (then splitting at line ends and
// commas is all of CSV); for quoted CSV, a successful import must still
// leave every slot either untouched or a well-formed record.
#include "fallo.hpp"
#include "subcomandos.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t slots = 8;
constexpr std::size_t tamano = 16;

// n: entero at 4; t: texto of 6 bytes at 8.
const char* const campos_toml = "[[campo]]\nnombre = \"n\"\ntipo = \"entero\"\ndesplazamiento = 4\n"
                                "[[campo]]\nnombre = \"t\"\ntipo = \"texto\"\nlargo = 6\ncodificacion = \"binario\"\n"
                                "desplazamiento = 8\n";

// The status: byte 0 (bytes 1-3 and 14-15 belong to no field), or a
// big-endian code at 14 (0 empty, 1 occupied, 2 deleted; bytes 0-3 belong to
// no field) with slots numbered from 1.
struct forma {
    const char* archivo; // the layout's file
    std::string toml;
    std::size_t estado;   // the status's byte of the code
    std::int64_t primero; // the first slot's number
};

const forma formas[] = {
    {"e.toml", std::string("tamano = 16\n") + campos_toml, 0, 0},
    {"e2.toml",
     std::string("tamano = 16\nprimer_registro = 1\n[estado]\ntipo = \"entero\"\nbytes = 2\norden = "
                 "\"big\"\ndesplazamiento = 14\nocupado = 1\nborrado = 2\nvacio = 0\n") +
         campos_toml,
     15, 1},
};

std::string slot(const forma& f, unsigned char estado, std::int32_t n, const std::string& t) {
    std::string s(tamano, '\0');
    s[f.estado] = static_cast<char>(estado);
    std::memcpy(s.data() + 4, &n, 4);
    s.replace(8, t.size(), t);
    return s;
}

// Empty slots at 0, 3, 5 and 7.
std::string inicial(const forma& f) {
    return slot(f, 0, 0, "") + slot(f, 1, 1, "uno") + slot(f, 2, 2, "dos") + slot(f, 0, 0, "") + slot(f, 7, 4, "raro") +
           slot(f, 0, 0, "") + slot(f, 1, 6, "seis") + slot(f, 0, 0, "");
}

const std::filesystem::path& carpeta() {
    static const std::filesystem::path c = [] {
        std::string plantilla = (std::filesystem::temp_directory_path() / "fuzz_importar-XXXXXX").string();
        if (mkdtemp(plantilla.data()) == nullptr) {
            std::abort();
        }
        for (const forma& f : formas) {
            std::ofstream(std::filesystem::path(plantilla) / f.archivo) << f.toml;
        }
        return std::filesystem::path(plantilla);
    }();
    return c;
}

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escribir(const std::filesystem::path& ruta, const std::string& bytes) {
    std::ofstream(ruta, std::ios::binary | std::ios::trunc) << bytes;
}

// ---------------------------------------------------------------- the model

struct modelo_fila {
    std::optional<std::string> registro, estado, n, t;
};

std::optional<std::int64_t> numero(const std::string& s) {
    if (s.empty() || s.size() > 18) { // longer is out of every range here, and would overflow
        return std::nullopt;
    }
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return s[0] == '-' ? -v : v;
}

// The file after importing `filas`, or nothing when the input is refused.
std::optional<std::string> aplicar(const forma& forma, const std::vector<modelo_fila>& filas, bool reemplazar) {
    const std::string antes = inicial(forma);
    std::string archivo = antes;
    std::map<std::int64_t, bool> vistos;
    for (const modelo_fila& f : filas) {
        if (!f.registro || !f.n || !f.t) {
            return std::nullopt;
        }
        const auto r = numero(*f.registro);
        const auto n = numero(*f.n);
        if (!r || *r < forma.primero || *r - forma.primero >= static_cast<std::int64_t>(slots) ||
            vistos.count(*r) != 0 || !n || *n < INT32_MIN || *n > INT32_MAX || f.t->size() > 5 ||
            f.t->find('\0') != std::string::npos) {
            return std::nullopt;
        }
        vistos[*r] = true;
        unsigned char estado = 1;
        if (f.estado) {
            if (*f.estado == "borrado") {
                estado = 2;
            } else if (*f.estado != "ocupado") {
                return std::nullopt;
            }
        }
        const auto desde = static_cast<std::size_t>(*r - forma.primero) * tamano;
        if (!reemplazar && antes[desde + forma.estado] != 0) {
            return std::nullopt;
        }
        archivo.replace(desde, tamano, slot(forma, estado, static_cast<std::int32_t>(*n), *f.t));
    }
    return archivo;
}

// The most bytes a row of this layout takes as JSON: every name and value
// (registro and estado at most 128 bytes, n 148, t 6) escaped at six bytes a
// byte, 32 more for each member, and 1024 more for the line.
constexpr std::size_t linea_maxima =
    1024 + (6 * (8 + 128) + 32) + (6 * (6 + 128) + 32) + (6 * (1 + 148) + 32) + (6 * (1 + 6) + 32);

// JSON Lines: parsed by the library, checked here; a key given twice is refused.
std::optional<std::vector<modelo_fila>> filas_json(const std::string& texto) {
    std::vector<modelo_fila> filas;
    std::size_t desde = 0;
    while (desde < texto.size()) {
        const std::size_t fin = std::min(texto.find('\n', desde), texto.size());
        const std::string linea = texto.substr(desde, fin - desde);
        desde = fin + 1;
        if (linea.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        if (linea.size() > linea_maxima) {
            return std::nullopt;
        }
        std::vector<std::string> claves;
        bool repetida = false;
        const auto mirar = [&](int profundidad, nlohmann::json::parse_event_t evento, nlohmann::json& valor) {
            if (evento == nlohmann::json::parse_event_t::key && profundidad == 1) {
                const auto& clave = valor.get_ref<const std::string&>();
                repetida = repetida || std::find(claves.begin(), claves.end(), clave) != claves.end();
                claves.push_back(clave);
            }
            return true;
        };
        const nlohmann::json j = nlohmann::json::parse(linea, mirar, false);
        if (!j.is_object() || repetida) {
            return std::nullopt;
        }
        modelo_fila f;
        for (const auto& [clave, valor] : j.items()) {
            if (clave == "estado" && valor.is_string()) {
                f.estado = valor.get<std::string>();
            } else if (clave == "t" && valor.is_string()) {
                f.t = valor.get<std::string>();
            } else if ((clave == "registro" || clave == "n") && valor.is_number_integer()) {
                const std::string v = valor.dump();
                (clave == "n" ? f.n : f.registro) = v;
            } else {
                return std::nullopt;
            }
        }
        filas.push_back(f);
    }
    return filas;
}

// CSV without quotes: after a byte order mark, if any, records end at CR or
// LF, empty lines and lines of commas alone are skipped, values split at
// commas.
std::optional<std::vector<modelo_fila>> filas_csv(std::string texto) {
    if (texto.starts_with("\xef\xbb\xbf")) {
        texto.erase(0, 3); // a byte order mark is not part of the header
    }
    std::vector<std::vector<std::string>> registros;
    std::string actual;
    for (std::size_t i = 0; i <= texto.size(); ++i) {
        const bool fin = i == texto.size() || texto[i] == '\n' || texto[i] == '\r';
        if (!fin) {
            actual += texto[i];
            continue;
        }
        if (!actual.empty()) {
            std::vector<std::string> valores(1);
            for (const char c : actual) {
                if (c == ',') {
                    valores.emplace_back();
                } else {
                    valores.back() += c;
                }
            }
            // A record of separators alone, a spreadsheet's blank row, is no record.
            if (std::any_of(valores.begin(), valores.end(), [](const std::string& v) { return !v.empty(); })) {
                registros.push_back(valores);
            }
        }
        actual.clear();
    }
    if (registros.empty()) {
        return std::nullopt;
    }
    // A CSV header names its columns without regard to ASCII case.
    std::vector<std::string> cabecera = registros[0];
    for (std::string& nombre : cabecera) {
        std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                       [](char b) { return b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b; });
    }
    std::vector<std::string> conocidas{"registro", "estado", "n", "t"};
    for (std::size_t i = 0; i < cabecera.size(); ++i) {
        if (std::find(conocidas.begin(), conocidas.end(), cabecera[i]) == conocidas.end() ||
            std::find(cabecera.begin(), cabecera.begin() + static_cast<std::ptrdiff_t>(i), cabecera[i]) !=
                cabecera.begin() + static_cast<std::ptrdiff_t>(i)) {
            return std::nullopt;
        }
    }
    std::vector<modelo_fila> filas;
    for (std::size_t r = 1; r < registros.size(); ++r) {
        if (registros[r].size() != cabecera.size()) {
            return std::nullopt;
        }
        modelo_fila f;
        for (std::size_t i = 0; i < cabecera.size(); ++i) {
            const std::string& c = cabecera[i];
            (c == "registro" ? f.registro : c == "estado" ? f.estado : c == "n" ? f.n : f.t) = registros[r][i];
        }
        filas.push_back(f);
    }
    // A header without registro, n or t refuses even an input of no rows.
    for (const char* falta : {"registro", "n", "t"}) {
        if (std::find(cabecera.begin(), cabecera.end(), falta) == cabecera.end()) {
            return std::nullopt;
        }
    }
    return filas;
}

// A slot a successful import may leave: untouched, or a whole record.
bool bien_formado(const forma& f, const std::string& s, const std::string& antes) {
    if (s == antes) {
        return true;
    }
    const bool estado = s[f.estado] == 1 || s[f.estado] == 2;
    const bool relleno =
        std::string_view(s).substr(0, 4).find_first_not_of('\0', f.estado == 0 ? 1 : 0) == std::string_view::npos &&
        s[14] == 0 && (f.estado == 15 || s[15] == 0);
    const auto fin_texto = s.find('\0', 8);
    return estado && relleno && fin_texto != std::string::npos && fin_texto < 14 &&
           s.find_first_not_of('\0', fin_texto) >= 14;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static std::FILE* const nada = std::fopen("/dev/null", "w");
    static const bool preparado = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (largo == 0 || nada == nullptr || !preparado) {
        return 0;
    }
    const bool json = (datos[0] & 1U) != 0;
    const bool reemplazar = (datos[0] & 2U) != 0;
    const forma& f = formas[(datos[0] & 4U) != 0 ? 1 : 0];
    const std::string antes = inicial(f);
    const std::string texto(reinterpret_cast<const char*>(datos) + 1, largo - 1);
    const auto archivo = carpeta() / "d.dat";
    const auto entrada = carpeta() / "entrada";
    escribir(archivo, antes);
    escribir(entrada, texto);

    // Set up as main sets it up: the shared options given, importar's own
    // parsed from its command line.
    comando::comunes c;
    c.archivo = archivo.string();
    c.esquema = (carpeta() / f.archivo).string();
    c.avisos = nada;
    CLI::App app;
    comando::preparar_importar(*app.add_subcommand("importar"), c);
    const std::string ruta = entrada.string();
    std::vector<const char*> argv{"directo", "importar", ruta.c_str(), "--formato", json ? "jsonl" : "csv"};
    if (reemplazar) {
        argv.push_back("--reemplazar");
    }
    bool importado = false;
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        importado = true;
    } catch (const comando::fallo&) {
    }
    const std::string despues = leer(archivo);
    if (!importado && despues != antes) {
        std::abort(); // refused, yet the file changed
    }
    const bool con_comillas = texto.find('"') != std::string::npos;
    if (json || !con_comillas) {
        const auto filas = json ? filas_json(texto) : filas_csv(texto);
        const auto esperado = filas ? aplicar(f, *filas, reemplazar) : std::nullopt;
        if (importado != esperado.has_value() || (importado && despues != *esperado)) {
            std::abort(); // the import and the model disagree
        }
    } else if (importado) {
        for (std::size_t i = 0; i < slots; ++i) {
            if (!bien_formado(f, despues.substr(i * tamano, tamano), antes.substr(i * tamano, tamano))) {
                std::abort();
            }
        }
    }
    return 0;
}
