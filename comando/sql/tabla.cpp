#include "tabla.hpp"

#include "escritura.hpp"
#include "identificador.hpp"
#include "lectura.hpp"
#include "tabla_abierta.hpp"
#include "transaccion.hpp"
#include "valores.hpp"

#include <memory>
#include <string_view>

namespace comando::sql {
namespace {

// The declaration SQLite reads the columns from: every name quoted.
std::string declaracion(const esquema& e) {
    std::string sql = "CREATE TABLE x(registro INTEGER";
    if (con_estado(e)) {
        sql += ", estado TEXT";
    }
    for (const campo& c : e.campos) {
        sql += ", " + identificador(c.nombre) + " " + tipo_sqlite(c);
    }
    return sql + ")";
}

int conectar(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** destino, char** error) {
    auto* contexto = static_cast<contexto_modulo*>(aux);
    const auto fallar = [&](const std::string& mensaje) {
        *error = sqlite3_mprintf("%s", mensaje.c_str());
        guardar_error(contexto, mensaje);
        return SQLITE_ERROR;
    };
    std::string archivo;
    try {
        std::vector<std::string_view> argumentos;
        for (int i = 3; i < argc; ++i) {
            argumentos.emplace_back(argv[i]);
        }
        definicion_tabla d = leer_definicion(argumentos, contexto == nullptr ? nullptr : &contexto->propias);
        archivo = d.archivo;
        auto t = std::make_unique<tabla>(db, std::move(d), contexto);
        if (sqlite3_declare_vtab(db, declaracion(t->e).c_str()) != SQLITE_OK) {
            return fallar(t->def.archivo + ": SQLite no admite las columnas del formato: " + sqlite3_errmsg(db));
        }
        // A slot already occupied is a conflict that INSERT OR REPLACE
        // overwrites and INSERT OR IGNORE skips; the table reads and writes
        // files, so only statements given to it directly may use it, never
        // a trigger or a view a database brings.
        sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
        sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
        auto enlace = std::make_unique<enlace_tabla>();
        enlace->t = t.release();
        *destino = &enlace.release()->base;
        return SQLITE_OK;
    } catch (const fallo& f) {
        return fallar(f.mensaje.empty() ? sin_palabras(archivo) : f.mensaje);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return fallar(e.what());
    }
}

int crear(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** destino, char** error) {
    return conectar(db, aux, argc, argv, destino, error);
}

int desconectar(sqlite3_vtab* vt) {
    const std::unique_ptr<enlace_tabla> enlace(enlace_de(vt));
    const std::unique_ptr<tabla> t(enlace->t);
    terminar(*t);
    sqlite3_free(vt->zErrMsg);
    return SQLITE_OK;
}
constexpr sqlite3_module modulo() {
    sqlite3_module m{};
    m.iVersion = 2; // with savepoints
    m.xCreate = crear;
    m.xConnect = conectar;
    m.xBestIndex = elegir_plan;
    m.xDisconnect = desconectar;
    m.xDestroy = desconectar; // the file stays: only the table goes
    m.xOpen = abrir_cursor;
    m.xClose = cerrar_cursor;
    m.xFilter = filtrar;
    m.xNext = siguiente;
    m.xEof = al_final;
    m.xColumn = columna;
    m.xRowid = numero_de_fila;
    m.xUpdate = cambiar;
    m.xBegin = empezar;
    m.xSync = sincronizar;
    m.xCommit = terminar_transaccion;
    m.xRollback = terminar_transaccion;
    m.xSavepoint = abrir_punto;
    m.xRelease = soltar_punto;
    m.xRollbackTo = volver_a_punto;
    return m;
}

constexpr sqlite3_module el_modulo = modulo();

} // namespace

int registrar_modulo(sqlite3* db, contexto_modulo* contexto) {
    return sqlite3_create_module(db, "directo", &el_modulo, contexto);
}

} // namespace comando::sql
