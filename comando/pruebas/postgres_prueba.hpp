// What the PostgreSQL tests share: a failure a call throws, and a query's
// rows read with libpq alone.
#ifndef COMANDO_PRUEBAS_POSTGRES_PRUEBA_HPP
#define COMANDO_PRUEBAS_POSTGRES_PRUEBA_HPP

#include "fallo.hpp"
#include "postgres.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace postgres_prueba {

using comando::postgres;

using valor = std::optional<std::string>;
using filas = std::vector<std::vector<valor>>;

// What `f` throws, or a failure of the test if it throws nothing.
inline comando::fallo fallo_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const comando::fallo& error) {
        return error;
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// A query's rows read with libpq alone, as text, NULL as no value.
inline filas consultar(const postgres& c, const std::string& sql) {
    PGresult* r = PQexec(c.pg(), sql.c_str());
    filas leidas;
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<valor>& fila = leidas.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j) {
            fila.push_back(
                PQgetisnull(r, i, j) != 0
                    ? valor()
                    : valor(std::string(PQgetvalue(r, i, j), static_cast<std::size_t>(PQgetlength(r, i, j)))));
        }
    }
    PQclear(r);
    return leidas;
}

inline bool existe(const postgres& c, const std::string& tabla) { return c.existe_tabla(tabla); }

inline const std::vector<std::string> nombres_hostiles = {
    "cliente",      "con espacio", "comilla\"doble", "comilla'simple", "\"; DROP TABLE x; --",
    "barra\\atras", "ñandú ✓",     "MAYUSCULA",      "punto.y,coma;",  "tab\tsalto\nfin",
};

} // namespace postgres_prueba

#endif
