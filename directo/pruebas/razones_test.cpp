// The words of a failed system call, as every program of the suite gives them.
#include "directo/resultado.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(Razones, SystemErrors) {
    struct caso {
        int numero;
        const char* razon;
    };
    // EACCES and EPERM share the same words, so the text alone does not tell which of the two
    // errors occurred.
    const caso casos[] = {
        {ENOENT, "no existe"},
        {EACCES, "permiso denegado"},
        {EPERM, "permiso denegado"},
        {EISDIR, "es una carpeta"},
        {ENOSPC, "no queda espacio en el disco"},
        {EROFS, "sistema de archivos de solo lectura"},
        {ELOOP, "demasiados enlaces simbolicos"},
        {EEXIST, "ya existe"},
        {ENAMETOOLONG, "nombre demasiado largo"},
    };
    for (const caso& c : casos) {
        EXPECT_EQ(directo::razon_sistema(c.numero), c.razon) << c.numero;
    }
    // An error without words of its own gets a general prefix and the system's text. The expected
    // value calls strerror because that text can vary with platform and locale.
    EXPECT_EQ(directo::razon_sistema(EHOSTUNREACH), std::string("error del sistema: ") + std::strerror(EHOSTUNREACH));
}

} // namespace
