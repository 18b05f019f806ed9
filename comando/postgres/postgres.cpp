#include "postgres.hpp"

#include "fallo.hpp"
#include "terminal.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace comando {
namespace {

constexpr std::size_t tamano_tanda = std::size_t{1} << 20;

using resultado = std::unique_ptr<PGresult, void (*)(PGresult*)>;

resultado tomar(PGresult* r) { return {r, PQclear}; }

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int digito_hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A URI part as libpq reads it: %XX are bytes.
std::string sin_porcentajes(std::string_view texto) {
    std::string claro;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size()) {
            const int alto = digito_hex(texto[i + 1]);
            const int bajo = digito_hex(texto[i + 2]);
            if (alto >= 0 && bajo >= 0) {
                claro += static_cast<char>(alto * 16 + bajo);
                i += 2;
                continue;
            }
        }
        claro += texto[i];
    }
    return claro;
}

// The password libpq reads from `conexion`, when it can parse it.
void clave_leida(std::string_view conexion, std::vector<std::string>& claves) {
    const std::string copia(conexion);
    char* error = nullptr;
    PQconninfoOption* opciones = PQconninfoParse(copia.c_str(), &error);
    PQfreemem(error);
    if (opciones == nullptr) {
        return;
    }
    for (const PQconninfoOption* o = opciones; o->keyword != nullptr; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val != nullptr) {
            claves.emplace_back(o->val);
        }
    }
    PQconninfoFree(opciones);
}

// A quoted value from its opening quote: as written, and with its
// backslash escapes undone.
void clave_citada(std::string_view valor, std::vector<std::string>& claves) {
    std::string claro;
    std::size_t j = 1;
    for (; j < valor.size() && valor[j] != '\''; ++j) {
        if (valor[j] == '\\' && j + 1 < valor.size()) {
            ++j;
        }
        claro += valor[j];
    }
    claves.push_back(claro);
    claves.emplace_back(valor.substr(1, j - 1));
}

// key=value form, and a URI's query: "password", blanks, an optional '=',
// blanks, then a value up to a blank or '&', or a quoted one. Found by its
// keyword, so even where libpq could not parse the string.
void claves_escritas(std::string_view conexion, std::vector<std::string>& claves) {
    for (std::size_t p = conexion.find("password"); p != std::string_view::npos; p = conexion.find("password", p + 1)) {
        std::size_t i = p + 8;
        while (i < conexion.size() && (es_blanco(conexion[i]) || conexion[i] == '=')) {
            ++i;
        }
        if (i < conexion.size() && conexion[i] == '\'') {
            clave_citada(conexion.substr(i), claves);
            continue;
        }
        std::size_t j = i;
        while (j < conexion.size() && !es_blanco(conexion[j]) && conexion[j] != '&') {
            ++j;
        }
        claves.emplace_back(conexion.substr(i, j - i));
        claves.push_back(sin_porcentajes(conexion.substr(i, j - i)));
    }
}

// URI form: scheme://user:password@host..., the credentials ending at the
// first '@' unless a '/' comes first.
void clave_de_uri(std::string_view conexion, std::vector<std::string>& claves) {
    for (const std::string_view esquema : {"postgresql://", "postgres://"}) {
        if (!conexion.starts_with(esquema)) {
            continue;
        }
        const std::string_view resto = conexion.substr(esquema.size());
        const std::size_t arroba = resto.find('@');
        if (arroba == std::string_view::npos || arroba > resto.find('/')) {
            continue;
        }
        const std::string_view credenciales = resto.substr(0, arroba);
        if (const std::size_t dos_puntos = credenciales.find(':'); dos_puntos != std::string_view::npos) {
            claves.emplace_back(credenciales.substr(dos_puntos + 1));
            claves.push_back(sin_porcentajes(credenciales.substr(dos_puntos + 1)));
        }
    }
}

