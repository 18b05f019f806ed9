// directo exportar --sqlite: the non-empty slots into a SQLite table, in one
// transaction (--postgres: into a PostgreSQL table, exportar_postgres.hpp). Names are quoted as SQL identifiers and
// values are bound parameters: no text of the data or the layout ever becomes SQL.
#include "castellano.hpp"
#include "espera.hpp"
#include "exportar_postgres.hpp"
#include "fallo.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "sql/identificador.hpp"
#include "subcomandos.hpp"
#include "valores.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace comando {
namespace {

enum class cuales { todos, ocupado, borrado };

struct opciones_exportar {
    std::string sqlite;   // the database
    std::string postgres; // or the server's connection string
    bool a_postgres = false;
    std::string tabla; // or the layout's name
    bool reemplazar = false;
    cuales estado = cuales::todos;
};

// Whether a slot of status `estado` is exported under --estado `c`.
bool se_exporta(unsigned char estado, cuales c) {
    return estado != directo::estado::vacio &&
           (c == cuales::todos || (c == cuales::ocupado && estado == directo::estado::ocupado) ||
            (c == cuales::borrado && estado == directo::estado::borrado));
}

struct base {
    sqlite3* db = nullptr;
    const std::string& ruta;

    explicit base(const std::string& destino) : ruta(destino) {
        if (sqlite3_open_v2(destino.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const std::string razon = razon_sqlite(db);
            sqlite3_close(db);
            throw fallo{rechazo, destino + ": " + razon};
        }
    }
    ~base() { sqlite3_close(db); }
    base(const base&) = delete;
    base& operator=(const base&) = delete;
    base(base&&) = delete;
    base& operator=(base&&) = delete;

    [[noreturn]] void fallar() const { throw fallo{rechazo, ruta + ": " + razon_sqlite(db)}; }

    void ejecutar(const std::string& sql) const {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fallar();
        }
    }
};

// A database the export makes, where nothing stood at its name: unless the
// export commits, it goes when this goes, after the database is closed, with
// whatever SQLite left beside it (a journal a failed rollback kept). Only the
// file this export made is removed: the same device and inode as it had once
// opened, so that nothing another program put at the name meanwhile is.
class base_nueva {
public:
    explicit base_nueva(const std::string& ruta) : ruta_(ruta) {
        struct stat datos {};
        nueva_ = ::lstat(ruta.c_str(), &datos) != 0 && errno == ENOENT;
    }
    base_nueva(const base_nueva&) = delete;
    base_nueva& operator=(const base_nueva&) = delete;
    base_nueva(base_nueva&&) = delete;
    base_nueva& operator=(base_nueva&&) = delete;
    ~base_nueva() {
        struct stat datos {};
        if (!hecha_ || ::stat(ruta_.c_str(), &datos) != 0 || datos.st_dev != dispositivo_ || datos.st_ino != nodo_) {
            return;
        }
        for (const char* junto : {"-journal", "-wal", "-shm"}) {
            (void)::unlink((ruta_ + junto).c_str());
        }
        (void)::unlink(ruta_.c_str());
    }

