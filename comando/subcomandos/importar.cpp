// directo importar: rows from CSV or JSON Lines into their slots, all or
// nothing, in memory that does not grow with the input. A first pass reads
// the input and checks every row, noting only which slots it targets (a bit
// each); every run of target slots is then locked and checked empty; a
// second pass reads the input again and writes. The rows come from a source
// (fuente.hpp): CSV, JSON Lines, or a PostgreSQL table, through the very
// same checks.
#include "enmarcado.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "fila_csv.hpp"
#include "fuente.hpp"
#include "importar_escritura.hpp"
#include "mapa_bits.hpp"
#include "palabras.hpp"
#include "planilla.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"
#include "temporal.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/diario.hpp>
#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace comando {
namespace {

using importacion::bloquear_objetivos;
using importacion::empezar_diario;
using importacion::escritura;
using importacion::imagenes_guardadas;

struct opciones_importar {
    std::string entrada = "-"; // the input file, or standard input
    formato_filas formato = formato_filas::csv;
    bool reemplazar = false;
    bool libres = false;
    std::string separador = ",";
    std::string columnas;     // a,b,c
    std::string codificacion; // the CSV's code page, when it is not UTF-8
    bool coma_decimal = false;
    std::string formato_fecha;
    bool actualizar = false; // only the columns given change; the rest of each slot keeps its bytes
    std::string postgres;    // the server's connection string, with --tabla
    std::string tabla;
};

// ---------------------------------------------------------------- problems

// A problem to show; a repeated slot's text waits for the line of the row
// that named the slot first.
struct hallazgo {
    std::int64_t linea;
    std::string texto;
    std::int64_t repetido = -1;
};

// The first problems by line, and how many there are in all.
struct problemas {
    std::vector<hallazgo> primeros;
    std::int64_t total = 0;

    // Problems arrive in line order.
    void agregar(hallazgo p) {
        ++total;
        if (primeros.size() < problemas_mostrados) {
            primeros.push_back(std::move(p));
        }
    }
};

// ---------------------------------------------------------------- the passes

// The first pass: which slots the rows target, the problems of each row,
// and how many rows come without a slot number.
struct revisadas {
    mapa_bits objetivos;
    problemas hallados;
    std::int64_t filas = 0;
    std::int64_t sin_numero = 0;
};

class revision final : public receptor_filas {
public:
    // `de`: where the rows come from, which tells how far the check has read.
    revision(revisadas& destino, imagenes_guardadas& guardar, const fuente_filas& de, progreso& p)
        : r_(destino), guardar_(guardar), de_(de), progreso_(p) {}

    void fila(std::int64_t linea, std::int64_t registro, const unsigned char* imagen) override {
        if ((++r_.filas & 4095) == 0) {
            progreso_.mostrar(de_.leido());
        }
        if (r_.hallados.total == 0) { // once refused, nothing will be written
            guardar_.agregar(registro, imagen);
        }
        if (registro == sin_registro) {
            ++r_.sin_numero;
        } else if (r_.objetivos.tiene(registro)) {
            r_.hallados.agregar({linea, "", registro});
        } else {
            r_.objetivos.poner(registro);
        }
    }
    void problema(std::int64_t linea, const std::string& texto) override { r_.hallados.agregar({linea, texto}); }

private:
    revisadas& r_;
    imagenes_guardadas& guardar_;
    const fuente_filas& de_;
    progreso& progreso_;
};

// The pass that finds the lines problems name: where each repeated slot
// came first, and the rows whose slot cannot be written (`llenos`, each
// named with `por_que`).
class informe final : public receptor_filas {
public:
    informe(const esquema& e, std::int64_t registros, const mapa_bits& llenos, const char* por_que,
            std::vector<hallazgo>& repetidos, problemas& no_vacios)
        : e_(e), no_vacios_(no_vacios), vistos_(registros), llenos_(llenos), por_que_(por_que), repetidos_(repetidos) {}

