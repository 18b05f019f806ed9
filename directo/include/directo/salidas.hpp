// Where the library writes for the program, for the whole process: the
// trace lines of slot operations, and its own notices.
#ifndef DIRECTO_SALIDAS_HPP
#define DIRECTO_SALIDAS_HPP

#include <cstdio>

namespace directo {

// Where trace lines go from now on, for the whole process: a stream of the
// caller's, or nowhere when `destino` is null. Standard output until called,
// and again after destino_traza(stdout).
void destino_traza(std::FILE* destino);

// Where the library's own notices go from now on, for the whole process: a
// journal put back, set aside or found unusable (one line each, beginning
// with the name it concerns). Standard error until called; nowhere when
// `destino` is null.
void destino_avisos(std::FILE* destino);

} // namespace directo

#endif