    // SQLite has opened the database, and so made its file when it was new.
    void abierta() {
        struct stat datos {};
        if (nueva_ && ::stat(ruta_.c_str(), &datos) == 0) {
            hecha_ = true;
            dispositivo_ = datos.st_dev;
            nodo_ = datos.st_ino;
        }
    }
    // The export committed: the database stays.
    void confirmada() { hecha_ = false; }

private:
    const std::string& ruta_;
    bool nueva_ = false;
    bool hecha_ = false; // made by this export, and to go unless it commits
    dev_t dispositivo_ = 0;
    ino_t nodo_ = 0;
};

using sentencia = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

sentencia preparar(const base& b, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(b.db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        b.fallar();
    }
    return {s, sqlite3_finalize};
}

bool existe_tabla(const base& b, const std::string& tabla) {
    const sentencia s = preparar(b, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(s.get(), 1, tabla.data(), static_cast<int>(tabla.size()), SQLITE_STATIC);
    const int paso = sqlite3_step(s.get());
    if (paso != SQLITE_ROW && paso != SQLITE_DONE) {
        b.fallar();
    }
    return paso == SQLITE_ROW;
}

// Whether a slot is exported, and as which status.
unsigned char estado_de(const esquema& e, const unsigned char* registro) {
    return e.estado == estado_registro::ninguno ? directo::estado::ocupado : registro[0];
}

[[noreturn]] void sin_valor(const directo::archivo_registros& a, std::int32_t indice, std::string_view razon) {
    throw fallo{rechazo, a.nombre() + ": registro " + std::to_string(indice) + ": " + std::string(razon) +
                             "; no se exporta nada"};
}

// The first value the destination cannot hold (for SQLite an unsigned
// 64-bit integer past its range; for PostgreSQL a text that is not UTF-8
// or holds a zero byte, a year 0; for both bytes that are no value of
// their field), found before the database is opened, so that a refusal
// leaves it untouched.
void sin_valores(directo::archivo_registros& a, const esquema& e, cuales estados, bool a_postgres) {
    std::string apoyo;
    recorrer(a, [&](std::int32_t i, const unsigned char* registro) {
        if (!se_exporta(estado_de(e, registro), estados)) {
            return;
        }
        for (const campo& f : e.campos) {
            if (a_postgres) {
                if (const std::optional<std::string> razon = sin_valor_postgres(f, registro, apoyo)) {
                    sin_valor(a, i, *razon);
                }
            } else if (const valor_sql v = valor_sqlite(f, registro, apoyo); v.tipo == valor_sql::clase::ninguno) {
                sin_valor(a, i, v.datos);
            }
        }
    });
}

void exportar(const comunes& c, const opciones_exportar& o) {
    const esquema e = esquema_de(c);
    directo::archivo_registros a = abrir_para_leer(c.archivo, e.tamano);
    if (es_el_mismo(c.archivo, o.sqlite)) {
        throw fallo{rechazo, o.sqlite + ": es el mismo archivo de datos; no se modifica"};
    }
    if (es_su_diario(c.archivo, o.sqlite)) {
        throw fallo{rechazo, o.sqlite + ": es el nombre del diario del archivo de datos; no se modifica"};
    }
    const std::string tabla = o.tabla.empty() ? e.nombre : o.tabla;
    sin_valores(a, e, o.estado, o.a_postgres);
    if (o.a_postgres) {
        exportacion_postgres destino(e, o.postgres, tabla, o.reemplazar);
        progreso avance("exportar", a.cantidad());
        recorrer(a, [&](std::int32_t i, const unsigned char* registro) {
            avance.avanzar(std::int64_t{i} + 1);
            if (!se_exporta(estado_de(e, registro), o.estado)) {
                return;
            }
            if (const std::optional<std::string> razon = destino.registro(i, registro)) {
                sin_valor(a, i, *razon);
            }
        });
        const std::int64_t exportados = destino.terminar();
        avance.terminar();
        std::printf("%s\n", con_numero(exportados, "registro exportado", "registros exportados").c_str());
        senalar_incompleto(a); // every whole slot is in the table
        return;
    }
    base_nueva nueva(o.sqlite);
    base b(o.sqlite);
    nueva.abierta();
    // Nothing of the transaction stays unless it commits.
    b.ejecutar("BEGIN IMMEDIATE");
    std::unique_ptr<sqlite3, void (*)(sqlite3*)> transaccion(
        b.db, [](sqlite3* db) { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });

    if (existe_tabla(b, tabla)) {
        if (!o.reemplazar) {
            throw fallo{rechazo,
                        o.sqlite + ": la tabla " + tabla + " ya existe; no se modifica (--reemplazar la rehace)"};
        }
        b.ejecutar("DROP TABLE " + identificador(tabla));
    }
    std::string crear = "CREATE TABLE " + identificador(tabla) + " (registro INTEGER PRIMARY KEY, estado TEXT";
    std::string insertar = "INSERT INTO " + identificador(tabla) + " VALUES (?1, ?2";
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        const campo& f = e.campos[i];
        crear += ", " + identificador(f.nombre) + " " + tipo_sqlite(f);
        insertar += ", ?" + std::to_string(i + 3);
    }
    b.ejecutar(crear + ")");
    const sentencia fila = preparar(b, insertar + ")");

    std::int64_t exportados = 0;
    std::vector<std::string> apoyos(e.campos.size()); // each bound value's text, until the row is stepped
    progreso avance("exportar", a.cantidad());
    recorrer(a, [&](std::int32_t i, const unsigned char* registro) {
        avance.avanzar(std::int64_t{i} + 1);
        const unsigned char estado = estado_de(e, registro);
        if (!se_exporta(estado, o.estado)) {
            return;
        }
        sqlite3_stmt* s = fila.get();
        sqlite3_bind_int64(s, 1, i);
        sqlite3_bind_text(s, 2, directo::nombre_estado(estado), -1, SQLITE_STATIC);
        for (std::size_t j = 0; j < e.campos.size(); ++j) {
            const int posicion = static_cast<int>(j) + 3;
            const valor_sql v = valor_sqlite(e.campos[j], registro, apoyos[j]);
            const auto largo = static_cast<int>(v.datos.size());
            switch (v.tipo) {
            case valor_sql::clase::nulo:
                sqlite3_bind_null(s, posicion);
                break;
            case valor_sql::clase::entero:
                sqlite3_bind_int64(s, posicion, v.entero);
                break;
            case valor_sql::clase::real:
                sqlite3_bind_double(s, posicion, v.real);
                break;
            case valor_sql::clase::texto:
            case valor_sql::clase::numerico:
                // The exact digits: the column's NUMERIC affinity keeps what
                // it can hold exactly and the text otherwise. A text is its
                // bytes, valid UTF-8 or not.
                sqlite3_bind_text(s, posicion, v.datos.data(), largo, SQLITE_STATIC);
                break;
            case valor_sql::clase::blob:
                sqlite3_bind_blob(s, posicion, v.datos.data(), largo, SQLITE_STATIC);
                break;
            case valor_sql::clase::ninguno: // found by sin_valores() already
                sin_valor(a, i, v.datos);
            }
        }
        if (sqlite3_step(s) != SQLITE_DONE) {
            b.fallar();
        }
        sqlite3_reset(s);
        ++exportados;
    });
    b.ejecutar("COMMIT");
    (void)transaccion.release(); // committed: nothing to roll back
    nueva.confirmada();
    avance.terminar();
    std::printf("%s\n", con_numero(exportados, "registro exportado", "registros exportados").c_str());
    senalar_incompleto(a); // every whole slot is in the table
}

} // namespace

