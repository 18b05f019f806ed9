#include "tabla.hpp"

#include "bloqueos.hpp"
#include "bloques.hpp"
#include "cambios.hpp"
#include "espera.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "identificador.hpp"
#include "palabras.hpp"
#include "resultados.hpp"
#include "valores.hpp"
#include "valores_sql.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace comando::sql {
namespace {

// A failed method's result: SQLite's code and the table's words.
struct error_sql {
    int codigo;
    std::string mensaje;
};

// Slots are read in blocks of this many bytes.
constexpr std::size_t bytes_de_bloque = std::size_t{256} << 10;

// ---------------------------------------------------------------- the table

struct tabla {
    tabla(sqlite3* conexion, definicion_tabla d, contexto_modulo* c)
        : db(conexion), def(std::move(d)), e(*def.formato), contexto(c), primer_campo(comando::con_estado(e) ? 2 : 1),
          numerico(conexion) {
        const directo::resultado r = directo::archivo_registros::abrir(
            def.archivo, e.tamano, directo::apertura::escritura, archivo, marco_de(e));
        if (r.que == directo::desenlace::error_sistema &&
            (r.error == EACCES || r.error == EROFS || r.error == EPERM || r.error == ETXTBSY)) {
            // Read-only: it can still be queried.
            solo_lectura = def.archivo + ": no se puede escribir (" + razon_resultado(r) + ")";
            archivo = abrir_datos(def.archivo, e.tamano, directo::apertura::lectura, marco_de(e));
        } else if (!r) {
            archivo =
                abrir_datos(def.archivo, e.tamano, directo::apertura::escritura, marco_de(e)); // throws, naming why
        }
    }

    std::int64_t cantidad() const { return archivo.cantidad(); }
    std::size_t tamano() const { return static_cast<std::size_t>(e.tamano); }
    bool con_estado() const { return comando::con_estado(e); }
    std::int64_t por_bloque() const {
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(bytes_de_bloque / tamano()));
    }

    sqlite3* db;
    definicion_tabla def;
    const esquema& e;
    contexto_modulo* contexto;
    int primer_campo; // the column of the first field
    directo::archivo_registros archivo;
    std::string solo_lectura; // why the file takes no writes; empty when it does
    afinidad_numerica numerico;

    // The transaction under way: the images written, the locks held, the
    // slots last read under their locks, where the next lock's span ends
    // and how long it was, and where the search for a free slot goes on.
    std::optional<cambios> pendientes;
    bloqueos tomados;
    std::vector<unsigned char> leidos;
    std::int64_t leidos_desde = 0;
    std::int64_t leidos_n = 0;
    std::int64_t fin_tomado = -1;
    std::int64_t ventana = 1;
    std::int64_t libre_desde = 0;
    std::vector<unsigned char> busqueda;
    std::int64_t busqueda_desde = 0;
    std::int64_t busqueda_n = 0;
    std::vector<unsigned char> imagen;   // the slot a write makes
    std::vector<unsigned char> borrador; // a field written aside, to compare
};

// SQLite's handles: plain structs whose first member is SQLite's own.
struct enlace_tabla {
    sqlite3_vtab base;
    tabla* t;
};

// SQLite's handle is the first member of its enlace: the same address.
enlace_tabla* enlace_de(sqlite3_vtab* vt) { return static_cast<enlace_tabla*>(static_cast<void*>(vt)); }
tabla& de(sqlite3_vtab* vt) { return *enlace_de(vt)->t; }

void guardar_error(contexto_modulo* contexto, const std::string& mensaje) {
    if (contexto != nullptr) {
        contexto->ultimo_error = mensaje;
    }
}

int informar(sqlite3_vtab* vt, contexto_modulo* contexto, int codigo, const std::string& mensaje) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", mensaje.c_str());
    guardar_error(contexto, mensaje);
    return codigo;
}

// Runs a method, turning what it throws into SQLite's code and message.
// What a failure without words of its own means: the library's line (on
// standard error) said which journal it could not deal with, and why.
std::string sin_palabras(const std::string& archivo) {
    return archivo + ": " + razon_resultado(directo::resultado{directo::desenlace::con_diario, 0});
}

template <typename funcion> int proteger(sqlite3_vtab* vt, const tabla& t, funcion&& hacer) {
    contexto_modulo* const contexto = t.contexto;
    try {
        return hacer();
    } catch (const error_sql& e) {
        return informar(vt, contexto, e.codigo, e.mensaje);
    } catch (const fallo& f) {
        return informar(vt, contexto, SQLITE_ERROR, f.mensaje.empty() ? sin_palabras(t.def.archivo) : f.mensaje);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return informar(vt, contexto, SQLITE_ERROR, e.what());
    } catch (...) {
        return informar(vt, contexto, SQLITE_ERROR, "error interno");
    }
}

[[noreturn]] void rechazar(const tabla& t, std::int64_t indice, const std::string& razon, int codigo = SQLITE_ERROR) {
    throw error_sql{codigo, t.archivo.nombre() + ": registro " + std::to_string(numero_de(t.e, indice)) + ": " + razon};
}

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

