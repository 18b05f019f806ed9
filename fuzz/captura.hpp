// Standard input from a buffer and standard output and error into strings,
// for one run of the code under test.
#ifndef FUZZ_CAPTURA_HPP
#define FUZZ_CAPTURA_HPP

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

struct salidas {
    std::string salida;
    std::string errores;
};

// Runs `trabajo` with `entrada` as the whole of standard input.
salidas capturar(std::string_view entrada, const std::function<void()>& trabajo);

// Stops the fuzzer with a finding when `condicion` does not hold.
void exigir(bool condicion, const char* que);

// The same, with what was seen: `detalle` is printed too.
void exigir(bool condicion, const char* que, const std::string& detalle);

// Bytes as a finding shows them: two lowercase hexadecimal digits each.
std::string hexadecimal(const void* bytes, std::size_t largo);
inline std::string hexadecimal(std::string_view bytes) { return hexadecimal(bytes.data(), bytes.size()); }

#endif
