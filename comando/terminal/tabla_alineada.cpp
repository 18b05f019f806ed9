/*
 * Lays out one table row by display columns rather than bytes, using medidor to cut and measure
 * each value. `valores` needs an entry for each column.
 */
#include "tabla_alineada.hpp"

namespace comando {

void escribir_fila(std::string& linea, const std::vector<columna_alineada>& columnas,
                   const std::vector<std::string>& valores) {
    const std::size_t inicio = linea.size();
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        bool cortado = false;
        const std::string_view visible = medidor::recortado(valores[i], columnas[i].ancho, cortado);
        // The ellipsis takes one column. Three characters 2 wide in a column of 4 are cut to one:
        // 2 + 1 = 3, so one blank is added.
        const std::size_t ancho = medidor::ancho(visible) + (cortado ? 1 : 0);
        const std::size_t relleno = columnas[i].ancho > ancho ? columnas[i].ancho - ancho : 0;
        linea += i > 0 ? "  " : "";
        if (columnas[i].a_la_derecha) {
            linea.append(relleno, ' ');
        }
        linea += visible;
        if (cortado) {
            linea += "\xe2\x80\xa6"; // …
        }
        if (!columnas[i].a_la_derecha) {
            linea.append(relleno, ' ');
        }
    }
    // No trailing blanks when the last columns are empty.
    const std::size_t ultimo = linea.find_last_not_of(' ');
    // Never shrinks past inicio, so blanks already in `linea` stay.
    linea.resize(ultimo == std::string::npos || ultimo < inicio ? inicio : ultimo + 1);
    linea += '\n';
}

} // namespace comando
