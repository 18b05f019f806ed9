// The real subcommands, in-process, on a slot file of arbitrary bytes. The
// first bytes pick the layout (the client file's, graba_clientes's with no
// status byte, the benchmark's of every type, or one of up to five fields
// of any type and option, catalogo.hpp, with bytes no field describes
// between them and after the last), a listing's format and whether SQLite
// and SQL are tried too; the rest are the file's slots.
//
// When verificar accepts the file, its listing (CSV, JSON Lines, CSV with
// ';' or with a tab) imported into a file of empty slots lists the same
// again and passes verificar; imported back over the file itself
// (--reemplazar) it leaves every byte as it was, those no field describes
// included. exportar --sqlite writes each slot's values as the listing shows
// them, in each field's column type. directo sql over the file in place:
// every column set to itself (UPDATE) leaves every byte as it was, and the
// rows copied into a file of empty slots (INSERT INTO ... SELECT *) list the
// same and pass verificar. Through a PostgreSQL server of the
// target's own (when one can be started here), exportar --postgres then
// importar --postgres gives a file of empty slots that lists the same and
// passes verificar, and back over the file itself keeps every byte (but a
// packed or digit decimal of -0, which numeric gives back as 0).
#include "archivos.hpp"
#include "captura.hpp"
#include "catalogo.hpp"
#include "en_proceso.hpp"
#include "fallo.hpp"
#include "servidor_postgres.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& carpeta() { return carpeta_propia("fuzz_ida_vuelta"); }

// The layout picked, written as a file of its own (its name is the
// exported table's), and read.
struct formato_elegido {
    std::string ruta;
    std::shared_ptr<const comando::esquema> e;
};

formato_elegido formato_fijo(const char* archivo) {
    const std::string texto = leer(fs::path(DIRECTO_FUENTE) / archivo);
    exigir(!texto.empty(), "a layout of the project", archivo);
    const fs::path ruta = carpeta() / fs::path(archivo).filename();
    escribir(ruta, texto);
    return {ruta.string(), esquema_de_texto(texto)};
}

// Up to five fields picked by the bytes after `eleccion[0]`, each after 0
// to 2 bytes no field describes, and 1 or 2 such bytes after the last; the
// picking takes `usados` bytes, `eleccion[0]` included.
std::string formato_hecho(const unsigned char* eleccion, std::size_t largo, std::size_t& usados) {
    usados = 2;
    if (largo < usados) {
        return {};
    }
    const unsigned forma = eleccion[1];
    const bool sin_estado = (forma & 1U) != 0;
    const std::size_t campos = 1 + (forma >> 1U) % 5;
    std::string toml;
    std::int32_t en = sin_estado ? 0 : 1;
    for (std::size_t i = 0; i < campos && usados + bytes_de_eleccion + 1 <= largo; ++i) {
        en += eleccion[usados] % 3;
        const campo_elegido c = elegir_campo(eleccion + usados + 1, "c" + std::to_string(i), en);
        toml += c.toml;
        en += c.largo;
        usados += bytes_de_eleccion + 1;
    }
    en += 1 + static_cast<std::int32_t>((forma >> 4U) & 1U);
    return "tamano = " + std::to_string(en) + "\n" + (sin_estado ? "estado = \"ninguno\"\n" : "") + toml;
}

std::string corrida_dicha(const corrida& r) {
    return "exit " + std::to_string(r.estado) + "\n" + r.avisos + "---\n" + r.salida.substr(0, 2000);
}

comando::comunes sobre(const fs::path& archivo, const std::string& formato) {
    comando::comunes c;
    c.archivo = archivo.string();
    c.esquema = formato;
    return c;
}

