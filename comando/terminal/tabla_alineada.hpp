// An aligned table of text, as listar writes it: each value padded to its
// column by display width (wide characters 2, combining marks 0), numbers to
// the right, a value wider than its column cut with "…".
#ifndef COMANDO_TABLA_ALINEADA_HPP
#define COMANDO_TABLA_ALINEADA_HPP

#include <clocale>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// A text's width cap in the table, in display columns.
inline constexpr std::size_t ancho_maximo = 40;

// The columns a character takes on a terminal (wcwidth: wide characters 2,
// combining marks 0), one for a byte that is not UTF-8.
struct medidor {
    medidor() { (void)std::setlocale(LC_CTYPE, "C.UTF-8"); }

    // Calls hacer(inicio, largo, columnas) for each character of `texto`.
    template <typename funcion> static void por_caracter(std::string_view texto, funcion&& hacer) {
        std::mbstate_t estado{};
        std::size_t i = 0;
        while (i < texto.size()) {
            const auto b = static_cast<unsigned char>(texto[i]);
            if (b < 0x80) {
                hacer(i, std::size_t{1}, std::size_t{1});
                ++i;
                continue;
            }
            wchar_t w = 0;
            const std::size_t n = std::mbrtowc(&w, texto.data() + i, texto.size() - i, &estado);
            if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
                estado = {};
                hacer(i, std::size_t{1}, std::size_t{1});
                ++i;
                continue;
            }
            const int ancho = ::wcwidth(w);
            hacer(i, n, ancho < 0 ? std::size_t{1} : static_cast<std::size_t>(ancho));
            i += n;
        }
    }

    static std::size_t ancho(std::string_view texto) {
        std::size_t total = 0;
        por_caracter(texto, [&](std::size_t, std::size_t, std::size_t columnas) { total += columnas; });
        return total;
    }

    // `texto` within `maximo` columns: a longer one cut, ending in "…".
    static std::string_view recortado(std::string_view texto, std::size_t maximo, bool& cortado) {
        std::size_t total = 0;
        std::size_t hasta = 0;
        std::size_t corte = 0; // where the text ends when cut to maximo - 1 columns
        cortado = false;
        por_caracter(texto, [&](std::size_t inicio, std::size_t largo, std::size_t columnas) {
            if (cortado) {
                return;
            }
            if (total + columnas > maximo) {
                cortado = true;
                return;
            }
            total += columnas;
            hasta = inicio + largo;
            if (total + 1 <= maximo) {
                corte = hasta;
            }
        });
        return texto.substr(0, cortado ? corte : hasta);
    }
};

struct columna_alineada {
    std::string titulo;
    std::size_t ancho;
    bool a_la_derecha;
};

// One row of the table appended to `linea`: each value padded to its
// column (numbers to the right), cut with "…" when wider.
void escribir_fila(std::string& linea, const std::vector<columna_alineada>& columnas,
                   const std::vector<std::string>& valores);

} // namespace comando

#endif
