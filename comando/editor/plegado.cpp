#include "plegado.hpp"

#include "terminal.hpp"

#include <cstdint>
#include <cwctype>
#include <iconv.h>
#include <optional>
#include <unordered_map>

namespace comando {
namespace {

const iconv_t sin_conversion = reinterpret_cast<iconv_t>(-1); // NOLINT: iconv_open's failure value, (iconv_t)-1

// How many bytes a UTF-8 sequence that begins with `b` claims (0 for a byte
// that begins none); leer_utf8 says whether it is one.
std::size_t largo_declarado(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return 4;
    }
    return 0;
}

// An iconv descriptor from UTF-8 into ASCII//TRANSLIT.
class transliterador {
public:
    transliterador() : cd_(iconv_open("ASCII//TRANSLIT", "UTF-8")) {}
    ~transliterador() {
        if (cd_ != sin_conversion) {
            iconv_close(cd_);
        }
    }
    transliterador(const transliterador&) = delete;
    transliterador& operator=(const transliterador&) = delete;
    transliterador(transliterador&&) = delete;
    transliterador& operator=(transliterador&&) = delete;

    // `texto` (UTF-8) as glibc transliterates it into ASCII ('?' for what
    // it cannot); nothing when it is not UTF-8.
    std::optional<std::string> convertir(std::string_view texto) {
        if (cd_ == sin_conversion) {
            return std::nullopt;
        }
        const en_utf8 local; // the transliteration tables are the locale's
        std::string entrada(texto);
        std::string salida(4 * entrada.size() + 16, '\0');
        char* de = entrada.data();
        std::size_t quedan = entrada.size();
        char* a = salida.data();
        std::size_t lugar = salida.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &de, &quedan, &a, &lugar) == static_cast<std::size_t>(-1) || quedan != 0) {
            return std::nullopt;
        }
        salida.resize(static_cast<std::size_t>(a - salida.data()));
        return salida;
    }

    // The ASCII letters glibc writes for `letra` (UTF-8), or nothing when it
    // has none (it writes '?').
    std::string ascii(const std::string& letra) {
        std::string r = convertir(letra).value_or("");
        for (char& c : r) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                return {}; // '?', or something that is no letter
            }
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return r;
    }

private:
    iconv_t cd_;
};

// The folding of one character (UTF-8, `largo` bytes at `c`), or its bytes
// as they are when they are no character.
std::string plegar_caracter(std::string_view c, transliterador& t) {
    const caracter_utf8 u = leer_utf8(c, 0);
    if (u.largo != c.size()) {
        return std::string(c.substr(0, 1)); // no character: its first byte, as it is
    }
    const en_utf8 local;
    if (u.valor >= 0x300 && columnas_de(u.valor) == 0) {
        return {}; // a combining mark
    }
    const auto menor = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(u.valor)));
    std::string letra = utf8_de(menor);
    if (std::iswalpha(static_cast<wint_t>(menor)) != 0) {
        if (std::string a = t.ascii(letra); !a.empty()) {
            return a;
        }
    }
    return letra;
}

// One descriptor per thread: iconv keeps its state in it.
transliterador& del_hilo() {
    thread_local transliterador t;
    return t;
}

} // namespace

std::string en_ascii(std::string_view texto) {
    return del_hilo().convertir(texto).value_or(std::string(texto.size(), '?'));
}

void plegar(std::string& destino, std::string_view texto) {
    struct plegado {
        std::size_t largo; // bytes of the text it stands for
        std::string texto;
    };
    thread_local std::unordered_map<std::uint32_t, plegado> vistos;
    transliterador& t = del_hilo();
    std::size_t i = 0;
    while (i < texto.size()) {
        // A run of ASCII, folded as it is copied.
        std::size_t fin = i;
        while (fin < texto.size() && static_cast<unsigned char>(texto[fin]) < 0x80) {
            ++fin;
        }
        if (fin > i) {
            const std::size_t desde = destino.size();
            destino.resize(desde + (fin - i));
            char* a = destino.data() + desde;
            for (; i < fin; ++i) {
                const char c = texto[i];
                *a++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            continue;
        }
        const auto b = static_cast<unsigned char>(texto[i]);
        const std::size_t largo = largo_declarado(b);
        if (largo == 0 || i + largo > texto.size()) {
            destino += texto[i++]; // a byte that begins no character here
            continue;
        }
        std::uint32_t clave = 0;
        for (std::size_t k = 0; k < largo; ++k) {
            clave = clave << 8U | static_cast<unsigned char>(texto[i + k]);
        }
        auto v = vistos.find(clave);
        if (v == vistos.end()) {
            std::string p = plegar_caracter(texto.substr(i, largo), t);
            // No character: only its first byte is taken, as it is.
            const std::size_t tomados = leer_utf8(texto.substr(i, largo), 0).largo == largo ? largo : 1;
            v = vistos.emplace(clave, plegado{tomados, std::move(p)}).first;
        }
        destino += v->second.texto;
        i += v->second.largo;
    }
}

} // namespace comando