// Whether every problem importar names is a text of a page with more than
// one way to write it, whose one way the field cannot hold or would not
// read back as the slot held it (see fuzz_valores): such a file's listing is
// refused into empty slots, each value named, and kept over the file itself.
bool de_una_forma(const comando::esquema& e, const std::string& avisos) {
    bool alguno = false;
    for (std::size_t desde = 0; desde < avisos.size();) {
        const std::size_t fin = std::min(avisos.find('\n', desde), avisos.size());
        const std::string linea = avisos.substr(desde, fin - desde);
        desde = fin + 1;
        const std::size_t campo = linea.find(": campo ");
        // A line of the input, a row of a table, or a slot SQL writes.
        if (campo == std::string::npos ||
            !(linea.starts_with("directo: línea ") || linea.starts_with("directo: fila ") ||
              linea.rfind(": registro ", campo) != std::string::npos)) {
            return false;
        }
        const std::string resto = linea.substr(campo + 8);
        const auto c = std::find_if(e.campos.begin(), e.campos.end(),
                                    [&](const comando::campo& x) { return resto.starts_with(x.nombre + ": "); });
        const std::string razon = c == e.campos.end() ? "" : resto.substr(c->nombre.size() + 2);
        if (c == e.campos.end() || clase_de(*c) != clase_campo::texto || !c->pagina || c->pagina->utf8() ||
            c->pagina->un_byte() ||
            !((razon.starts_with("texto de ") && razon.find(" bytes; caben ") != std::string::npos) ||
              razon.starts_with("una vez escrito "))) {
            return false;
        }
        alguno = true;
    }
    return alguno;
}

// A listing format and the options that make it.
struct forma {
    const char* nombre;
    std::vector<std::string> opciones;
};

const std::array<forma, 4> formas = {{
    {"csv", {"--formato", "csv"}},
    {"jsonl", {"--formato", "jsonl"}},
    {"csv;", {"--formato", "csv", "--separador", ";"}},
    {"csv tab", {"--formato", "csv", "--separador", "tab"}},
}};

void listing_comes_back(const forma& de, const formato_elegido& f, const std::string& original,
                        const std::string& detalle) {
    const fs::path datos = carpeta() / "datos.dat";
    const fs::path vacio = carpeta() / "vacio.dat";
    const fs::path listado = carpeta() / "listado";
    const bool sin_estado = f.e->estado == comando::estado_registro::ninguno;
    {
        std::vector<std::string> listar = de.opciones;
        const corrida l = correr(comando::preparar_listar, sobre(datos, f.ruta), listar);
        if (l.estado != comando::exito && std::string(de.nombre) == "jsonl" &&
            l.avisos.find("JSON no lo admite") != std::string::npos) {
            return; // a UTF-8 text that is not UTF-8: CSV shows its bytes, JSON cannot
        }
        exigir(l.estado == comando::exito, "a file verificar accepts lists", de.nombre + detalle + corrida_dicha(l));
        escribir(listado, l.salida);

        // Into a file of empty slots (zeros), and listed again.
        escribir(vacio, std::string(original.size(), '\0'));
        std::vector<std::string> importar = {listado.string()};
        importar.insert(importar.end(), de.opciones.begin(), de.opciones.end());
        if (sin_estado) {
            importar.push_back("--reemplazar"); // every slot is a record
        }
        const corrida i = correr(comando::preparar_importar, sobre(vacio, f.ruta), importar);
        if (i.estado != comando::exito && de_una_forma(*f.e, i.avisos)) {
            return;
        }
        exigir(i.estado == comando::exito, "a listing imports into a file of empty slots",
               de.nombre + detalle + corrida_dicha(i) + "\nlisting:\n" + l.salida);
        const corrida v = correr(comando::preparar_verificar, sobre(vacio, f.ruta), {});
        exigir(v.estado == comando::exito, "a listing imported into empty slots passes verificar",
               de.nombre + detalle + corrida_dicha(v) + "\nlisting:\n" + l.salida);
        const corrida otra = correr(comando::preparar_listar, sobre(vacio, f.ruta), listar);
        exigir(otra.estado == comando::exito && otra.salida == l.salida,
               "a listing imported into empty slots lists the same again",
               de.nombre + detalle + "\nfirst:\n" + l.salida + "\nthen:\n" + corrida_dicha(otra));

        // Back over the file itself: every byte as it was.
        escribir(datos, original);
        if (!sin_estado) {
            importar.push_back("--reemplazar");
        }
        const corrida encima = correr(comando::preparar_importar, sobre(datos, f.ruta), importar);
        exigir(encima.estado == comando::exito, "a listing imports back over its own file",
               de.nombre + detalle + corrida_dicha(encima));
        exigir(leer(datos) == original, "a listing imported back over its own file leaves every byte as it was",
               de.nombre + detalle + "\nlisting:\n" + l.salida);
    }
}

