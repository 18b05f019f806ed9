// Inside the field types: the bytes of a field, and the integers of 1 to 8
// bytes in either order and of either sign that integers, binary decimals,
// reals and unix dates hold, read and written without overflow; the
// digits of their texts.
#ifndef COMANDO_BINARIO_HPP
#define COMANDO_BINARIO_HPP

#include "esquema.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace comando::binario {

inline const unsigned char* bytes_de(const campo& c, const unsigned char* registro) {
    return registro + c.desplazamiento;
}
inline unsigned char* bytes_de(const campo& c, unsigned char* registro) { return registro + c.desplazamiento; }
inline std::size_t largo(const campo& c) { return static_cast<std::size_t>(c.largo); }
inline std::string_view como_texto(const unsigned char* bytes, std::size_t n) {
    return {static_cast<const char*>(static_cast<const void*>(bytes)), n};
}

// The field's bytes as ASCII: as they are, or through the field's code page
// into `lugar`.
inline const unsigned char* en_ascii(const campo& c, const unsigned char* b, std::size_t n, char* lugar) {
    if (!c.cifras) {
        return b;
    }
    for (std::size_t i = 0; i < n; ++i) {
        lugar[i] = static_cast<char>(c.cifras->a_ascii[b[i]]);
    }
    return static_cast<const unsigned char*>(static_cast<const void*>(lugar));
}

// ASCII written at `b` put in the field's code page.
inline void a_la_pagina(const campo& c, unsigned char* b, std::size_t n) {
    if (c.cifras) {
        for (std::size_t i = 0; i < n; ++i) {
            b[i] = c.cifras->desde_ascii.at(b[i] & 0x7FU);
        }
    }
}

// The bytes in the other order (the compiler makes it one instruction).
constexpr std::uint64_t invertidos(std::uint64_t x) {
    x = (x & 0x00000000FFFFFFFFU) << 32U | (x & 0xFFFFFFFF00000000U) >> 32U;
    x = (x & 0x0000FFFF0000FFFFU) << 16U | (x & 0xFFFF0000FFFF0000U) >> 16U;
    return (x & 0x00FF00FF00FF00FFU) << 8U | (x & 0xFF00FF00FF00FF00U) >> 8U;
}

// Whether the field's integer is in the order the machine does not use.
inline bool invertido(orden_bytes orden) {
    return (orden == orden_bytes::little) != (std::endian::native == std::endian::little);
}

// The unsigned integer type of `n` bytes.
template <std::size_t n>
using palabra = std::conditional_t<
    n == 1, std::uint8_t,
    std::conditional_t<n == 2, std::uint16_t, std::conditional_t<n == 4, std::uint32_t, std::uint64_t>>>;

// The widths a field's integer has, 1, 2, 4 or 8 bytes: one load each and,
// in the order the machine does not use, one swap.
template <std::size_t n, bool al_reves> std::uint64_t bits_fijos(const unsigned char* b) {
    palabra<n> x{};
    std::memcpy(&x, b, n);
    if constexpr (al_reves) {
        return invertidos(x) >> (64U - 8U * n);
    }
    return x;
}

inline std::uint64_t leer_bits(const unsigned char* b, std::size_t n, orden_bytes orden) {
    const bool al_reves = invertido(orden);
    switch (n) {
    case 1:
        return b[0];
    case 2:
        return al_reves ? bits_fijos<2, true>(b) : bits_fijos<2, false>(b);
    case 4:
        return al_reves ? bits_fijos<4, true>(b) : bits_fijos<4, false>(b);
    case 8:
        return al_reves ? bits_fijos<8, true>(b) : bits_fijos<8, false>(b);
    default:
        break;
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bits = bits << 8U | b[orden == orden_bytes::little ? n - 1 - i : i];
    }
    return bits;
}

inline void escribir_bits(unsigned char* b, std::size_t n, orden_bytes orden, std::uint64_t bits) {
    for (std::size_t i = 0; i < n; ++i) {
        b[orden == orden_bytes::little ? i : n - 1 - i] = static_cast<unsigned char>(bits >> (8U * i));
    }
}