    void fila(std::int64_t linea, std::int64_t registro, const unsigned char* /*imagen*/) override {
        if (registro == sin_registro || vistos_.tiene(registro)) {
            return;
        }
        vistos_.poner(registro);
        for (hallazgo& p : repetidos_) {
            if (p.repetido == registro && p.texto.empty()) {
                p.texto = "registro " + std::to_string(numero_de(e_, registro)) + " repetido (ya viene en la línea " +
                          std::to_string(linea) + ")";
            }
        }
        if (!llenos_.vacio() && llenos_.tiene(registro)) {
            no_vacios_.agregar({linea, "el registro " + std::to_string(numero_de(e_, registro)) + por_que_});
        }
    }
    void problema(std::int64_t /*linea*/, const std::string& /*texto*/) override {}

private:
    const esquema& e_;
    problemas& no_vacios_;
    mapa_bits vistos_;
    const mapa_bits& llenos_;
    const char* por_que_;
    std::vector<hallazgo>& repetidos_;
};

// One line per problem, at most 20 in line order, then the count of the
// rest; the import is refused.
[[noreturn]] void rechazar(const problemas& de_filas, const problemas& no_vacios, std::FILE* avisos,
                           const fuente_filas& donde) {
    std::vector<hallazgo> todos = de_filas.primeros;
    todos.insert(todos.end(), no_vacios.primeros.begin(), no_vacios.primeros.end());
    std::stable_sort(todos.begin(), todos.end(),
                     [](const hallazgo& x, const hallazgo& y) { return x.linea < y.linea; });
    for (std::size_t i = 0; i < todos.size() && i < problemas_mostrados; ++i) {
        std::fprintf(avisos, "directo: %s: %s\n", donde.lugar(todos[i].linea).c_str(), todos[i].texto.c_str());
    }
    const std::int64_t total = de_filas.total + no_vacios.total;
    if (total > static_cast<std::int64_t>(problemas_mostrados)) {
        const std::int64_t resto = total - static_cast<std::int64_t>(problemas_mostrados);
        throw fallo{rechazo, "y " + con_numero(resto, "problema más", "problemas más")};
    }
    throw fallo{rechazo, ""}; // every problem has its line already
}

// The slots among `objetivos` that are not empty (or, `vacios`, that are),
// read in slot order.
mapa_bits no_vacios(directo::archivo_registros& a, const esquema& e, const mapa_bits& objetivos, bool vacios = false) {
    mapa_bits llenos;
    for (std::int64_t i = objetivos.siguiente(0); i < objetivos.cantidad(); i = objetivos.siguiente(i + 1)) {
        const unsigned char* registro = nullptr;
        if (const directo::resultado r = a.ver(i, registro); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(numero_de(e, i)), r);
        }
        if ((estado_de(e, registro) == directo::estado::vacio) == vacios) {
            if (llenos.vacio()) {
                llenos = mapa_bits(a.cantidad());
            }
            llenos.poner(i);
        }
    }
    return llenos;
}

// The first `cuantos` empty slots that no row names, in slot order.
mapa_bits elegir_libres(directo::archivo_registros& a, const esquema& e, const mapa_bits& objetivos,
                        std::int64_t cuantos) {
    mapa_bits elegidos(a.cantidad());
    std::int64_t hallados = 0;
    for (std::int64_t i = 0; i < a.cantidad() && hallados < cuantos; ++i) {
        if (objetivos.tiene(i)) {
            continue;
        }
        const unsigned char* registro = nullptr;
        if (const directo::resultado r = a.ver(i, registro); !r) {
            fallar(a, "no se pudo leer el registro " + std::to_string(numero_de(e, i)), r);
        }
        if (estado_de(e, registro) == directo::estado::vacio) {
            elegidos.poner(i);
            ++hallados;
        }
    }
    if (hallados < cuantos) {
        throw fallo{rechazo, a.nombre() + ": " + con_numero(cuantos, "fila viene", "filas vienen") +
                                 " sin número de registro y hay " +
                                 con_numero(hallados, "registro vacío libre", "registros vacíos libres") + "; faltan " +
                                 std::to_string(cuantos - hallados) + "; no se importa nada"};
    }
    return elegidos;
}

// Whether another program appended or cut slots since the file was opened:
// the size its name shows now is not the one opened.
bool cambio_de_tamano(const directo::archivo_registros& a) {
    struct stat ahora {};
    return ::stat(a.nombre().c_str(), &ahora) != 0 || ahora.st_size != a.largo();
}

[[noreturn]] void rechazar_cambio_de_tamano(const directo::archivo_registros& a) {
    throw fallo{rechazo, a.nombre() + ": otro programa cambió su tamaño mientras se revisaba la entrada; no se "
                                      "importa nada"};
}

