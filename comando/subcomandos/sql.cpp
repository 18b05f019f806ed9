// directo sql: SQL over slot files in place. Each file is a table of the
// virtual table module (sql/tabla.hpp) on a connection of its own, or on a
// real SQLite database (--bd); the statements run one after another, each
// one's rows written in the listing's formats, and a write's count of
// changed rows after it. The first error stops the run: what the statement
// and any transaction it was in had written is undone.
#include "fallo.hpp"
#include "identificador.hpp"
#include "palabras.hpp"
#include "razon_sqlite.hpp"
#include "resultados.hpp"
#include "salida_sql.hpp"
#include "subcomandos.hpp"
#include "tabla.hpp"
#include "temporal.hpp"
#include "terminal.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace comando {
namespace {

struct opciones_sql {
    std::string archivo;
    std::string sql;
    std::string guion;               // the SQL's file, - for standard input
    std::vector<std::string> tablas; // NOMBRE=ARCHIVO[:ESQUEMA]
    std::string bd;
    sql::formato_salida formato = sql::formato_salida::tabla;
    bool tolerante = false;
};

struct tabla_pedida {
    std::string nombre;
    sql::definicion_tabla definicion;
};

// The layout the options name for a file that names none of its own.
std::shared_ptr<const esquema> esquema_comun(const comunes& c, const std::string& archivo, const std::string& para) {
    comunes de_este = c;
    de_este.archivo = archivo;
    if (c.esquema.empty() && c.tamano == 0 && !std::filesystem::exists(esquema_junto(archivo))) {
        throw fallo{uso, para + " pide --esquema (o --tamaño, o un formato junto al archivo: " +
                             para_terminal(esquema_junto(archivo)) + ")"};
    }
    return std::make_shared<const esquema>(esquema_de(de_este, disposicion::opcional));
}

// Every table the options name: ARCHIVO, named after the file (without its
// extension), and each --tabla.
std::vector<tabla_pedida> tablas_pedidas(const comunes& c, const opciones_sql& o) {
    std::vector<tabla_pedida> tablas;
    if (!o.archivo.empty()) {
        const std::string nombre = std::filesystem::path(o.archivo).stem().string();
        tablas.push_back({nombre, {o.archivo, esquema_comun(c, o.archivo, o.archivo), o.tolerante}});
    }
    for (const std::string& t : o.tablas) {
        const std::size_t igual = t.find('=');
        if (igual == std::string::npos || igual == 0 || igual + 1 == t.size()) {
            throw fallo{uso, "--tabla: se espera NOMBRE=ARCHIVO o NOMBRE=ARCHIVO:ESQUEMA: " + para_terminal(t)};
        }
        std::string archivo = t.substr(igual + 1);
        std::shared_ptr<const esquema> formato;
        if (const std::size_t dos_puntos = archivo.rfind(':'); dos_puntos != std::string::npos && dos_puntos > 0) {
            formato = std::make_shared<const esquema>(cargar_esquema(archivo.substr(dos_puntos + 1)));
            archivo.resize(dos_puntos);
        } else {
            formato = esquema_comun(c, archivo, "--tabla " + para_terminal(t));
        }
        tablas.push_back({t.substr(0, igual), {archivo, formato, o.tolerante}});
    }
    for (std::size_t i = 0; i < tablas.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (sqlite3_stricmp(tablas[i].nombre.c_str(), tablas[j].nombre.c_str()) == 0) {
                throw fallo{uso, "--tabla: la tabla " + para_terminal(tablas[i].nombre) + " ya está"};
            }
        }
    }
    if (tablas.empty()) {
        throw fallo{uso, "falta ARCHIVO (o --tabla)"};
    }
    return tablas;
}

// The whole of a file descriptor.
std::string leer_todo(int fd, const std::string& nombre) {
    std::string texto;
    std::array<char, 65536> bloque{};
    for (;;) {
        const ssize_t n = ::read(fd, bloque.data(), bloque.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw fallo{rechazo, con_razon(nombre, errno)};
        }
        if (n == 0) {
            return texto;
        }
        texto.append(bloque.data(), static_cast<std::size_t>(n));
    }
}

