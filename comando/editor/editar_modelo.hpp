// What `directo editar` shows and does, apart from the terminal: the slots on
// screen, the filter, the order, the cursor and the current column, the
// search, the slot being edited and its lock, the changes it can undo, and
// the work done in the background (counting the rows that pass the filter,
// sorting, counting a column's values). The screen (pantalla.cpp) draws this
// and turns keys into its calls; tests drive it directly, with a clock of
// their own.
//
// Only the slots on screen are read (a filter or a search reads ahead in
// blocks, and can be stopped), so that the cost of a screen does not grow
// with the file; they are read again, straight from the file, at least once
// a second and after every key, so that what is shown is what the file
// holds.
#ifndef COMANDO_EDITAR_MODELO_HPP
#define COMANDO_EDITAR_MODELO_HPP

#include "busqueda.hpp"
#include "columnas.hpp"
#include "esquema.hpp"
#include "estados.hpp"
#include "frecuencias.hpp"
#include "linea_editable.hpp"
#include "orden_externo.hpp"
#include "terminal.hpp"

#include <directo/resultado.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace comando {

// The slot file as the editor uses it. An interface so that the editor can
// be driven over slots held in memory.
class fuente_registros {
public:
    fuente_registros() = default;
    fuente_registros(const fuente_registros&) = delete;
    fuente_registros& operator=(const fuente_registros&) = delete;
    fuente_registros(fuente_registros&&) = delete;
    fuente_registros& operator=(fuente_registros&&) = delete;
    virtual ~fuente_registros() = default;

    virtual std::int64_t cantidad() const = 0; // whole slots when the file was opened
    virtual std::int32_t tamano() const = 0;
    // `cantidad` slots from `indice` on, from the file itself (never from a
    // copy another program's writes would leave behind); `leidos` counts the
    // slots wholly read.
    virtual directo::resultado leer(std::int64_t indice, std::int64_t cantidad, unsigned char* registros,
                                    std::int64_t& leidos) = 0;
    // Writes the slot; a write that stops part-way puts `anterior` back.
    virtual directo::resultado grabar(std::int64_t indice, const unsigned char* nuevo,
                                      const unsigned char* anterior) = 0;
    virtual directo::resultado cambiar_estado(std::int64_t indice, unsigned char nuevo) = 0;
    // Writes a new slot at the end of the file, slot `indice`, all or
    // nothing whatever stops it: the file is afterwards as it was or one slot
    // longer. Refused when the file no longer ends at `indice`.
    virtual directo::resultado agregar(std::int64_t indice, const unsigned char* registro) = 0;
    virtual directo::resultado bloquear(std::int64_t indice) = 0;
    virtual directo::resultado desbloquear(std::int64_t indice) = 0;
    virtual directo::resultado probar_bloqueo(std::int64_t indice, bool& tomado) = 0;
    // Before rows shown earlier are read again: whatever a bulk writer that
    // died left is put back first (or, when it cannot be, the refusal, and
    // nothing should be read); reemplazado when the file's name leads to
    // another file now. Slots held in memory have nothing to look at.
    virtual directo::resultado revisar() { return {}; }
};

// The name of the status filter the table shows as the status line gives it.
const char* nombre_filtro(filtro_estado f);

// How the last reading of a row went.
enum class lectura {
    leida,
    fuera,    // the file no longer holds the slot (another program cut it short)
    ilegible, // the read failed
};

// A row of the table.
struct fila_tabla {
    std::int64_t indice = 0;
    std::vector<unsigned char> registro; // the slot's bytes as last read
    lectura leida = lectura::leida;
    bool en_uso = false;                            // another program holds its lock
    std::chrono::steady_clock::time_point cambio{}; // when a change by another program was seen
    bool cambiada = false;                          // whether `cambio` is set
};

// A column of the table on a screen of some width: `campo` as columnas.hpp
// numbers them.
struct columna_tabla {
    int campo = columna_registro;
    int x = 0; // first screen column
    int ancho = 0;
};

// The slot being edited, held under its lock.
struct formulario {
    std::int64_t indice = -1;
    bool al_final = false;            // a new slot past the end of the file
    std::vector<unsigned char> leido; // read under the lock
    std::vector<linea_editable> campos;
    std::vector<std::string> iniciales; // each field's text when the form opened: a field left so keeps its bytes
    std::size_t actual = 0;
};

// How a search or a scan under a filter ended.
enum class hallazgo { hallado, no_hallado, detenido };

// How a copy went.
enum class copia { hecha, ocupado, no_hecha };

// A column's values and how often each comes, over the rows that passed
// the filter.
struct tabla_frecuencias {
    int campo = columna_estado;
    std::vector<frecuencias::valor_contado> valores; // the most frequent first
    std::uint64_t total = 0;
    bool exacta = true;
    std::size_t distintos = 0; // when exacta
};