// The locks let go and the images forgotten: the transaction is over.
void terminar(tabla& t) {
    t.tomados.soltar(t.archivo);
    if (t.pendientes) {
        t.pendientes->vaciar();
    }
    std::vector<unsigned char>().swap(t.leidos);
    t.leidos_n = 0;
    t.fin_tomado = -1;
    t.ventana = 1;
    t.libre_desde = 0;
    t.busqueda_n = 0;
}

int desconectar(sqlite3_vtab* vt) {
    const std::unique_ptr<enlace_tabla> enlace(enlace_de(vt));
    const std::unique_ptr<tabla> t(enlace->t);
    terminar(*t);
    sqlite3_free(vt->zErrMsg);
    return SQLITE_OK;
}

// ---------------------------------------------------------------- reading

// Which slots are rows of a scan.
enum class cuales {
    no_vacios,    // the default: every slot that is not empty
    todos,        // a layout without a status byte: every slot
    un_estado,    // estado = 'ocupado', 'borrado' or 'vacio'
    desconocidos, // estado = 'desconocido': a status byte of no known status
    ninguno,      // estado = anything else
};

// A comparison of an integer field with an integer, which a scan makes
// itself to pass by the slots that fail it: SQLite still compares every row
// given to it, so this only spares it the others.
struct condicion {
    const campo* c;
    unsigned char operador; // SQLITE_INDEX_CONSTRAINT_EQ, ...
    std::int64_t valor;
};

struct cursor {
    explicit cursor(tabla& de) : t(de), filtro(de.con_estado() ? cuales::no_vacios : cuales::todos) {}

    tabla& t;
    std::int64_t actual = 0;
    std::int64_t hasta = 0;
    cuales filtro;
    unsigned char estado_pedido = 0;
    bool hasta_el_final = false;        // the scan ends where the file does
    std::vector<unsigned char> memoria; // the block's, at the offset within a page its slots have in the file
    const unsigned char* bloque = nullptr;
    std::int64_t bloque_desde = 0;
    std::int64_t bloque_n = 0;
    std::vector<condicion> condiciones;
    std::vector<unsigned char> propio; // an image this transaction wrote
    const unsigned char* registro = nullptr;
    std::string apoyo;
    // A scan of more than one slot reads the file through an open of its
    // own that keeps bulk writes apart while the cursor lives, as a listing
    // does: it sees another program's import whole or not at all.
    std::optional<directo::archivo_registros> lector;
};

struct enlace_cursor {
    sqlite3_vtab_cursor base;
    cursor* c;
};

enlace_cursor* enlace_de(sqlite3_vtab_cursor* vc) { return static_cast<enlace_cursor*>(static_cast<void*>(vc)); }
cursor& de(sqlite3_vtab_cursor* vc) { return *enlace_de(vc)->c; }

bool es_fila(const cursor& c, const unsigned char* registro) {
    switch (c.filtro) {
    case cuales::no_vacios:
        return estado_de(c.t.e, registro) != directo::estado::vacio;
    case cuales::todos:
        return true;
    case cuales::un_estado:
        return estado_de(c.t.e, registro) == c.estado_pedido;
    case cuales::desconocidos:
        return estado_de(c.t.e, registro) == estado_desconocido;
    case cuales::ninguno:
        break;
    }
    return false;
}

bool cumple(cursor& c, const unsigned char* registro) {
    for (const condicion& k : c.condiciones) {
        const valor_sql v = valor_sqlite(*k.c, registro, c.apoyo);
        if (v.tipo != valor_sql::clase::entero) {
            continue; // no value SQLite compares as an integer: it decides
        }
        bool si = false;
        switch (k.operador) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            si = v.entero == k.valor;
            break;
        case SQLITE_INDEX_CONSTRAINT_NE:
            si = v.entero != k.valor;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
            si = v.entero < k.valor;
            break;
        case SQLITE_INDEX_CONSTRAINT_LE:
            si = v.entero <= k.valor;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
            si = v.entero > k.valor;
            break;
        default:
            si = v.entero >= k.valor;
        }
        if (!si) {
            return false;
        }
    }
    return true;
}

// Slot `indice` as this transaction sees it, from the cursor's block (read
// when it does not hold it); nullptr past the end of the file.
const unsigned char* ver(cursor& c, std::int64_t indice) {
    tabla& t = c.t;
    if (t.pendientes && t.pendientes->tiene(indice)) {
        c.propio.resize(t.tamano());
        t.pendientes->leer(indice, c.propio.data());
        return c.propio.data();
    }
    if (indice < c.bloque_desde || indice >= c.bloque_desde + c.bloque_n) {
        const std::int64_t n = std::min(t.por_bloque(), c.hasta - indice);
        unsigned char* bloque = colocar(c.memoria, static_cast<std::size_t>(n) * t.tamano(),
                                        indice * static_cast<std::int64_t>(t.tamano()));
        c.bloque = bloque;
        std::int64_t leidos = 0;
        const directo::resultado r =
            t.archivo.leer_tramo(static_cast<std::int64_t>(indice), static_cast<std::int64_t>(n), bloque, &leidos);
        if (!r && r.que != directo::desenlace::fuera_del_archivo) {
            fallar(t.archivo, "no se pudo leer el registro " + std::to_string(indice + leidos), r);
        }
        c.bloque_desde = indice;
        c.bloque_n = leidos;
        if (leidos == 0) {
            return nullptr; // the file is shorter than when it was opened
        }
    }
    return c.bloque + static_cast<std::size_t>(indice - c.bloque_desde) * t.tamano();
}