// Every form in which a password of `conexion` may show up in a message,
// longest first, so that no part of a longer one is left behind.
std::vector<std::string> claves_de(std::string_view conexion) {
    std::vector<std::string> claves;
    clave_leida(conexion, claves);
    claves_escritas(conexion, claves);
    clave_de_uri(conexion, claves);
    claves.erase(std::remove(claves.begin(), claves.end(), std::string()), claves.end());
    std::sort(claves.begin(), claves.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return claves;
}

// The failure of a result, or of the connection: the server's message and
// its detail, or libpq's own message.
std::string razon(const PGconn* pg, const PGresult* r) {
    if (r != nullptr) {
        if (const char* primario = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY); primario != nullptr) {
            std::string texto = primario;
            if (const char* detalle = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL); detalle != nullptr) {
                texto += std::string(" (") + detalle + ")";
            }
            return texto;
        }
        if (const char* mensaje = PQresultErrorMessage(r); mensaje != nullptr && *mensaje != '\0') {
            return mensaje;
        }
    }
    const char* mensaje = pg != nullptr ? PQerrorMessage(pg) : nullptr;
    return mensaje != nullptr && *mensaje != '\0' ? mensaje : "sin respuesta del servidor";
}

void sin_avisos(void* /*nada*/, const char* /*aviso*/) {}

} // namespace

std::string sin_claves(std::string_view mensaje, std::string_view conexion) {
    std::string texto(mensaje);
    for (const std::string& clave : claves_de(conexion)) {
        for (std::size_t p = texto.find(clave); p != std::string::npos; p = texto.find(clave, p + 3)) {
            texto.replace(p, clave.size(), "***");
        }
    }
    std::string linea;
    for (const char c : texto) {
        if (!es_blanco(c)) {
            linea += c;
        } else if (!linea.empty() && linea.back() != ' ') {
            linea += ' ';
        }
    }
    while (!linea.empty() && linea.back() == ' ') {
        linea.pop_back();
    }
    return linea;
}

// ---------------------------------------------------------------- connection

postgres::postgres(const std::string& conexion) : pg_(PQconnectdb(conexion.c_str())), conexion_(conexion) {
    if (pg_ == nullptr) {
        throw fallo{rechazo, "postgres: sin memoria"};
    }
    if (PQstatus(pg_) != CONNECTION_OK) {
        const std::string mensaje = razon(pg_, nullptr);
        PQfinish(pg_);
        pg_ = nullptr;
        throw fallo{rechazo, "postgres: " + sin_claves(mensaje, conexion_)};
    }
    // Notices (a table dropped, a name cut short) are not the command's output.
    PQsetNoticeProcessor(pg_, sin_avisos, nullptr);
    if (PQsetClientEncoding(pg_, "UTF8") != 0) {
        const std::string mensaje = razon(pg_, nullptr);
        PQfinish(pg_);
        pg_ = nullptr;
        throw fallo{rechazo, "postgres: " + sin_claves(mensaje, conexion_)};
    }
}

postgres::~postgres() { PQfinish(pg_); }

void postgres::fallar(const PGresult* r) const { fallar(razon(pg_, r)); }

void postgres::fallar(const std::string& motivo) const {
    throw fallo{rechazo, "postgres: " + sin_claves(motivo, conexion_)};
}

void postgres::ejecutar(const std::string& sql) const {
    const resultado r = tomar(PQexec(pg_, sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        fallar(r.get());
    }
}

std::string postgres::identificador(const std::string& nombre) const {
    const std::unique_ptr<char, void (*)(void*)> citado(PQescapeIdentifier(pg_, nombre.data(), nombre.size()),
                                                        PQfreemem);
    if (!citado) {
        fallar();
    }
    return citado.get();
}

bool postgres::existe_tabla(const std::string& tabla) const {
    const std::array<const char*, 1> valores{tabla.c_str()};
    const resultado r = tomar(PQexecParams(pg_,
                                           "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                           "ON n.oid = c.relnamespace WHERE c.relname = $1 AND n.nspname = "
                                           "current_schema()",
                                           1, nullptr, valores.data(), nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        fallar(r.get());
    }
    return PQntuples(r.get()) > 0;
}

// ---------------------------------------------------------------- transaction

transaccion_postgres::transaccion_postgres(const postgres& c) : c_(c) { c_.ejecutar("BEGIN"); }

transaccion_postgres::~transaccion_postgres() {
    if (!confirmada_) {
        // On a lost connection this fails too, and the server drops the
        // transaction by itself.
        PQclear(PQexec(c_.pg(), "ROLLBACK"));
    }
}

void transaccion_postgres::confirmar() {
    const resultado r = tomar(PQexec(c_.pg(), "COMMIT"));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        c_.fallar(r.get());
    }
    // A transaction that had failed answers COMMIT with ROLLBACK.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") {
        c_.fallar("la transacción no se confirmó");
    }
    confirmada_ = true;
}

