// directo crear: a new file of empty slots.
#include "castellano.hpp"
#include "fallo.hpp"
#include "palabras.hpp"
#include "progreso.hpp"
#include "resultados.hpp"
#include "subcomandos.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace comando {
namespace {

struct opciones_crear {
    std::int64_t cantidad = 0;
    bool reemplazar = false;
    bool disperso = false;
};

// The progress of a creation, which the library does in one call: it
// writes the new file beside the name (".NAME.nuevo-" and six characters,
// in the same folder) before renaming it over the name, so that file's size
// tells how far it has got. Looked at by a thread of its own, only when
// standard error is a terminal.
class vigia_creacion {
public:
    vigia_creacion(const std::string& archivo, std::int64_t cantidad, std::int32_t tamano)
        : avance_("crear", cantidad) {
        if (isatty(STDERR_FILENO) != 1 || cantidad == 0) {
            return;
        }
        const std::filesystem::path ruta(archivo);
        hilo_ = std::thread([this, carpeta = ruta.has_parent_path() ? ruta.parent_path() : ".",
                             prefijo = "." + ruta.filename().string() + ".nuevo-", tamano] {
            while (!fin_.load()) {
                std::error_code error;
                for (const auto& entrada : std::filesystem::directory_iterator(carpeta, error)) {
                    if (entrada.path().filename().string().starts_with(prefijo)) {
                        const auto bytes = entrada.file_size(error);
                        if (!error) {
                            avance_.mostrar(static_cast<std::int64_t>(bytes / static_cast<std::uintmax_t>(tamano)));
                        }
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    vigia_creacion(const vigia_creacion&) = delete;
    vigia_creacion& operator=(const vigia_creacion&) = delete;
    vigia_creacion(vigia_creacion&&) = delete;
    vigia_creacion& operator=(vigia_creacion&&) = delete;
    ~vigia_creacion() { parar(); }

    // Ends the watch and erases the line.
    void parar() {
        fin_.store(true);
        if (hilo_.joinable()) {
            hilo_.join();
        }
        avance_.terminar();
    }

private:
    progreso avance_;
    std::atomic<bool> fin_{false};
    std::thread hilo_;
};

// What a new file holds besides zeros: the header's contents (the count
// set) and the trailer's, and the layout's slot made empty where it is not
// zeros (a packed decimal, zero digits, a status field's empty value), so
// that the new file passes its own check.
void llenar(const comunes& c, const esquema& e, std::int64_t cantidad) {
    const auto escrito = [](char b) { return b != '\0'; };
    const bool con_vacios = std::any_of(e.vaciado.begin(), e.vaciado.end(), escrito);
    std::string cabecera = e.marco.contenido_cabecera;
    if (e.marco.cuenta) {
        (void)poner_cuenta(e, cabecera, static_cast<std::uint64_t>(cantidad)); // checked before the creation
    }
    const bool con_cabecera = std::any_of(cabecera.begin(), cabecera.end(), escrito);
    const bool con_cola = std::any_of(e.marco.contenido_cola.begin(), e.marco.contenido_cola.end(), escrito);
    if (!con_vacios && !con_cabecera && !con_cola) {
        return;
    }
    const auto fallar_llenado = [&](const directo::resultado& r) {
        throw fallo{rechazo, c.archivo + ": creado, pero " +
                                 (con_vacios ? "sus registros vacíos" : "su cabecera y su cola") +
                                 " no se pudieron escribir: " + razon_resultado(r)};
    };
    directo::archivo_registros a = abrir_datos(c.archivo, e.tamano, directo::apertura::escritura, marco_de(e));
    constexpr std::int64_t por_tramo = 256;
    std::string tramo;
    for (std::int64_t i = 0; con_vacios && i < por_tramo; ++i) {
        tramo += e.vaciado;
    }
    for (std::int64_t desde = 0; con_vacios && desde < cantidad; desde += por_tramo) {
        const std::int64_t n = std::min(por_tramo, cantidad - desde);
        if (const directo::resultado r = a.grabar_tramo(desde, n, tramo.data()); !r) {
            fallar_llenado(r);
        }
    }
    const std::int64_t fin = e.marco.cabecera + cantidad * e.tamano;
    if (const directo::resultado r = a.grabar_bytes(0, e.marco.cabecera, cabecera.data()); !r) {
        fallar_llenado(r);
    }
    const auto largo_cola = static_cast<std::int64_t>(e.marco.contenido_cola.size());
    if (const directo::resultado r = a.grabar_bytes(fin, largo_cola, e.marco.contenido_cola.data()); !r) {
        fallar_llenado(r);
    }
    if (const directo::resultado r = a.sincronizar(); !r) {
        fallar_llenado(r);
    }
}

void crear(const comunes& c, const opciones_crear& o) {
    const esquema e = esquema_de(c, disposicion::esquema_o_tamano);
    if (o.cantidad > directo::registros_alcanzables(e.tamano, marco_de(e).cabecera, marco_de(e).cola)) {
        throw fallo{uso, "--cantidad: " + std::to_string(o.cantidad) + " registros de " + std::to_string(e.tamano) +
                             " bytes no caben en un archivo de registros"};
    }
    if (std::string cabecera = e.marco.contenido_cabecera;
        e.marco.cuenta && !poner_cuenta(e, cabecera, static_cast<std::uint64_t>(o.cantidad))) {
        throw fallo{uso, "--cantidad: " + std::to_string(o.cantidad) +
                             " registros no caben en la cuenta de la "
                             "cabecera (" +
                             con_numero(e.marco.cuenta->bytes, "byte", "bytes") + ")"};
    }
    // Without --reemplazar the file is made exclusively: an existing file is
    // never touched, even one that appears meanwhile.
    vigia_creacion vigia(c.archivo, o.cantidad, e.tamano);
    const directo::resultado r = directo::archivo_registros::crear(
        c.archivo, o.cantidad, e.tamano, o.reemplazar ? directo::creacion::reemplazar : directo::creacion::nuevo,
        o.disperso ? directo::espacio::disperso : directo::espacio::reservado, marco_de(e));
    vigia.parar();
    switch (r.que) {
    case directo::desenlace::hecho:
        llenar(c, e, o.cantidad);
        std::printf("%s\n", con_numero(o.cantidad, "registro creado", "registros creados").c_str());
        return;
    case directo::desenlace::en_uso:
        throw fallo{rechazo, c.archivo + ": otro programa lo tiene abierto; no se modifica"};
    case directo::desenlace::no_es_regular:
        throw fallo{rechazo, c.archivo + ": " + no_es_regular + "; no se modifica"};
    default:
        if (r.que == directo::desenlace::error_sistema && r.error == EEXIST && !o.reemplazar) {
            throw fallo{rechazo, c.archivo + ": ya existe; no se modifica (--reemplazar lo rehace)"};
        }
        throw fallo{rechazo, c.archivo + ": " + razon_resultado(r)};
    }
}

} // namespace

void preparar_crear(CLI::App& sub, const comunes& c) {
    sub.description("crea un archivo de --cantidad registros vacíos, del tamaño que dan --esquema o --tamaño, con "
                    "su espacio reservado en el disco (o disperso, con --disperso); un archivo que existe, solo con "
                    "--reemplazar");
    const auto o = std::make_shared<opciones_crear>();
    sub.add_option("--cantidad", o->cantidad, "cantidad de registros, desde 0")
        ->required()
        ->transform(entero_decimal(0, INT64_MAX));
    sub.add_flag("--reemplazar", o->reemplazar,
                 "rehace un archivo que existe (nunca uno que otro programa tiene abierto)");
    sub.add_flag("--disperso", o->disperso,
                 "un archivo disperso: no ocupa espacio en el disco hasta que se escriben sus registros");
    sub.callback([&c, o] { crear(c, *o); });
}

} // namespace comando
