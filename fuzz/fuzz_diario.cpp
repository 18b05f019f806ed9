// A journal beside a data file, as a killed bulk write leaves it, found by
// the next program. The input gives the data file, the slots a bulk write
// noted in its journal (written by the library's own journal writer, and
// perhaps rewritten in the format before, which records no huella), what
// the write had written when it died, and what became of the journal: whole,
// cut at any length, with bytes changed, replaced by arbitrary bytes, a
// journal of another file, the data file restored from a copy (`mv`, another
// inode), whole but with another huella (a later file of the same inode),
// made inert, a file of zeros or an empty one at its name, or a journal
// never sealed (its header not yet written, or cut anywhere, or the file
// changed after); then who finds it: an open for reading or writing, the
// classic open, a program that had the file open and locks a slot or starts
// reading it whole, or another bulk write.
//
// A plain model reads the journal as its format says (see
// directo/src/formato_diario.hpp) and decides: a whole journal of this file
// (device, inode and the parts of its huella that both the journal and the
// file have), of a size it could have left, puts back exactly its bytes and
// the file's size, the rest of the file untouched, is removed, and one line
// says so; a journal made inert is removed; anything else (cut, spoiled, another file's, another size's,
// zeros, no journal) leaves the data file byte for byte as it was and is
// renamed aside, untouched, as NAME-diario-ajeno. What a writer left that
// died before sealing touches nothing and is removed by the next open;
// anything else at that temporary name stays, and a bulk write will not
// start beside it. A journal the library wrote, found whole, gives back the
// file as it was before the bulk write.
#include "archivos.hpp"
#include "captura.hpp"

#include <directo/archivo.hpp>
#include <directo/sistema.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The input, read a byte or a number at a time: zeros once it runs out.
class lector {
public:
    lector(const std::uint8_t* datos, std::size_t largo) : datos_(datos), largo_(largo) {}
    unsigned byte() { return i_ < largo_ ? datos_[i_++] : 0U; }
    unsigned numero() { return byte() | byte() << 8U; }
    std::string bytes(std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) {
            s += static_cast<char>(byte());
        }
        return s;
    }
    std::string resto() {
        std::string s(reinterpret_cast<const char*>(datos_) + std::min(i_, largo_), largo_ - std::min(i_, largo_));
        i_ = largo_;
        return s;
    }

private:
    const std::uint8_t* datos_;
    std::size_t largo_;
    std::size_t i_ = 0;
};

enum class modo {
    entero,
    cortado,
    cambiado,
    basura,
    de_otro,
    restaurado,
    sin_sellar,
    otra_huella, // whole, its huella changed and sealed again: a later file of the same inode
    ceros,       // a file of zeros, or an empty one, at the journal's name
    inerte,      // whole, its first byte zeroed, as a journal put back is left
    cantidad
};
enum class abridor { lectura, escritura, clasico, bloqueo, lectura_entera, otra_escritura, cantidad };

// ---------------------------------------------------------------- the model

