/*
 * Turns the header and field descriptors of a dBASE file into a record layout written as TOML
 * text. esquema_de_dbase makes one lector_dbase and calls toml(), whose steps depend on their
 * order: the header gives the sizes, the descriptors give the fields, the size check settles that
 * the record length can be divided by, the records are then read for their logical values, and
 * texto() writes out what the members hold by then. The steps share the header's bytes, the field
 * list, and the record length and count. A file that a step cannot accept ends in a thrown fallo
 * and yields no text.
 */
#include "dbase.hpp"

#include "fallo.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace comando {
namespace {

// The first 32 bytes of a dBASE III file. Its integers are little-endian.
struct cabecera_dbase {
    std::uint8_t version;                     // the low 3 bits the format, bit 7 a memo file beside it
    std::array<std::uint8_t, 3> fecha;        // the last change: years since 1900, month, day
    std::array<std::uint8_t, 4> cuenta;       // the records
    std::array<std::uint8_t, 2> bytes_cabeza; // the header's bytes, descriptors and their end included
    // Counts the deletion flag too: comprobar_tamanos expects 1 plus the lengths of the fields.
    std::array<std::uint8_t, 2> bytes_registro;
    std::array<std::uint8_t, 3> reservado;
    std::uint8_t cifrada; // dBASE IV: 1 when the records are encrypted
    std::array<std::uint8_t, 13> otros;
    std::uint8_t idioma; // the language driver: the texts' code page
    std::array<std::uint8_t, 2> reservado_final;
};
// leer_cabecera copies the file's bytes straight over this struct, so its layout has to be the
// file's. Members made of single bytes keep padding out and leave the byte order to little().
static_assert(sizeof(cabecera_dbase) == 32);
static_assert(offsetof(cabecera_dbase, version) == 0);
static_assert(offsetof(cabecera_dbase, fecha) == 1);
static_assert(offsetof(cabecera_dbase, cuenta) == 4);
static_assert(offsetof(cabecera_dbase, bytes_cabeza) == 8);
static_assert(offsetof(cabecera_dbase, bytes_registro) == 10);
static_assert(offsetof(cabecera_dbase, cifrada) == 15);
static_assert(offsetof(cabecera_dbase, idioma) == 29);
static_assert(std::is_trivially_copyable_v<cabecera_dbase>);

// A field descriptor, one after another from byte 32, their end a 0x0D.
struct descriptor_dbase {
    std::array<char, 11> nombre; // ASCII, zero-padded
    char tipo;
    // Not read here: leer_descriptores works out each offset by adding up the lengths before it.
    std::array<std::uint8_t, 4> lugar; // FoxPro: the field's offset; dBASE III: nothing to rely on
    std::uint8_t largo;
    std::uint8_t decimales; // N and F; a C field of more than 255 bytes (Clipper): its length's high byte
    std::array<std::uint8_t, 14> reservado;
};
static_assert(sizeof(descriptor_dbase) == 32);
static_assert(offsetof(descriptor_dbase, nombre) == 0);
static_assert(offsetof(descriptor_dbase, tipo) == 11);
static_assert(offsetof(descriptor_dbase, lugar) == 12);
static_assert(offsetof(descriptor_dbase, largo) == 16);
static_assert(offsetof(descriptor_dbase, decimales) == 17);
static_assert(std::is_trivially_copyable_v<descriptor_dbase>);

constexpr unsigned char fin_descriptores = 0x0D;
constexpr unsigned char fin_archivo = 0x1A;

// Goes from the last byte to the first, so the last one ends up highest: {0x41, 0x01} gives
// 0x0141, 321. The result has 32 bits, so n can be 4 at most.
template <std::size_t n> std::uint32_t little(const std::array<std::uint8_t, n>& b) {
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) {
        v = v << 8U | b.at(i);
    }
    return v;
}

