// exportar --sqlite: the slots into a SQLite table, in one transaction.
// Names are quoted as SQL identifiers and values are bound parameters: no
// text of the data or the layout ever becomes SQL.
#include "destinos.hpp"
#include "fallo.hpp"
#include "identificador.hpp"
#include "razon_sqlite.hpp"
#include "resultados.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

namespace comando::destinos {
namespace {

// Why a file cannot be made at `ruta`: its folder's state.
std::string carpeta_de(const std::string& ruta) {
    const std::filesystem::path carpeta = std::filesystem::path(ruta).parent_path();
    const std::string nombre = carpeta.empty() ? std::string(".") : carpeta.string();
    struct stat datos {};
    if (::stat(nombre.c_str(), &datos) != 0) {
        return "la carpeta " + nombre + ": " + directo::razon_sistema(errno);
    }
    if (!S_ISDIR(datos.st_mode)) {
        return nombre + " no es una carpeta";
    }
    return "la carpeta " + nombre + " no admite archivos nuevos";
}

struct base {
    sqlite3* db = nullptr;
    const std::string& ruta;

    explicit base(const std::string& destino) : ruta(destino) {
        struct stat datos {};
        const bool habia = ::lstat(destino.c_str(), &datos) == 0 || errno != ENOENT;
        if (sqlite3_open_v2(destino.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const std::string razon = razon_sqlite(db);
            sqlite3_close(db);
            // SQLite names the file it could not make as missing ("no
            // existe"): the database, not the folder, is what was asked for.
            throw fallo{rechazo,
                        destino + ": " + (habia ? razon : "no se puede crear ahí (" + carpeta_de(destino) + ")")};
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

class destino_en_sqlite final : public destino_filas {
public:
    explicit destino_en_sqlite(const opciones_destino& o) : o_(o) {}

    void comprobar(const std::string& datos) const override {
        if (es_el_mismo(datos, o_.donde)) {
            throw fallo{rechazo, o_.donde + ": es el mismo archivo de datos; no se modifica"};
        }
        if (es_su_diario(datos, o_.donde)) {
            throw fallo{rechazo, o_.donde + ": es el nombre del diario del archivo de datos; no se modifica"};
        }
    }

    // An unsigned 64-bit integer past SQLite's, bytes that are no value of
    // their field.
    std::optional<std::string> sin_valor(const campo& c, const unsigned char* registro) override {
        const valor_sql v = valor_sqlite(c, registro, apoyo_);
        if (v.tipo == valor_sql::clase::ninguno) {
            return std::string(v.datos);
        }
        return std::nullopt;
    }

    void abrir(const esquema& e) override {
        e_ = &e;
        nueva_ = std::make_unique<base_nueva>(o_.donde);
        base_ = std::make_unique<base>(o_.donde);
        nueva_->abierta();
        // Nothing of the transaction stays unless it commits.
        base_->ejecutar("BEGIN IMMEDIATE");
        transaccion_.reset(base_->db);
        if (existe_tabla(*base_, o_.tabla)) {
            if (!o_.reemplazar) {
                throw fallo{rechazo, o_.donde + ": la tabla " + o_.tabla +
                                         " ya existe; no se modifica (--reemplazar la rehace)"};
            }
            base_->ejecutar("DROP TABLE " + identificador(o_.tabla));
        }
        std::string crear = "CREATE TABLE " + identificador(o_.tabla) + " (registro INTEGER PRIMARY KEY, estado TEXT";
        std::string insertar = "INSERT INTO " + identificador(o_.tabla) + " VALUES (?1, ?2";
        for (std::size_t i = 0; i < e.campos.size(); ++i) {
            const campo& f = e.campos[i];
            crear += ", " + identificador(f.nombre) + " " + tipo_sqlite(f);
            insertar += ", ?" + std::to_string(i + 3);
        }
        base_->ejecutar(crear + ")");
        fila_ = preparar(*base_, insertar + ")");
        apoyos_.resize(e.campos.size());
    }

    std::optional<std::string> fila(std::int64_t indice, unsigned char estado, const unsigned char* registro) override {
        sqlite3_stmt* s = fila_.get();
        sqlite3_bind_int64(s, 1, indice);
        sqlite3_bind_text(s, 2, directo::nombre_estado(estado), -1, SQLITE_STATIC);
        for (std::size_t j = 0; j < e_->campos.size(); ++j) {
            const int posicion = static_cast<int>(j) + 3;
            const valor_sql v = valor_sqlite(e_->campos[j], registro, apoyos_[j]);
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
            case valor_sql::clase::ninguno: // found by sin_valor() already, but for a slot changed since
                if (o_.tolerante) {
                    sqlite3_bind_null(s, posicion);
                    break;
                }
                return std::string(v.datos);
            }
        }
        if (sqlite3_step(s) != SQLITE_DONE) {
            base_->fallar();
        }
        sqlite3_reset(s);
        ++exportadas_;
        return std::nullopt;
    }

    std::int64_t terminar() override {
        base_->ejecutar("COMMIT");
        (void)transaccion_.release(); // committed: nothing to roll back
        nueva_->confirmada();
        return exportadas_;
    }

private:
    const opciones_destino& o_;
    const esquema* e_ = nullptr;
    std::string apoyo_;
    // Gone in this order, the last first: the statement, the transaction
    // rolled back, the database closed, then a database this export made
    // removed.
    std::unique_ptr<base_nueva> nueva_;
    std::unique_ptr<base> base_;
    std::unique_ptr<sqlite3, void (*)(sqlite3*)> transaccion_{
        nullptr, [](sqlite3* db) { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }};
    sentencia fila_{nullptr, sqlite3_finalize};
    std::vector<std::string> apoyos_; // each bound value's text, until the row is stepped
    std::int64_t exportadas_ = 0;
};

} // namespace

std::unique_ptr<destino_filas> destino_sqlite(const opciones_destino& o) {
    return std::make_unique<destino_en_sqlite>(o);
}

} // namespace comando::destinos
