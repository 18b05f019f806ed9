#include "codigos.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace comando {
namespace {

const iconv_t sin_conversion = reinterpret_cast<iconv_t>(-1); // NOLINT: iconv_open's failure value, (iconv_t)-1

// A descriptor of one's own, closed at the end of its scope.
class descriptor_propio {
public:
    explicit descriptor_propio(iconv_t cd) : cd_(cd) {}
    descriptor_propio(const descriptor_propio&) = delete;
    descriptor_propio& operator=(const descriptor_propio&) = delete;
    descriptor_propio(descriptor_propio&&) = delete;
    descriptor_propio& operator=(descriptor_propio&&) = delete;
    ~descriptor_propio() {
        if (cd_ != sin_conversion) {
            iconv_close(cd_);
        }
    }
    iconv_t cd() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts all of `entrada` through `cd`, appending to `salida`. Returns the
// offset in `entrada` where conversion stopped on a bad or unconvertible
// sequence, with `salida` as it was; nullopt when all of it converted.
std::optional<std::size_t> convertir_con(iconv_t cd, std::string_view entrada, std::string& salida) {
    if (cd == sin_conversion) {
        // The page opened when the layout was read, so iconv knows the
        // conversion: this thread could not have its descriptor (memory,
        // descriptors), which is no fault of the text.
        throw std::bad_alloc();
    }
    const std::size_t antes = salida.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for each value
    // iconv takes a char** for its input but only reads through it.
    char* origen = const_cast<char*>(entrada.data()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    std::size_t quedan = entrada.size();
    std::size_t escrito = antes;
    while (true) {
        // A byte in any page becomes at most 4 bytes of UTF-8 and a UTF-8
        // character at most a few bytes of any page; the loop covers the rest.
        salida.resize(std::max(salida.size(), escrito + quedan * 4 + 16));
        char* destino = salida.data() + escrito;
        std::size_t libre = salida.size() - escrito;
        const std::size_t r = iconv(cd, &origen, &quedan, &destino, &libre);
        escrito = static_cast<std::size_t>(destino - salida.data());
        if (r != static_cast<std::size_t>(-1)) {
            // Flush any final shift sequence of a stateful page.
            salida.resize(escrito + 16);
            destino = salida.data() + escrito;
            libre = 16;
            if (iconv(cd, nullptr, nullptr, &destino, &libre) == static_cast<std::size_t>(-1)) {
                salida.resize(antes);
                return entrada.size();
            }
            salida.resize(static_cast<std::size_t>(destino - salida.data()));
            return std::nullopt;
        }
        if (errno != E2BIG) { // EILSEQ: bad or unconvertible; EINVAL: cut short at the end
            salida.resize(antes);
            return static_cast<std::size_t>(origen - entrada.data());
        }
    }
}

std::optional<std::size_t> convertir(const conversion_iconv& conversion, std::string_view entrada,
                                     std::string& salida) {
    if (conversion.es_uno_por_valor()) {
        const descriptor_propio propio(conversion.abrir());
        return convertir_con(propio.cd(), entrada, salida);
    }
    return convertir_con(conversion.descriptor(), entrada, salida);
}

// Whether a byte order mark read in one value changes how the page reads
// the next one, its state reset between them: the same bytes are read
// after each mark a wide page may take and compared with what a fresh
// descriptor makes of them (two zero bytes, then bytes whose order matters).
bool recuerda_su_marca(const conversion_iconv& conversion) {
    const std::string_view prueba("\x00\x00\x30\x55", 4);
    const auto leida = [&](std::string_view antes) {
        const descriptor_propio propio(conversion.abrir());
        if (propio.cd() == sin_conversion) {
            throw std::bad_alloc();
        }
        std::string descarte;
        if (!antes.empty()) {
            (void)convertir_con(propio.cd(), antes, descarte); // only its effect on the state matters
        }
        std::string salida;
        const std::optional<std::size_t> donde = convertir_con(propio.cd(), prueba, salida);
        return std::pair(donde, salida);
    };
    const auto sola = leida({});
    const std::array<std::string_view, 4> marcas{std::string_view("\xfe\xff", 2), std::string_view("\xff\xfe", 2),
                                                 std::string_view("\x00\x00\xfe\xff", 4),
                                                 std::string_view("\xff\xfe\x00\x00", 4)};
    return std::ranges::any_of(marcas, [&](std::string_view marca) { return leida(marca) != sola; });
}

// Eight bytes at a time: listings check every text they show.
bool es_ascii(std::string_view texto) {
    constexpr std::uint64_t altos = 0x8080808080808080U;
    const auto ocho_desde = [&](std::size_t i) {
        std::uint64_t ocho = 0;
        std::memcpy(&ocho, texto.data() + i, sizeof ocho);
        return ocho;
    };
    if (texto.size() < 8) {
        return std::all_of(texto.begin(), texto.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80U; });
    }
    std::uint64_t todos = 0;
    for (std::size_t i = 0; i + 8 <= texto.size(); i += 8) {
        todos |= ocho_desde(i);
    }
    // The last eight bytes, overlapping those already seen: no byte loop.
    return ((todos | ocho_desde(texto.size() - 8)) & altos) == 0;
}

// The descriptors a thread has opened, by the codes of their conversion:
// a handful at most, looked up in order.
struct descriptor_del_hilo {
    std::string a;
    std::string desde;
    iconv_t cd;
};

class descriptores_del_hilo {
public:
    descriptores_del_hilo() = default;
    descriptores_del_hilo(const descriptores_del_hilo&) = delete;
    descriptores_del_hilo& operator=(const descriptores_del_hilo&) = delete;
    descriptores_del_hilo(descriptores_del_hilo&&) = delete;
    descriptores_del_hilo& operator=(descriptores_del_hilo&&) = delete;
    ~descriptores_del_hilo() {
        for (const descriptor_del_hilo& d : abiertos_) {
            iconv_close(d.cd);
        }
    }

