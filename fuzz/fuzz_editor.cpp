// The editor's model (directo editar) driven by keys, as its screen turns
// them into calls: moves, filters, searches, sorts and counts in the
// background, deletes, recoveries, wipes, copies, undos, forms typed into
// and saved or left, slots added; and between the keys, what other
// programs do: hold a slot's lock, write a slot, cut the file short or add
// to it, and make a write fail. The slots are held in memory, as the
// editor's tests hold them; the first bytes pick the layout (the client
// file's, graba_clientes's with no status byte, or one of fields of any
// type and option, catalogo.hpp) and the slots' bytes.
//
// After every key: the cursor is on a slot of the file and on screen (while
// no other program has written or cut the file), or nowhere when no row
// passes the filter; a slot is written only while the
// editor holds its lock, and only with status 0, 1 or 2 (or one a slot
// held, carried over by a copy or an undo); no lock is held
// but the open form's; a form saved writes fields that pass the check
// (those left as they were keep their bytes, and so does every byte no
// field describes); a failed save changes nothing.
#include "captura.hpp"
#include "catalogo.hpp"
#include "editar_modelo.hpp"
#include "valores.hpp"

#include <directo/archivo.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

class lector {
public:
    lector(const std::uint8_t* datos, std::size_t largo) : datos_(datos), largo_(largo) {}
    bool queda() const { return i_ < largo_; }
    unsigned byte() { return i_ < largo_ ? datos_[i_++] : 0U; }
    std::string texto() {
        std::string s;
        for (unsigned n = byte() % 12; n > 0 && queda(); --n) {
            s += static_cast<char>(byte());
        }
        return s;
    }
    bytes slot(std::size_t n) {
        bytes s(n);
        for (unsigned char& b : s) {
            b = static_cast<unsigned char>(byte());
        }
        return s;
    }

private:
    const std::uint8_t* datos_;
    std::size_t largo_;
    std::size_t i_ = 0;
};

// Slots in memory, with the checks of what the editor may do to them.
class memoria final : public comando::fuente_registros {
public:
    memoria(std::int32_t cantidad, std::int32_t tamano, bool con_estado)
        : fin(cantidad), cantidad_(cantidad), tamano_(tamano), con_estado_(con_estado) {}

    std::map<std::int32_t, bytes> slots;
    std::set<std::int32_t> ajenos;   // held by another program
    std::set<std::int32_t> mios;     // held by the editor
    std::int32_t fin;                // the slots the file holds now
    bool falla = false;              // the next writes fail
    std::set<unsigned char> tenidos; // the statuses slots have held

    bytes slot(std::int32_t i) const {
        const auto s = slots.find(i);
        return s == slots.end() ? bytes(static_cast<std::size_t>(tamano_)) : s->second;
    }

    std::int32_t cantidad() const override { return cantidad_; }
    std::int32_t tamano() const override { return tamano_; }
    directo::resultado leer(std::int32_t i, std::int32_t n, unsigned char* r, std::int32_t& hechos) override {
        for (hechos = 0; hechos < n; ++hechos) {
            if (i + hechos < 0 || i + hechos >= fin) {
                return {directo::desenlace::fuera_del_archivo};
            }
            const bytes s = slot(i + hechos);
            std::memcpy(r + static_cast<std::size_t>(hechos) * s.size(), s.data(), s.size());
        }
        return {};
    }
    directo::resultado grabar(std::int32_t i, const unsigned char* r, const unsigned char* /*anterior*/) override {
        escritura(i, r[0]);
        exigir(i < fin, "no slot is written past the file's end", std::to_string(i));
        if (falla) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        slots[i].assign(r, r + tamano_);
        return {};
    }
    directo::resultado cambiar_estado(std::int32_t i, unsigned char nuevo) override {
        exigir(con_estado_, "no status changed in a layout without a status byte");
        escritura(i, nuevo);
        exigir(i < fin, "no slot is written past the file's end", std::to_string(i));
        if (falla) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        bytes s = slot(i);
        s[0] = nuevo;
        slots[i] = s;
        return {};
    }
    directo::resultado agregar(std::int32_t i, const unsigned char* r) override {
        escritura(i, r[0]);
        if (i != fin) {
            return {directo::desenlace::en_uso};
        }
        if (falla) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        slots[i].assign(r, r + tamano_);
        ++fin;
        return {};
    }
    directo::resultado bloquear(std::int32_t i) override {
        if (ajenos.count(i) != 0) {
            return {directo::desenlace::en_uso};
        }
        exigir(mios.insert(i).second, "a slot is locked once at a time", std::to_string(i));
        return {};
    }
    directo::resultado desbloquear(std::int32_t i) override {
        mios.erase(i);
        return {};
    }
    directo::resultado probar_bloqueo(std::int32_t i, bool& tomado) override {
        tomado = ajenos.count(i) != 0;
        return {};
    }

private:
    // A status the editor does not know is only carried over from a slot
    // that held it (by a copy, or an undo): never made up.
    void escritura(std::int32_t i, unsigned char estado) const {
        exigir(mios.count(i) != 0, "no slot is written without its lock", std::to_string(i));
        exigir(!con_estado_ || estado <= directo::estado::borrado || tenidos.count(estado) != 0,
               "status bytes written are 0, 1 or 2, or one a slot held", std::to_string(estado));
    }