class editor {
public:
    using reloj = std::function<std::chrono::steady_clock::time_point()>;
    // How often the rows on screen are read again, and how long a row that
    // another program changed is marked.
    static constexpr std::chrono::milliseconds cada_relectura{1000};
    static constexpr std::chrono::milliseconds marca_cambio{3000};

    // `ahora` is the clock (steady_clock::now when empty).
    editor(const esquema& e, fuente_registros& f, reloj ahora = {});
    ~editor();
    editor(const editor&) = delete;
    editor& operator=(const editor&) = delete;
    editor(editor&&) = delete;
    editor& operator=(editor&&) = delete;

    // ---- the table
    void dimensionar(int filas_visibles); // rows on screen, at least 1
    const std::vector<fila_tabla>& filas() const { return filas_; }
    std::int64_t cursor() const; // the slot of the current row; -1 when no row passes the filter
    filtro_estado filtro_actual() const { return filtro_; }
    const std::optional<buscador>& filtro_busqueda() const { return filtro_busqueda_; }
    const std::string& mensaje() const { return mensaje_; }
    void poner_mensaje(std::string m) { mensaje_ = std::move(m); }
    bool con_estado() const { return con_estado_; }
    const esquema& formato() const { return esquema_; }
    // A slot's number as the layout shows it (from 0 or 1), and the slot a
    // number names (-1 for a number below the first).
    std::string mostrado(std::int64_t indice) const { return std::to_string(numero_de(esquema_, indice)); }
    std::int64_t del_numero(std::int64_t numero) const { return indice_de(esquema_, numero); }
    std::int64_t cantidad() const { return cantidad_; } // the file's slots, with those added since it opened

    // Called every few thousand slots of a long scan in the foreground (a
    // search, a move under a filter) with how far it got; false stops it.
    void al_avanzar(std::function<bool(std::int64_t hecho, std::int64_t total)> avance) { avance_ = std::move(avance); }

    void bajar(int cuantas = 1);
    void subir(int cuantas = 1);
    void pagina_abajo();
    void pagina_arriba();
    void al_principio();
    void al_final();
    bool ir_a(std::int64_t indice); // false (and a message) when there is no such slot
    void cambiar_filtro();          // todos, ocupados, borrados, vacios, todos, ...
    // Shows only the rows where `texto` is found (as buscar finds it); an
    // empty text shows all rows again.
    bool filtrar(const std::string& texto);
    // Shows only the rows whose field `campo` (or columna_estado) holds `valor`.
    bool filtrar_valor(int campo, const std::string& valor);

    // ---- columns: the current one, and those that fit in `ancho` screen
    // columns (scrolled so that the current one shows).
    std::vector<columna_tabla> columnas(int ancho);
    int columna_actual() const { return columna_; }
    void columna_izquierda();
    void columna_derecha();
    void ensanchar(int columnas); // the current field's width, by a number of screen columns (less when negative)
    bool ir_a_columna(const std::string& nombre);

    // The text a cell shows (escaped for the screen).
    std::string celda(const fila_tabla& f, const columna_tabla& c,
                      salida_terminal donde = salida_terminal::pantalla) const;

    // ---- time: the rows on screen are read again once a second has passed
    // since they last were; a row another program changed stays marked for
    // a while.
    void al_pasar_el_tiempo();
    std::chrono::milliseconds hasta_releer() const;
    void releer();
    bool marcada(const fila_tabla& f) const;

    // ---- search: `texto` as leer_busqueda reads it, in the rows that pass
    // the filter, from the current row on (the next one, the one before),
    // going on from the other end of the table when it gets to one.
    hallazgo buscar(const std::string& texto);
    hallazgo buscar_siguiente();
    hallazgo buscar_anterior();
    const std::string& busqueda() const { return busqueda_; }
    bool exacta() const { return exacta_; } // case and accents matter
    void poner_exacta(bool e) { exacta_ = e; }

    // ---- changes to the current row's slot, each under the slot's lock.
    void borrar();
    void recuperar();
    void limpiar();
    // Copies the current row's slot over slot `destino`; one that holds a
    // record is only replaced when `reemplazar`.
    copia copiar(std::int64_t destino, bool reemplazar);
    // Undoes the last change this editor made that is not undone yet,
    // provided the slot still holds what the change wrote.
    bool deshacer();
    bool hay_que_deshacer() const { return !hechos_.empty(); }

    // ---- the form
    bool abrir(std::int64_t indice); // false (and the message) when it could not
    bool abrir_actual();
    bool alta();          // the first empty slot from the current row on
    bool alta_al_final(); // a new slot after the last one
    const std::optional<formulario>& forma() const { return forma_; }
    formulario& forma_editable() { return *forma_; }
    bool grabar(); // false: a bad value (named, its field current) or a failed write
    void cerrar(); // without writing