// From slot c.actual on, to the next row, or to the end.
void avanzar(cursor& c) {
    if (c.filtro == cuales::ninguno) {
        c.actual = c.hasta;
    }
    for (; c.actual < c.hasta; ++c.actual) {
        const unsigned char* registro = ver(c, c.actual);
        if (registro == nullptr) {
            c.hasta = c.actual;
            break;
        }
        if (es_fila(c, registro) && cumple(c, registro)) {
            c.registro = registro;
            return;
        }
    }
    c.registro = nullptr;
    if (c.hasta_el_final && c.hasta == c.t.cantidad()) {
        senalar_incompleto(c.t.archivo, c.t.e.primer_registro); // every whole slot has been given
    }
}

int abrir_cursor(sqlite3_vtab* vt, sqlite3_vtab_cursor** destino) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        auto c = std::make_unique<cursor>(t);
        auto enlace = std::make_unique<enlace_cursor>();
        enlace->c = c.release();
        *destino = &enlace.release()->base;
        return SQLITE_OK;
    });
}

int cerrar_cursor(sqlite3_vtab_cursor* vc) {
    const std::unique_ptr<enlace_cursor> enlace(enlace_de(vc));
    const std::unique_ptr<cursor> c(enlace->c);
    return SQLITE_OK;
}

// The plan xBestIndex chooses and xFilter carries out: which constraints it
// was given values of, in this order.
namespace plan {
constexpr int igual = 1;       // registro = v
constexpr int desde = 2;       // registro >= v
constexpr int despues = 4;     // registro > v
constexpr int hasta = 8;       // registro <= v
constexpr int antes = 16;      // registro < v
constexpr int con_estado = 32; // estado = v
} // namespace plan

bool comparable(unsigned char operador) {
    switch (operador) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
    case SQLITE_INDEX_CONSTRAINT_NE:
    case SQLITE_INDEX_CONSTRAINT_LT:
    case SQLITE_INDEX_CONSTRAINT_LE:
    case SQLITE_INDEX_CONSTRAINT_GT:
    case SQLITE_INDEX_CONSTRAINT_GE:
        return true;
    default:
        return false;
    }
}

// The plan bit a usable constraint on registro or estado stands for, or -1.
int bit_de(const tabla& t, sqlite3_index_info* info, int i) {
    const auto& r = info->aConstraint[i];
    if (r.iColumn <= 0) { // the rowid or registro
        switch (r.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            return 0;
        case SQLITE_INDEX_CONSTRAINT_GE:
            return 1;
        case SQLITE_INDEX_CONSTRAINT_GT:
            return 2;
        case SQLITE_INDEX_CONSTRAINT_LE:
            return 3;
        case SQLITE_INDEX_CONSTRAINT_LT:
            return 4;
        default:
            return -1;
        }
    }
    const bool binario = sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") == 0;
    return r.iColumn == 1 && t.con_estado() && r.op == SQLITE_INDEX_CONSTRAINT_EQ && binario ? 5 : -1;
}

// Comparisons of an integer field (one whose column is INTEGER) with a value, which the scan makes itself:
// "column,operator;" each in idxStr, their values after the others. Not an
// IN: SQLite would scan the table once for each of its values.
void condiciones_de(const tabla& t, sqlite3_index_info* info, int argumento) {
    std::string condiciones;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& r = info->aConstraint[i];
        if (r.usable == 0 || r.iColumn < t.primer_campo || !comparable(r.op) || sqlite3_vtab_in(info, i, -1) != 0) {
            continue;
        }
        const campo& f = t.e.campos[static_cast<std::size_t>(r.iColumn - t.primer_campo)];
        if (std::string_view(tipo_sqlite(f)) == "INTEGER") {
            info->aConstraintUsage[i].argvIndex = ++argumento;
            condiciones += std::to_string(r.iColumn);
            condiciones += ',';
            condiciones += std::to_string(r.op);
            condiciones += ';';
        }
    }
    if (!condiciones.empty()) {
        info->idxStr = sqlite3_mprintf("%s", condiciones.c_str());
        info->needToFreeIdxStr = 1;
    }
}