    std::int32_t cantidad_;
    std::int32_t tamano_;
    bool con_estado_;
};

struct reloj {
    std::chrono::steady_clock::time_point t{};
    comando::editor::reloj funcion() {
        return [this] { return t; };
    }
};

// With FUZZ_TRAZA set, each key and the state after it on standard error:
// to follow a finding.
void trazar(const comando::editor& m, unsigned tecla, bool en_forma) {
    static const bool trazando = std::getenv("FUZZ_TRAZA") != nullptr;
    if (!trazando) {
        return;
    }
    std::fprintf(stderr, "%s %u: cursor %d of %d, rows", en_forma ? "form key" : "key", tecla, m.cursor(),
                 m.cantidad());
    for (const comando::fila_tabla& f : m.filas()) {
        std::fprintf(stderr, " %d", f.indice);
    }
    std::fprintf(stderr, " [%s]\n", m.mensaje().c_str());
}

// The cursor on a slot of the file, or nowhere; the rows on screen slots
// of the file, each once. Unless another program has written or cut the
// file meanwhile (then a slot may leave the filter under the cursor, or
// the file under both), the cursor's row is on screen.
void cursor_in_range(const comando::editor& m, bool sin_ajenos) {
    const std::int32_t c = m.cursor();
    exigir(c >= -1 && c < m.cantidad(), "the cursor is on a slot of the file, or nowhere", std::to_string(c));
    std::set<std::int32_t> vistos;
    for (const comando::fila_tabla& f : m.filas()) {
        exigir(f.indice >= 0 && f.indice < m.cantidad() && vistos.insert(f.indice).second,
               "the rows on screen are slots of the file, each once", std::to_string(f.indice));
    }
    exigir(c == -1 || vistos.count(c) != 0 || !sin_ajenos, "the cursor's row is on screen", std::to_string(c));
}