// Slots appended past the last one (a file that grows by appending): the
// header with its count set to the new number of slots, and the trailer,
// moved as it is after the new last slot (a "resto" trailer the file lacks:
// the layout's contents), written in the same journaled write as the slots.
struct crecimiento {
    std::int64_t nuevos = 0;
    std::string cabecera;
    std::string cola;
    std::int64_t donde_cola = 0;
};

// The rows without a slot number of a file that grows by appending go past
// its last slot: `objetivos` grows to cover them, and the slots they take
// are the map returned.
mapa_bits agregar_al_final(directo::archivo_registros& a, const esquema& e, revisadas& hechas, crecimiento& cr) {
    const std::int64_t total = a.cantidad() + hechas.sin_numero;
    const directo::marco m = marco_de(e);
    if (hechas.sin_numero > directo::registros_alcanzables(e.tamano, m.cabecera, m.cola) - a.cantidad()) {
        throw fallo{rechazo, a.nombre() + ": " + con_numero(total, "registro no cabe", "registros no caben") +
                                 " en un archivo de registros; no se importa nada"};
    }
    // An appender that came first makes the count disagree with the slots
    // this program counted when it opened the file: that is the reason.
    if (cambio_de_tamano(a)) {
        rechazar_cambio_de_tamano(a);
    }
    if (const std::string desigual = cuenta_desigual(a, e); !desigual.empty()) {
        throw fallo{rechazo, a.nombre() + ": " + desigual + "; no se importa nada"};
    }
    cr.nuevos = hechas.sin_numero;
    cr.cabecera = leer_cabecera(a);
    if (e.marco.cuenta && !poner_cuenta(e, cr.cabecera, static_cast<std::uint64_t>(total))) {
        throw fallo{rechazo, a.nombre() + ": la cuenta de la cabecera (" +
                                 con_numero(e.marco.cuenta->bytes, "byte", "bytes") + ") no alcanza para " +
                                 std::to_string(total) + " registros; no se importa nada"};
    }
    cr.cola = leer_cola(a);
    if (cr.cola.empty() && e.marco.cola_resto) {
        cr.cola = e.marco.contenido_cola;
    }
    cr.donde_cola = a.cabecera() + total * a.tamano();
    hechas.objetivos.ampliar(total);
    mapa_bits elegidos(total);
    for (std::int64_t i = a.cantidad(); i < total; ++i) {
        elegidos.poner(i);
    }
    return elegidos;
}

// What the journal keeps of the frame besides the slots: the count's bytes
// and where the trailer goes.
std::vector<importacion::tramo_bytes> marco_anotado(const esquema& e, const crecimiento& cr) {
    std::vector<importacion::tramo_bytes> otros;
    if (cr.nuevos == 0) {
        return otros;
    }
    if (e.marco.cuenta) {
        otros.push_back({e.marco.cuenta->desplazamiento, e.marco.cuenta->bytes});
    }
    if (!cr.cola.empty()) {
        otros.push_back({cr.donde_cola, static_cast<std::int64_t>(cr.cola.size())});
    }
    return otros;
}

std::vector<std::string> separar_columnas(const std::string& lista) {
    std::vector<std::string> nombres;
    std::size_t desde = 0;
    for (;;) {
        const std::size_t coma = lista.find(',', desde);
        nombres.push_back(lista.substr(desde, coma == std::string::npos ? std::string::npos : coma - desde));
        if (coma == std::string::npos) {
            return nombres;
        }
        desde = coma + 1;
    }
}

// How the targets are written: into empty slots only, over any slot, or
// over slots that are not empty (--actualizar without estado: an empty
// slot would keep its status and take data, an empty slot with data).
enum class sobre { vacios, todos, llenos };

// The slots the options let the rows write, `dadas` the input's columns.
sobre destinos_de(const esquema& e, const opciones_importar& o, const std::vector<bool>& dadas) {
    if (o.actualizar && con_vacio(e) && !dadas.empty() && !dadas[0]) {
        return sobre::llenos;
    }
    return o.reemplazar || o.actualizar || !con_estado(e) ? sobre::todos : sobre::vacios;
}