int elegir_plan(sqlite3_vtab* vt, sqlite3_index_info* info) {
    const tabla& t = de(vt);
    std::array<int, 6> restricciones{-1, -1, -1, -1, -1, -1}; // by bit of plan
    for (int i = 0; i < info->nConstraint; ++i) {
        const int bit = info->aConstraint[i].usable != 0 ? bit_de(t, info, i) : -1;
        if (bit >= 0 && restricciones[static_cast<std::size_t>(bit)] < 0) {
            restricciones[static_cast<std::size_t>(bit)] = i;
        }
    }
    int numero = 0;
    int argumento = 0;
    for (std::size_t bit = 0; bit < restricciones.size(); ++bit) {
        if (restricciones[bit] >= 0) {
            numero |= 1 << bit;
            // SQLite checks each row against the constraint again: the plan
            // only keeps it from reading slots that cannot match.
            info->aConstraintUsage[restricciones[bit]].argvIndex = ++argumento;
        }
    }
    info->idxNum = numero;
    condiciones_de(t, info, argumento);
    const double todos = std::max<double>(1, static_cast<double>(t.cantidad()));
    if ((numero & plan::igual) != 0) {
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else if ((numero & (plan::desde | plan::despues | plan::hasta | plan::antes)) != 0) {
        info->estimatedCost = todos / 4;
        info->estimatedRows = static_cast<sqlite3_int64>(todos / 4);
    } else {
        info->estimatedCost = todos;
        info->estimatedRows = static_cast<sqlite3_int64>(todos);
    }
    // In slot order, which is registro's.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn <= 0 && info->aOrderBy[0].desc == 0) {
        info->orderByConsumed = 1;
    }
    return SQLITE_OK;
}

// A bound on registro from a constraint's value: the first slot it leaves
// in (`desde`), or the first it leaves out (`hasta`), for the operator of
// plan bit `cual`. An empty optional when the value is no number (the bound
// is then not used: SQLite compares the rows itself).
std::optional<std::int64_t> limite(sqlite3_value* v, int cual) {
    constexpr auto maximo = std::numeric_limits<std::int64_t>::max();
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        const sqlite3_int64 n = sqlite3_value_int64(v);
        switch (cual) {
        case plan::despues:
        case plan::hasta:
            return n == maximo ? maximo : n + 1;
        default:
            return n;
        }
    }
    if (sqlite3_value_type(v) != SQLITE_FLOAT) {
        return std::nullopt;
    }
    // Any slot number lies well within these.
    const double r = std::clamp(sqlite3_value_double(v), -2.0, 4e18);
    switch (cual) {
    case plan::igual:
    case plan::desde:
    case plan::antes:
        return static_cast<std::int64_t>(std::ceil(r));
    default:
        return static_cast<std::int64_t>(std::floor(r)) + 1;
    }
}

// The slots a constraint on registro leaves: its value `v` for the operator
// of plan bit `cual` narrows [c.actual, c.hasta).
void acotar(cursor& c, int cual, sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL || (cual == plan::igual && sqlite3_value_type(v) == SQLITE_FLOAT &&
                                                 std::floor(sqlite3_value_double(v)) != sqlite3_value_double(v))) {
        c.hasta = 0; // nothing compares true with NULL, no slot number with a fraction
        return;
    }
    std::optional<std::int64_t> n = limite(v, cual);
    if (!n) {
        return;
    }
    // The bound is a slot number; the cursor walks indexes.
    if (*n > std::numeric_limits<std::int64_t>::min() && *n < std::numeric_limits<std::int64_t>::max()) {
        n = indice_de(c.t.e, *n);
    }
    if (cual == plan::igual || cual == plan::desde || cual == plan::despues) {
        c.actual = std::max(c.actual, *n);
    }
    if (cual == plan::igual) {
        c.hasta = std::min(c.hasta, *n == std::numeric_limits<std::int64_t>::max() ? *n : *n + 1);
        c.hasta_el_final = false;
    } else if (cual == plan::hasta || cual == plan::antes) {
        c.hasta = std::min(c.hasta, *n);
    }
}

// The statuses estado = v leaves: vacio, ocupado, borrado, desconocido;
// any other value none.
void elegir_estado(cursor& c, sqlite3_value* v) {
    const std::string_view pedido = sqlite3_value_type(v) == SQLITE_TEXT ? texto_de(v) : std::string_view();
    c.filtro = cuales::ninguno;
    for (const unsigned char estado : {directo::estado::vacio, directo::estado::ocupado, directo::estado::borrado}) {
        if (pedido == directo::nombre_estado(estado)) {
            c.filtro = cuales::un_estado;
            c.estado_pedido = estado;
        }
    }
    if (pedido == directo::nombre_estado(estado_desconocido)) {
        c.filtro = cuales::desconocidos;
    }
}

// The comparisons of integer fields elegir_plan wrote in `condiciones`
// ("column,operator;" each), with their values from argv[argumento] on:
// those whose value is an integer.
void elegir_condiciones(cursor& c, const char* condiciones, int argumento, int argc, sqlite3_value** argv) {
    c.condiciones.clear();
    for (const char* p = condiciones; p != nullptr && *p != '\0' && argumento < argc; ++argumento) {
        char* fin = nullptr;
        const long columna = std::strtol(p, &fin, 10);
        const long operador = std::strtol(fin + 1, &fin, 10);
        p = fin + 1;
        if (sqlite3_value_type(argv[argumento]) == SQLITE_INTEGER) {
            c.condiciones.push_back({&c.t.e.campos[static_cast<std::size_t>(columna - c.t.primer_campo)],
                                     static_cast<unsigned char>(operador), sqlite3_value_int64(argv[argumento])});
        }
    }
}

