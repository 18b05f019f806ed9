#include "lectura.hpp"

#include "bloques.hpp"
#include "espera.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

namespace comando::sql {

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace comando::sql