// ---------------------------------------------------------------- table

void crear_tabla(const postgres& c, const std::string& tabla, const std::vector<columna_postgres>& columnas,
                 bool reemplazar) {
    const resultado largo = tomar(PQexec(c.pg(), "SHOW max_identifier_length"));
    if (PQresultStatus(largo.get()) != PGRES_TUPLES_OK || PQntuples(largo.get()) != 1) {
        c.fallar(largo.get());
    }
    const std::size_t maximo = std::stoul(PQgetvalue(largo.get(), 0, 0));
    const auto probar = [&](const std::string& nombre) {
        if (nombre.size() > maximo) {
            c.fallar("el nombre " + para_terminal(nombre) + " tiene más de " + std::to_string(maximo) + " bytes");
        }
    };
    probar(tabla);
    for (const columna_postgres& col : columnas) {
        probar(col.nombre);
    }

    if (c.existe_tabla(tabla)) {
        if (!reemplazar) {
            c.fallar("la tabla " + para_terminal(tabla) + " ya existe; no se modifica (--reemplazar la rehace)");
        }
        c.ejecutar("DROP TABLE " + c.identificador(tabla));
    }
    std::string sql = "CREATE TABLE " + c.identificador(tabla) + " (";
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + c.identificador(columnas[i].nombre) + " " + columnas[i].tipo;
        if (columnas[i].clave) {
            sql += " PRIMARY KEY";
        }
    }
    c.ejecutar(sql + ")");
}

// ---------------------------------------------------------------- COPY FROM STDIN

copia_postgres::copia_postgres(const postgres& c, const std::string& tabla, const std::vector<std::string>& columnas)
    : c_(c) {
    std::string sql = "COPY " + c.identificador(tabla) + " (";
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + c.identificador(columnas[i]);
    }
    sql += ") FROM STDIN";
    const resultado r = tomar(PQexec(c.pg(), sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
        terminada_ = true;
        c.fallar(r.get());
    }
    tanda_.reserve(tamano_tanda + 4096);
}

copia_postgres::~copia_postgres() {
    if (!terminada_) {
        // An error as the end: the server rejects the whole copy.
        PQputCopyEnd(c_.pg(), "copia abandonada");
        while (PGresult* r = PQgetResult(c_.pg())) {
            PQclear(r);
        }
    }
}

void copia_postgres::separar() {
    if (!inicio_de_fila_) {
        tanda_ += '\t';
    }
    inicio_de_fila_ = false;
}

void copia_postgres::valor(std::string_view texto) {
    separar();
    // COPY's text format: a backslash, a tab, a line feed and a carriage
    // return are written as escapes; every other byte as it is.
    std::size_t desde = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        const char escape = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\0';
        if (escape != '\0') {
            tanda_.append(texto.data() + desde, i - desde);
            tanda_ += '\\';
            tanda_ += escape;
            desde = i + 1;
        }
    }
    tanda_.append(texto.data() + desde, texto.size() - desde);
}

void copia_postgres::nulo() {
    separar();
    tanda_ += "\\N";
}

void copia_postgres::fin_de_fila() {
    tanda_ += '\n';
    inicio_de_fila_ = true;
    if (tanda_.size() >= tamano_tanda) {
        enviar();
    }
}

void copia_postgres::enviar() {
    // A single value may be larger than a block: send it in pieces.
    std::size_t enviado = 0;
    while (enviado < tanda_.size()) {
        const std::size_t pieza = std::min(tanda_.size() - enviado, tamano_tanda);
        if (PQputCopyData(c_.pg(), tanda_.data() + enviado, static_cast<int>(pieza)) != 1) {
            c_.fallar();
        }
        enviado += pieza;
    }
    tanda_.clear();
}

std::int64_t copia_postgres::terminar() {
    enviar();
    terminada_ = true;
    if (PQputCopyEnd(c_.pg(), nullptr) != 1) {
        c_.fallar();
    }
    const resultado r = tomar(PQgetResult(c_.pg()));
    while (PGresult* resto = PQgetResult(c_.pg())) {
        PQclear(resto);
    }
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        c_.fallar(r.get());
    }
    return std::stoll(PQcmdTuples(r.get()));
}

