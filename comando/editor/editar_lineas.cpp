#include "editar_lineas.hpp"

#include "editar_valores.hpp"
#include "fallo.hpp"
#include "pantalla_texto.hpp"
#include "resultados.hpp"
#include "terminal.hpp"

#include <directo/archivo_registros.hpp>
#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace comando {
namespace {

// The most bytes kept of an answer for a slot number or a yes/no question:
// longer ones are refused whole.
constexpr std::size_t largo_corto = 64;

// An answer line of standard input, without its line end; `cortada` when it
// was longer than the bytes kept of it.
struct respuesta {
    std::string texto;
    bool cortada = false;
};

// Prints `pregunta` on a line of its own and reads the answer line. Nothing
// when input has ended before any byte of it; a last line without a line
// end is an answer. Only `maximo` bytes are kept: a line of any length
// takes bounded memory, and the rest of it is read and dropped.
std::optional<respuesta> preguntar_linea(const std::string& pregunta, std::size_t maximo) {
    std::puts(pregunta.c_str());
    std::fflush(stdout); // the question is seen before the program waits
    respuesta r;
    bool leyo = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        leyo = true;
        if (c == '\n') {
            break;
        }
        if (r.texto.size() < maximo) {
            r.texto += static_cast<char>(c);
        } else {
            r.cortada = true;
        }
    }
    if (!leyo) {
        return std::nullopt;
    }
    return r;
}