std::string texto_sql(const opciones_sql& o) {
    if (!o.guion.empty() && o.guion != "-") {
        const int fd = ::open(o.guion.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw fallo{rechazo, con_razon(o.guion, errno)};
        }
        const archivo_abierto cerrar(fd);
        return leer_todo(fd, o.guion);
    }
    if (!o.guion.empty() || o.sql.empty()) {
        return leer_todo(STDIN_FILENO, "entrada estándar");
    }
    return o.sql;
}

struct conexion {
    sqlite3* db = nullptr;
    sql::contexto_modulo contexto;

    conexion() = default;
    conexion(const conexion&) = delete;
    conexion& operator=(const conexion&) = delete;
    conexion(conexion&&) = delete;
    conexion& operator=(conexion&&) = delete;
    ~conexion() { sqlite3_close_v2(db); } // a transaction left open is rolled back

    // The error at hand: the table's own words, or SQLite's reason.
    [[noreturn]] void fallar() const {
        const std::string mensaje = sqlite3_errmsg(db);
        if (!contexto.ultimo_error.empty() && mensaje == contexto.ultimo_error) {
            throw fallo{rechazo, mensaje};
        }
        throw fallo{rechazo, "error de SQL: " + mensaje};
    }
};

// Whether a statement inserts, updates or deletes rows: found by the
// authorizer while it is prepared (a table of the schema's own, which
// CREATE writes, does not count).
int anotar_escritura(void* escribe, int accion, const char* tabla, const char* /*columna*/, const char* /*base*/,
                     const char* /*disparador*/) {
    if ((accion == SQLITE_INSERT || accion == SQLITE_UPDATE || accion == SQLITE_DELETE) && tabla != nullptr &&
        sqlite3_strnicmp(tabla, "sqlite_", 7) != 0) {
        *static_cast<bool*>(escribe) = true;
    }
    return SQLITE_OK;
}

void ejecutar(conexion& c, const std::string& texto, sql::formato_salida formato) {
    bool escribe = false;
    sqlite3_set_authorizer(c.db, anotar_escritura, &escribe);
    const char* resto = texto.c_str();
    const char* const fin = resto + texto.size();
    while (resto < fin) {
        escribe = false;
        sqlite3_stmt* s = nullptr;
        const char* siguiente = nullptr;
        if (sqlite3_prepare_v2(c.db, resto, static_cast<int>(fin - resto), &s, &siguiente) != SQLITE_OK) {
            c.fallar();
        }
        resto = siguiente;
        if (s == nullptr) {
            continue; // blanks or a comment
        }
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> sentencia(s, sqlite3_finalize);
        const bool cuenta = escribe;
        std::optional<sql::salida_sql> salida;
        if (sqlite3_column_count(s) > 0) {
            salida.emplace(formato, s);
        }
        int paso = SQLITE_ROW;
        while ((paso = sqlite3_step(s)) == SQLITE_ROW) {
            if (salida) {
                salida->fila();
            }
        }
        if (paso != SQLITE_DONE) {
            c.fallar();
        }
        if (salida) {
            salida->terminar();
        }
        if (cuenta) {
            std::printf("%s\n", con_numero(sqlite3_changes64(c.db), "fila cambiada", "filas cambiadas").c_str());
        }
    }
    if (sqlite3_get_autocommit(c.db) == 0) {
        throw fallo{rechazo, "la transacción quedó abierta, sin COMMIT: no se cambia nada"};
    }
}

