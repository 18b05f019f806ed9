// exportar --xlsx: the slots as one sheet of a spreadsheet (libxlsxwriter,
// in its constant-memory mode: each row goes to a temporary file as it is
// written). The book is written under a temporary name beside its own and
// takes its name only once whole, so that a failed or killed export leaves
// an earlier file of that name as it was. Cells are typed: numbers as numbers, dates as dates, logical
// values as booleans; a header row in bold, frozen; columns as wide as
// their values.
#include "destinos.hpp"
#include "estados.hpp"
#include "fallo.hpp"
#include "terminal.hpp"
#include "valores.hpp"

#include <directo/formato.hpp>
#include <directo/resultado.hpp>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace comando::destinos {
namespace {

// A sheet's rows, its header included.
constexpr std::int64_t filas_de_hoja = 1048576;

// The integers a double holds exactly.
constexpr std::int64_t entero_exacto = std::int64_t{1} << 53;

// Digits a double gives back as they were written: a decimal of at most
// these many is a number in the sheet, a longer one its text.
constexpr std::size_t cifras_exactas = 15;

std::string razon_xlsx(lxw_error e) {
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "sin memoria";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "no se pudo crear el archivo";
    case LXW_ERROR_CREATING_TMPFILE:
        return "no se pudo crear un archivo temporal";
    default:
        return "libxlsxwriter no pudo escribir la hoja (error " + std::to_string(static_cast<int>(e)) + ")";
    }
}

bool es(const campo& c, std::string_view tipo) { return c.tipo->nombre == tipo; }

// "AAAA-MM-DD" and "AAAA-MM-DDTHH:MM:SS[Z]" as the sheet's date.
bool fecha_de(std::string_view texto, lxw_datetime& d) {
    const auto numero = [&](std::size_t desde, std::size_t largo, int& valor) {
        return desde + largo <= texto.size() &&
               std::from_chars(texto.data() + desde, texto.data() + desde + largo, valor).ptr ==
                   texto.data() + desde + largo;
    };
    d = lxw_datetime{};
    if (!numero(0, 4, d.year) || !numero(5, 2, d.month) || !numero(8, 2, d.day)) {
        return false;
    }
    if (texto.size() > 10) {
        int segundos = 0;
        if (!numero(11, 2, d.hour) || !numero(14, 2, d.min) || !numero(17, 2, segundos)) {
            return false;
        }
        d.sec = segundos;
    }
    return true;
}

// libxlsxwriter tells what goes wrong as it writes the book in lines of its
// own on standard error, in English, naming its temporary files; the
// command tells it once, in its own words. While this lives, standard
// error goes nowhere.
class sin_error_estandar {
public:
    sin_error_estandar() : guardado_(::dup(STDERR_FILENO)) {
        const int nada = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (guardado_ >= 0 && nada >= 0) {
            (void)::dup2(nada, STDERR_FILENO);
        }
        if (nada >= 0) {
            ::close(nada);
        }
    }
    sin_error_estandar(const sin_error_estandar&) = delete;
    sin_error_estandar& operator=(const sin_error_estandar&) = delete;
    sin_error_estandar(sin_error_estandar&&) = delete;
    sin_error_estandar& operator=(sin_error_estandar&&) = delete;
    ~sin_error_estandar() {
        if (guardado_ >= 0) {
            std::fflush(stderr);
            (void)::dup2(guardado_, STDERR_FILENO);
            ::close(guardado_);
        }
    }

private:
    int guardado_;
};

class destino_en_xlsx final : public destino_filas {
public:
    explicit destino_en_xlsx(const opciones_destino& o) : o_(o) {}
    destino_en_xlsx(const destino_en_xlsx&) = delete;
    destino_en_xlsx& operator=(const destino_en_xlsx&) = delete;
    destino_en_xlsx(destino_en_xlsx&&) = delete;
    destino_en_xlsx& operator=(destino_en_xlsx&&) = delete;
    // Unless it closed, nothing was written: the sheet is dropped with its
    // temporary files.
    ~destino_en_xlsx() override {
        if (libro_ != nullptr) {
            lxw_workbook_free(libro_);
        }
        if (!temporal_.empty()) {
            (void)::unlink(temporal_.c_str()); // nothing to tell: the book never took its name
        }
    }