int filtrar(sqlite3_vtab_cursor* vc, int numero, const char* condiciones, int argc, sqlite3_value** argv) {
    cursor& c = de(vc);
    return proteger(vc->pVtab, c.t, [&] {
        c.actual = 0;
        c.hasta = c.t.cantidad();
        c.hasta_el_final = true;
        c.filtro = c.t.con_estado() ? cuales::no_vacios : cuales::todos;
        int argumento = 0;
        for (const int cual : {plan::igual, plan::desde, plan::despues, plan::hasta, plan::antes}) {
            if ((numero & cual) != 0 && argumento < argc) {
                acotar(c, cual, argv[argumento++]);
            }
        }
        if ((numero & plan::con_estado) != 0 && argumento < argc) {
            elegir_estado(c, argv[argumento++]);
        }
        elegir_condiciones(c, condiciones, argumento, argc, argv);
        c.actual = std::max<std::int64_t>(c.actual, 0);
        c.hasta = std::max(c.actual, c.hasta);
        if (c.hasta - c.actual > 1 && !c.lector) {
            // Waits while a bulk write runs (a line on a terminal says so).
            c.lector.emplace(abrir_para_leer(c.t.def.archivo, c.t.e.tamano, marco_de(c.t.e)));
            c.bloque_n = 0;
        }
        avanzar(c);
        return SQLITE_OK;
    });
}

int siguiente(sqlite3_vtab_cursor* vc) {
    cursor& c = de(vc);
    return proteger(vc->pVtab, c.t, [&] {
        ++c.actual;
        avanzar(c);
        return SQLITE_OK;
    });
}

int al_final(sqlite3_vtab_cursor* vc) { return de(vc).registro == nullptr ? 1 : 0; }