// After the first pass: the free slots the rows without a number take, every
// target locked and checked as `destinos` asks; any problem refuses the
// import, each named by its line (found by reading the input once more).
mapa_bits revisar_destinos(directo::archivo_registros& a, const esquema& e, fuente_filas& filas, revisadas& hechas,
                           sobre destinos, std::FILE* avisos, crecimiento& cr) {
    const bool con_problemas = hechas.hallados.total != 0;
    mapa_bits elegidos;
    if (!con_problemas && hechas.sin_numero > 0) {
        elegidos = crece_al_final(e) ? agregar_al_final(a, e, hechas, cr)
                                     : elegir_libres(a, e, hechas.objetivos, hechas.sin_numero);
    }
    if (!con_problemas) {
        bloquear_objetivos(a, e, hechas.objetivos, elegidos, avisos);
    }
    // Checked under the locks (when there are no other problems): no slot
    // can be filled between this check and the writes.
    mapa_bits llenos;
    const char* por_que = " no está vacío (--reemplazar lo sobrescribe)";
    if (destinos == sobre::llenos) {
        llenos = no_vacios(a, e, hechas.objetivos, true);
        por_que = " está vacío (--actualizar sin la columna estado no lo llena)";
    } else if (destinos == sobre::vacios) {
        llenos = no_vacios(a, e, hechas.objetivos);
        if (!elegidos.vacio() && cr.nuevos == 0 && !no_vacios(a, e, elegidos).vacio()) {
            throw fallo{rechazo, a.nombre() + ": otro programa llenó registros vacíos mientras se revisaba la entrada; "
                                              "no se importa nada"};
        }
    }
    const bool con_repetidos = std::any_of(hechas.hallados.primeros.begin(), hechas.hallados.primeros.end(),
                                           [](const hallazgo& p) { return p.repetido >= 0; });
    if (con_problemas && !con_repetidos && llenos.vacio()) {
        rechazar(hechas.hallados, {}, avisos, filas);
    }
    if (con_problemas || !llenos.vacio()) {
        std::vector<hallazgo>& repetidos = hechas.hallados.primeros;
        problemas no_vacios_hallados;
        informe lineas(e, a.cantidad(), llenos, por_que, repetidos, no_vacios_hallados);
        filas.leer(lineas);
        no_vacios_hallados.total = llenos.vacio() ? 0 : llenos.cuenta();
        rechazar(hechas.hallados, no_vacios_hallados, avisos, filas);
    }

    return elegidos;
}

// The layout `e` with only the columns `dadas` names (estado, then each
// field); all of it when `dadas` is empty.
esquema solo_dadas(const esquema& e, const std::vector<bool>& dadas) {
    if (dadas.empty()) {
        return e;
    }
    esquema parte = e;
    parte.campos.clear();
    if (!dadas[0]) {
        parte.estado = estado_registro::ninguno;
        parte.estado_campo.reset();
    }
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        if (dadas[1 + i]) {
            parte.campos.push_back(e.campos[i]);
        }
    }
    return parte;
}

// In a layout where no slot is free, a row with a slot number overwrites a
// record: only with --reemplazar (or --actualizar, where a status says
// what is empty). Rows without one are appended (--libres). Before the
// input is read, `con_numero` is whether rows could have numbers at all;
// after, whether one has.
void exigir_sobrescritura(const comunes& c, const esquema& e, const opciones_importar& o, bool con_numero) {
    if (!con_numero) {
        return;
    }
    if (!con_estado(e) && !o.reemplazar) {
        throw fallo{rechazo,
                    c.archivo +
                        ": su formato no tiene byte de estado (estado = \"ninguno\"): todos sus registros "
                        "están ocupados y solo se sobrescriben con --reemplazar" +
                        std::string(o.libres ? "" : " (las filas sin número se agregan al final con --libres)")};
    }
    if (!con_vacio(e) && !o.reemplazar && !o.actualizar) {
        throw fallo{rechazo, c.archivo + ": su formato no tiene estado vacío ([estado] sin vacio): ningún registro "
                                         "está libre y solo se sobrescriben con --reemplazar o --actualizar"};
    }
}