void correr_sql(const comunes& c, const opciones_sql& o) {
    const std::vector<tabla_pedida> tablas = tablas_pedidas(c, o);
    for (const tabla_pedida& t : tablas) {
        if (!o.bd.empty() && es_el_mismo(t.definicion.archivo, o.bd)) {
            throw fallo{rechazo, o.bd + ": es el mismo archivo de datos que la tabla " + t.nombre + "; no se abre"};
        }
        if (!o.bd.empty() && es_su_diario(t.definicion.archivo, o.bd)) {
            throw fallo{rechazo,
                        o.bd + ": es el nombre del diario del archivo de la tabla " + t.nombre + "; no se abre"};
        }
    }
    const std::string texto = texto_sql(o);
    conexion con;
    const std::string base = o.bd.empty() ? ":memory:" : o.bd;
    if (sqlite3_open_v2(base.c_str(), &con.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        throw fallo{rechazo, o.bd + ": " + razon_sqlite(con.db)};
    }
    for (const tabla_pedida& t : tablas) {
        con.contexto.propias.push_back(t.definicion);
    }
    con.contexto.avisos = c.avisos;
    if (sql::registrar_modulo(con.db, &con.contexto) != SQLITE_OK) {
        con.fallar();
    }
    for (std::size_t i = 0; i < tablas.size(); ++i) {
        // The table's file and layout reach it by their number: no name of
        // the user's becomes SQL but the table's own, quoted.
        const std::string crear = "CREATE VIRTUAL TABLE temp." + identificador(tablas[i].nombre) +
                                  " USING directo(definicion = " + std::to_string(i) + ")";
        if (sqlite3_exec(con.db, crear.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            con.fallar();
        }
    }
    ejecutar(con, texto, o.formato);
}

} // namespace

void preparar_sql(CLI::App& sub, const comunes& c) {
    sub.description(
        "ejecuta SQL sobre archivos de registros, en su lugar: cada archivo es una tabla (la de ARCHIVO se llama "
        "como el archivo sin su extensión) con las columnas registro, estado (si el formato tiene byte de estado) "
        "y una por campo, de los tipos que les da exportar en SQLite; sus filas son los registros no vacíos (los "
        "vacíos, "
        "donde el WHERE pide estado = 'vacio'). UPDATE cambia solo los campos que nombra, INSERT llena un registro "
        "vacío (el que diga registro, o el primero libre), DELETE lo marca borrado; cada registro se bloquea al "
        "escribirlo y todo se graba al confirmar, por el diario: una sentencia, o una transacción (BEGIN ... "
        "COMMIT), se hace entera o nada. El SQL viene de SQL, de --guion o de la entrada estándar; varias "
        "sentencias se separan con punto y coma. Tras cada sentencia que escribe, cuántas filas cambió");
    const auto o = std::make_shared<opciones_sql>();
    sub.add_option("sql", o->sql, "las sentencias (sin ellas, --guion o la entrada estándar)");
    sub.add_option("--tabla", o->tablas,
                   "otra tabla, NOMBRE=ARCHIVO o NOMBRE=ARCHIVO:ESQUEMA (sin ESQUEMA, el de --esquema); se repite. "
                   "Con --tabla, un solo argumento es el SQL")
        ->allow_extra_args(false); // one value each time, so that the SQL after it is not taken for another
    sub.add_option("--guion", o->guion, "el archivo del SQL (- para la entrada estándar)");
    sub.add_option("--bd", o->bd,
                   "una base de datos de SQLite (se crea si no existe), cuyas tablas se nombran junto a las de los "
                   "archivos: para unirlas o copiar filas de unas a otras");
    eleccion(sub.add_option("--formato", o->formato,
                            "tabla (alineada, con los bytes de control escapados), csv (RFC 4180, con cabecera) "
                            "o jsonl (un objeto JSON por línea)"),
             std::vector<std::pair<std::string, sql::formato_salida>>{{"tabla", sql::formato_salida::tabla},
                                                                      {"csv", sql::formato_salida::csv},
                                                                      {"jsonl", sql::formato_salida::jsonl}})
        ->default_str("tabla");
    sub.add_flag("--tolerante", o->tolerante,
                 "un campo cuyos bytes no son un valor de su tipo se lee como NULL, en lugar de detener la sentencia");
    sub.callback([&c, o] {
        opciones_sql pedidas = *o;
        pedidas.archivo = c.archivo;
        // With --tabla, one argument is the SQL.
        if (!pedidas.tablas.empty() && pedidas.sql.empty() && pedidas.guion.empty()) {
            std::swap(pedidas.archivo, pedidas.sql);
        }
        if (!pedidas.guion.empty() && !pedidas.sql.empty()) {
            throw fallo{uso, "el SQL viene de --guion o como argumento, no de los dos"};
        }
        correr_sql(c, pedidas);
    });
}

} // namespace comando