// The formats whose first 32 bytes and descriptors are dBASE III's: dBASE
// III and IV, FoxPro and Clipper (03, and with a memo file 83, 8B, F5) and
// Visual FoxPro (30, 31, 32: after the descriptors' end, 263 bytes the
// header's size counts).
bool como_dbase3(std::uint8_t version) {
    static constexpr std::array<std::uint8_t, 7> conocidas{0x03, 0x83, 0x8B, 0xF5, 0x30, 0x31, 0x32};
    return std::find(conocidas.begin(), conocidas.end(), version) != conocidas.end();
}

// Fills the digits from the right, four bits at a time, and keeps leading zeros: 0x0D with 2
// digits is "0d". Bits beyond `cifras` digits are dropped, so the caller picks a width that holds
// the value.
std::string hexadecimal(std::uint32_t v, int cifras) {
    static constexpr std::string_view digitos = "0123456789abcdef";
    std::string t(static_cast<std::size_t>(cifras), '0');
    for (std::size_t i = t.size(); i-- > 0; v >>= 4U) {
        t[i] = digitos.at(v & 0xFU);
    }
    return t;
}

// The language drivers whose code page iconv knows by a name of its own.
const char* pagina_del_idioma(std::uint8_t idioma) {
    struct par {
        std::uint8_t idioma;
        const char* pagina;
    };
    static constexpr std::array<par, 17> pares{{{0x01, "cp437"},
                                                {0x02, "cp850"},
                                                {0x03, "cp1252"},
                                                {0x04, "macintosh"},
                                                {0x57, "cp1252"},
                                                {0x58, "cp1252"},
                                                {0x59, "cp1252"},
                                                {0x64, "cp852"},
                                                {0x65, "cp866"},
                                                {0x66, "cp865"},
                                                {0x67, "cp861"},
                                                {0x6A, "cp737"},
                                                {0x6B, "cp857"},
                                                {0xC8, "cp1250"},
                                                {0xC9, "cp1251"},
                                                {0xCA, "cp1254"},
                                                {0xCB, "cp1253"}}};
    // nullptr means that the byte is not in the table. A byte of 0 is not there either, but
    // pagina() deals with it before asking.
    const auto* p = std::find_if(pares.begin(), pares.end(), [&](const par& x) { return x.idioma == idioma; });
    return p == pares.end() ? nullptr : p->pagina;
}

