// exportar --postgres: the slots as rows of a new PostgreSQL table, in one
// transaction: CREATE TABLE with the columns and names of the SQLite export
// (`registro` the primary key, `estado` unless the layout has no status
// byte, then the fields, each in a column of its own type), the rows by
// COPY FROM STDIN, and COMMIT only at the end.
#include "destinos.hpp"
#include "estados.hpp"
#include "postgres.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace comando::destinos {
namespace {

std::vector<columna_postgres> columnas_de(const esquema& e) {
    std::vector<columna_postgres> columnas{{"registro", "integer", true}};
    if (con_estado(e)) {
        columnas.push_back({"estado", "text", false}); // every slot of a layout without one is a record
    }
    for (const campo& c : e.campos) {
        columnas.push_back({c.nombre, tipo_postgres(c), false});
    }
    return columnas;
}

std::vector<std::string> nombres_de(const std::vector<columna_postgres>& columnas) {
    std::vector<std::string> nombres;
    nombres.reserve(columnas.size());
    for (const columna_postgres& c : columnas) {
        nombres.push_back(c.nombre);
    }
    return nombres;
}

// An integer in the text form COPY reads.
void entero(copia_postgres& copia, std::int64_t n) {
    std::array<char, 24> texto{};
    const char* const fin = std::to_chars(texto.data(), texto.data() + texto.size(), n).ptr;
    copia.valor(std::string_view(texto.data(), static_cast<std::size_t>(fin - texto.data())));
}

class destino_en_postgres final : public destino_filas {
public:
    explicit destino_en_postgres(const opciones_destino& o) : o_(o) {}

    // Nothing of the server is a file the data file could be.
    void comprobar(const std::string& /*datos*/) const override {}

    std::optional<std::string> sin_valor(const campo& c, const unsigned char* registro) override {
        return sin_valor_postgres(c, registro, apoyo_);
    }

    void abrir(const esquema& e) override {
        e_ = &e;
        c_ = std::make_unique<postgres>(o_.donde);
        t_ = std::make_unique<transaccion_postgres>(*c_);
        const std::vector<columna_postgres> columnas = columnas_de(e);
        crear_tabla(*c_, o_.tabla, columnas, o_.reemplazar);
        copia_ = std::make_unique<copia_postgres>(*c_, o_.tabla, nombres_de(columnas));
    }

    std::optional<std::string> fila(std::int64_t indice, unsigned char estado, const unsigned char* registro) override {
        copia_postgres& copia = *copia_;
        entero(copia, indice);
        if (con_estado(*e_)) {
            copia.valor(directo::nombre_estado(estado));
        }
        for (const campo& c : e_->campos) {
            apoyo_.clear();
            switch (agregar_postgres(apoyo_, c, registro)) {
            case forma_postgres::valor:
                copia.valor(apoyo_);
                break;
            case forma_postgres::nulo:
                copia.nulo();
                break;
            case forma_postgres::ninguno:
                if (o_.tolerante) {
                    copia.nulo();
                    break;
                }
                // Exportar checked every slot before it began, so only a slot
                // changed since comes here; the copy, and the row begun, are
                // abandoned with the export.
                return sin_valor_postgres(c, registro, apoyo_);
            }
        }
        copia.fin_de_fila();
        return std::nullopt;
    }

    std::int64_t terminar() override {
        const std::int64_t filas = copia_->terminar();
        copia_.reset();
        t_->confirmar();
        return filas;
    }

private:
    const opciones_destino& o_;
    const esquema* e_ = nullptr;
    // Gone in this order, the last first: the copy abandoned, the
    // transaction rolled back, the connection closed.
    std::unique_ptr<postgres> c_;
    std::unique_ptr<transaccion_postgres> t_;
    std::unique_ptr<copia_postgres> copia_;
    std::string apoyo_; // a value's text, reused
};

} // namespace

std::unique_ptr<destino_filas> destino_postgres(const opciones_destino& o) {
    return std::make_unique<destino_en_postgres>(o);
}

} // namespace comando::destinos
