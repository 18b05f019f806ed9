#include "transaccion.hpp"

#include "escritura.hpp"
#include "palabras.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace comando::sql {

// The locks let go and the images forgotten: the transaction is over.
void terminar(tabla& t) {
    t.tomados.soltar(t.archivo);
    if (t.pendientes) {
        t.pendientes->vaciar();
    }
    t.leidos = bloque_leido{};
    t.fin_tomado = -1;
    t.ventana = 1;
    t.libre_desde = 0;
    t.busqueda.n = 0;
}

namespace {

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
    // Before the journal begins, since it begins by looking at the journal
    // beside the name, which would be another file's; and again once it
    // has, for a rename meanwhile (the journal, not yet sealed, goes with
    // the exception).
    exigir_nombre(t);
    directo::diario d;
    if (const directo::resultado r = directo::diario::empezar(a, d); !r) {
        sin_diario(a, r, "; no se cambia nada");
    }
    exigir_nombre(t);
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

} // namespace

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

} // namespace comando::sql
