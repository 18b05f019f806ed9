// Test helpers: temporary folders, whole-file bytes, and runs of the real
// programs with a given standard input (POSIX).
#ifndef SOPORTE_PRUEBAS_SOPORTE_HPP
#define SOPORTE_PRUEBAS_SOPORTE_HPP

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace soporte {

// A new folder under the temporary directory, removed with its contents.
class directorio_temporal {
public:
    directorio_temporal();
    ~directorio_temporal();
    directorio_temporal(const directorio_temporal&) = delete;
    directorio_temporal& operator=(const directorio_temporal&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }
    std::filesystem::path operator/(std::string_view nombre) const { return ruta_ / nombre; }

private:
    std::filesystem::path ruta_;
};

std::string leer_bytes(const std::filesystem::path& archivo);
void escribir_bytes(const std::filesystem::path& archivo, std::string_view bytes);

struct resultado {
    std::string salida;  // standard output
    std::string errores; // standard error
    int estado = -1;     // exit status, or -1 if it did not exit normally
};

// Runs `programa` in `directorio` with `entrada` on standard input (then
// closed) and collects both output streams. A run silent on both streams
// for 5 minutes is taken for hung: it is killed and fails the test.
resultado ejecutar(const std::filesystem::path& programa, std::string_view entrada,
                   const std::filesystem::path& directorio);
// The same, with command-line arguments.
resultado ejecutar(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                   std::string_view entrada, const std::filesystem::path& directorio);

// Runs `programa` with standard output and standard error on one
// pseudo-terminal and returns what the terminal received, with the
// terminal's "\r\n" line ends turned back into "\n".
std::string ejecutar_en_terminal(const std::filesystem::path& programa, const std::filesystem::path& directorio);

// Runs `programa` with all three standard streams on a pseudo-terminal that
// does not echo, types `entrada`, and kills the program (SIGKILL) as soon as
// `marca` has appeared on the terminal. Returns what the terminal showed,
// with "\r\n" turned into "\n"; fails the test if `marca` never appears.
std::string matar_al_ver(const std::filesystem::path& programa, const std::filesystem::path& directorio,
                         std::string_view entrada, std::string_view marca);

// A program left running while the test goes on: standard input on a pipe
// the test writes to and holds open, standard output and error on a
// pseudo-terminal (so its prompts arrive line by line). Killed (SIGKILL) and
// reaped when this goes, if it has not ended by then.
class proceso {
public:
    proceso(const std::filesystem::path& programa, const std::filesystem::path& directorio);
    ~proceso();
    proceso(const proceso&) = delete;
    proceso& operator=(const proceso&) = delete;

    void escribir(std::string_view texto);
    // Reads the program's output until `marca` appears after the previous
    // mark waited for; returns all it has shown ("\r\n" as "\n"). Fails the
    // test if the mark does not come within 20 seconds.
    std::string esperar_a(std::string_view marca);
    // Closes standard input, waits for the end, and returns all it showed.
    std::string terminar();
    void matar();

private:
    pid_t hijo_ = -1;
    int entrada_ = -1;
    int pantalla_ = -1;
    std::string leido_;
    std::size_t visto_ = 0;
};

// A 208-byte slot of the client file: the status byte, codigo (little-endian
// at byte 4), apellido at 8 and nombre at 108, each copied as given (at most
// 100 bytes), every other byte zero.
std::string slot_cliente(char estado, std::int32_t codigo, std::string_view apellido, std::string_view nombre = "");

// For in-process tests of the console routines: makes `texto` the whole of
// standard input.
void entrada_desde(std::string_view texto);

} // namespace soporte

#endif
