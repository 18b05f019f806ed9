// A reader of the whole file (listar, exportar, verificar, info) kept apart
// from bulk writes, so that it shows every import whole or not at all: it
// waits while one runs, and holds the file meanwhile so that none starts.
#ifndef COMANDO_ESPERA_HPP
#define COMANDO_ESPERA_HPP

#include <directo/archivo_registros.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace comando {

// How a wait passes: the clock, the pause between two tries, and whether
// standard error is a terminal (where a line tells what is awaited). A test
// puts its own in place, so that nothing it checks depends on time.
struct espera {
    std::function<std::chrono::steady_clock::time_point()> ahora;
    std::function<void(std::chrono::milliseconds)> dormir;
    std::function<bool()> en_terminal;
};

// The wait in use: the real clock, sleep and terminal unless usar_espera
// gave another (null: the real ones again). `otra` must outlive its use.
const espera& espera_actual();
void usar_espera(const espera* otra);

// Opens the data file `ruta` to read it whole: from then on, no bulk write
// starts on it until the command ends (the library's bloquear_lectura).
// While one is running, it is tried again every 100 ms for as long as that
// takes; on a terminal, once the wait has lasted half a second, standard
// error shows "directo: ARCHIVO: se espera a que termine una importación en
// curso (N s)", redrawn each second and erased when the wait ends. Through
// a pipe nothing is shown. Throws fallo when the file cannot be opened.
// With a frame, the file is read between its header and its trailer.
directo::archivo_registros abrir_para_leer(const std::string& ruta, std::int32_t tamano, const directo::marco& m = {});

// What the help of each such subcommand says of it.
inline constexpr const char* nota_de_lectura =
    ". Si una importación está escribiendo en el archivo, espera a que termine (en una terminal lo dice), y "
    "ninguna empieza mientras lee: muestra el archivo de antes o el de después, nunca una mezcla";

} // namespace comando

#endif