void preparar_exportar(CLI::App& sub, const comunes& c) {
    sub.description("copia los registros no vacios a una tabla de SQLite o de PostgreSQL, en una transaccion: "
                    "registro INTEGER PRIMARY KEY, estado, y una columna por campo de --esquema: entero (INTEGER), "
                    "real (REAL), decimal (NUMERIC, sus cifras exactas), fecha (TEXT en ISO 8601, o NULL), logico "
                    "(INTEGER 1 o 0), bytes (BLOB) y texto (TEXT); en PostgreSQL smallint, integer, bigint o "
                    "numeric(20,0) segun el ancho, real o double precision, numeric con sus cifras y su escala, "
                    "date o timestamp (en UTC si es unix), boolean, bytea y text, sin estado si el formato no "
                    "tiene byte de estado" +
                    std::string(nota_de_lectura));
    const auto o = std::make_shared<opciones_exportar>();
    auto* destino = sub.add_option_group("destino", "adonde: --sqlite o --postgres, uno de los dos");
    destino->add_option("--sqlite", o->sqlite, "la base de datos de SQLite (se crea si no existe)");
    const CLI::Option* postgres =
        destino->add_option("--postgres", o->postgres,
                            "la conexion a PostgreSQL, como la toma libpq: \"host=... dbname=... user=...\" o "
                            "postgresql://...; las variables PG* del entorno completan lo que falte");
    destino->require_option(1);
    eleccion(sub.add_option("--estado", o->estado, "cuales: ocupado, borrado o todos"),
             std::vector<std::pair<std::string, cuales>>{
                 {"ocupado", cuales::ocupado}, {"borrado", cuales::borrado}, {"todos", cuales::todos}})
        ->default_str("todos");
    sub.add_option("--tabla", o->tabla, "la tabla (por omision, el nombre del archivo del formato sin .toml)");
    sub.add_flag("--reemplazar", o->reemplazar, "rehace una tabla que existe");
    sub.callback([&c, o, postgres] {
        o->a_postgres = postgres->count() > 0;
        exportar(c, *o);
    });
}

} // namespace comando
