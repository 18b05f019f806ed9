#include "armado.hpp"
#include "postgres.hpp"
#include "tabla_postgres.hpp"

#include <csv.h>

#include <algorithm>
#include <string_view>

namespace comando {
namespace {

// Type OIDs fixed in every PostgreSQL catalog.
constexpr Oid tipo_boolean = 16;
constexpr Oid tipo_bytea = 17;
constexpr Oid tipo_real = 700;
constexpr Oid tipo_double = 701;
constexpr Oid tipo_date = 1082;
constexpr Oid tipo_timestamp = 1114;
constexpr Oid tipo_timestamptz = 1184;

// A date or time ("2026-12-23", "2026-12-23 11:47:25", "+00" after a zoned
// one) in the form `listar` writes for field `f`, when it holds dates (its
// record's fecha_iso); otherwise whole, zoned ones in UTC with a final Z.
std::string_view como_fecha(Oid tipo, const campo* f, std::string_view v, std::string& tampon) {
    tampon.assign(v);
    const bool zona = tipo == tipo_timestamptz && tampon.ends_with("+00");
    if (zona) {
        tampon.resize(tampon.size() - 3);
    }
    // The blank between the date and the time; any year's width.
    if (const std::size_t blanco = tampon.find(' '); blanco != std::string::npos && blanco + 1 < tampon.size() &&
                                                     tampon[blanco + 1] >= '0' && tampon[blanco + 1] <= '9') {
        tampon[blanco] = 'T';
    }
    if ((f == nullptr || !f->tipo->fecha_iso(*f, tampon, tipo == tipo_date)) && zona) {
        tampon += 'Z';
    }
    return tampon;
}

// A value in the form `listar` writes it for field `f` (none for registro,
// estado or a column of no field), from the server's text form.
std::string_view como_listar(Oid tipo, const campo* f, std::string_view v, std::string& tampon) {
    switch (tipo) {
    case tipo_boolean:
        return v == "t" ? "true" : "false";
    case tipo_bytea:
        return v.starts_with("\\x") ? v.substr(2) : v;
    case tipo_real:
    case tipo_double:
        return v == "NaN" ? "nan" : v == "Infinity" ? "inf" : v == "-Infinity" ? "-inf" : v;
    case tipo_date:
    case tipo_timestamp:
    case tipo_timestamptz:
        return como_fecha(tipo, f, v, tampon);
    default:
        return v;
    }
}

// Whether a type's text form is not the one listar writes (como_listar).
bool se_convierte(Oid tipo) {
    return tipo == tipo_boolean || tipo == tipo_bytea || tipo == tipo_real || tipo == tipo_double ||
           tipo == tipo_date || tipo == tipo_timestamp || tipo == tipo_timestamptz;
}

// `valor` quoted for CSV (libcsv's writer), then a comma or a line end.
void agregar(std::string& csv, std::string_view valor, bool ultimo) {
    const std::size_t inicio = csv.size();
    csv.resize(inicio + 2 * valor.size() + 2);
    const std::size_t escritos = csv_write(csv.data() + inicio, csv.size() - inicio, valor.data(), valor.size());
    csv.resize(inicio + escritos);
    csv += ultimo ? '\n' : ',';
}

// The CSV handed on a megabyte at a time.
class tandas {
public:
    explicit tandas(const std::function<void(std::string_view)>& escribir) : escribir_(escribir) {}
    std::string& texto() { return tanda_; }
    void pasar(bool todo = false) {
        if (todo || tanda_.size() >= (std::size_t{1} << 20U)) {
            escribir_(tanda_);
            tanda_.clear();
        }
    }

private:
    const std::function<void(std::string_view)>& escribir_;
    std::string tanda_;
};

// The table as the server writes it in CSV, for columns that need no
// conversion: no row is taken apart and put together again.
void copiada(const postgres& c, const std::string& tabla, const columnas_leidas& columnas, tandas& salida,
             tabla_csv& t) {
    std::int64_t linea = 1;
    bool cabecera = true;
    copiar_tabla_csv(c, tabla, columnas, "registro", [&](std::string_view fila) {
        if (!cabecera) {
            t.inicios.push_back(linea);
        }
        cabecera = false;
        linea += std::count(fila.begin(), fila.end(), '\n');
        salida.texto() += fila;
        salida.pasar();
    });
}

// The table a row at a time, each value brought to the form listar writes.
void convertida(const postgres& c, const std::string& tabla, const columnas_leidas& columnas, const esquema& e,
                tandas& salida, tabla_csv& t) {
    std::vector<const campo*> campos; // each column's field, by name
    for (std::size_t i = 0; i < columnas.nombres.size(); ++i) {
        const std::string& nombre = columnas.nombres[i];
        const auto f =
            std::find_if(e.campos.begin(), e.campos.end(), [&](const campo& x) { return x.nombre == nombre; });
        campos.push_back(f == e.campos.end() ? nullptr : &*f);
        agregar(salida.texto(), nombre, i + 1 == columnas.nombres.size());
    }
    std::int64_t linea = 2;
    std::string tampon;
    leer_tabla(c, tabla, "registro", [&](const columnas_leidas& de, const fila_leida& fila) {
        t.inicios.push_back(linea);
        for (std::size_t i = 0; i < fila.size(); ++i) {
            const std::string_view v = fila[i] ? como_listar(de.tipos[i], campos[i], *fila[i], tampon) : "";
            linea += std::count(v.begin(), v.end(), '\n');
            agregar(salida.texto(), v, i + 1 == fila.size());
        }
        ++linea;
        salida.pasar();
    });
}

} // namespace

tabla_csv leer_tabla_csv(const std::string& conexion, const std::string& tabla, const esquema& e,
                         const std::function<void(std::string_view)>& escribir) {
    const postgres c(conexion);
    // The server's output forms the conversions above expect.
    c.ejecutar("SET DateStyle = ISO; SET TimeZone = UTC; SET bytea_output = hex; SET extra_float_digits = 1");
    const columnas_leidas columnas = columnas_de_tabla(c, tabla);
    tabla_csv t;
    tandas salida(escribir);
    if (std::none_of(columnas.tipos.begin(), columnas.tipos.end(), se_convierte)) {
        copiada(c, tabla, columnas, salida, t);
    } else {
        convertida(c, tabla, columnas, e, salida, t);
    }
    salida.pasar(true);
    return t;
}

std::int64_t fila_de_linea(const tabla_csv& t, std::int64_t linea) {
    return std::upper_bound(t.inicios.begin(), t.inicios.end(), linea) - t.inicios.begin();
}

} // namespace comando