// ---------------------------------------------------------------- reading

columnas_leidas columnas_de_tabla(const postgres& c, const std::string& tabla) {
    columnas_leidas columnas;
    const resultado r = tomar(PQexec(c.pg(), ("SELECT * FROM " + c.identificador(tabla) + " LIMIT 0").c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        c.fallar(r.get());
    }
    for (int i = 0; i < PQnfields(r.get()); ++i) {
        columnas.nombres.emplace_back(PQfname(r.get(), i));
        columnas.tipos.push_back(PQftype(r.get(), i));
    }
    return columnas;
}

namespace {

// SELECT of every column of `tabla`, sorted by `orden` when it is one of them.
std::string consulta_de_tabla(const postgres& c, const std::string& tabla, const columnas_leidas& columnas,
                              const std::string& orden) {
    std::string sql = "SELECT * FROM " + c.identificador(tabla);
    if (std::find(columnas.nombres.begin(), columnas.nombres.end(), orden) != columnas.nombres.end()) {
        sql += " ORDER BY " + c.identificador(orden);
    }
    return sql;
}

} // namespace

void copiar_tabla_csv(const postgres& c, const std::string& tabla, const columnas_leidas& columnas,
                      const std::string& orden, const std::function<void(std::string_view)>& fila) {
    const std::string sql =
        "COPY (" + consulta_de_tabla(c, tabla, columnas, orden) + ") TO STDOUT (FORMAT csv, HEADER true)";
    {
        const resultado r = tomar(PQexec(c.pg(), sql.c_str()));
        if (PQresultStatus(r.get()) != PGRES_COPY_OUT) {
            c.fallar(r.get());
        }
    }
    // libpq hands over one row a call, in memory of its own.
    for (;;) {
        char* datos = nullptr;
        const int n = PQgetCopyData(c.pg(), &datos, 0);
        if (n < 0) {
            break;
        }
        const std::unique_ptr<char, void (*)(void*)> liberar(datos, PQfreemem);
        fila(std::string_view(datos, static_cast<std::size_t>(n)));
    }
    // Every result is taken, so that the connection is ready for the next
    // statement even after a failure.
    std::optional<std::string> error;
    while (PGresult* cruda = PQgetResult(c.pg())) {
        const resultado r = tomar(cruda);
        if (!error && PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            error = razon(c.pg(), r.get());
        }
    }
    if (error) {
        c.fallar(*error);
    }
}

columnas_leidas leer_tabla(const postgres& c, const std::string& tabla, const std::string& orden,
                           const std::function<void(const columnas_leidas&, const fila_leida&)>& fila) {
    columnas_leidas columnas = columnas_de_tabla(c, tabla);
    const std::string sql = consulta_de_tabla(c, tabla, columnas, orden);
    if (PQsendQuery(c.pg(), sql.c_str()) != 1 || PQsetSingleRowMode(c.pg()) != 1) {
        c.fallar();
    }
    // The rows one at a time; every result is taken, so that the connection
    // is ready for the next statement even after a failure.
    fila_leida valores(columnas.nombres.size());
    std::optional<std::string> error;
    while (PGresult* cruda = PQgetResult(c.pg())) {
        const resultado r = tomar(cruda);
        const ExecStatusType estado = PQresultStatus(r.get());
        if (error) {
            continue;
        }
        if (estado == PGRES_SINGLE_TUPLE) {
            for (std::size_t i = 0; i < valores.size(); ++i) {
                const int j = static_cast<int>(i);
                valores[i] =
                    PQgetisnull(r.get(), 0, j) != 0
                        ? std::nullopt
                        : std::optional<std::string_view>(std::string_view(
                              PQgetvalue(r.get(), 0, j), static_cast<std::size_t>(PQgetlength(r.get(), 0, j))));
            }
            fila(columnas, valores);
        } else if (estado != PGRES_TUPLES_OK) {
            error = razon(c.pg(), r.get());
        }
    }
    if (error) {
        c.fallar(*error);
    }
    return columnas;
}

} // namespace comando