// The form saved: what it may have written, against what the slot held.
void saved_as_a_form_saves(const comando::esquema& e, const memoria& f, const comando::formulario& forma,
                           const bytes& antes, bool grabado) {
    const bytes despues = f.slot(forma.indice);
    if (!grabado) {
        exigir(despues == antes, "a failed save changes nothing", std::to_string(forma.indice));
        return;
    }
    if ((despues == antes && !forma.al_final) || (!forma.al_final && antes != forma.leido)) {
        // Saved unchanged, nothing written; or the slot changed under the
        // form's lock, as only another program's truncation does.
        return;
    }
    std::vector<bool> descrito(despues.size(), false);
    for (std::size_t i = 0; i < e.campos.size(); ++i) {
        const comando::campo& c = e.campos[i];
        std::fill_n(descrito.begin() + c.desplazamiento, c.largo, true);
        const bool igual = std::equal(despues.begin() + c.desplazamiento, despues.begin() + c.desplazamiento + c.largo,
                                      forma.leido.begin() + c.desplazamiento);
        exigir(igual || !comando::revisar(c, despues.data()), "a field a form writes passes the check", c.nombre);
        // An empty slot's form shows the values of zero bytes: what it saves
        // shows as the form did.
        const bool vacio =
            forma.al_final || (e.estado == comando::estado_registro::byte && forma.leido[0] == directo::estado::vacio);
        std::string visto;
        exigir(!vacio || (comando::agregar_texto(visto, c, despues.data()) && !comando::revisar(c, despues.data()) &&
                          (visto == forma.campos[i].texto || forma.campos[i].texto != forma.iniciales[i])),
               "a field of an empty slot's form saves as the form showed it",
               c.nombre + " [" + forma.campos[i].texto + "] saved as [" + visto +
                   "]: " + hexadecimal(despues.data(), despues.size()));
        exigir(vacio || igual || forma.campos[i].texto != forma.iniciales[i], "a field left as it was keeps its bytes",
               c.nombre + " of slot " + std::to_string(forma.indice) + " [" + forma.iniciales[i] + "] [" +
                   forma.campos[i].texto + "]: " + hexadecimal(forma.leido.data(), forma.leido.size()) + " became " +
                   hexadecimal(despues.data(), despues.size()));
    }
    for (std::size_t b = e.estado == comando::estado_registro::byte ? 1 : 0; b < despues.size(); ++b) {
        exigir(descrito[b] || despues[b] == forma.leido[b], "a form keeps every byte no field describes",
               std::to_string(b));
    }
    // An empty slot becomes a record; any other keeps its status.
    exigir(e.estado != comando::estado_registro::byte ||
               despues[0] == (forma.leido[0] == directo::estado::vacio ? directo::estado::ocupado : forma.leido[0]),
           "a slot saved from a form is a record, or keeps its status");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const auto cliente = esquema_de_texto("tamano = 208\n[[campo]]\nnombre = \"codigo\"\ntipo = \"entero\"\n"
                                                 "desplazamiento = 4\n[[campo]]\nnombre = \"apellido\"\ntipo = "
                                                 "\"texto\"\nlargo = 100\ndesplazamiento = 8\n[[campo]]\nnombre = "
                                                 "\"nombre\"\ntipo = \"texto\"\nlargo = 100\ndesplazamiento = 108\n");
    static const auto sin_estado = esquema_de_texto(
        "tamano = 204\nestado = \"ninguno\"\n[[campo]]\nnombre = \"codigo\"\ntipo = \"entero\"\ndesplazamiento = "
        "0\n[[campo]]\nnombre = \"apellido\"\ntipo = \"texto\"\nlargo = 100\ndesplazamiento = 4\n[[campo]]\nnombre "
        "= \"nombre\"\ntipo = \"texto\"\nlargo = 100\ndesplazamiento = 104\n");
    lector in(datos, largo);
    std::shared_ptr<const comando::esquema> e;
    switch (in.byte() % 3) {
    case 0:
        e = cliente;
        break;
    case 1:
        e = sin_estado;
        break;
    default: {
        // Up to three fields of any type, with a byte no field describes between.
        const bool ninguno = (in.byte() & 1U) != 0;
        std::string toml;
        std::int32_t en = ninguno ? 0 : 1;
        for (unsigned n = 1 + in.byte() % 3, k = 0; k < n; ++k) {
            std::array<unsigned char, bytes_de_eleccion> eleccion{};
            for (unsigned char& b : eleccion) {
                b = static_cast<unsigned char>(in.byte());
            }
            const campo_elegido c = elegir_campo(eleccion.data(), "c" + std::to_string(k), en);
            toml += c.toml;
            en += c.largo + 1;
        }
        e = esquema_de_texto("tamano = " + std::to_string(en) + "\n" + (ninguno ? "estado = \"ninguno\"\n" : "") +
                             toml);
        break;
    }
    }
    if (!e) {
        return 0;
    }
    const bool con_estado = e->estado == comando::estado_registro::byte;
    const auto tamano = static_cast<std::size_t>(e->tamano);
    memoria f(static_cast<std::int32_t>(in.byte() % 12), e->tamano, con_estado);
    for (std::int32_t i = 0, llenos = static_cast<std::int32_t>(in.byte() % 6); i < llenos && i < f.fin; ++i) {
        bytes s = in.slot(tamano);
        if (con_estado) {
            s[0] = static_cast<unsigned char>(s[0] % 4); // a status the editor does not know, too
        }
        f.slots[static_cast<std::int32_t>(in.byte()) % f.fin] = s;
        f.tenidos.insert(s[0]);
    }
    reloj r;
    comando::editor m(*e, f, r.funcion());
    m.dimensionar(static_cast<int>(1 + in.byte() % 6));
    const auto campos = static_cast<unsigned>(e->campos.size());
    bool sin_ajenos = true; // no other program has written or cut the file yet
    while (in.queda()) {
        const unsigned tecla = in.byte();
        const bool en_forma = m.forma().has_value();
        if (en_forma) {
            comando::formulario& forma = m.forma_editable();
            comando::linea_editable& l = forma.campos.at(forma.actual);
            switch (tecla % 12) {
            case 0:
            case 1:
                l.insertar(in.texto());
                break;
            case 2:
                l.borrar_atras();
                break;
            case 3:
                l.borrar_hasta_inicio();
                break;
            case 4:
                l.borrar_palabra();
                break;
            case 5:
                l.izquierda();
                break;
            case 6:
                forma.actual = (forma.actual + 1) % campos; // Tab
                break;
            case 7:
            case 8: {
                const comando::formulario vista = forma;
                const bytes antes = f.slot(vista.indice);
                const bool grabado = m.grabar();
                saved_as_a_form_saves(*e, f, vista, antes, grabado);
                break;
            }
            case 9:
                m.cerrar(); // Esc
                break;
            default:
                break; // another program's turn, below
            }
        } else {
            switch (tecla % 24) {
            case 0:
                m.bajar(static_cast<int>(1 + in.byte() % 3));
                break;
            case 1:
                m.subir(static_cast<int>(1 + in.byte() % 3));
                break;
            case 2:
                (in.byte() & 1U) != 0 ? m.pagina_abajo() : m.pagina_arriba();
                break;
            case 3:
                (in.byte() & 1U) != 0 ? m.al_principio() : m.al_final();
                break;
            case 4:
                (void)m.ir_a(static_cast<std::int64_t>(in.byte()) - 2);
                break;
            case 5:
                m.cambiar_filtro();
                break;
            case 6:
                (void)m.filtrar(in.texto());
                break;
            case 7:
                (void)m.buscar(in.texto());
                break;
            case 8:
                (void)((in.byte() & 1U) != 0 ? m.buscar_siguiente() : m.buscar_anterior());
                break;
            case 9:
                m.borrar();
                break;
            case 10:
                m.recuperar();
                break;
            case 11:
                m.limpiar();
                break;
            case 12: {
                const unsigned b = in.byte();
                (void)m.copiar(static_cast<std::int64_t>(b >> 1U) - 2, (b & 1U) != 0);
                break;
            }
            case 13:
                (void)m.deshacer();
                break;
            case 14:
                (void)m.abrir_actual();
                break;
            case 15:
                (void)m.alta();
                break;
            case 16:
                (void)m.alta_al_final();
                break;
            case 17:
                (in.byte() & 1U) != 0 ? m.columna_derecha() : m.columna_izquierda();
                break;
            case 18:
                m.ordenar((in.byte() & 1U) != 0);
                break;
            case 19:
                m.contar_valores();
                break;
            case 20:
                m.detener();
                break;
            case 21: {
                // As a count of values hands it over: a field, or the status (-2).
                const int campo = static_cast<int>(in.byte() % (campos + (con_estado ? 1 : 0)));
                (void)m.filtrar_valor(campo == static_cast<int>(campos) ? -2 : campo, in.texto());
            } break;
            case 22:
                m.dimensionar(static_cast<int>(1 + in.byte() % 6));
                break;
            default:
                for (const comando::fila_tabla& fila : m.filas()) {
                    for (const comando::columna_tabla& c : m.columnas(static_cast<int>(10 + in.byte()))) {
                        (void)m.celda(fila, c);
                    }
                }
                break;
            }
        }
        // The editor's view after its key, before anything else changes.
        trazar(m, tecla, en_forma);
        cursor_in_range(m, sin_ajenos);
        // Between keys: time, the background's work, and other programs.
        switch (in.byte() % 10) {
        case 0:
            r.t += std::chrono::milliseconds(300 * (1 + in.byte() % 8));
            m.al_pasar_el_tiempo();
            break;
        case 1:
            m.trabajar(std::chrono::steady_clock::time_point::max());
            (void)m.tomar_frecuencias();
            break;
        case 2: {
            const auto i = static_cast<std::int32_t>(in.byte() % 14);
            if (f.mios.count(i) == 0 && f.ajenos.insert(i).second == false) {
                f.ajenos.erase(i);
            }
            break;
        }
        case 3: {
            const auto i = static_cast<std::int32_t>(in.byte() % 14);
            if (f.mios.count(i) == 0 && f.ajenos.count(i) == 0 && i < f.fin) {
                f.slots[i] = in.slot(tamano); // another program's write, under its own lock
                sin_ajenos = false;
                f.tenidos.insert(f.slots[i][0]);
            }
            break;
        }
        case 4:
            // Cut short or grown by another program: grown, it holds zeros.
            f.fin = static_cast<std::int32_t>(in.byte() % 14);
            f.slots.erase(f.slots.lower_bound(f.fin), f.slots.end());
            sin_ajenos = false;
            break;
        case 5:
            f.falla = !f.falla;
            break;
        default:
            break;
        }
        exigir(f.mios.empty() || (m.forma() && f.mios == std::set<std::int32_t>{m.forma()->indice}),
               "no lock is held but the open form's");
    }
    if (m.forma()) {
        m.cerrar();
    }
    exigir(f.mios.empty(), "no lock is left behind");
    return 0;
}
