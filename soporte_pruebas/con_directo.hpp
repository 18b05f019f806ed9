// For the tests of the directo command: a fixture that runs the real program
// (DIRECTO, its path, defined by the test's target) in a folder of its own,
// with the files it is given.
#ifndef SOPORTE_CON_DIRECTO_HPP
#define SOPORTE_CON_DIRECTO_HPP

#include "soporte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace soporte {

class con_directo : public testing::Test {
protected:
    directorio_temporal dir;

    // `directo` with `argumentos`, `entrada` on its standard input, in `dir`.
    resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    void escribir(const std::string& nombre, const std::string& bytes) const { escribir_bytes(dir / nombre, bytes); }
    std::string bytes(const std::string& nombre) const { return leer_bytes(dir / nombre); }
};

} // namespace soporte

#endif