    iconv_t de(const std::string& a, const std::string& desde) {
        for (const descriptor_del_hilo& d : abiertos_) {
            if (d.a == a && d.desde == desde) {
                return d.cd;
            }
        }
        // A failure is not remembered: it may be for want of memory, which a
        // later call may have.
        const iconv_t cd = iconv_open(a.c_str(), desde.c_str());
        if (cd != sin_conversion) {
            abiertos_.push_back({a, desde, cd});
        }
        return cd;
    }

private:
    std::vector<descriptor_del_hilo> abiertos_;
};

} // namespace

iconv_t conversion_iconv::descriptor() const {
    thread_local descriptores_del_hilo descriptores;
    return descriptores.de(a_, desde_);
}

iconv_t conversion_iconv::abrir() const { return iconv_open(a_.c_str(), desde_.c_str()); }

pagina_codigos::pagina_codigos(const std::string& nombre)
    : nombre_(nombre), a_utf8_("UTF-8", nombre), desde_utf8_(nombre, "UTF-8"), a_utf32_("UTF-32LE", nombre) {
    std::array<char, 127> ascii{};
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        ascii[i] = static_cast<char>(i + 1);
    }
    if (recuerda_su_marca(a_utf8_)) {
        a_utf8_.uno_por_valor();
        a_utf32_.uno_por_valor();
    }
    const std::string_view todos(ascii.data(), ascii.size());
    std::string visto;
    ascii_ = !convertir(a_utf8_, todos, visto) && visto == todos;
    // Each byte alone too: in a page with shift sequences (ISO-2022-JP) an
    // escape byte changes what the ASCII bytes after it stand for.
    for (const char byte : todos) {
        std::string solo;
        ascii_ = ascii_ && !convertir(a_utf8_, std::string_view(&byte, 1), solo) && solo.size() == 1 && solo[0] == byte;
    }
    // "é" reads back as itself, and a lone Latin-1 "é" is no text: UTF-8.
    const std::string_view e_agudo = "\xc3\xa9";
    std::string e_visto;
    utf8_ = ascii_ && !convertir(a_utf8_, e_agudo, e_visto) && e_visto == e_agudo &&
            convertir(a_utf8_, "\xe9", e_visto).has_value();
    if (!utf8_) {
        llenar_tabla();
    }
    std::string blanco;
    if (!convertir(desde_utf8_, " ", blanco) && blanco.size() == 1) {
        espacio_ = static_cast<unsigned char>(blanco[0]);
    }
}