// Changes ASCII letters alone and ignores the locale, which is enough for names that nombre_de has
// let through.
std::string mayusculas(std::string t) {
    std::transform(t.begin(), t.end(), t.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return t;
}

std::string registros(std::int64_t n) { return std::to_string(n) + (n == 1 ? " registro" : " registros"); }

// A field as its descriptor says it, where the record holds it.
struct campo_dbase {
    int numero = 0; // the descriptor's, from 1
    std::string nombre;
    char tipo = 0;
    // Wider than the descriptor's one byte: a C field can reach 255 + 255 * 256 = 65535.
    std::int64_t largo = 0;
    int decimales = 0;
    // Counted from the record's start, where byte 0 is the deletion flag, so the first field is at
    // 1.
    std::int64_t desplazamiento = 0;
    // L: the bytes its records hold.
    std::set<unsigned char> valores;
};

// Keeps references to the stream and the options, so both must outlive it. It is meant for one
// call of toml(): leer_descriptores appends to campos_, and a second call would add the fields
// again.
class lector_dbase {
public:
    lector_dbase(std::istream& archivo, std::int64_t tamano, const opciones_dbase& o)
        : archivo_(archivo), tamano_(tamano), o_(o) {}

    std::string toml() {
        leer_cabecera();
        leer_descriptores();
        comprobar_tamanos();
        leer_logicos();
        return texto();
    }

private:
    std::istream& archivo_;
    std::int64_t tamano_;
    const opciones_dbase& o_;
    cabecera_dbase c_{};
    std::string cabeza_; // the header's bytes
    std::int64_t registro_ = 0;
    std::int64_t cuenta_ = 0;
    std::vector<campo_dbase> campos_;

    // What is wrong with the file's content is thrown with `uso`; a read that fails, in leer(), is
    // thrown with `rechazo`.
    [[noreturn]] void rechazar(const std::string& razon) const { throw fallo{uso, o_.nombre + ": " + razon}; }
    [[noreturn]] void rechazar(const campo_dbase& f, const std::string& razon) const {
        rechazar("descriptor " + std::to_string(f.numero) + ": " + f.nombre + " " + fuente(f) + ": " + razon);
    }

    // The type and size as messages and the layout's comments show them: "N 8,2", "C 300". It
    // expects the length already corrected by tipo_admitido.
    static std::string fuente(const campo_dbase& f) {
        std::string t(1, f.tipo);
        t += " " + std::to_string(f.largo);
        if (f.tipo == 'N' || f.tipo == 'F') {
            t += "," + std::to_string(f.decimales);
        }
        return t;
    }

    void leer(std::int64_t desde, char* en, std::int64_t n) {
        // seekg does nothing on a stream whose fail bit is set, so whatever state an earlier use
        // left is cleared first.
        archivo_.clear();
        archivo_.seekg(desde);
        archivo_.read(en, n);
        // A short read throws, so callers can rely on all n bytes. When the stream merely ended
        // early there is no system error to report, and EIO takes its place.
        if (archivo_.gcount() != n) {
            throw fallo{rechazo, con_razon(o_.nombre, archivo_.bad() ? errno : EIO)};
        }
    }

    void leer_cabecera() {
        if (tamano_ < static_cast<std::int64_t>(sizeof c_)) {
            rechazar("tiene " + std::to_string(tamano_) +
                     " bytes, menos que los 32 de la cabecera de un archivo dBASE");
        }
        std::array<char, sizeof c_> bytes{};
        leer(0, bytes.data(), bytes.size());
        std::memcpy(&c_, bytes.data(), sizeof c_);
        const std::string version = hexadecimal(c_.version, 2);
        // Asked before como_dbase3 so that dBASE 7 gets a message of its own. None of the versions
        // accepted there has 4 in its low three bits: 8b gives 3 and f5 gives 5.
        if ((c_.version & 0x07U) == 4) {
            rechazar("la versión " + version +
                     " es de dBASE 7, cuyos descriptores de campo (de 48 bytes) no son los de dBASE III");
        }
        if (!como_dbase3(c_.version)) {
            rechazar("la versión " + version +
                     " no es de dBASE III ni de los que comparten su cabecera (03, 83, 8b, f5; 30, 31, 32 de "
                     "Visual FoxPro)");
        }
        if (c_.cifrada != 0) {
            rechazar("sus registros están cifrados (el byte 15 de la cabecera es " + hexadecimal(c_.cifrada, 2) + ")");
        }
        const std::int64_t bytes_cabeza = little(c_.bytes_cabeza);
        registro_ = little(c_.bytes_registro);
        cuenta_ = little(c_.cuenta);
        // Checked before cabeza_ is sized and read, so a header longer than the file is reported
        // as such and not as a failed read.
        if (bytes_cabeza > tamano_) {
            rechazar("la cabecera dice ocupar " + std::to_string(bytes_cabeza) + " bytes y el archivo tiene " +
                     std::to_string(tamano_));
        }
        // 32 bytes and the 0x0D. This lower limit also lets leer_descriptores look at cabeza_[32]
        // without a check of its own.
        if (bytes_cabeza < 33) {
            rechazar("la cabecera dice ocupar " + std::to_string(bytes_cabeza) +
                     " bytes, menos que sus 32 y el fin de los descriptores");
        }
        cabeza_.resize(static_cast<std::size_t>(bytes_cabeza));
        // Read again from byte 0, with the 32 bytes included, so that an index into cabeza_ is
        // also an offset in the file and contenido() can write the header whole.
        leer(0, cabeza_.data(), bytes_cabeza);
    }

    // A name of ASCII letters, digits and underscores, as dBASE writes
    // them; one that would name the listing's own columns, or another field
    // regardless of case, takes a suffix.
    std::string nombre_de(const descriptor_dbase& d, int numero) const {
        // A name that fills all 11 bytes has no zero, and find then returns the end. What follows
        // the first zero is ignored.
        const auto* const fin = std::find(d.nombre.begin(), d.nombre.end(), '\0');
        std::string nombre(d.nombre.begin(), fin);
        // These characters need no escape between the quotes of a TOML string, where texto() puts
        // the name as it is.
        const bool valido = !nombre.empty() && std::all_of(nombre.begin(), nombre.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!valido) {
            std::string bytes;
            for (const char c : d.nombre) {
                bytes += (bytes.empty() ? "" : " ") + hexadecimal(static_cast<unsigned char>(c), 2);
            }
            rechazar("descriptor " + std::to_string(numero) + ": el nombre no es de letras, cifras y _ de ASCII (" +
                     bytes + ")");
        }
        return nombre;
    }

    void leer_descriptores() {
        const std::size_t n = cabeza_.size();
        std::size_t en = sizeof c_;
        std::int64_t desplazamiento = 1; // after the deletion flag
        // The index stays inside cabeza_: leer_cabecera ensures at least 33 bytes, and the check
        // below lets a descriptor through only if a byte is left after it. With a header of 65
        // bytes, one descriptor fills 32 to 63 and byte 64 must be the 0x0D; if it is not, 64 + 32
        // >= 65 refuses a second one.
        while (static_cast<unsigned char>(cabeza_[en]) != fin_descriptores) {
            const int numero = static_cast<int>(campos_.size()) + 1;
            if (en + sizeof(descriptor_dbase) >= n) {
                rechazar("el descriptor " + std::to_string(numero) + " pasa del final de la cabecera (de " +
                         std::to_string(n) + " bytes) sin el 0x0D que termina los descriptores");
            }
            descriptor_dbase d{};
            std::memcpy(&d, cabeza_.data() + en, sizeof d);
            campo_dbase f{numero, nombre_de(d, numero), d.tipo, d.largo, d.decimales, desplazamiento, {}};
            // Has to come before the length is used: for a C field it changes f.largo, and both
            // the stored copy and the next field's offset need the corrected length.
            tipo_admitido(f);
            campos_.push_back(f);
            desplazamiento += f.largo;
            en += sizeof d;
        }
        if (campos_.empty()) {
            rechazar("la cabecera no describe ningún campo");
        }
    }

    // C, N, F, D and L are what a record of dBASE III holds; the rest is
    // refused with what it is.
    void tipo_admitido(campo_dbase& f) const {
        switch (f.tipo) {
        case 'C':
            // Clipper and FoxPro write a text of more than 255 bytes with
            // its length's high byte where the decimals go.
            f.largo += std::int64_t{f.decimales} * 256;
            f.decimales = 0;
            if (f.largo == 0) {
                rechazar(f, "un campo de 0 bytes");
            }
            return;
        case 'N':
        case 'F':
            // With decimals, the width must hold a digit, the point and the decimals: N 4,2 fits
            // "9.99" exactly, and N 3,2 is refused. Without decimals one byte is enough.
            if (f.largo == 0 || (f.decimales > 0 && f.decimales + 2 > f.largo)) {
                rechazar(f, "no caben una cifra, el punto y los " + std::to_string(f.decimales) + " decimales");
            }
            if (f.decimales > 30) {
                rechazar(f, "más de 30 decimales");
            }
            return;
        case 'D':
            if (f.largo != 8) {
                rechazar(f, "una fecha de dBASE ocupa 8 bytes (AAAAMMDD)");
            }
            return;
        case 'L':
            if (f.largo != 1) {
                rechazar(f, "un campo lógico de dBASE ocupa 1 byte");
            }
            return;
        case 'M':
        case 'B':
        case 'G':
            // No break is needed after this, as rechazar does not return.
            rechazar(f, "un campo memo guarda en el registro el número de un bloque del archivo .dbt (o .fpt) "
                        "que tiene el texto; un formato describe el registro, no ese archivo");
        default:
            break;
        }
        const std::string t(1, f.tipo);
        // A byte of 0x80 or more prints as hexadecimal whether char is signed or not: as a
        // negative value it fails the first comparison, as a positive one the second.
        const bool imprimible = f.tipo > ' ' && f.tipo < 0x7F;
        rechazar("descriptor " + std::to_string(f.numero) + ": " + f.nombre + ": el tipo " +
                 (imprimible ? t : "0x" + hexadecimal(static_cast<unsigned char>(f.tipo), 2)) +
                 " no es de dBASE III (C, N, F, D o L)");
    }

    void comprobar_tamanos() const {
        // Where the last field ends, which is the whole record since the fields lie one after
        // another: lengths 10 and 8 give offsets 1 and 11, and 11 + 8 = 19. campos_ is not empty
        // here, as leer_descriptores refuses a header without fields.
        const std::int64_t suma = campos_.back().desplazamiento + campos_.back().largo;
        if (suma != registro_) {
            rechazar("los campos y el byte de borrado suman " + std::to_string(suma) +
                     " bytes y la cabecera dice registros de " + std::to_string(registro_));
        }
        const auto cabeza = static_cast<std::int64_t>(cabeza_.size());
        const std::int64_t datos = tamano_ - cabeza;
        // registro_ is at least 2 by now, the flag and a field of one byte or more, because it
        // equals the sum checked above. That check must stay ahead of this division.
        if (cuenta_ > datos / registro_) {
            rechazar("la cabecera cuenta " + registros(cuenta_) + " de " + std::to_string(registro_) +
                     " bytes y tras ella el archivo tiene " + std::to_string(datos) + " bytes");
        }
        // Less than one record may follow the last counted one, which leaves room for the end
        // mark. With records of 19 bytes and a count of 3, 58 bytes of data leave 1 and pass; 76
        // leave 19, a fourth record the header does not count, and are refused.
        if (datos - cuenta_ * registro_ >= registro_) {
            rechazar("la cabecera cuenta " + registros(cuenta_) + " y el archivo tiene " +
                     std::to_string(datos / registro_) + " de " + std::to_string(registro_) + " bytes");
        }
    }

    // The bytes of each L field in every record: their words, T and F or
    // Y and N, and their unknown value, ? or a blank, are the records'.
    void leer_logicos() {
        // Without L fields the records hold nothing the layout needs, and they are not read at
        // all.
        if (std::none_of(campos_.begin(), campos_.end(), [](const campo_dbase& f) { return f.tipo == 'L'; })) {
            return;
        }
        const auto registro = static_cast<std::size_t>(registro_);
        // Blocks of about 64 KiB made of whole records, so no field is split between two reads:
        // records of 19 bytes go 3449 at a time, 65531 bytes.
        const std::int64_t por_bloque = std::max<std::int64_t>(1, (std::int64_t{1} << 16) / registro_);
        std::string bloque;
        for (std::int64_t r = 0; r < cuenta_; r += por_bloque) {
            const std::int64_t n = std::min(por_bloque, cuenta_ - r);
            // Sized to this block exactly: the last one may be shorter, and the loop below runs to
            // bloque.size(), so a longer buffer would bring in bytes of the block before.
            bloque.resize(static_cast<std::size_t>(n) * registro);
            leer(static_cast<std::int64_t>(cabeza_.size()) + r * registro_, bloque.data(), n * registro_);
            for (campo_dbase& f : campos_) {
                if (f.tipo != 'L') {
                    continue;
                }
                // Steps from one record to the next at the field's own byte. The deletion flag is
                // not looked at, so the values of deleted records count as well.
                for (std::size_t i = static_cast<std::size_t>(f.desplazamiento); i < bloque.size(); i += registro) {
                    f.valores.insert(static_cast<unsigned char>(bloque[i]));
                }
            }
        }
    }

    // Which of `posibles` the field's records write; `omision` when none.
    char uno_de(const campo_dbase& f, std::string_view posibles, char omision, const char* que) const {
        std::string hay;
        for (const char c : posibles) {
            if (f.valores.contains(static_cast<unsigned char>(c))) {
                hay += c;
            }
        }
        if (hay.size() > 1) {
            std::string cuales = "\"" + hay.substr(0, 1) + "\"";
            for (std::size_t i = 1; i < hay.size(); ++i) {
                // Joins the list as a sentence would: "T" y "t" for two, "T", "t" y "Y" for three.
                cuales += (i + 1 == hay.size() ? " y \"" : ", \"") + hay.substr(i, 1) + "\"";
            }
            rechazar(f, std::string("sus registros escriben ") + que + " de " + std::to_string(hay.size()) +
                            " maneras, " + cuales + ", y un formato lee una sola");
        }
        return hay.empty() ? omision : hay.front();
    }

    // A page given in the options wins over the header's byte and leaves `comentario` empty, which
    // tells texto() to write no comment line about it.
    std::string pagina(std::string& comentario) const {
        if (!o_.codificacion.empty()) {
            return o_.codificacion;
        }
        const std::string byte = "0x" + hexadecimal(c_.idioma, 2);
        if (c_.idioma == 0) {
            // The text goes into a TOML comment, so the line break inside it has to be followed by
            // its own # sign.
            comentario = "el byte de idioma (29) es 0 y no nombra ninguna: se toma cp437,\n# la de MS-DOS, en "
                         "que escribía dBASE III; si los textos no se ven bien, cámbiela";
            return "cp437";
        }
        const char* p = pagina_del_idioma(c_.idioma);
        if (p == nullptr) {
            rechazar("el byte de idioma (29) es " + byte +
                     ", de una página de códigos que no se conoce: nómbrela con --codificación");
        }
        comentario = "la del byte de idioma (29), " + byte;
        return p;
    }

    std::string contenido() const {
        std::string cabeza = cabeza_;
        // An empty table: crear writes no records, and the count that says so.
        std::fill_n(cabeza.begin() + offsetof(cabecera_dbase, cuenta), c_.cuenta.size(), '\0');
        // Drops the trailing zeros from the text alone; texto() writes the full size beside it as
        // `bytes`. The search finds something in any accepted header, as the 0x0D that ends the
        // descriptors is not zero.
        cabeza.erase(cabeza.find_last_not_of('\0') + 1); // the rest is zeros
        std::string t;
        for (const char b : cabeza) {
            t += hexadecimal(static_cast<unsigned char>(b), 2);
        }
        return t;
    }

    // The TOML keys that depend on the type. Each result ends in a line break, which texto()
    // counts on to add the offset after it.
    std::string claves(const campo_dbase& f) const {
        switch (f.tipo) {
        case 'C':
            return "tipo = \"texto\"\nlargo = " + std::to_string(f.largo) + "\nrelleno = \"espacios\"\n";
        case 'N':
        case 'F':
            return "tipo = \"decimal\"\nformato = \"texto\"\npunto = true\nescala = " + std::to_string(f.decimales) +
                   "\nlargo = " + std::to_string(f.largo) + "\n";
        case 'D':
            return "tipo = \"fecha\"\nformato = \"%Y%m%d\"\nlargo = 8\n";
        default:
            break;
        }
        // Reached by L fields alone, the other types having been refused by tipo_admitido. A field
        // whose records hold just Y, N and blanks gets "Y", "N" and " "; one with no records gets
        // T, F and ?.
        const char verdadero = uno_de(f, "TtYy", 'T', "el verdadero");
        const char falso = uno_de(f, "FfNn", 'F', "el falso");
        const char desconocido = uno_de(f, "? ", '?', "el desconocido");
        return std::string("tipo = \"logico\"\nverdadero = \"") + verdadero + "\"\nfalso = \"" + falso +
               "\"\ndesconocido = \"" + desconocido + "\"\n";
    }

    // Each field's name, or, for one that names a column of the listing's
    // own (registro, estado) or another field regardless of case, the name
    // with the first suffix _2, _3... no other column has.
    std::vector<std::string> nombres_unicos() const {
        // Names are kept here in capitals, so that "Estado" and "ESTADO" collide.
        std::set<std::string> tomados{"REGISTRO", "ESTADO"};
        std::vector<std::string> nombres;
        for (const campo_dbase& f : campos_) {
            // An empty string marks a field still without a name; nombre_de refuses empty names,
            // so it cannot be a real one.
            nombres.push_back(tomados.insert(mayusculas(f.nombre)).second ? f.nombre : std::string());
        }
        // A second pass, once every field whose own name was free has it, so that a suffixed name
        // cannot take the name of a later field. Fields A, A and A_2 become A, A_3 and A_2.
        for (std::size_t i = 0; i < campos_.size(); ++i) {
            for (int n = 2; nombres[i].empty(); ++n) {
                const std::string otro = campos_[i].nombre + "_" + std::to_string(n);
                if (tomados.insert(mayusculas(otro)).second) {
                    nombres[i] = otro;
                }
            }
        }
        return nombres;
    }

    // Runs last, as it writes what the earlier steps left in the members. It can still refuse the
    // file, through pagina() for an unknown language byte and through claves() for mixed logical
    // values.
    std::string texto() const {
        std::string comentario;
        const std::string codificacion = pagina(comentario);
        std::string t = "# Formato hecho por directo esquema desde " + o_.nombre + " (dBASE, versión " +
                        hexadecimal(c_.version, 2) + "): " + std::to_string(campos_.size()) +
                        (campos_.size() == 1 ? " campo" : " campos") + ", registros de " + std::to_string(registro_) +
                        " bytes.\n";
        t += "tamano = " + std::to_string(registro_) + "\n";
        if (!comentario.empty()) {
            t += "# La página de códigos de los textos: " + comentario + ".\n";
        }
        t += "codificacion = \"" + codificacion + "\"\n";
        // The header's date is kept as it is in the file, while contenido() sets the count to
        // zero; the `cuenta` line tells where that count lies.
        t += "\n# La cabecera y los descriptores de los campos, como crear los escribe: la fecha de " + o_.nombre +
             ", ningún registro.\n[cabecera]\nbytes = " + std::to_string(cabeza_.size()) + "\ncontenido = \"" +
             contenido() + "\"\n" + "cuenta = { desplazamiento = 4, bytes = 4, orden = \"little\" }\n";
        t += "\n# Tras el último registro, la marca de fin de dBASE (0x1A), si la hay.\n"
             "[cola]\nbytes = \"resto\"\ncontenido = \"" +
             hexadecimal(fin_archivo, 2) + "\"\n";
        t += "\n# El primer byte de cada registro: un blanco en uno vivo, * en uno borrado; no hay registros vacíos.\n"
             "[estado]\ndesplazamiento = 0\ntipo = \"texto\"\nlargo = 1\nrelleno = \"espacios\"\n"
             "ocupado = \" \"\nborrado = \"*\"\n";
        const std::vector<std::string> nombres = nombres_unicos();
        for (std::size_t i = 0; i < campos_.size(); ++i) {
            const campo_dbase& f = campos_[i];
            // The comment keeps the name the file gives, so a field renamed by nombres_unicos can
            // still be traced to its descriptor.
            t += "\n# descriptor " + std::to_string(f.numero) + ": " + f.nombre + " " + fuente(f) +
                 (nombres[i] == f.nombre ? ""
                                         : " (aquí " + nombres[i] + ", pues " + f.nombre + " nombra otra columna)") +
                 "\n";
            t += "[[campo]]\nnombre = \"" + nombres[i] + "\"\n" + claves(f) +
                 "desplazamiento = " + std::to_string(f.desplazamiento) + "\n";
        }
        return t;
    }
};

} // namespace

// `tamano` has to be the size in bytes of what `archivo` holds: the header and record checks
// compare against it and do not measure the stream.
std::string esquema_de_dbase(std::istream& archivo, std::int64_t tamano, const opciones_dbase& o) {
    return lector_dbase(archivo, tamano, o).toml();
}

} // namespace comando