    void comprobar(const std::string& datos) const override {
        struct stat a {};
        struct stat b {};
        if (::stat(o_.donde.c_str(), &b) == 0) {
            if (::stat(datos.c_str(), &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
                throw fallo{rechazo, o_.donde + ": es el mismo archivo de datos; no se modifica"};
            }
            if (!o_.reemplazar) {
                throw fallo{rechazo, o_.donde + ": ya existe; no se modifica (--reemplazar lo rehace)"};
            }
        }
    }

    void cabe(std::int64_t filas) const override {
        if (filas + 1 > filas_de_hoja) {
            throw fallo{rechazo, o_.donde + ": " + std::to_string(filas) + " filas no caben en una hoja, que tiene " +
                                     std::to_string(filas_de_hoja) + " con la de cabecera; no se exporta nada"};
        }
    }

    std::optional<std::string> sin_valor(const campo& c, const unsigned char* registro) override {
        std::string texto;
        if (!agregar_texto(texto, c, registro)) {
            return revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor de su tipo");
        }
        return std::nullopt;
    }

    void abrir(const esquema& e) override {
        e_ = &e;
        lxw_workbook_options opciones{};
        opciones.constant_memory = LXW_TRUE;
        crear_temporal();
        libro_ = workbook_new_opt(temporal_.c_str(), &opciones);
        if (libro_ == nullptr) {
            throw fallo{rechazo, o_.donde + ": " + razon_xlsx(LXW_ERROR_MEMORY_MALLOC_FAILED)};
        }
        hoja_ = workbook_add_worksheet(libro_, nullptr);
        negrita_ = workbook_add_format(libro_);
        format_set_bold(negrita_);
        dia_ = workbook_add_format(libro_);
        format_set_num_format(dia_, "yyyy-mm-dd");
        momento_ = workbook_add_format(libro_);
        format_set_num_format(momento_, "yyyy-mm-dd hh:mm:ss");
        std::vector<std::string> titulos{"registro"};
        if (con_estado(e)) {
            titulos.emplace_back("estado");
        }
        for (const campo& c : e.campos) {
            titulos.push_back(c.nombre);
        }
        anchos_.assign(titulos.size(), 0);
        for (std::size_t j = 0; j < titulos.size(); ++j) {
            poner_texto(0, j, titulos[j], negrita_);
        }
        worksheet_freeze_panes(hoja_, 1, 0);
    }

    std::optional<std::string> fila(std::int64_t indice, unsigned char estado, const unsigned char* registro) override {
        ++filas_;
        const auto f = static_cast<lxw_row_t>(filas_);
        std::size_t j = 0;
        numero(f, j++, static_cast<double>(indice), std::to_string(indice).size());
        if (con_estado(*e_)) {
            poner_texto(f, j++, directo::nombre_estado(estado), nullptr);
        }
        for (const campo& c : e_->campos) {
            texto_.clear();
            if (!agregar_texto(texto_, c, registro)) {
                if (!o_.tolerante) {
                    return revisar(c, registro).value_or("el campo " + c.nombre + " no tiene un valor de su tipo");
                }
                ++j; // a blank cell
                continue;
            }
            celda(f, j++, c);
        }
        return std::nullopt;
    }

    std::int64_t terminar() override {
        for (std::size_t j = 0; j < anchos_.size(); ++j) {
            const double ancho = static_cast<double>(std::min<std::size_t>(anchos_[j], 60)) + 2;
            worksheet_set_column(hoja_, static_cast<lxw_col_t>(j), static_cast<lxw_col_t>(j), ancho, nullptr);
        }
        lxw_workbook* libro = libro_;
        libro_ = nullptr; // closed, and freed, whatever the close answers
        lxw_error e = LXW_NO_ERROR;
        int error = 0; // what the system said of the write that failed, if one did
        {
            const sin_error_estandar callado;
            errno = 0;
            e = workbook_close(libro);
            error = errno;
        }
        if (e != LXW_NO_ERROR) {
            // A write the system refused is told by the system's reason.
            const std::string razon = error != 0 && e != LXW_ERROR_MEMORY_MALLOC_FAILED
                                          ? "no se pudo escribir la hoja: " + directo::razon_sistema(error)
                                          : razon_xlsx(e);
            throw fallo{rechazo, o_.donde + ": " + razon + "; no se exporta nada"};
        }
        dar_nombre();
        return filas_;
    }

private:
    // A new file beside the book's name, with the mode a file made by name
    // would have.
    void crear_temporal() {
        const std::filesystem::path donde(o_.donde);
        std::string plantilla = (donde.parent_path() / ("." + donde.filename().string() + ".directo-XXXXXX")).string();
        const int fd = ::mkstemp(plantilla.data());
        if (fd < 0) {
            throw fallo{rechazo, o_.donde + ": " + directo::razon_sistema(errno) + "; no se exporta nada"};
        }
        temporal_ = plantilla;
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        (void)::fchmod(fd, 0666 & ~mascara); // at worst the book is the user's alone
        ::close(fd);
    }

    // The whole book takes its name: over an earlier file only with
    // --reemplazar; without it, never over one that appeared meanwhile.
    void dar_nombre() {
        const bool hecho = o_.reemplazar ? ::rename(temporal_.c_str(), o_.donde.c_str()) == 0
                                         : ::link(temporal_.c_str(), o_.donde.c_str()) == 0;
        const int error = errno;
        if (!hecho) {
            if (!o_.reemplazar && error == EEXIST) {
                throw fallo{rechazo, o_.donde + ": ya existe; no se modifica (--reemplazar lo rehace)"};
            }
            throw fallo{rechazo, o_.donde + ": " + directo::razon_sistema(error) + "; no se exporta nada"};
        }
        if (!o_.reemplazar) {
            (void)::unlink(temporal_.c_str()); // the book has its name; this one is a second link
        }
        temporal_.clear();
    }

    void poner_texto(lxw_row_t f, std::size_t j, const std::string& texto, lxw_format* formato) {
        worksheet_write_string(hoja_, f, static_cast<lxw_col_t>(j), texto.c_str(), formato);
        medir(j, columnas_de_texto(texto));
    }

    void numero(lxw_row_t f, std::size_t j, double valor, std::size_t ancho) {
        worksheet_write_number(hoja_, f, static_cast<lxw_col_t>(j), valor, nullptr);
        medir(j, ancho);
    }

    void medir(std::size_t j, std::size_t ancho) { anchos_[j] = std::max(anchos_[j], ancho); }

    static std::size_t columnas_de_texto(std::string_view texto) {
        std::size_t n = 0;
        for (const char b : texto) {
            n += (static_cast<unsigned char>(b) & 0xC0) != 0x80 ? 1 : 0; // each UTF-8 character once
        }
        return n;
    }

    // The field's value, as listar's text gives it, in a cell of its type.
    void celda(lxw_row_t f, std::size_t j, const campo& c) {
        const std::string& t = texto_;
        if (t.empty() && !es(c, "texto")) {
            return; // no value (a date that is none, an unknown flag, a dBASE number never given): a blank cell
        }
        if (es(c, "entero")) {
            std::int64_t v = 0;
            if (std::from_chars(t.data(), t.data() + t.size(), v).ptr == t.data() + t.size() && v <= entero_exacto &&
                v >= -entero_exacto) {
                numero(f, j, static_cast<double>(v), t.size());
                return;
            }
        } else if (es(c, "real")) {
            const double v = std::strtod(t.c_str(), nullptr);
            if (std::isfinite(v)) {
                numero(f, j, v, t.size());
                return;
            }
        } else if (es(c, "decimal")) {
            const auto cifras = static_cast<std::size_t>(
                std::count_if(t.begin(), t.end(), [](char b) { return b >= '0' && b <= '9'; }));
            if (cifras <= cifras_exactas) {
                numero(f, j, std::strtod(t.c_str(), nullptr), t.size());
                return;
            }
        } else if (es(c, "fecha")) {
            lxw_datetime d{};
            if (fecha_de(t, d)) {
                worksheet_write_datetime(hoja_, f, static_cast<lxw_col_t>(j), &d, t.size() > 10 ? momento_ : dia_);
                medir(j, t.size() > 10 ? 19 : 10);
                return;
            }
        } else if (es(c, "lógico")) {
            worksheet_write_boolean(hoja_, f, static_cast<lxw_col_t>(j), t == "true" ? 1 : 0, nullptr);
            medir(j, 5);
            return;
        }
        poner_texto(f, j, t, nullptr);
    }

    const opciones_destino& o_;
    const esquema* e_ = nullptr;
    lxw_workbook* libro_ = nullptr;
    lxw_worksheet* hoja_ = nullptr;
    lxw_format* negrita_ = nullptr;
    lxw_format* dia_ = nullptr;
    lxw_format* momento_ = nullptr;
    std::vector<std::size_t> anchos_; // each column's widest value, in characters
    std::string texto_;
    std::int64_t filas_ = 0;
    std::string temporal_; // the book's name until it is whole; empty once it has its own
};

} // namespace

std::unique_ptr<destino_filas> destino_xlsx(const opciones_destino& o) { return std::make_unique<destino_en_xlsx>(o); }

} // namespace comando::destinos