void pagina_codigos::llenar_tabla() {
    std::string todos;  // every byte that is a character, in order
    std::string unidos; // their UTF-8, one after another
    for (std::size_t b = 0; b < tabla_.size(); ++b) {
        const char byte = static_cast<char>(static_cast<unsigned char>(b));
        std::string visto;
        errno = 0;
        if (convertir(a_utf8_, std::string_view(&byte, 1), visto)) {
            if (errno != EILSEQ) {
                return; // cut short (EINVAL): the byte begins a longer character
            }
            continue; // no character of the page
        }
        if (visto.empty() || visto.size() > tabla_[b].bytes.size()) {
            return; // a shift byte, or more than one character
        }
        std::copy(visto.begin(), visto.end(), tabla_[b].bytes.begin());
        tabla_[b].largo = static_cast<unsigned char>(visto.size());
        todos += byte;
        unidos += visto;
    }
    // Byte by byte must be what iconv makes of them together: no state.
    std::string juntos;
    un_byte_ = !convertir(a_utf8_, todos, juntos) && juntos == unidos;
}

pagina_codigos::~pagina_codigos() = default;

std::shared_ptr<pagina_codigos> pagina_codigos::abrir(const std::string& nombre) {
    for (const conversion_iconv& c :
         {conversion_iconv("UTF-8", nombre), conversion_iconv(nombre, "UTF-8"), conversion_iconv("UTF-32LE", nombre)}) {
        if (c.descriptor() == sin_conversion) {
            return nullptr;
        }
    }
    // The constructor is private: make_shared cannot reach it.
    return std::shared_ptr<pagina_codigos>(new pagina_codigos(nombre)); // NOLINT(cppcoreguidelines-owning-memory)
}

bool pagina_codigos::a_utf8(std::string_view bytes, std::string& salida) const {
    if ((ascii_ && es_ascii(bytes)) || (utf8_ && valido(bytes))) {
        salida += bytes;
        return true;
    }
    if (un_byte_) {
        const std::size_t antes = salida.size();
        salida.resize(antes + bytes.size() * 4);
        char* const fin = a_utf8_en(bytes, salida.data() + antes);
        salida.resize(fin == nullptr ? antes : static_cast<std::size_t>(fin - salida.data()));
        return fin != nullptr;
    }
    return !utf8_ && !convertir(a_utf8_, bytes, salida);
}

char* pagina_codigos::a_utf8_en(std::string_view bytes, char* en) const {
    return a_utf8_en(bytes, en, [](char /*primero*/) {});
}

std::optional<std::size_t> pagina_codigos::desde_utf8(std::string_view texto, std::string& salida) const {
    if (ascii_ && es_ascii(texto)) {
        salida += texto;
        return std::nullopt;
    }
    if (utf8_) {
        thread_local std::string descarte;
        descarte.clear();
        if (auto donde = convertir(a_utf32_, texto, descarte)) {
            return donde;
        }
        salida += texto;
        return std::nullopt;
    }
    return convertir(desde_utf8_, texto, salida);
}

bool pagina_codigos::valido(std::string_view bytes) const {
    if (ascii_ && es_ascii(bytes)) {
        return true;
    }
    if (un_byte_) {
        return std::all_of(bytes.begin(), bytes.end(),
                           [this](char byte) { return tabla_[static_cast<unsigned char>(byte)].largo != 0; });
    }
    thread_local std::string descarte; // reused: checking allocates nothing once it has grown
    descarte.clear();
    return !convertir(a_utf32_, bytes, descarte);
}

std::string nombre_caracter(std::string_view texto) {
    const conversion_iconv cd("UTF-32BE", "UTF-8");
    if (cd.descriptor() == sin_conversion) {
        return "un carácter";
    }
    // One character is at most 4 bytes of UTF-8; convert just that much.
    std::string punto;
    const std::string_view inicio = texto.substr(0, 4);
    for (std::size_t largo = 1; largo <= inicio.size(); ++largo) {
        punto.clear();
        if (!convertir(cd, inicio.substr(0, largo), punto) && punto.size() == 4) {
            const auto b = [&](std::size_t i) {
                return static_cast<unsigned long>(static_cast<unsigned char>(punto[i]));
            };
            std::array<char, 16> texto_punto{};
            std::snprintf(texto_punto.data(), texto_punto.size(), "U+%04lX",
                          b(0) << 24U | b(1) << 16U | b(2) << 8U | b(3));
            return texto_punto.data();
        }
    }
    return "un byte que no es UTF-8";
}

} // namespace comando