// The checksum of `n` bytes of `s` from `desde` added to `suma`: the
// library's own (a word at a time for this format, FNV-1a a byte at a time
// for the one before), which its own tests pin; the model is about what is
// put back, set aside or removed.
void sumar(directo::interno::suma_diario& suma, const std::string& s, std::size_t desde, std::size_t n) {
    suma.sumar(reinterpret_cast<const unsigned char*>(s.data()) + desde,
               n); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

template <typename T> T en(const std::string& s, std::size_t desde) {
    T v{};
    std::memcpy(&v, s.data() + desde, sizeof v);
    return v;
}

template <typename T> void poner(std::string& s, std::size_t desde, T v) {
    std::memcpy(s.data() + desde, &v, sizeof v);
}

// The format's two headers: this one, which records the parts of the data
// file's huella, and the one before, which records none and ends in its
// checksum.
constexpr std::size_t cabecera = 96;
constexpr std::size_t cabecera_sin_huella = 72;
const std::string magia = "DIRDIAR3";
const std::string magia_sin_huella = "DIRDIAR2";

// The checksum a header ends in: of the body, then of the header before it.
void sellar(std::string& diario, std::size_t largo_cabecera) {
    const std::size_t en_suma = largo_cabecera - 8;
    directo::interno::suma_diario suma(largo_cabecera == cabecera);
    sumar(suma, diario, largo_cabecera, diario.size() - largo_cabecera);
    sumar(suma, diario, 0, en_suma);
    poner(diario, en_suma, suma.valor());
}

// The same journal in the format before: the first 64 bytes of its header,
// no parts, its checksum, its body.
std::string sin_huella(const std::string& diario) {
    std::string viejo = magia_sin_huella + diario.substr(8, 56) + std::string(8, '\0') + diario.substr(cabecera);
    poner<std::uint32_t>(viejo, 12, 0);
    sellar(viejo, cabecera_sin_huella);
    return viejo;
}

bool inerte(const std::string& diario) {
    return diario.size() >= 8 && diario[0] == '\0' &&
           (diario.compare(1, 7, magia, 1, 7) == 0 || diario.compare(1, 7, magia_sin_huella, 1, 7) == 0);
}

// Whether what stands at the journal's temporary name is what a writer left
// that died before sealing it: the header (written last, in one write) not
// yet there, or there in part (a nonempty start of a magic, zeros after it
// unless the magic is whole), and the first entry, when whole, an entry's
// head.
bool de_un_escritor(const std::string& nuevo) {
    std::string leido = nuevo.substr(0, cabecera + 24);
    const std::size_t leidos = leido.size();
    leido.resize(cabecera + 24, '\0');
    const auto ceros = [&](std::size_t inicio, std::size_t fin) {
        return std::all_of(leido.begin() + static_cast<std::ptrdiff_t>(std::min(inicio, leidos)),
                           leido.begin() + static_cast<std::ptrdiff_t>(std::min(fin, leidos)),
                           [](char b) { return b == 0; });
    };
    const auto empieza = [&](const std::string& m, std::size_t fin) {
        std::size_t comun = 0;
        while (comun < m.size() && leido[comun] == m[comun]) {
            ++comun;
        }
        return comun > 0 && (comun == m.size() || ceros(comun, fin));
    };
    const bool propia = empieza(magia, cabecera) || ceros(0, cabecera);
    const bool anterior = !propia && (empieza(magia_sin_huella, cabecera_sin_huella) || ceros(0, cabecera_sin_huella));
    if (!propia && !anterior) {
        return false;
    }
    const std::size_t cuerpo = propia ? cabecera : cabecera_sin_huella;
    if (leidos < cuerpo + 24) {
        return true;
    }
    const auto desde = en<std::int64_t>(leido, cuerpo);
    const auto largo = en<std::int64_t>(leido, cuerpo + 8);
    const auto tipo = en<std::int64_t>(leido, cuerpo + 16);
    return desde >= 0 && largo >= 0 && largo <= directo::tamano_tanda && (tipo == 0 || tipo == 1);
}

enum class juicio { nada, reponer, quitar, apartar };

struct veredicto {
    juicio que = juicio::apartar;
    std::string archivo;        // the data file afterwards
    std::int64_t registros = 0; // the slots a replay puts back, as its line counts them
};

// Whether a part of the huella the journal recorded tells another file
// than the one of huella `ahora`: parts either side lacks are not compared.
bool otra_huella(const std::string& diario, const directo::huella& ahora) {
    const auto partes = en<std::uint32_t>(diario, 12);
    return ((partes & 1U) != 0 && ahora.con_generacion && en<std::uint64_t>(diario, 64) != ahora.generacion) ||
           ((partes & 2U) != 0 && ahora.con_nacimiento &&
            (en<std::int64_t>(diario, 72) != ahora.nacimiento_segundos ||
             en<std::uint32_t>(diario, 80) != ahora.nacimiento_nanos));
}

// What the format says of `diario` found beside a data file of identity
// `d` and huella `h` holding `archivo`.
veredicto juzgar(const std::string& diario, const struct stat& d, const directo::huella& h,
                 const std::string& archivo) {
    veredicto v{juicio::apartar, archivo};
    if (inerte(diario)) {
        v.que = juicio::quitar;
        return v;
    }
    // A file of zeros, an empty one, the earliest format: no journal to put back.
    const bool anterior = diario.size() >= 8 && diario.compare(0, 8, magia_sin_huella) == 0;
    const std::size_t cabeza = anterior ? cabecera_sin_huella : cabecera;
    if (diario.size() < cabeza || (!anterior && diario.compare(0, 8, magia) != 0)) {
        return v;
    }
    const auto tamano = en<std::int32_t>(diario, 8);
    const auto partes = en<std::uint32_t>(diario, 12);
    const auto original = en<std::int64_t>(diario, 16);
    const auto maximo = en<std::int64_t>(diario, 24);
    const auto entradas = en<std::int64_t>(diario, 48);
    const auto cuerpo = en<std::int64_t>(diario, 56);
    if (tamano < 1 || tamano > directo::tamano_maximo || (partes & ~(anterior ? 0U : 3U)) != 0 ||
        (!anterior && en<std::uint32_t>(diario, 84) != 0) || original < 0 || maximo < original ||
        maximo > directo::desplazamiento_maximo + directo::tamano_maximo || entradas < 0 || cuerpo < 0 ||
        en<std::uint64_t>(diario, 32) != static_cast<std::uint64_t>(d.st_dev) ||
        en<std::uint64_t>(diario, 40) != static_cast<std::uint64_t>(d.st_ino) ||
        (!anterior && otra_huella(diario, h)) || d.st_size < original || d.st_size > maximo) {
        return v;
    }
    // The entries, all of the body and no more, and the checksum.
    if (static_cast<std::uint64_t>(cuerpo) > diario.size() - cabeza) {
        return v;
    }
    const std::size_t fin = cabeza + static_cast<std::size_t>(cuerpo);
    std::size_t en_cuerpo = cabeza;
    directo::interno::suma_diario suma(!anterior);
    std::string repuesto = archivo;
    std::int64_t cubiertos = 0;
    for (std::int64_t k = 0; k < entradas; ++k) {
        if (fin - en_cuerpo < 24) {
            return v;
        }
        const auto desde = en<std::int64_t>(diario, en_cuerpo);
        const auto largo = en<std::int64_t>(diario, en_cuerpo + 8);
        const auto tipo = en<std::int64_t>(diario, en_cuerpo + 16);
        sumar(suma, diario, en_cuerpo, 24);
        en_cuerpo += 24;
        if (desde < 0 || largo < 0 || largo > directo::tamano_tanda || desde > original - largo ||
            (tipo != 0 && tipo != 1)) {
            return v;
        }
        const auto n_bytes = static_cast<std::size_t>(largo);
        if (tipo == 0) {
            if (fin - en_cuerpo < n_bytes) {
                return v;
            }
            sumar(suma, diario, en_cuerpo, n_bytes);
            repuesto.replace(static_cast<std::size_t>(desde), n_bytes, diario, en_cuerpo, n_bytes);
            en_cuerpo += n_bytes;
        } else {
            repuesto.replace(static_cast<std::size_t>(desde), n_bytes, n_bytes, '\0');
        }
        cubiertos += largo;
    }
    sumar(suma, diario, 0, cabeza - 8);
    if (en_cuerpo != fin || suma.valor() != en<std::uint64_t>(diario, cabeza - 8)) {
        return v;
    }
    repuesto.resize(static_cast<std::size_t>(original));
    cubiertos += maximo - original;
    return {juicio::reponer, repuesto, (cubiertos + tamano - 1) / tamano};
}

// ---------------------------------------------------------------- the run

struct lugar {
    fs::path carpeta = carpeta_propia("fuzz_diario");
    fs::path datos = carpeta / "datos.dat";
    fs::path diario = carpeta / "datos.dat-diario";
    fs::path ajeno = carpeta / "datos.dat-diario-ajeno";
    fs::path nuevo = carpeta / "datos.dat-diario-nuevo";
    fs::path otro = carpeta / "otro.dat";
};

void vaciar(const fs::path& carpeta) {
    for (const auto& e : fs::directory_iterator(carpeta)) {
        fs::remove(e.path());
    }
}

struct tramo {
    std::int32_t desde, cantidad;
};

// The journal the library's writer makes of `tramos` of `archivo`, left
// as a dead writer leaves it; the file is as it was. Nothing when a run
// cannot be noted (the library says why).
std::optional<std::string> diario_de(const fs::path& archivo, std::int32_t tamano, const std::vector<tramo>& tramos) {
    directo::archivo_registros a;
    exigir(directo::archivo_registros::abrir(archivo.string(), tamano, directo::apertura::escritura, a).bien(),
           "the data file opens");
    directo::diario d;
    exigir(directo::diario::empezar(a, d).bien(), "a bulk write starts");
    for (const tramo& t : tramos) {
        if (!d.anotar(t.desde, t.cantidad)) {
            return std::nullopt;
        }
    }
    exigir(d.sellar().bien(), "the journal is sealed");
    std::string bytes = leer(archivo.string() + "-diario");
    exigir(!bytes.empty(), "a sealed journal stands at its name");
    exigir(d.deshacer().bien(), "a bulk write that wrote nothing is undone");
    return bytes;
}

std::string quien(const fs::path& p) { return "\n" + p.string() + ": " + (existe(p) ? "present" : "absent"); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const lugar l;
    static std::FILE* const avisos = std::tmpfile();
    directo::destino_traza(nullptr);
    vaciar(l.carpeta);
    lector in(datos, largo);
    const unsigned eleccion = in.byte();
    const auto m = static_cast<modo>(eleccion % static_cast<unsigned>(modo::cantidad));
    // A journal as a writer of the version before wrote it.
    const bool anterior = (eleccion / static_cast<unsigned>(modo::cantidad)) % 2 == 1;
    const auto quien_abre = static_cast<abridor>(in.byte() % static_cast<unsigned>(abridor::cantidad));
    const auto tamano = static_cast<std::int32_t>(1 + in.byte() % 16);
    const auto slots = static_cast<std::int32_t>(in.byte() % 6);
    const std::string antes = in.bytes(static_cast<std::size_t>(slots * tamano));
    std::vector<tramo> tramos(in.byte() % 4);
    for (tramo& t : tramos) {
        t.desde = static_cast<std::int32_t>(in.byte() % 8);
        t.cantidad = static_cast<std::int32_t>(1 + in.byte() % 3);
    }
    escribir(l.datos, antes);
    escribir(l.otro, antes);
    const std::optional<std::string> hecho = diario_de(m == modo::de_otro ? l.otro : l.datos, tamano, tramos);
    if (!hecho) {
        return 0;
    }
    std::string diario = anterior ? sin_huella(*hecho) : *hecho;
    const std::size_t largo_cabecera = anterior ? cabecera_sin_huella : cabecera;

    // What the bulk write had written when it died: the noted slots' new
    // bytes, in the order noted, up to some byte; perhaps the file's size
    // changed after (a copy written over it in place).
    std::string archivo = antes;
    std::int64_t escritos = in.numero();
    for (const tramo& t : tramos) {
        for (std::int32_t k = 0; k < t.cantidad; ++k) {
            const std::string nuevo = in.bytes(static_cast<std::size_t>(tamano));
            const auto desde = static_cast<std::size_t>((t.desde + k) * tamano);
            const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(escritos, 0, tamano));
            if (n > 0) {
                archivo.resize(std::max(archivo.size(), desde + n), '\0');
                archivo.replace(desde, n, nuevo, 0, n);
            }
            escritos -= tamano;
        }
    }
    if ((in.byte() & 1U) != 0) {
        archivo.resize(in.numero() % (antes.size() + 4 * static_cast<std::size_t>(tamano)), '\0');
    }
    escribir(l.datos, archivo);
    if (m == modo::restaurado) {
        fs::rename(l.otro, l.datos); // yesterday's copy, as it was before the bulk write
        archivo = antes;
    }

    // What became of the journal.
    switch (m) {
    case modo::cortado:
        diario.resize(in.numero() % (diario.size() + 1));
        break;
    case modo::sin_sellar: {
        // Its header is written last, in one write, when it is sealed: not
        // yet, or cut anywhere; or the file changed after (no longer what a
        // writer leaves).
        diario.resize(in.numero() % (diario.size() + 1));
        const unsigned escrito = in.byte();
        const std::size_t queda = escrito < 0xf0 ? escrito % (largo_cabecera + 1) : 0;
        std::fill(diario.begin() + static_cast<std::ptrdiff_t>(std::min(queda, diario.size())),
                  diario.begin() + static_cast<std::ptrdiff_t>(std::min(largo_cabecera, diario.size())), '\0');
        if (escrito >= 0xf0 && !diario.empty()) {
            const std::size_t donde = in.numero() % diario.size();
            diario[donde] = static_cast<char>(diario[donde] ^ static_cast<char>(1 + in.byte() % 255));
        }
        break;
    }
    case modo::cambiado:
        for (unsigned k = 1 + in.byte() % 4; k > 0; --k) {
            const std::size_t donde = in.numero() % diario.size();
            diario[donde] = static_cast<char>(diario[donde] ^ static_cast<char>(1 + in.byte() % 255));
        }
        break;
    case modo::basura:
        diario = in.resto();
        break;
    case modo::otra_huella:
        // The generation, the birth time, the zero after it or which parts
        // there are (in the format before, only the last, which must be 0).
        for (unsigned k = 1 + in.byte() % 3; k > 0; --k) {
            const unsigned x = in.numero() % 28;
            const std::size_t donde = anterior ? 12 + x % 4 : x < 24 ? 64 + x : 12 + (x - 24);
            diario[donde] = static_cast<char>(diario[donde] ^ static_cast<char>(1 + in.byte() % 255));
        }
        sellar(diario, largo_cabecera);
        break;
    case modo::ceros:
        diario.assign(in.byte() % 130, '\0');
        break;
    case modo::inerte:
        diario[0] = '\0';
        break;
    default:
        break;
    }
    const std::uint8_t lugar_del_bloqueo = static_cast<std::uint8_t>(in.byte());

    // A program that had the file open before the journal came.
    directo::archivo_registros abierto;
    const bool ya_abierto = quien_abre == abridor::bloqueo || quien_abre == abridor::lectura_entera;
    if (ya_abierto) {
        exigir(
            directo::archivo_registros::abrir(l.datos.string(), tamano, directo::apertura::escritura, abierto).bien(),
            "the data file opens");
    }
    if (m == modo::sin_sellar) {
        escribir(l.nuevo, diario);
    } else {
        escribir(l.diario, diario);
    }
    struct stat identidad {};
    exigir(stat(l.datos.c_str(), &identidad) == 0, "the data file is there");
    directo::huella huella;
    {
        const int fd = open(l.datos.c_str(), O_RDONLY | O_CLOEXEC);
        exigir(fd >= 0, "the data file opens");
        directo::sistema_actual().identificar(fd, &huella);
        close(fd);
    }
    const veredicto esperado =
        m == modo::sin_sellar ? veredicto{juicio::nada, archivo} : juzgar(diario, identidad, huella, archivo);
    // What a writer that died before sealing left is removed when the file
    // is opened; anything else at that name is left, and a bulk write will
    // not start beside it.
    const bool nuevo_ajeno = m == modo::sin_sellar && !de_un_escritor(diario);
    if (m == modo::entero && esperado.que == juicio::reponer) {
        exigir(esperado.archivo == antes, "the library's journal, whole, gives back the file as it was");
    }

    // Who finds it.
    std::rewind(avisos);
    (void)ftruncate(fileno(avisos), 0);
    directo::destino_avisos(avisos);
    directo::resultado r;
    switch (quien_abre) {
    case abridor::lectura:
    case abridor::escritura: {
        directo::archivo_registros a;
        r = directo::archivo_registros::abrir(
            l.datos.string(), tamano,
            quien_abre == abridor::lectura ? directo::apertura::lectura : directo::apertura::escritura, a);
        break;
    }
    case abridor::clasico: {
        const directo::flujo f = directo::abrir_flujo(l.datos.c_str(), std::ios::in | std::ios::out);
        r = f.archivo ? directo::resultado{} : directo::resultado{directo::desenlace::error_sistema, errno};
        break;
    }
    case abridor::bloqueo: {
        const std::int32_t i = lugar_del_bloqueo % (slots + 2);
        r = abierto.bloquear(i);
        std::string visto(static_cast<std::size_t>(tamano), '\0');
        const auto desde = static_cast<std::size_t>(i * tamano);
        if (r && desde + visto.size() <= esperado.archivo.size()) {
            const directo::resultado leido = abierto.leer(i, visto.data());
            exigir(leido.bien() && visto == esperado.archivo.substr(desde, visto.size()),
                   "a slot locked reads as the journal left it",
                   "slot " + std::to_string(i) + ": " + directo::razon_resultado(leido) + " " + hexadecimal(visto) +
                       " where the model has " + hexadecimal(esperado.archivo));
        }
        break;
    }
    case abridor::lectura_entera:
        r = abierto.bloquear_lectura();
        break;
    case abridor::otra_escritura: {
        directo::archivo_registros a;
        r = directo::archivo_registros::abrir(l.datos.string(), tamano, directo::apertura::escritura, a);
        if (r) {
            directo::diario d;
            r = directo::diario::empezar(a, d);
            exigir(!r || d.deshacer().bien(), "a bulk write that wrote nothing is undone");
        }
        break;
    }
    default:
        break;
    }
    directo::destino_avisos(stderr);
    abierto = {};
    std::fflush(avisos);
    std::rewind(avisos);
    std::string dicho;
    for (int c = 0; (c = std::fgetc(avisos)) != EOF;) {
        dicho += static_cast<char>(c);
    }
    const std::string detalle = "said: " + dicho + quien(l.diario) + quien(l.ajeno) + quien(l.nuevo);

    if (nuevo_ajeno && quien_abre == abridor::otra_escritura) {
        exigir(r.que == directo::desenlace::con_diario && existe(l.nuevo) && leer(l.datos) == esperado.archivo &&
                   dicho == l.nuevo.string() +
                                ": no es un diario a medio escribir; se deja como está y no se escribe en bloque en " +
                                l.datos.string() + "\n",
               "a bulk write does not start beside a file at its journal's temporary name that no writer left",
               detalle + "\nresult " + directo::razon_resultado(r));
        return 0;
    }
    exigir(r.bien(), "the journal is dealt with and the file used",
           detalle + "\nresult " + directo::razon_resultado(r));
    exigir(leer(l.datos) == esperado.archivo, "the data file as the model has it", detalle);
    exigir(!existe(l.diario), "no journal stays at its name", detalle);
    switch (esperado.que) {
    case juicio::reponer:
        exigir(!existe(l.ajeno) && dicho == l.datos.string() + ": se deshizo una escritura en bloque interrumpida: " +
                                                std::to_string(esperado.registros) +
                                                (esperado.registros == 1 ? " registro puesto como estaba"
                                                                         : " registros puestos como estaban") +
                                                " (desde " + l.diario.string() + ")\n",
               "a journal put back is removed, and one line says so", detalle);
        break;
    case juicio::quitar:
        exigir(!existe(l.ajeno) && dicho.empty(), "a journal that puts nothing back is removed", detalle);
        break;
    case juicio::apartar:
        exigir(leer(l.ajeno) == diario && dicho.starts_with(l.diario.string() + ": ") &&
                   dicho.ends_with("; se aparta como " + l.ajeno.string() + " y " + l.datos.string() + " no se toca\n"),
               "a journal that is not whole and of this file is set aside untouched, and one line says so", detalle);
        break;
    case juicio::nada:
        exigir(dicho.empty() && (ya_abierto || existe(l.nuevo) == nuevo_ajeno),
               "a journal never sealed touches nothing, and the next open removes it, and only it", detalle);
        break;
    }
    return 0;
}