// ---------------------------------------------------------------- SQLite

using base = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using sentencia = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Whether a column's value is what the listing shows for the field.
bool mismo_en_sqlite(const comando::campo& c, sqlite3_stmt* s, int columna, const unsigned char* registro) {
    std::string texto;
    exigir(comando::agregar_texto(texto, c, registro), "a value verificar accepts is shown");
    const int tipo = sqlite3_column_type(s, columna);
    const auto como_texto = [&] {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, columna));
        return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, columna)));
    };
    switch (clase_de(c)) {
    case clase_campo::entero:
        return tipo == SQLITE_INTEGER && std::to_string(sqlite3_column_int64(s, columna)) == texto;
    case clase_campo::real:
        if (texto == "nan") {
            return tipo == SQLITE_NULL; // SQLite holds no NaN
        }
        if (c.largo == 4) { // the float, held as the double of the same value
            return tipo == SQLITE_FLOAT &&
                   static_cast<float>(sqlite3_column_double(s, columna)) == std::strtof(texto.c_str(), nullptr);
        }
        return tipo == SQLITE_FLOAT && sqlite3_column_double(s, columna) == std::strtod(texto.c_str(), nullptr);
    case clase_campo::decimal: {
        // NUMERIC affinity: an integer or a real when the text is one (a
        // real keeps 15 significant digits), else the text.
        // A number of more than 15 digits comes back rounded to them, as an
        // integer when the rounded value is one.
        const long double valor = std::strtold(texto.c_str(), nullptr);
        const auto cerca = [&](long double leido) { return std::fabs(leido - valor) <= std::fabs(valor) * 1e-14L; };
        if (tipo == SQLITE_INTEGER) {
            const auto leido = static_cast<long double>(sqlite3_column_int64(s, columna));
            return leido == valor || cerca(leido);
        }
        if (tipo == SQLITE_FLOAT) {
            return cerca(sqlite3_column_double(s, columna));
        }
        return tipo == SQLITE_TEXT && como_texto() == texto;
    }
    case clase_campo::fecha:
        return texto.empty() ? tipo == SQLITE_NULL : tipo == SQLITE_TEXT && como_texto() == texto;
    case clase_campo::logico:
        return tipo == SQLITE_INTEGER && sqlite3_column_int64(s, columna) == (texto == "true" ? 1 : 0);
    case clase_campo::bytes:
        return tipo == SQLITE_BLOB && sqlite3_column_bytes(s, columna) == c.largo &&
               hexadecimal(sqlite3_column_blob(s, columna), static_cast<std::size_t>(c.largo)) == texto;
    case clase_campo::texto:
        return tipo == SQLITE_TEXT && como_texto() == texto;
    case clase_campo::otra:
        break;
    }
    return false;
}

