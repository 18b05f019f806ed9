/*
 * Carries a failure to SQLite: what rechazar throws, proteger catches and passes to informar,
 * which leaves the words on the handle and in the context.
 */
#include "tabla_abierta.hpp"

namespace comando::sql {

void guardar_error(contexto_modulo* contexto, const std::string& mensaje) {
    if (contexto != nullptr) {
        contexto->ultimo_error = mensaje;
    }
}

int informar(sqlite3_vtab* vt, contexto_modulo* contexto, int codigo, const std::string& mensaje) {
    sqlite3_free(vt->zErrMsg);
    // SQLite frees this with sqlite3_free, so it must come from its allocator; "%s" keeps a % in a
    // file name literal.
    vt->zErrMsg = sqlite3_mprintf("%s", mensaje.c_str());
    guardar_error(contexto, mensaje);
    return codigo;
}

std::string sin_palabras(const std::string& archivo) {
    // No operation failed here: the result is built only for its wording.
    return archivo + ": " + razon_resultado(directo::resultado{directo::desenlace::con_diario, 0});
}

[[noreturn]] void rechazar(const tabla& t, std::int64_t indice, const std::string& razon, int codigo) {
    throw error_sql{codigo, t.archivo.nombre() + ": registro " + std::to_string(numero_de(t.e, indice)) + ": " + razon};
}

} // namespace comando::sql