void importar(const comunes& c, const opciones_importar& o) {
    if (c.esquema == "-" && o.entrada == "-" && o.postgres.empty()) {
        throw fallo{uso, "--esquema - y las filas no pueden venir las dos de la entrada estándar"};
    }
    const esquema e = esquema_de(c, disposicion::solo_esquema);
    exigir_sobrescritura(c, e, o, !o.libres);
    opciones_fuente de;
    de.formato = o.formato;
    de.separador = separador_de(o.separador);
    de.libres = o.libres;
    if (!o.columnas.empty()) {
        de.columnas = separar_columnas(o.columnas);
    }
    de.entrada = o.entrada;
    if (!o.codificacion.empty()) {
        de.hoja.pagina = pagina_de_entrada(o.codificacion);
    }
    de.hoja.coma_decimal = o.coma_decimal;
    de.hoja.formato_fecha = o.formato_fecha;
    de.actualizar = o.actualizar;
    de.postgres = o.postgres;
    de.tabla = o.tabla;
    exigir_salida();
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura, marco_de(e));
    exigir_registros_enteros(a, e.primer_registro);
    // The real reason first: no row's problem matters for a file that takes
    // no import at all.
    if (struct stat del_nombre{}; ::stat(a.nombre().c_str(), &del_nombre) == 0 && del_nombre.st_nlink > 1) {
        sin_diario(a, {directo::desenlace::varios_nombres, 0}, "; no se importa nada");
    }
    const std::unique_ptr<fuente_filas> filas = abrir_fuente(e, a.cantidad(), de);

    // First pass: every row checked, nothing written; the checked rows kept
    // aside, so that the writes need no second parse.
    imagenes_guardadas imagenes(e.tamano);
    // The check's progress in bytes of the input, the writes' in rows: one
    // line, shown once the whole import has run for a moment.
    const auto empezado = progreso::ahora();
    revisadas hechas{mapa_bits(a.cantidad()), {}, 0, 0};
    {
        progreso revisado("importar", filas->tamano(), "bytes", empezado);
        revision revisar(hechas, imagenes, *filas, revisado);
        filas->leer(revisar);
    }

    exigir_sobrescritura(c, e, o, hechas.objetivos.siguiente(0) < a.cantidad());
    crecimiento cr;
    const std::vector<bool> dadas = filas->columnas_dadas();
    const mapa_bits elegidos = revisar_destinos(a, e, *filas, hechas, destinos_de(e, o, dadas), c.avisos, cr);

    // Second pass: the rows written; with --actualizar, by a layout of the
    // columns given only (no status byte unless estado is one of them), so
    // that every other byte of each slot stays as it was.
    const esquema escrito = o.actualizar ? solo_dadas(e, dadas) : esquema{};
    directo::diario d = empezar_diario(a, hechas.objetivos, elegidos, marco_anotado(e, cr));
    if (cr.nuevos > 0 && cambio_de_tamano(a)) {
        (void)d.deshacer();
        rechazar_cambio_de_tamano(a);
    }
    progreso avance("importar", hechas.filas, "registros", empezado);
    escritura grabados(a, o.actualizar ? escrito : e, d, hechas.objetivos, elegidos, avance);
    imagenes.recorrer(grabados);
    grabados.vaciar();
    if (grabados.escritos() != hechas.filas) {
        grabados.cambio();
    }
    if (cr.nuevos > 0) {
        const auto grabado = [&](const directo::resultado& r, const char* que) {
            if (!r) {
                fallar(a, std::string("no se pudo escribir su ") + que, r, grabados.deshecho());
            }
        };
        grabado(a.grabar_bytes(cr.donde_cola, static_cast<std::int64_t>(cr.cola.size()), cr.cola.data()), "cola");
        if (e.marco.cuenta) {
            const cuenta_cabecera& k = *e.marco.cuenta;
            grabado(a.grabar_bytes(k.desplazamiento, k.bytes, cr.cabecera.data() + k.desplazamiento), "cabecera");
        }
    }
    // Durable, and the journal gone, before it is reported.
    if (const directo::resultado r = d.confirmar(); !r) {
        fallar(a, "no se pudo asegurar lo escrito en el disco", r,
               "; la próxima apertura lo repone como estaba desde " + a.nombre_diario());
    }
    avance.terminar();
    std::string linea = con_numero(grabados.escritos(), "registro importado", "registros importados");
    if (o.libres && grabados.escritos() > 0) {
        const std::string primero = std::to_string(numero_de(e, grabados.primero()));
        linea += grabados.primero() == grabados.ultimo()
                     ? " en el registro " + primero
                     : " en los registros " + primero + " a " + std::to_string(numero_de(e, grabados.ultimo()));
    }
    std::printf("%s\n", linea.c_str());
}

} // namespace