// "00" to "99": two digits written at once.
inline constexpr std::array<char, 200> pares = [] {
    std::array<char, 200> p{};
    for (std::size_t i = 0; i < 100; ++i) {
        p[2 * i] = static_cast<char>('0' + i / 10);
        p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

// `valor`, from 0 to 99, as two digits at `en`.
inline void dos_cifras(char* en, int valor) { std::memcpy(en, pares.data() + 2 * static_cast<std::size_t>(valor), 2); }

// The decimal digits of `v` at `en`, which has room for 20: their end.
template <typename U> char* poner_cifras(char* en, U v) { return std::to_chars(en, en + 20, v).ptr; }

// An integer of any width and sign, without overflow: its sign and size.
struct entero_con_signo {
    bool negativo = false;
    std::uint64_t magnitud = 0;
};

// The `n` bytes' integer `bits`, two's complement when `signo`.
inline entero_con_signo con_signo(std::uint64_t bits, std::size_t n, bool signo) {
    const std::size_t ancho = 8 * n;
    const std::uint64_t mascara = ancho == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << ancho) - 1;
    if (signo && ((bits >> (ancho - 1)) & 1U) != 0) {
        return {true, (~bits + 1) & mascara};
    }
    return {false, bits};
}

inline entero_con_signo valor_entero(const campo& c, const unsigned char* registro) {
    return con_signo(leer_bits(bytes_de(c, registro), largo(c), c.orden), largo(c), c.signo);
}

// The integer of the field's bytes at `b`: with `n` of 1, 2, 4 or 8, of
// that width, order and sign, fixed as a listing chooses a field's writer;
// with `n` of 0, of the field's own.
template <std::size_t n, bool al_reves, bool signo> entero_con_signo entero_de(const campo& c, const unsigned char* b) {
    if constexpr (n == 0) {
        return con_signo(leer_bits(b, largo(c), c.orden), largo(c), c.signo);
    } else {
        return con_signo(bits_fijos<n, al_reves>(b), n, signo);
    }
}

// Whether `e` is a value of an integer of `n` bytes.
inline bool cabe(const entero_con_signo& e, std::size_t n, bool signo) {
    const std::size_t ancho = 8 * n;
    if (signo) {
        const std::uint64_t limite = std::uint64_t{1} << (ancho - 1);
        return e.negativo ? e.magnitud <= limite : e.magnitud < limite;
    }
    return (!e.negativo || e.magnitud == 0) && (ancho == 64 || e.magnitud < (std::uint64_t{1} << ancho));
}

inline std::uint64_t bits_de(const entero_con_signo& e) { return e.negativo ? ~e.magnitud + 1 : e.magnitud; }

// "-" and decimal digits, nothing else: std::from_chars on the digits.
inline std::optional<entero_con_signo> leer_entero(std::string_view texto) {
    entero_con_signo e;
    if (!texto.empty() && texto[0] == '-') {
        e.negativo = true;
        texto.remove_prefix(1);
    }
    const char* fin = texto.data() + texto.size();
    const auto [donde, error] = std::from_chars(texto.data(), fin, e.magnitud);
    if (texto.empty() || error != std::errc{} || donde != fin) {
        return std::nullopt;
    }
    return e;
}

inline void agregar_entero(std::string& salida, const entero_con_signo& e) {
    if (e.negativo) {
        salida += '-';
    }
    std::array<char, 24> cifras{};
    char* const fin = poner_cifras(cifras.data(), e.magnitud);
    // Pointer and size: the iterator-pair append goes through replace().
    salida.append(cifras.data(), static_cast<std::size_t>(fin - cifras.data()));
}

// "de 32 bits", "de 8 bits sin signo": an integer's width as messages name it.
inline std::string bits_de_nombre(std::size_t n, bool signo) {
    return "de " + std::to_string(8 * n) + " bits" + (signo ? "" : " sin signo");
}

// The digits of the largest magnitude an integer of `n` bytes holds.
inline std::int32_t cifras_de(std::size_t n, bool signo) {
    const auto bits = static_cast<unsigned>(8 * n);
    const std::uint64_t mayor = signo        ? std::uint64_t{1} << (bits - 1)
                                : bits == 64 ? ~std::uint64_t{0}
                                             : (std::uint64_t{1} << bits) - 1;
    std::array<char, 24> texto{};
    return static_cast<std::int32_t>(poner_cifras(texto.data(), mayor) - texto.data());
}

// `v` as 8 bytes, the most significant first: a key whose order as bytes is
// the order of the unsigned integers.
inline void agregar_64(std::string& clave, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        clave += static_cast<char>((v >> (8U * static_cast<unsigned>(i))) & 0xffU);
    }
}

// The writer F::poner<n, al_reves, signo> of a field's integer: one for each
// width an integer has (1, 2, 4 or 8 bytes), order and sign; any other width
// read as the field says, by F::poner<0, false, false>.
template <typename F, std::size_t n> escritor con_orden_y_signo(const campo& c) {
    if (invertido(c.orden)) {
        return c.signo ? &F::template poner<n, true, true> : &F::template poner<n, true, false>;
    }
    return c.signo ? &F::template poner<n, false, true> : &F::template poner<n, false, false>;
}

template <typename F> escritor por_ancho(const campo& c) {
    switch (c.largo) {
    case 1:
        return con_orden_y_signo<F, 1>(c);
    case 2:
        return con_orden_y_signo<F, 2>(c);
    case 4:
        return con_orden_y_signo<F, 4>(c);
    case 8:
        return con_orden_y_signo<F, 8>(c);
    default:
        break;
    }
    return &F::template poner<0, false, false>;
}

} // namespace comando::binario

#endif