    // ---- work in the background, a little at a time: the rows that pass
    // the filter counted, the view sorted, a column's values counted.
    bool trabajando() const;
    void trabajar(std::chrono::steady_clock::time_point hasta); // until `hasta` by the editor's clock, or done
    void detener();                                             // stops what is being done
    std::string progreso() const;                               // what is being done and how far, or empty
    std::optional<std::int64_t> filas_que_pasan() const;        // when counted
    // Sorts the rows that pass the filter by the current column (by their
    // slot for the registro column), then shows them in that order.
    void ordenar(bool descendente);
    std::string orden() const; // the order shown ("" for slot order)
    // Counts the current column's values in the rows that pass the filter.
    void contar_valores();
    // The count, once made (given once).
    std::optional<tabla_frecuencias> tomar_frecuencias();

private:
    struct trabajo;
    struct cambio_hecho {
        std::int64_t indice;
        std::vector<unsigned char> antes; // empty: the slot was added at the end
        std::vector<unsigned char> despues;
    };

    std::chrono::steady_clock::time_point ahora() const;

    // positions in the order shown, and their slots
    std::int64_t largo_vista() const;
    std::int64_t slot_en(std::int64_t posicion) const;
    std::optional<std::int64_t> posicion_de(std::int64_t indice) const;

    // slots read a block at a time for scans; forgotten at every action
    const unsigned char* leer_slot(std::int64_t indice, int paso, directo::resultado& r);
    void olvidar();

    bool pasa(const unsigned char* registro);
    std::optional<std::int64_t> buscar_desde(std::int64_t desde, std::int64_t hasta, int paso, hallazgo& como,
                                             const std::function<bool(const unsigned char*)>& que);
    std::optional<std::int64_t> siguiente(std::int64_t desde, int paso);
    hallazgo buscar_en(std::int64_t desde, int paso, bool incluida);
    void encuadrar();
    void encuadrar_tras_escribir();
    void armar_filas();
    void revisar_largo();
    void anotar_lectura(fila_tabla& f, const unsigned char* nuevo, const directo::resultado& r,
                        std::chrono::steady_clock::time_point cuando);
    int ancho_campo(std::size_t i) const;
    bool caben(std::size_t desde, std::size_t hasta, int x, int ancho) const;
    void desplazar_campos(int x, int ancho);
    void sin_orden();
    void poner_cursor(std::int64_t indice);
    bool poner_filtro(std::optional<comando::busqueda> b, const std::string& texto);
    bool tomar(std::int64_t indice, std::vector<unsigned char>& registro);
    void soltar(std::int64_t indice);
    directo::resultado escribir(std::int64_t indice, const std::vector<unsigned char>& antes,
                                const std::vector<unsigned char>& despues, bool recordar);
    void cambiar(unsigned char esperado, const char* hecho, unsigned char nuevo_estado, bool limpiar);
    void empezar_conteo();
    std::optional<std::int64_t> primer_vacio(std::int64_t desde);
    void terminar_orden();
    void valor_de(trabajo& t, const unsigned char* registro, bool clave);
    bool leer_tramo(trabajo& t);
    void terminar_lectura(trabajo& t);

    const esquema& esquema_;
    fuente_registros& fuente_;
    reloj reloj_;
    bool con_estado_;
    std::int64_t cantidad_;
    int alto_ = 1;
    filtro_estado filtro_ = filtro_estado::todos;
    std::optional<buscador> filtro_busqueda_;
    std::shared_ptr<orden_guardado> orden_; // null: slot order
    bool descendente_ = false;
    int columna_orden_ = columna_registro;
    std::int64_t primera_ = 0;  // position of the top row
    std::int64_t posicion_ = 0; // position of the cursor; -1 when no row passes
    int columna_ = columna_registro;
    std::size_t primer_campo_ = 0; // the first field the table shows
    std::vector<int> anchos_;      // each field's width, 0 for its own
    std::vector<fila_tabla> filas_;
    std::chrono::steady_clock::time_point leidas_{}; // when the rows were last read
    std::string mensaje_;
    std::string busqueda_;
    bool exacta_ = false;
    std::optional<formulario> forma_;
    std::deque<cambio_hecho> hechos_;
    std::function<bool(std::int64_t, std::int64_t)> avance_;
    bool detenida_ = false; // a scan since this was last cleared was stopped
    // the block of slots read last
    std::int64_t bloque_desde_ = 0;
    std::int64_t bloque_cantidad_ = 0;
    std::vector<unsigned char> bloque_;
    std::unique_ptr<trabajo> conteo_; // the count of the rows that pass
    std::unique_ptr<trabajo> tarea_;  // a sort or a count of values
    std::optional<std::int64_t> pasan_;
    std::optional<tabla_frecuencias> frecuencias_;
};

} // namespace comando

#endif