void preparar_importar(CLI::App& sub, const comunes& c) {
    sub.description(
        "escribe en sus registros las filas de un CSV o JSON Lines, como los que escribe listar: la columna "
        "registro (el número del registro) es obligatoria, salvo con --libres; estado (ocupado o borrado) es "
        "optativa, ocupado por omisión (sin byte de estado, solo ocupado, y hace falta --reemplazar); cada campo "
        "de --esquema va en la columna de su nombre (sin importar mayúsculas en un CSV), en cualquier orden, y "
        "ninguna otra, con un valor de su tipo como lo escribe listar. Se revisan todas las filas y se bloquean "
        "todos los registros destino antes de escribir nada; ante un problema no se escribe nada. Cada fila "
        "escribe el byte de estado y los campos cuyo valor cambia: los bytes que ningún campo describe, y los "
        "campos a los que deja el valor que tienen, quedan como estaban. Se rechaza mientras otro programa lee el "
        "archivo entero (listar, exportar, verificar, info), y en un archivo con más de un nombre (enlaces duros)");
    const auto o = std::make_shared<opciones_importar>();
    auto* entrada = sub.add_option("entrada", o->entrada, "las filas (- o nada: la entrada estándar)");
    auto* formato = eleccion(sub.add_option("--formato", o->formato,
                                            "csv (RFC 4180, con fila de cabecera) o jsonl (un objeto JSON por línea)"),
                             std::vector<std::pair<std::string, formato_filas>>{{"csv", formato_filas::csv},
                                                                                {"jsonl", formato_filas::jsonl}})
                        ->default_str("csv");
    auto* reemplazar = sub.add_flag("--reemplazar", o->reemplazar, "sobrescribe registros que no están vacíos");
    auto* actualizar =
        sub.add_flag("--actualizar", o->actualizar,
                     "cambia solo las columnas que trae el CSV (con registro): los demás campos, y el estado si no "
                     "viene, quedan como estaban; sobrescribe como --reemplazar");
    sub.add_flag("--libres", o->libres,
                 "las filas sin número de registro (sin columna registro, o con ella vacía) van a los registros "
                 "vacíos, en orden; en un archivo que crece al final (sin byte de estado, o con la cuenta de "
                 "registros en su cabecera), tras el último")
        ->excludes(reemplazar)
        ->excludes(actualizar);
    const CLI::Option* separador =
        sub.add_option("--separador", o->separador, "el separador del CSV: un byte, o tab (por omisión, la coma)");
    const CLI::Option* columnas = sub.add_option(
        "--columnas", o->columnas, "las columnas del CSV, separadas por comas, cuando no trae fila de cabecera");
    const CLI::Option* codificacion =
        sub.add_option("--codificación", o->codificacion,
                       "la codificación del CSV, como la nombra iconv (latin1, cp1252, ...): una planilla guardada "
                       "en otra que UTF-8");
    const CLI::Option* coma = sub.add_flag("--coma-decimal", o->coma_decimal,
                                           "los números reales y decimales del CSV llevan coma decimal (3,5)");
    const CLI::Option* fecha =
        sub.add_option("--formato-fecha", o->formato_fecha,
                       "cómo escribe las fechas el CSV, con %Y, %m, %d, %H, %M y %S (\"%d/%m/%Y\": 28/02/2024); sin "
                       "ella, AAAA-MM-DD o el formato del campo");
    auto* postgres = sub.add_option("--postgres", o->postgres,
                                    "en lugar de ENTRADA, las filas de una tabla de PostgreSQL (--tabla): la "
                                    "conexión, como la toma libpq");
    auto* tabla = sub.add_option("--tabla", o->tabla, "la tabla de PostgreSQL");
    postgres->needs(tabla)->excludes(entrada)->excludes(formato);
    tabla->needs(postgres);
    sub.callback([&c, o, separador, columnas, codificacion, coma, fecha, actualizar] {
        // An option of the other format is a mistake to tell, not to ignore.
        for (const CLI::Option* de_csv :
             {separador, columnas, codificacion, coma, fecha, static_cast<const CLI::Option*>(actualizar)}) {
            if (de_csv->count() > 0 && (o->formato != formato_filas::csv || !o->postgres.empty())) {
                throw fallo{uso, de_csv->get_name() + " es del formato csv"};
            }
        }
        importar(c, *o);
    });
}

} // namespace comando