int columna(sqlite3_vtab_cursor* vc, sqlite3_context* ctx, int n) {
    cursor& c = de(vc);
    tabla& t = c.t;
    if (sqlite3_vtab_nochange(ctx) != 0) {
        return SQLITE_OK; // an UPDATE that leaves the column as it is
    }
    if (n == 0) {
        sqlite3_result_int64(ctx, numero_de(t.e, c.actual));
        return SQLITE_OK;
    }
    if (n < t.primer_campo) {
        sqlite3_result_text(ctx, directo::nombre_estado(estado_de(t.e, c.registro)), -1, SQLITE_STATIC);
        return SQLITE_OK;
    }
    try {
        const campo& f = t.e.campos[static_cast<std::size_t>(n - t.primer_campo)];
        const std::optional<std::string> razon = dar_valor(ctx, f, c.registro, c.apoyo, t.numerico);
        if (razon && t.def.tolerante) {
            sqlite3_result_null(ctx);
        } else if (razon) {
            const std::string mensaje =
                t.archivo.nombre() + ": registro " + std::to_string(numero_de(t.e, c.actual)) + ": " + *razon;
            guardar_error(t.contexto, mensaje);
            sqlite3_result_error(ctx, mensaje.c_str(), -1);
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
    return SQLITE_OK;
}

int numero_de_fila(sqlite3_vtab_cursor* vc, sqlite3_int64* destino) {
    *destino = numero_de(de(vc).t.e, de(vc).actual);
    return SQLITE_OK;
}

// ---------------------------------------------------------------- writing

void exigir_escritura(tabla& t) {
    if (!t.solo_lectura.empty()) {
        throw error_sql{SQLITE_READONLY, t.solo_lectura};
    }
    exigir_registros_enteros(t.archivo, t.e.primer_registro);
    if (!t.pendientes) {
        t.pendientes.emplace(t.e.tamano, t.cantidad());
    }
}

// The slot a value names: an integer (or a real that is one), a slot number
// of the file as the layout counts them.
std::int64_t numero_de_registro(const tabla& t, sqlite3_value* v) {
    const int tipo = sqlite3_value_type(v);
    const double r = sqlite3_value_double(v);
    if (tipo != SQLITE_INTEGER && (tipo != SQLITE_FLOAT || std::floor(r) != r || std::abs(r) > 4e18)) {
        const std::string_view texto = sqlite3_value_type(v) == SQLITE_NULL ? "NULL" : texto_de(v);
        throw error_sql{SQLITE_MISMATCH,
                        t.archivo.nombre() + ": registro no es un número: " + std::string(texto.substr(0, 40))};
    }
    const std::int64_t n = tipo == SQLITE_INTEGER ? sqlite3_value_int64(v) : static_cast<std::int64_t>(r);
    if (n >= 0 && n < t.e.primer_registro) {
        throw error_sql{SQLITE_CONSTRAINT,
                        t.archivo.nombre() + ": registro " + std::to_string(n) + ": " + numero_primero(t.e)};
    }
    if (n < 0 || indice_de(t.e, n) >= t.cantidad()) {
        throw error_sql{SQLITE_CONSTRAINT, t.archivo.nombre() + ": registro " + std::to_string(n) +
                                               " fuera del archivo, que tiene " +
                                               con_numero(t.cantidad(), "registro", "registros")};
    }
    return indice_de(t.e, n);
}

enum class tomado { si, en_uso };

// Slot `indice` locked for the rest of the transaction, and its bytes as the
// transaction sees them (from the file under the lock, unless it wrote the
// slot already) in `imagen`. A lock takes a span of slots, which doubles
// while the writes go on in slot order, so that the slots of a long run are
// locked and read a block at a time; a span some other program holds part
// of gives way to the one slot.
tomado preparar(tabla& t, std::int64_t indice, unsigned char* imagen) {
    if (t.pendientes->tiene(indice)) {
        t.pendientes->leer(indice, imagen);
        return tomado::si;
    }
    if (!t.tomados.tiene(indice)) {
        const std::int64_t mas = std::max<std::int64_t>(1, static_cast<std::int64_t>(directo::tamano_tanda) /
                                                               static_cast<std::int64_t>(t.tamano()));
        std::int64_t n =
            indice >= t.fin_tomado && indice <= t.fin_tomado + t.ventana ? std::min(2 * t.ventana, mas) : 1;
        n = std::min(n, t.cantidad() - indice);
        std::FILE* avisos = t.contexto != nullptr ? t.contexto->avisos : stderr;
        directo::desenlace d = t.tomados.tomar(t.archivo, indice, n, avisos);
        if (d == directo::desenlace::en_uso && n > 1) {
            n = 1;
            d = t.tomados.tomar(t.archivo, indice, n, avisos);
        }
        if (d == directo::desenlace::en_uso) {
            return tomado::en_uso;
        }
        t.ventana = n;
        t.fin_tomado = indice + n;
        t.leidos.resize(static_cast<std::size_t>(n) * t.tamano());
        std::int64_t leidos = 0;
        const directo::resultado r = t.archivo.leer_tramo(static_cast<std::int64_t>(indice),
                                                          static_cast<std::int64_t>(n), t.leidos.data(), &leidos);
        t.leidos_desde = indice;
        t.leidos_n = leidos;
        if (!r) {
            fallar(t.archivo, "no se pudo leer el registro " + std::to_string(indice + leidos), r,
                   "; no se cambia nada");
        }
    }
    if (indice >= t.leidos_desde && indice < t.leidos_desde + t.leidos_n) {
        std::memcpy(imagen, t.leidos.data() + static_cast<std::size_t>(indice - t.leidos_desde) * t.tamano(),
                    t.tamano());
    } else if (const directo::resultado r = t.archivo.leer(static_cast<std::int64_t>(indice), imagen); !r) {
        fallar(t.archivo, "no se pudo leer el registro " + std::to_string(numero_de(t.e, indice)), r,
               "; no se cambia nada");
    }
    return tomado::si;
}

void preparar_o_rechazar(tabla& t, std::int64_t indice, unsigned char* imagen) {
    if (preparar(t, indice, imagen) == tomado::en_uso) {
        throw error_sql{SQLITE_BUSY, t.archivo.nombre() + ": otro programa tiene en uso el registro " +
                                         std::to_string(numero_de(t.e, indice)) + "; no se cambia nada"};
    }
}

// The first empty slot from where the last search stopped, locked, its
// bytes in `imagen`; one another program holds is passed by.
std::int64_t libre(tabla& t, unsigned char* imagen) {
    if (!t.con_estado()) {
        throw error_sql{SQLITE_CONSTRAINT, t.archivo.nombre() +
                                               ": su formato no tiene byte de estado (estado = \"ninguno\"): todos sus "
                                               "registros están ocupados y solo INSERT OR REPLACE con su registro los "
                                               "sobrescribe"};
    }
    if (crece_al_final(t.e)) {
        // Its rows without a number go past the last slot, which the table
        // does not do: the import does.
        throw error_sql{SQLITE_CONSTRAINT, t.archivo.nombre() +
                                               ": su cabecera cuenta los registros: los nuevos van tras el último, y "
                                               "INSERT sin registro no los agrega (directo importar --libres sí); no "
                                               "se cambia nada"};
    }
    for (std::int64_t i = t.libre_desde; i < t.cantidad(); ++i) {
        if (t.pendientes->tiene(i)) {
            continue; // written by this transaction: not empty
        }
        if (i < t.busqueda_desde || i >= t.busqueda_desde + t.busqueda_n) {
            const std::int64_t n = std::min(t.por_bloque(), t.cantidad() - i);
            t.busqueda.resize(static_cast<std::size_t>(n) * t.tamano());
            std::int64_t leidos = 0;
            const directo::resultado r = t.archivo.leer_tramo(static_cast<std::int64_t>(i),
                                                              static_cast<std::int64_t>(n), t.busqueda.data(), &leidos);
            t.busqueda_desde = i;
            t.busqueda_n = leidos;
            if (!r) {
                fallar(t.archivo, "no se pudo leer el registro " + std::to_string(i + leidos), r,
                       "; no se cambia nada");
            }
        }
        if (estado_de(t.e, &t.busqueda[static_cast<std::size_t>(i - t.busqueda_desde) * t.tamano()]) !=
            directo::estado::vacio) {
            continue;
        }
        // Again under its lock: another program may have filled it since.
        if (preparar(t, i, imagen) == tomado::si && estado_de(t.e, imagen) == directo::estado::vacio) {
            t.libre_desde = i + 1;
            return i;
        }
    }
    throw error_sql{SQLITE_FULL, t.archivo.nombre() + ": no quedan registros vacíos; no se cambia nada"};
}

// The status a value names, for the status byte: ocupado or borrado.
unsigned char estado_pedido(const tabla& t, std::int64_t indice, sqlite3_value* v) {
    const std::string_view pedido = sqlite3_value_type(v) == SQLITE_NULL ? "NULL" : texto_de(v);
    for (const unsigned char estado : {directo::estado::ocupado, directo::estado::borrado}) {
        if (sqlite3_value_type(v) == SQLITE_TEXT && pedido == directo::nombre_estado(estado)) {
            return estado;
        }
    }
    rechazar(t, indice, "estado debe ser ocupado o borrado: " + std::string(pedido.substr(0, 40)), SQLITE_CONSTRAINT);
}

// Writes the value into the field's bytes of `imagen`. The same value keeps
// the bytes that held it (a text's bytes after its end, a date's blanks or
// zeros): a field changes only when its value does.
void cambiar_campo(tabla& t, std::int64_t indice, const campo& c, sqlite3_value* v, unsigned char* imagen) {
    t.borrador.assign(imagen, imagen + t.tamano());
    if (const std::optional<std::string> problema = escribir_valor(c, v, t.borrador.data())) {
        rechazar(t, indice, *problema, SQLITE_CONSTRAINT);
    }
    if (mismo_valor(c, imagen, t.borrador.data())) {
        return;
    }
    const auto desde = static_cast<std::size_t>(c.desplazamiento);
    const auto largo = static_cast<std::size_t>(c.largo);
    std::memcpy(imagen + desde, t.borrador.data() + desde, largo);
}

void borrar(tabla& t, sqlite3_value* fila) {
    const std::int64_t indice = numero_de_registro(t, fila);
    if (!t.con_estado()) {
        throw error_sql{SQLITE_CONSTRAINT, t.archivo.nombre() +
                                               ": su formato no tiene byte de estado (estado = \"ninguno\"): sus "
                                               "registros no se borran"};
    }
    std::vector<unsigned char>& imagen = t.imagen;
    imagen.resize(t.tamano());
    preparar_o_rechazar(t, indice, imagen.data());
    if (estado_de(t.e, imagen.data()) == directo::estado::vacio) {
        return; // an empty slot a scan for estado = 'vacio' gave: nothing to delete
    }
    poner_estado(t.e, imagen.data(), directo::estado::borrado);
    t.pendientes->poner(indice, imagen.data());
}

void actualizar(tabla& t, int argc, sqlite3_value** argv) {
    const std::int64_t indice = numero_de_registro(t, argv[0]);
    const auto otro = [&](sqlite3_value* v) {
        return sqlite3_value_nochange(v) == 0 &&
               (sqlite3_value_type(v) != SQLITE_INTEGER || sqlite3_value_int64(v) != numero_de(t.e, indice));
    };
    if (otro(argv[1]) || otro(argv[2])) {
        rechazar(t, indice, "el número de un registro es su lugar en el archivo: no se cambia", SQLITE_CONSTRAINT);
    }
    std::vector<unsigned char>& imagen = t.imagen;
    imagen.resize(t.tamano());
    preparar_o_rechazar(t, indice, imagen.data());
    if (t.con_estado() && estado_de(t.e, imagen.data()) == directo::estado::vacio) {
        rechazar(t, indice, "está vacío (INSERT lo llena)", SQLITE_CONSTRAINT);
    }
    if (t.con_estado() && sqlite3_value_nochange(argv[3]) == 0) {
        poner_estado(t.e, imagen.data(), estado_pedido(t, indice, argv[3]));
    }
    for (int i = 2 + t.primer_campo; i < argc; ++i) {
        if (sqlite3_value_nochange(argv[i]) == 0) {
            cambiar_campo(t, indice, t.e.campos[static_cast<std::size_t>(i - 2 - t.primer_campo)], argv[i],
                          imagen.data());
        }
    }
    t.pendientes->poner(indice, imagen.data());
}

std::int64_t insertar(tabla& t, int argc, sqlite3_value** argv) {
    std::optional<std::int64_t> pedido;
    for (sqlite3_value* v : {argv[1], argv[2]}) {
        if (sqlite3_value_type(v) != SQLITE_NULL) {
            const std::int64_t n = numero_de_registro(t, v);
            if (pedido && *pedido != n) {
                rechazar(t, n,
                         "la fila trae dos números de registro: " + std::to_string(numero_de(t.e, *pedido)) + " y " +
                             std::to_string(numero_de(t.e, n)),
                         SQLITE_CONSTRAINT);
            }
            pedido = n;
        }
    }
    std::vector<unsigned char>& imagen = t.imagen;
    imagen.resize(t.tamano());
    std::int64_t indice = 0;
    if (pedido) {
        indice = *pedido;
        preparar_o_rechazar(t, indice, imagen.data());
        const bool lleno = !t.con_estado() || estado_de(t.e, imagen.data()) != directo::estado::vacio;
        if (lleno && sqlite3_vtab_on_conflict(t.db) != SQLITE_REPLACE) {
            rechazar(t, indice, "no está vacío (INSERT OR REPLACE lo sobrescribe)", SQLITE_CONSTRAINT);
        }
    } else {
        indice = libre(t, imagen.data());
    }
    if (t.con_estado()) {
        poner_estado(t.e, imagen.data(),
                     sqlite3_value_type(argv[3]) == SQLITE_NULL ? directo::estado::ocupado
                                                                : estado_pedido(t, indice, argv[3]));
    }
    // A column the INSERT leaves out keeps the bytes the slot had.
    for (int i = 2 + t.primer_campo; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL) {
            cambiar_campo(t, indice, t.e.campos[static_cast<std::size_t>(i - 2 - t.primer_campo)], argv[i],
                          imagen.data());
        }
    }
    // The row must read back: a field left out whose bytes hold no value
    // (a packed decimal's zeros) must be given one.
    for (const campo& c : t.e.campos) {
        if (const std::optional<std::string> razon = revisar(c, imagen.data())) {
            rechazar(t, indice, *razon + " (la fila debe darle un valor)", SQLITE_CONSTRAINT);
        }
    }
    t.pendientes->poner(indice, imagen.data());
    return indice;
}

int cambiar(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* fila) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        exigir_escritura(t);
        if (argc == 1) {
            borrar(t, argv[0]);
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            *fila = numero_de(t.e, insertar(t, argc, argv));
        } else {
            actualizar(t, argc, argv);
        }
        return SQLITE_OK;
    });
}

