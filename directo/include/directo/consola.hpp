// Console prompts: one answer line of standard input per prompt, each prompt
// on a line of its own on standard output.
#ifndef DIRECTO_CONSOLA_HPP
#define DIRECTO_CONSOLA_HPP

#include <cstdint>

namespace directo {

// Prints `prompt` on a line of its own and reads one line of standard input
// into `buffer`: zero-terminated, at most `largo` - 2 characters, every byte
// after the text zero up to `largo` bytes. The rest of a longer line is
// dropped, so each call consumes exactly one input line.
void ingreso_cadena(char* buffer, const char* prompt, std::int32_t largo);

// Asks a question; returns the first character of the answer with a-z turned
// into A-Z, or 0 for an empty answer. Callers take 'S' as yes.
char preguntar(const char* prompt);

// Asks for a number: the answer (at most 8 characters) converted as strtol
// does in base 10; 0 when it has no leading digits.
std::int32_t ingreso_entero(const char* prompt);

// True when the last answer asked for never came because standard input had
// ended (the read got no character at all). A last line without a line end
// is still an answer.
bool entrada_terminada();

} // namespace directo

#endif
