// directo esquema: a layout from what already describes a file, printed as
// TOML for the user to read, edit and keep beside the file.
#include "cobol.hpp"
#include "codigos.hpp"
#include "dbase.hpp"
#include "fallo.hpp"
#include "subcomandos.hpp"
#include "terminal.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace comando {
namespace {

struct opciones_esquema {
    std::string cobol;
    std::string dbase;
    organizacion_cobol organizacion = organizacion_cobol::secuencial;
    std::string codificacion;
};

std::string leer(const std::string& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        throw fallo{uso, con_razon(ruta, errno)};
    }
    std::string texto{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    if (entrada.bad()) {
        throw fallo{uso, con_razon(ruta, errno)};
    }
    return texto;
}

// The dBASE file's layout, from its header (and, for its logical fields,
// the bytes its records hold).
std::string de_dbase(const opciones_esquema& o) {
    // Its header is read by position: only a file has one, and the open of
    // a FIFO would wait for a writer that may never come.
    if (struct stat datos{};
        ::stat(o.dbase.c_str(), &datos) == 0 && !S_ISREG(datos.st_mode) && !S_ISDIR(datos.st_mode)) {
        throw fallo{uso, para_terminal(o.dbase) + ": no es un archivo regular"};
    }
    std::ifstream archivo(o.dbase, std::ios::binary | std::ios::ate);
    if (!archivo) {
        throw fallo{uso, con_razon(o.dbase, errno)};
    }
    const std::streamoff tamano = archivo.tellg();
    if (tamano < 0) {
        throw fallo{uso, con_razon(o.dbase, errno)};
    }
    return esquema_de_dbase(archivo, tamano, {para_terminal(o.dbase), o.codificacion});
}

void generar(const opciones_esquema& o) {
    if (!o.codificacion.empty() && !pagina_codigos::abrir(o.codificacion)) {
        throw fallo{uso, "--codificación: iconv no conoce " + para_terminal(o.codificacion)};
    }
    const std::string toml =
        !o.dbase.empty() ? de_dbase(o)
                         : esquema_de_cobol(leer(o.cobol), {para_terminal(o.cobol), o.organizacion, o.codificacion});
    if (std::fwrite(toml.data(), 1, toml.size(), stdout) != toml.size()) {
        throw fallo{rechazo, con_razon("salida estándar", errno)};
    }
}

} // namespace

void preparar_esquema(CLI::App& sub, const comunes& /*c*/) {
    sub.description("escribe en la salida estándar el formato (TOML) de los registros que describe un copybook de "
                    "COBOL, con un comentario por campo que nombra su línea, o la cabecera de un archivo dBASE, con "
                    "un comentario por campo que nombra su descriptor");
    const auto o = std::make_shared<opciones_esquema>();
    auto* origen = sub.add_option_group("origen", "lo que describe los registros: --cobol o --dbase");
    CLI::Option* cobol =
        origen->add_option("--cobol", o->cobol, "el copybook: las entradas del registro, desde su nivel 01");
    origen->add_option("--dbase", o->dbase,
                       "el archivo dBASE (.dbf): su cabecera, con la cuenta de registros, sus campos C, N, F, D y "
                       "L, y el byte de borrado de cada registro");
    origen->require_option(1);
    eleccion(sub.add_option("--organización", o->organizacion,
                            "cómo guarda GnuCOBOL los registros: secuencial (ORGANIZATION SEQUENTIAL, por omisión), "
                            "relativo (RELATIVE: cada uno tras su largo en 8 bytes) o líneas (LINE SEQUENTIAL de "
                            "registros fijos, cada uno con su fin de línea)"),
             std::vector<std::pair<std::string, organizacion_cobol>>{{"secuencial", organizacion_cobol::secuencial},
                                                                     {"relativo", organizacion_cobol::relativo},
                                                                     {"líneas", organizacion_cobol::lineas},
                                                                     {"lineas", organizacion_cobol::lineas}})
        // lineas, as earlier command lines wrote it, is taken and not shown.
        ->type_name("secuencial|relativo|líneas")
        ->needs(cobol);
    sub.add_option("--codificación", o->codificacion,
                   "la página de códigos de los textos y las cifras (ibm037 para EBCDIC; por omisión, ASCII en un "
                   "copybook, la que nombra la cabecera de un archivo dBASE)");
    sub.callback([o] { generar(*o); });
}

} // namespace comando