std::string en_minusculas(std::string_view t) {
    std::string s(t);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The answer that stores an empty value, where an empty answer keeps the
// value the field has.
constexpr std::string_view respuesta_vacia = "\"\"";

// The question for a field: its name and what an empty answer leaves.
std::string pregunta_campo(const campo& c, const unsigned char* registro) {
    const std::string nombre = para_terminal(c.nombre);
    const std::optional<std::string> valor = texto_campo(c, registro);
    if (!valor) {
        return nombre + " (Enter deja sus bytes como están):";
    }
    if (valor->empty()) {
        return nombre + " (Enter lo deja vacío):";
    }
    // Whether the field takes an empty value, as a text or a date does.
    std::vector<unsigned char> prueba(registro, registro + c.desplazamiento + c.largo);
    const bool vaciable = guardar_campo(c, "", prueba.data()).empty();
    return nombre + " (Enter deja " + para_terminal(*valor) + (vaciable ? "; \"\" lo vacía):" : "):");
}

class dialogo {
public:
    dialogo(const esquema& e, directo::archivo_registros& a)
        : e_(e), a_(a), registro_(static_cast<std::size_t>(a.tamano())), anterior_(registro_.size()),
          terminal_(isatty(STDIN_FILENO) != 0) {}

    void correr() {
        for (;;) {
            const std::optional<std::int64_t> i = pedir_registro();
            if (!i) {
                break;
            }
            if (!visitar(*i)) {
                break; // input ended inside the visit
            }
            const std::optional<bool> seguir = si_o_no("Desea continuar? (S,N):");
            if (!seguir || !*seguir) {
                break;
            }
        }
        if (sin_hacer_) {
            throw fallo{rechazo, ""}; // each one was told as it happened
        }
    }

private:
    // A refusal of an answer: told, and asked again on a terminal; through
    // a pipe the run ends, since every later answer would be read against
    // the wrong question.
    void rechazar(const std::string& problema) const {
        if (!terminal_) {
            throw fallo{rechazo, problema};
        }
        decir(problema);
    }

    // A change asked for that was not made: told; through a pipe the run
    // ends, on a terminal it goes on and the exit status tells.
    void no_hecho(const std::string& problema) {
        if (!terminal_) {
            throw fallo{rechazo, problema};
        }
        decir(problema);
        sin_hacer_ = true;
    }

    static void decir(const std::string& problema) {
        std::fflush(stdout); // the lines so far come first when both go to one terminal
        std::fprintf(stderr, "directo: %s\n", mensaje_para_terminal(problema).c_str());
    }

    // "Registro:" until its answer is a slot of the file; nothing when input ends.
    std::optional<std::int64_t> pedir_registro() {
        for (;;) {
            const std::optional<respuesta> r = preguntar_linea("Registro:", largo_corto);
            if (!r) {
                return std::nullopt;
            }
            const std::string_view t = sin_blancos(r->texto);
            std::int64_t n = 0;
            const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (r->cortada || t.empty() || error != std::errc{} || fin != t.data() + t.size()) {
                rechazar("no es un número de registro: " + para_terminal(r->texto));
            } else if (n >= 0 && n < e_.primer_registro) {
                rechazar("no hay registro " + std::string(t) + ": " + numero_primero(e_));
            } else if (n < 0 || indice_de(e_, n) >= a_.cantidad()) {
                rechazar(no_hay_registro(t, a_.cantidad()));
            } else {
                return indice_de(e_, n);
            }
        }
    }

    // A yes/no question until it is answered yes or no; nothing when input ends.
    std::optional<bool> si_o_no(const char* pregunta) {
        for (;;) {
            const std::optional<respuesta> r = preguntar_linea(pregunta, largo_corto);
            if (!r) {
                return std::nullopt;
            }
            const std::string t = en_minusculas(sin_blancos(r->texto));
            if (!r->cortada && (t == "s" || t == "si" || t == "s\xc3\xad" || t == "s\xc3\x8d")) {
                return true;
            }
            if (!r->cortada && (t == "n" || t == "no")) {
                return false;
            }
            rechazar("conteste S o N: " + para_terminal(r->texto));
        }
    }

    void mostrar(const unsigned char* registro) const {
        if (con_estado(e_)) {
            std::printf("estado: %s\n", directo::nombre_estado(estado_de(e_, registro)));
        }
        for (const campo& c : e_.campos) {
            const std::optional<std::string> valor = texto_campo(c, registro);
            std::printf("%s: %s\n", para_terminal(c.nombre).c_str(),
                        valor ? para_terminal(*valor).c_str()
                              : ("? (" + mensaje_para_terminal(sin_valor(c, registro)) + ")").c_str());
        }
    }

    enum class entrada { completa, ninguna, cortada };

    // Asks each field; the answers change `registro` only once all have come.
    entrada ingresar(unsigned char* registro) {
        std::vector<unsigned char> nuevo(registro, registro + a_.tamano());
        bool alguna = false;
        for (const campo& c : e_.campos) {
            for (;;) {
                const std::optional<respuesta> r =
                    preguntar_linea(pregunta_campo(c, nuevo.data()), static_cast<std::size_t>(largo_respuesta(c)));
                if (!r) {
                    return alguna ? entrada::cortada : entrada::ninguna;
                }
                alguna = true;
                if (r->texto.empty()) {
                    break; // the value stays
                }
                const std::string problema =
                    guardar_campo(c, r->texto == respuesta_vacia ? std::string_view{} : r->texto, nuevo.data());
                if (problema.empty()) {
                    break;
                }
                rechazar(problema);
            }
        }
        std::copy(nuevo.begin(), nuevo.end(), registro);
        return entrada::completa;
    }

    // The slot's record lock for one visit.
    class bloqueo {
    public:
        bloqueo(directo::archivo_registros& a, std::int64_t i, bool& con_bloqueos)
            : a_(a), i_(i), que_(con_bloqueos ? bloquear(a, i, 1, stderr) : directo::desenlace::sin_bloqueos) {
            con_bloqueos = que_ != directo::desenlace::sin_bloqueos;
        }
        ~bloqueo() {
            if (que_ == directo::desenlace::hecho) {
                (void)a_.desbloquear(i_);
            }
        }
        bloqueo(const bloqueo&) = delete;
        bloqueo& operator=(const bloqueo&) = delete;
        bloqueo(bloqueo&&) = delete;
        bloqueo& operator=(bloqueo&&) = delete;
        bool en_uso() const { return que_ == directo::desenlace::en_uso; }

    private:
        directo::archivo_registros& a_;
        std::int64_t i_;
        directo::desenlace que_;
    };

    // One visit of slot `i`; false when input ended before its answers did.
    bool visitar(std::int64_t i) {
        const bloqueo b(a_, i, con_bloqueos_);
        if (b.en_uso()) {
            std::puts("Registro en uso!");
            no_hecho("registro " + std::to_string(numero_de(e_, i)) + ": " +
                     razon_resultado({directo::desenlace::en_uso}));
            return true;
        }
        if (const directo::resultado r = a_.leer(i, registro_.data()); !r) {
            no_hecho_error("leer", i, r);
            return true;
        }
        anterior_ = registro_;
        mostrar(registro_.data());
        if (!con_estado(e_)) {
            return editar(i, false);
        }
        switch (estado_de(e_, registro_.data())) {
        case directo::estado::vacio:
            if (!completa(i, ingresar(registro_.data()))) {
                return false;
            }
            poner_estado(e_, registro_.data(), directo::estado::ocupado);
            escribir(i, [&] { return a_.grabar_o_reponer(i, registro_.data(), anterior_.data()); });
            return true;
        case directo::estado::ocupado: {
            mostrar(registro_.data());
            const std::optional<bool> borrar = si_o_no("Desea borrarlo? (S,N):");
            if (!borrar) {
                return false;
            }
            if (!*borrar) {
                return editar(i, true);
            }
            escribir(i, [&] { return marcar(i, directo::estado::borrado); });
            return true;
        }
        case directo::estado::borrado: {
            const std::optional<bool> recuperar = si_o_no("Desea recuperar registro? (S,N):");
            if (!recuperar) {
                return false;
            }
            // Not recovered, it is wiped; where no slot is ever empty it
            // stays deleted.
            if (*recuperar || con_vacio(e_)) {
                escribir(i, [&] { return *recuperar ? marcar(i, directo::estado::ocupado) : vaciar(i); });
            }
            return true;
        }
        default:
            return true; // a status of no meaning here: nothing is done to it
        }
    }

    // Slot `i` (read into anterior_) marked occupied or deleted, its data
    // kept: the classic status byte alone, as the library's loop writes it;
    // a status field with the whole slot, put back should it stop part-way.
    directo::resultado marcar(std::int64_t i, unsigned char estado) {
        if (estado_clasico(e_)) {
            return a_.cambiar_estado(i, estado);
        }
        std::vector<unsigned char> marcado = anterior_;
        poner_estado(e_, marcado.data(), estado);
        return a_.grabar_o_reponer(i, marcado.data(), anterior_.data());
    }

    // Slot `i` made empty: zeros for the classic status, as the library's
    // loop does, else the layout's empty slot.
    directo::resultado vaciar(std::int64_t i) {
        if (estado_clasico(e_)) {
            return a_.inicializar_o_reponer(i, anterior_.data());
        }
        std::vector<unsigned char> vacio(anterior_.size());
        comando::vaciar(e_, vacio.data());
        return a_.grabar_o_reponer(i, vacio.data(), anterior_.data());
    }

    // "Desea editarlo? (S,N):" and, on a yes, the fields, then the write;
    // false when input ended first.
    bool editar(std::int64_t i, bool mostrar_despues) {
        const std::optional<bool> editarlo = si_o_no("Desea editarlo? (S,N):");
        if (!editarlo) {
            return false;
        }
        if (!*editarlo) {
            return true;
        }
        if (!completa(i, ingresar(registro_.data()))) {
            return false;
        }
        if (mostrar_despues) {
            mostrar(registro_.data());
        }
        escribir(i, [&] { return a_.grabar_o_reponer(i, registro_.data(), anterior_.data()); });
        return true;
    }

    // Whether the entry is whole; input that ended after some of its
    // answers is a change asked for and not made.
    bool completa(std::int64_t i, entrada e) {
        if (e == entrada::cortada) {
            no_hecho("la entrada terminó a mitad del registro " + std::to_string(numero_de(e_, i)) + ": no se grabó");
        }
        return e == entrada::completa;
    }

    // Makes a change to slot `i` while the slot is still in the file: a
    // write past the end of a file another program cut short would make it
    // long again, with a hole.
    template <typename cambio> void escribir(std::int64_t i, const cambio& hacer) {
        std::vector<unsigned char> ahora(registro_.size());
        directo::resultado r = a_.leer(i, ahora.data());
        if (r) {
            r = hacer();
        }
        if (!r) {
            no_hecho_error("grabar", i, r);
        }
    }

    // The loop's own words for a slot it could not read or write.
    void no_hecho_error(const char* que, std::int64_t i, const directo::resultado& r) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: no se pudo %s el registro %lld: %s\n", que,
                     static_cast<long long>(numero_de(e_, i)), razon_resultado(r).c_str());
        if (!terminal_) {
            throw fallo{rechazo, ""};
        }
        sin_hacer_ = true;
    }

    const esquema& e_;
    directo::archivo_registros& a_;
    std::vector<unsigned char> registro_;
    std::vector<unsigned char> anterior_; // the slot as read under its lock
    bool terminal_;
    bool con_bloqueos_ = true; // until the file system says it has none
    bool sin_hacer_ = false;   // a change asked for was not made
};

} // namespace

void editar_en_lineas(const esquema& e, directo::archivo_registros& archivo) { dialogo(e, archivo).correr(); }

} // namespace comando
