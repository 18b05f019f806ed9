// Files of a fuzz target: a folder of its own, and whole files read and
// written as bytes.
#ifndef FUZZ_ARCHIVOS_HPP
#define FUZZ_ARCHIVOS_HPP

#include <filesystem>
#include <string>
#include <string_view>

// A new folder under TMPDIR (or /tmp), "NOMBRE-XXXXXX", made at the first
// call and removed with what it holds when the process exits normally (a
// finding leaves it, beside the artifact).
const std::filesystem::path& carpeta_propia(const char* nombre);

// The file's bytes; empty when it cannot be read.
std::string leer(const std::filesystem::path& ruta);

// The file made to hold exactly `bytes` (the same inode when it exists).
void escribir(const std::filesystem::path& ruta, std::string_view bytes);

// Whether anything stands at `ruta` (a dangling link too).
bool existe(const std::filesystem::path& ruta);

#endif