// ---------------------------------------------------------------- the transaction

// The slots written so far put back through the journal, and what the
// message then says.
std::string deshecho(directo::diario& d, const directo::archivo_registros& a, std::int64_t escritos) {
    const std::string cuenta = con_numero(escritos, "registro escrito", "registros escritos");
    if (const directo::resultado r = d.deshacer(); !r) {
        return "; " + cuenta + " y no se pudieron reponer (" + razon_resultado(r) + "): la próxima apertura de " +
               a.nombre() + " los repone desde " + a.nombre_diario();
    }
    return "; no se cambia nada: " + cuenta + " y repuestos como estaban";
}

// Every image written into the file through its journal: the earlier bytes of
// every slot made durable first, then the slots, then the file synced and the
// journal removed. Killed at any moment, the next opening of the file finds
// it as before or as after; a write that fails is undone at once.
void confirmar(tabla& t) {
    if (!t.pendientes || t.pendientes->vacios()) {
        return;
    }
    directo::archivo_registros& a = t.archivo;
    const std::string& diario = a.nombre_diario();
    directo::diario d;
    if (const directo::resultado r = directo::diario::empezar(a, d); !r) {
        sin_diario(a, r, "; no se cambia nada");
    }
    t.pendientes->por_tramos([&](std::int64_t desde, std::int64_t n) {
        if (const directo::resultado r = d.anotar(static_cast<std::int64_t>(desde), static_cast<std::int64_t>(n)); !r) {
            fallar(a, "no se pudo anotar en el diario " + diario, r, "; no se cambia nada");
        }
    });
    if (const directo::resultado r = d.sellar(); !r) {
        (void)d.deshacer();
        fallar(a, "no se pudo asegurar el diario " + diario, r, "; no se cambia nada");
    }
    const std::int64_t por_tanda = std::max<std::int64_t>(1, static_cast<std::int64_t>(directo::tamano_tanda) /
                                                                 static_cast<std::int64_t>(t.tamano()));
    std::vector<unsigned char> tanda;
    std::int64_t escritos = 0;
    t.pendientes->por_tramos([&](std::int64_t desde, std::int64_t n) {
        for (std::int64_t i = desde; i < desde + n; i += por_tanda) {
            const std::int64_t cuantos = std::min(por_tanda, desde + n - i);
            tanda.resize(static_cast<std::size_t>(cuantos) * t.tamano());
            t.pendientes->leer_tramo(i, cuantos, tanda.data());
            std::int64_t hechos = 0;
            const directo::resultado r =
                a.grabar_tramo(static_cast<std::int64_t>(i), static_cast<std::int64_t>(cuantos), tanda.data(), &hechos);
            escritos += hechos;
            if (!r) {
                fallar(a, "no se pudo escribir el registro " + std::to_string(i + hechos), r, deshecho(d, a, escritos));
            }
        }
    });
    if (const directo::resultado r = d.confirmar(); !r) {
        fallar(a, "no se pudo asegurar lo escrito en el disco", r,
               "; la próxima apertura lo repone como estaba desde " + diario);
    }
}

int empezar(sqlite3_vtab* vt) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        terminar(t);
        return SQLITE_OK;
    });
}

int sincronizar(sqlite3_vtab* vt) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        confirmar(t);
        return SQLITE_OK;
    });
}

int terminar_transaccion(sqlite3_vtab* vt) {
    terminar(de(vt));
    return SQLITE_OK;
}

int abrir_punto(sqlite3_vtab* vt, int punto) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        if (!t.pendientes) {
            t.pendientes.emplace(t.e.tamano, t.cantidad());
        }
        t.pendientes->abrir_punto(punto);
        return SQLITE_OK;
    });
}

int soltar_punto(sqlite3_vtab* vt, int punto) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        if (t.pendientes) {
            t.pendientes->soltar(punto);
        }
        return SQLITE_OK;
    });
}

int volver_a_punto(sqlite3_vtab* vt, int punto) {
    tabla& t = de(vt);
    return proteger(vt, t, [&] {
        if (t.pendientes) {
            t.pendientes->volver_a(punto);
        }
        t.libre_desde = 0;
        return SQLITE_OK;
    });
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
