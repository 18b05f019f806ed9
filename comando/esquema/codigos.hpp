// A code page of the texts in a data file, through iconv: its bytes to
// UTF-8 and back. A page is opened once, when the layout is read, and used
// from any thread: each thread converts through iconv descriptors of its own.
#ifndef COMANDO_CODIGOS_HPP
#define COMANDO_CODIGOS_HPP

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace comando {

// One conversion of iconv, from the code `desde` to the code `a`, usable
// from many threads at once. An iconv descriptor holds the state of the
// conversion it is making, and glibc lets one thread at a time use it: each
// thread gets its own, opened on its first use and closed as the thread ends.
class conversion_iconv {
public:
    conversion_iconv(std::string a, std::string desde) : a_(std::move(a)), desde_(std::move(desde)) {}

    // The calling thread's descriptor: (iconv_t)-1 when iconv does not know
    // the conversion.
    iconv_t descriptor() const;

    // A descriptor of its own, for the caller to close: (iconv_t)-1 when
    // iconv does not know the conversion or cannot open one.
    iconv_t abrir() const;

    // Some decoders (glibc's UTF-16 and UTF-32) keep the byte order a mark
    // told them even after their state is reset, so that the same bytes
    // would read differently after another value: such a conversion takes
    // a descriptor of its own for each value.
    void uno_por_valor() { uno_por_valor_ = true; }
    bool es_uno_por_valor() const { return uno_por_valor_; }

private:
    std::string a_;
    std::string desde_;
    bool uno_por_valor_ = false;
};

class pagina_codigos {
public:
    // The code page `nombre` as iconv names it ("latin1", "ibm037",
    // "utf-8", ...), or nullptr when iconv does not know it.
    static std::shared_ptr<pagina_codigos> abrir(const std::string& nombre);

    pagina_codigos(const pagina_codigos&) = delete;
    pagina_codigos& operator=(const pagina_codigos&) = delete;
    pagina_codigos(pagina_codigos&&) = delete;
    pagina_codigos& operator=(pagina_codigos&&) = delete;
    ~pagina_codigos();

    // Appends `bytes`, read in this code page, to `salida` as UTF-8. False,
    // with `salida` as it was, when they are not valid text of the page.
    bool a_utf8(std::string_view bytes, std::string& salida) const;

    // Appends the UTF-8 text `texto` to `salida` in this code page. On a
    // character the page lacks (or bytes that are not UTF-8), `salida` is as
    // it was and the result is the offset of that character in `texto`.
    std::optional<std::size_t> desde_utf8(std::string_view texto, std::string& salida) const;

    // Whether `bytes` are valid text of the page.
    bool valido(std::string_view bytes) const;

    // Whether each byte is one character, with no shift state: a text of
    // the page becomes at most 4 bytes of UTF-8 a byte (a_utf8_en), and
    // each value's width is known before it is converted.
    bool un_byte() const { return un_byte_; }

    // For a page of un_byte(): writes `bytes` as UTF-8 at `en`, which has
    // room for 4 bytes each, and returns the end; nullptr when one of them
    // is no character of the page.
    char* a_utf8_en(std::string_view bytes, char* en) const;

    // The same, calling `ver(primero)` with the first byte of each
    // character's UTF-8 as it is written: a caller that looks for ASCII
    // bytes in the text (each of them a character of its own in UTF-8)
    // finds them in the same pass.
    template <typename F> char* a_utf8_en(std::string_view bytes, char* en, F&& ver) const {
        for (const char byte : bytes) {
            const utf8_de_byte& u = tabla_[static_cast<unsigned char>(byte)];
            if (u.largo == 0) {
                return nullptr;
            }
            std::memcpy(en, u.bytes.data(), u.bytes.size()); // all four: a fixed-size copy
            ver(u.bytes[0]);
            en += u.largo;
        }
        return en;
    }

    // The page's blank, which pads space-padded texts; 0 when the page has
    // no one-byte blank.
    unsigned char espacio() const { return espacio_; }

    const std::string& nombre() const { return nombre_; }

    // Whether ASCII bytes stand for themselves: a pure ASCII text needs no
    // conversion.
    bool ascii() const { return ascii_; }

    // Whether the page is UTF-8 itself: its texts need no conversion.
    bool utf8() const { return utf8_; }

private:
    explicit pagina_codigos(const std::string& nombre);
    void llenar_tabla();

    std::string nombre_;
    conversion_iconv a_utf8_;
    conversion_iconv desde_utf8_;
    conversion_iconv a_utf32_; // checks: glibc's UTF-8 to UTF-8 lets code points past U+10FFFF through
    bool utf8_ = false;
    // A page of one byte a character, with no shift state (Latin-1, the
    // Windows and EBCDIC pages): each byte's UTF-8, found through iconv when
    // the page is opened, so that showing a text costs a look-up a byte.
    struct utf8_de_byte {
        std::array<char, 4> bytes{};
        unsigned char largo = 0; // 0: the byte is no character of the page
    };
    bool un_byte_ = false;
    std::array<utf8_de_byte, 256> tabla_{};
    bool ascii_ = false; // ASCII bytes stand for themselves: pure ASCII needs no conversion
    unsigned char espacio_ = 0;
};

// "U+XXXX" for the UTF-8 character that starts at `texto`, or "un byte que
// no es UTF-8" when none does: how messages name a character in ASCII.
std::string nombre_caracter(std::string_view texto);

} // namespace comando

#endif
