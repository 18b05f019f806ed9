// How the command fails: one line on standard error and an exit status.
#ifndef COMANDO_FALLO_HPP
#define COMANDO_FALLO_HPP

#include <cstddef>
#include <string>

namespace comando {

// Exit statuses.
inline constexpr int exito = 0;
inline constexpr int rechazo = 1; // a refusal, a data file that cannot be used, a problem in the data
inline constexpr int uso = 2;     // a usage error, a layout file that is missing or wrong

// The most problems a subcommand names one line each; it counts the rest.
inline constexpr std::size_t problemas_mostrados = 20;

// Thrown by the subcommands; main prints "directo: " + mensaje (unless it is
// empty: the lines were printed already) and exits with `estado`.
struct fallo {
    int estado;
    std::string mensaje;
};

// "ruta: " followed by the reason for errno `numero`, in Spanish.
std::string con_razon(const std::string& ruta, int numero);

} // namespace comando

#endif
