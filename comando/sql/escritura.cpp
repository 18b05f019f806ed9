#include "escritura.hpp"

#include "palabras.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace comando::sql {

namespace {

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

} // namespace

// Nothing is written into a file renamed over or removed since the table
// opened it: the write would go where no program would see it again.
void exigir_nombre(const tabla& t) {
    if (const directo::resultado r = t.archivo.comprobar_nombre(); !r) {
        throw error_sql{SQLITE_ERROR, t.archivo.nombre() + ": " + razon_resultado(r) + "; no se cambia nada"};
    }
}

namespace {

enum class tomado { si, en_uso };

// The `n` slots from `desde` on read into `b`, for a write: a failure
// fails the statement, naming the slot.
void leer_bloque(tabla& t, bloque_leido& b, std::int64_t desde, std::int64_t n) {
    b.bytes.resize(static_cast<std::size_t>(n) * t.tamano());
    std::int64_t leidos = 0;
    const directo::resultado r = t.archivo.leer_tramo(desde, n, b.bytes.data(), &leidos);
    b.desde = desde;
    b.n = leidos;
    if (!r) {
        fallar(t.archivo, "no se pudo leer el registro " + std::to_string(numero_de(t.e, desde + leidos)), r,
               "; no se cambia nada");
    }
}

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
        exigir_nombre(t); // as the maintenance loop does before each lock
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
        leer_bloque(t, t.leidos, indice, n);
    }
    if (t.leidos.tiene(indice)) {
        std::memcpy(imagen, t.leidos.registro(indice, t.tamano()), t.tamano());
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
        if (!t.busqueda.tiene(i)) {
            leer_bloque(t, t.busqueda, i, std::min(t.por_bloque(), t.cantidad() - i));
        }
        if (estado_de(t.e, t.busqueda.registro(i, t.tamano())) != directo::estado::vacio) {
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
// zeros, the value the column reads): a field changes only when its value
// does.
void cambiar_campo(tabla& t, std::int64_t indice, const campo& c, sqlite3_value* v, unsigned char* imagen) {
    // The value the column reads from the slot is the field's own, though
    // written back it might be other bytes: a decimal's -0 reads as 0, and
    // its digits past what a real holds as the nearest real. (A tolerant
    // table reads a field without a value as NULL.)
    if (const std::optional<valor_sql> leido = valor_de_columna(c, imagen, t.apoyo, t.numerico)) {
        const bool nulo_tolerado =
            leido->tipo == valor_sql::clase::ninguno && t.def.tolerante && sqlite3_value_type(v) == SQLITE_NULL;
        if (nulo_tolerado || mismo_valor_sql(*leido, v)) {
            return;
        }
    }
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

// The slot's bytes as the write finds them (imagen, from preparar), kept to
// compare.
void recordar(tabla& t, const std::vector<unsigned char>& imagen) { t.anterior.assign(imagen.begin(), imagen.end()); }

// The slot's new image kept for the commit, unless it is the one the write
// found: a row written as it was writes nothing (no journal, no write into
// the file), as a statement that changes nothing should.
void guardar(tabla& t, std::int64_t indice, const std::vector<unsigned char>& imagen) {
    if (imagen != t.anterior) {
        t.pendientes->poner(indice, imagen.data());
    }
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
    recordar(t, imagen);
    if (estado_de(t.e, imagen.data()) == directo::estado::vacio) {
        return; // an empty slot a scan for estado = 'vacio' gave: nothing to delete
    }
    poner_estado(t.e, imagen.data(), directo::estado::borrado);
    guardar(t, indice, imagen);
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
    recordar(t, imagen);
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
    guardar(t, indice, imagen);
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
    recordar(t, imagen);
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
    guardar(t, indice, imagen);
    return indice;
}

} // namespace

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

} // namespace comando::sql
