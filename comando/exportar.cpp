// directo exportar --sqlite: the non-empty slots into a SQLite table, in one
// transaction. Names are quoted as SQL identifiers and values are bound
// parameters: no text of the data or the layout ever becomes SQL.
#include "castellano.hpp"
#include "fallo.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <sqlite3.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

namespace comando {
namespace {

struct opciones_exportar {
    std::string sqlite; // the database
    std::string tabla;  // or the layout's name
    bool reemplazar = false;
};

// "name" with every quote doubled.
std::string identificador(const std::string& nombre) {
    std::string citado = "\"";
    for (const char c : nombre) {
        citado += c;
        if (c == '"') {
            citado += '"';
        }
    }
    return citado + "\"";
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

void exportar(const comunes& c, const opciones_exportar& o) {
    const esquema e = esquema_de(c);
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::lectura);
    const std::string tabla = o.tabla.empty() ? e.nombre : o.tabla;
    base b(o.sqlite);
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
        crear += ", " + identificador(f.nombre) + (f.tipo == tipo_campo::entero ? " INTEGER" : " TEXT");
        insertar += ", ?" + std::to_string(i + 3);
    }
    b.ejecutar(crear + ")");
    const sentencia fila = preparar(b, insertar + ")");

    std::int64_t exportados = 0;
    recorrer(a, [&](std::int32_t i, const unsigned char* registro) {
        if (registro[0] == directo::estado::vacio) {
            return;
        }
        sqlite3_stmt* s = fila.get();
        sqlite3_bind_int64(s, 1, i);
        sqlite3_bind_text(s, 2, directo::nombre_estado(registro[0]), -1, SQLITE_STATIC);
        for (std::size_t j = 0; j < e.campos.size(); ++j) {
            const campo& f = e.campos[j];
            const int posicion = static_cast<int>(j) + 3;
            if (f.tipo == tipo_campo::entero) {
                sqlite3_bind_int64(s, posicion, entero_de(registro, f));
            } else {
                // The field's bytes exactly, valid UTF-8 or not.
                const std::string_view texto = texto_de(registro, f);
                sqlite3_bind_text(s, posicion, texto.data(), static_cast<int>(texto.size()), SQLITE_STATIC);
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
    std::printf("%s\n", con_numero(exportados, "registro exportado", "registros exportados").c_str());
}

} // namespace

void preparar_exportar(CLI::App& sub, const comunes& c) {
    sub.description("copia los registros no vacios a una tabla de SQLite, en una transaccion: registro INTEGER "
                    "PRIMARY KEY, estado, y una columna por campo de --esquema (entero INTEGER, texto TEXT)");
    const auto o = std::make_shared<opciones_exportar>();
    sub.add_option("--sqlite", o->sqlite, "la base de datos (se crea si no existe)")->required();
    sub.add_option("--tabla", o->tabla, "la tabla (por omision, el nombre del archivo del formato sin .toml)");
    sub.add_flag("--reemplazar", o->reemplazar, "rehace una tabla que existe");
    sub.callback([&c, o] { exportar(c, *o); });
}

} // namespace comando