void sqlite_holds_the_listing(const formato_elegido& f, const std::string& original, const std::string& detalle) {
    const fs::path datos = carpeta() / "datos.dat";
    const fs::path db = carpeta() / "base.db";
    std::error_code error;
    fs::remove(db, error);
    const corrida x = correr(comando::preparar_exportar, sobre(datos, f.ruta), {"--sqlite", db.string()});
    if (x.estado != comando::exito && x.avisos.find("INTEGER de SQLite") != std::string::npos) {
        return; // an unsigned integer past 2^63 - 1, refused as said
    }
    exigir(x.estado == comando::exito, "a file verificar accepts exports to SQLite", detalle + corrida_dicha(x));
    sqlite3* abierta = nullptr;
    exigir(sqlite3_open_v2(db.c_str(), &abierta, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "the database opens");
    const base b(abierta, sqlite3_close);
    const std::string tabla = fs::path(f.ruta).stem().string();
    sqlite3_stmt* preparada = nullptr;
    exigir(sqlite3_prepare_v2(b.get(), ("SELECT * FROM \"" + tabla + "\" ORDER BY registro").c_str(), -1, &preparada,
                              nullptr) == SQLITE_OK,
           "the exported table is there", tabla);
    const sentencia s(preparada, sqlite3_finalize);
    const comando::esquema& e = *f.e;
    const auto tamano = static_cast<std::size_t>(e.tamano);
    const bool con_estado = e.estado == comando::estado_registro::byte;
    exigir(sqlite3_column_count(s.get()) == static_cast<int>(e.campos.size()) + 2, "a column for each field, and two");
    for (std::size_t i = 0; i < original.size() / tamano; ++i) {
        const auto* registro = reinterpret_cast<const unsigned char*>(original.data() + i * tamano);
        const unsigned char estado = con_estado ? registro[0] : directo::estado::ocupado;
        if (estado == directo::estado::vacio) {
            continue;
        }
        exigir(sqlite3_step(s.get()) == SQLITE_ROW && sqlite3_column_int64(s.get(), 0) == static_cast<std::int64_t>(i),
               "a row for each slot that is not empty, in slot order", detalle);
        const auto* nombre = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
        exigir(nombre != nullptr && std::string(nombre) == directo::nombre_estado(estado), "the row's status", detalle);
        for (std::size_t j = 0; j < e.campos.size(); ++j) {
            exigir(mismo_en_sqlite(e.campos[j], s.get(), static_cast<int>(j) + 2, registro),
                   "each value in SQLite as the listing shows it",
                   "slot " + std::to_string(i) + " field " + e.campos[j].nombre + detalle);
        }
    }
    exigir(sqlite3_step(s.get()) == SQLITE_DONE, "no row for an empty slot", detalle);
}

// ---------------------------------------------------------------- SQL over the file

// The file of empty slots filled from the file (`como`: by what) passes
// verificar and lists as the file does; the file's listing.
std::string filled_as_the_file(const formato_elegido& f, const std::string& como, const std::string& detalle) {
    const fs::path datos = carpeta() / "datos.dat";
    const fs::path vacio = carpeta() / "vacio.dat";
    exigir(correr(comando::preparar_verificar, sobre(vacio, f.ruta), {}).estado == comando::exito,
           (como + " pass verificar").c_str(), detalle);
    const std::vector<std::string> csv = {"--formato", "csv"};
    const corrida antes = correr(comando::preparar_listar, sobre(datos, f.ruta), csv);
    const corrida despues = correr(comando::preparar_listar, sobre(vacio, f.ruta), csv);
    exigir(antes.estado == comando::exito && despues.estado == comando::exito && antes.salida == despues.salida,
           (como + " list as the file did").c_str(),
           detalle + "\nfile:\n" + antes.salida + "\nthen:\n" + corrida_dicha(despues));
    return antes.salida;
}

// Whether a slot of the file holds a value whose field and text `es` picks.
bool con_valor(const comando::esquema& e, const std::string& original,
               bool (*es)(const comando::campo& c, const std::string& texto)) {
    const auto tamano = static_cast<std::size_t>(e.tamano);
    for (std::size_t i = 0; i < original.size() / tamano; ++i) {
        const auto* registro = reinterpret_cast<const unsigned char*>(original.data() + i * tamano);
        for (const comando::campo& c : e.campos) {
            std::string texto;
            if (comando::agregar_texto(texto, c, registro) && es(c, texto)) {
                return true;
            }
        }
    }
    return false;
}

// A decimal of -0 (a packed or digit decimal's): PostgreSQL's numeric and
// SQLite's NUMERIC have no negative zero.
bool menos_cero(const comando::campo& c, const std::string& texto) {
    return clase_de(c) == clase_campo::decimal && texto.starts_with("-") &&
           texto.find_first_not_of("-0.") == std::string::npos;
}

// A decimal of -0, or of more than 15 significant digits, which SQLite's
// NUMERIC may hold as a real, rounded.
bool no_cabe_en_numeric(const comando::campo& c, const std::string& texto) {
    if (clase_de(c) != clase_campo::decimal) {
        return false;
    }
    const std::size_t desde = texto.find_first_not_of("-0.");
    std::string cifras;
    for (std::size_t i = desde == std::string::npos ? texto.size() : desde; i < texto.size(); ++i) {
        cifras += texto[i] == '.' ? "" : std::string(1, texto[i]);
    }
    if (texto.find('.') != std::string::npos) {
        cifras.erase(cifras.find_last_not_of('0') + 1);
    }
    return menos_cero(c, texto) || cifras.size() > 15;
}

// A real's NaN: NULL in SQLite, which no empty slot takes.
bool nan_real(const comando::campo& c, const std::string& texto) {
    return clase_de(c) == clase_campo::real && texto == "nan";
}

// "a", "b": a SQL identifier.
std::string entre_comillas(const std::string& nombre) {
    std::string s = "\"";
    for (const char c : nombre) {
        s += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return s + "\"";
}

// directo sql over the file in place: every column set to itself leaves
// every byte as it was; and the rows copied into a file of empty slots
// (INSERT INTO ... SELECT *) give a file that lists the same and passes
// verificar. A decimal column holds what SQLite's NUMERIC affinity makes of
// the digits (as the exported table does): a decimal it cannot hold exactly
// is written back as that column holds it, so such files are left out; and
// a real's NaN, NULL in SQLite, is copied into no empty slot.
void sql_keeps_the_file(const formato_elegido& f, const std::string& original, const std::string& detalle) {
    if (con_valor(*f.e, original, no_cabe_en_numeric)) {
        return;
    }
    const fs::path datos = carpeta() / "datos.dat";
    const fs::path vacio = carpeta() / "vacio.dat";
    const comando::esquema& e = *f.e;
    const bool con_estado = e.estado == comando::estado_registro::byte;
    std::string columnas = con_estado ? "estado = estado" : "";
    for (const comando::campo& c : e.campos) {
        columnas += (columnas.empty() ? "" : ", ") + entre_comillas(c.nombre) + " = " + entre_comillas(c.nombre);
    }
    if (columnas.empty()) {
        return; // no column to set: a layout of no fields and no status byte
    }
    escribir(datos, original);
    const corrida u = correr(comando::preparar_sql, sobre(datos, f.ruta), {"UPDATE datos SET " + columnas});
    if (u.estado != comando::exito &&
        (de_una_forma(e, u.avisos) || u.avisos.find("INTEGER de SQLite") != std::string::npos)) {
        return; // an unsigned integer past 2^63 - 1 is refused, as said, as exportar --sqlite refuses it
    }
    exigir(u.estado == comando::exito, "every column set to itself is taken", detalle + corrida_dicha(u));
    exigir(leer(datos) == original, "every column set to itself leaves every byte as it was",
           detalle + "\nthen " + hexadecimal(leer(datos)));

    if (con_valor(e, original, nan_real)) {
        return;
    }
    escribir(vacio, std::string(original.size(), '\0'));
    comando::comunes dos;
    const std::string copia = std::string("INSERT ") + (con_estado ? "" : "OR REPLACE ") + "INTO b SELECT * FROM a";
    const corrida i = correr(
        comando::preparar_sql, dos,
        {"--tabla", "a=" + datos.string() + ":" + f.ruta, "--tabla", "b=" + vacio.string() + ":" + f.ruta, copia});
    if (i.estado != comando::exito && de_una_forma(e, i.avisos)) {
        return;
    }
    exigir(i.estado == comando::exito, "the rows copied by SQL into empty slots are taken", detalle + corrida_dicha(i));
    (void)filled_as_the_file(f, "the rows copied by SQL into empty slots", detalle);
}

// ---------------------------------------------------------------- PostgreSQL

// A watch on the server: a shell of its own session that waits for the end
// of a pipe this process holds open, and stops the server and removes its
// folder once the process is gone, however it ends (a finding aborts it,
// and no destructor runs).
void vigilar(const soporte::servidor_postgres& s) {
    std::array<int, 2> tubo{};
    if (pipe2(tubo.data(), O_CLOEXEC) != 0) {
        return;
    }
    const std::string carpeta = s.carpeta().string();
    const std::string como = geteuid() == 0 ? "runuser -u postgres -- " : "";
    const std::string orden =
        "cat > /dev/null; b=$(pg_config --bindir 2> /dev/null || echo /usr/lib/postgresql/15/bin);"
        " " +
        como + "\"$b/pg_ctl\" stop -D '" + carpeta +
        "/datos' -m immediate > /dev/null 2>&1;"
        " rm -rf '" +
        carpeta + "'";
    const pid_t hijo = fork();
    if (hijo == 0) {
        (void)setsid(); // a Ctrl-C to the fuzzer does not reach it
        if (dup2(tubo[0], STDIN_FILENO) == STDIN_FILENO) {
            execl("/bin/sh", "sh", "-c", orden.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(tubo[0]); // the other end stays open as long as this process is
}

// The connection to a server of the target's own, started at the first
// call; nothing when no server can be started here (said once).
const std::optional<std::string>& postgres() {
    static const std::unique_ptr<soporte::servidor_postgres> servidor = [] {
        try {
            auto s = std::make_unique<soporte::servidor_postgres>();
            vigilar(*s);
            return s;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fuzz_ida_vuelta: no PostgreSQL server, the round trip through it is left out: %s\n",
                         e.what());
            return std::unique_ptr<soporte::servidor_postgres>();
        }
    }();
    static const std::optional<std::string> conexion =
        servidor ? std::optional<std::string>(servidor->conexion()) : std::nullopt;
    return conexion;
}

// exportar --postgres, then importar --postgres into a file of empty slots
// (which lists as the file does and passes verificar) and back over the
// file itself (which keeps every byte).
void postgres_holds_the_file(const formato_elegido& f, const std::string& original, const std::string& detalle) {
    const std::optional<std::string>& conexion = postgres();
    if (!conexion || con_valor(*f.e, original, menos_cero)) {
        return;
    }
    const fs::path datos = carpeta() / "datos.dat";
    const fs::path vacio = carpeta() / "vacio.dat";
    const std::vector<std::string> tabla = {"--postgres", *conexion, "--tabla", "t"};
    std::vector<std::string> exportar = tabla;
    exportar.push_back("--reemplazar");
    const corrida x = correr(comando::preparar_exportar, sobre(datos, f.ruta), exportar);
    if (x.estado != comando::exito && x.avisos.find("no se exporta nada") != std::string::npos) {
        return; // a value PostgreSQL cannot hold, named: a text not UTF-8 or with a zero byte, a year 0
    }
    exigir(x.estado == comando::exito, "a file verificar accepts exports to PostgreSQL", detalle + corrida_dicha(x));
    std::vector<std::string> importar = tabla;
    const bool sin_estado = f.e->estado == comando::estado_registro::ninguno;
    if (sin_estado) {
        importar.push_back("--reemplazar");
    }
    escribir(vacio, std::string(original.size(), '\0'));
    const corrida i = correr(comando::preparar_importar, sobre(vacio, f.ruta), importar);
    if (i.estado != comando::exito && de_una_forma(*f.e, i.avisos)) {
        return;
    }
    exigir(i.estado == comando::exito, "a table exported imports into a file of empty slots",
           detalle + corrida_dicha(i));
    const std::string listado =
        filled_as_the_file(f, "the rows of a table exported, imported into empty slots,", detalle);
    if (!sin_estado) {
        importar.push_back("--reemplazar");
    }
    const corrida encima = correr(comando::preparar_importar, sobre(datos, f.ruta), importar);
    exigir(encima.estado == comando::exito, "a table exported imports back over its own file",
           detalle + corrida_dicha(encima));
    exigir(leer(datos) == original, "a table exported, imported back over its own file, leaves every byte as it was",
           detalle + "\nlisting:\n" + listado);
}

} // namespace

// The first byte picks the layout (bits 0 and 1: the three of the project,
// or one of fields picked by the bytes that follow), the listing's format
// (bits 2 and 3), whether the file goes to SQLite and through SQL in place
// too (bit 4) and to
// PostgreSQL and back (bits 5 to 7: one input in eight, for a server
// takes ten times as long).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const std::array<formato_elegido, 3> fijos = {
        formato_fijo("abm_clientes/cliente.toml"),
        formato_fijo("graba_clientes/clientesb.toml"),
        formato_fijo("bench/todos_los_tipos.toml"),
    };
    if (largo == 0) {
        return 0;
    }
    formato_elegido f;
    std::size_t usados = 1;
    if ((datos[0] & 3U) < fijos.size()) {
        f = fijos[datos[0] & 3U];
    } else {
        const std::string texto = formato_hecho(datos, largo, usados);
        f = {(carpeta() / "hecho.toml").string(), texto.empty() ? nullptr : esquema_de_texto(texto)};
        if (!f.e) {
            return 0; // an option the reader refuses
        }
        // A blank-padded text of a page with more than one way to write it
        // may list with trailing blanks, which imported are padding (see
        // fuzz_valores, which checks such values).
        if (std::any_of(f.e->campos.begin(), f.e->campos.end(), [](const comando::campo& c) {
                return clase_de(c) == clase_campo::texto && c.relleno == comando::relleno_texto::espacios && c.pagina &&
                       !c.pagina->utf8() && !c.pagina->un_byte();
            })) {
            return 0;
        }
        escribir(f.ruta, texto);
    }
    exigir(f.e != nullptr, "the project's layouts are read");
    const auto tamano = static_cast<std::size_t>(f.e->tamano);
    const std::size_t slots = std::clamp<std::size_t>((largo - usados + tamano - 1) / tamano, 1, 8);
    std::string original(reinterpret_cast<const char*>(datos) + usados, std::min(largo - usados, slots * tamano));
    original.resize(slots * tamano, '\0');
    const fs::path archivo = carpeta() / "datos.dat";
    escribir(archivo, original);
    if (correr(comando::preparar_verificar, sobre(archivo, f.ruta), {}).estado != comando::exito) {
        return 0; // the properties are of files verificar accepts
    }
    const std::string detalle = "\nlayout " + f.ruta + ":\n" + leer(f.ruta) + "\nfile " + hexadecimal(original);
    listing_comes_back(formas[(datos[0] >> 2U) & 3U], f, original, detalle);
    if ((datos[0] & 0x10U) != 0) {
        sqlite_holds_the_listing(f, original, detalle);
        sql_keeps_the_file(f, original, detalle);
    }
    if ((datos[0] & 0xe0U) == 0xe0U) {
        postgres_holds_the_file(f, original, detalle);
    }
    return 0;
}