namespace comando::fuentes {
namespace {

// The table's rows, through the CSV reader, from a temporary file of their
// CSV, written as the rows come; a problem is named by the table's row.
class fuente_en_tabla final : public fuente_filas {
public:
    fuente_en_tabla(const esquema& e, std::int64_t registros, const opciones_fuente& o)
        : nombre_(para_terminal(o.tabla)) {
        entrada en = entrada_temporal("postgres");
        tabla_ = leer_tabla_csv(o.postgres, o.tabla, e, [&](std::string_view texto) { escribir_en(en, texto); });
        csv_ = fuente_csv(e, registros, o, std::move(en));
    }

    void leer(receptor_filas& r) override { csv_->leer(r); }
    std::string lugar(std::int64_t linea) const override {
        const std::int64_t fila = fila_de_linea(tabla_, linea);
        return fila == 0 ? "tabla " + nombre_ : "fila " + std::to_string(fila);
    }
    std::int64_t tamano() const override { return csv_->tamano(); }
    std::int64_t leido() const override { return csv_->leido(); }

private:
    tabla_csv tabla_;
    std::string nombre_;
    std::unique_ptr<fuente_en_archivo> csv_;
};

} // namespace

std::unique_ptr<fuente_filas> fuente_postgres(const esquema& e, std::int64_t registros, const opciones_fuente& o) {
    return std::make_unique<fuente_en_tabla>(e, registros, o);
}

} // namespace comando::fuentes
