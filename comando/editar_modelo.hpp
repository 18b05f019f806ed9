// What `directo editar` shows and does, apart from the terminal: the slots on
// screen, the filter, the cursor, the search, the slot being edited and its
// lock. The screen (pantalla.cpp) draws this and turns keys into its calls;
// tests drive it directly.
//
// Only the slots on screen are read (a filter or a search reads ahead in
// slot order, and can be stopped), so that the cost of a screen does not
// grow with the file.
#ifndef COMANDO_EDITAR_MODELO_HPP
#define COMANDO_EDITAR_MODELO_HPP

#include "esquema.hpp"
#include "terminal.hpp"

#include <directo/archivo.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comando {

// The slot file as the editor uses it: archivo_registros's operations. An
// interface so that the editor can be driven over slots held in memory.
class fuente_registros {
public:
    fuente_registros() = default;
    fuente_registros(const fuente_registros&) = delete;
    fuente_registros& operator=(const fuente_registros&) = delete;
    virtual ~fuente_registros() = default;

    virtual std::int32_t cantidad() const = 0;
    virtual std::int32_t tamano() const = 0;
    virtual directo::resultado leer(std::int32_t indice, unsigned char* registro) = 0;
    // In slot order, through the read-ahead: `registro` is valid until the next call.
    virtual directo::resultado ver(std::int32_t indice, const unsigned char*& registro) = 0;
    virtual directo::resultado grabar(std::int32_t indice, const unsigned char* registro) = 0;
    virtual directo::resultado cambiar_estado(std::int32_t indice, unsigned char nuevo) = 0;
    virtual directo::resultado inicializar(std::int32_t indice) = 0;
    virtual directo::resultado bloquear(std::int32_t indice) = 0;
    virtual directo::resultado desbloquear(std::int32_t indice) = 0;
    virtual directo::resultado probar_bloqueo(std::int32_t indice, bool& tomado) = 0;
};

// Which slots the table shows.
enum class filtro { todos, ocupados, borrados, vacios };
const char* nombre_filtro(filtro f);

// A line of text being edited: its bytes (UTF-8, or any bytes it came with)
// and the cursor, a byte offset at the start of a character.
struct linea_editable {
    std::string texto;
    std::size_t cursor = 0;

    void insertar(std::string_view bytes);
    void borrar_atras();
    void borrar_adelante();
    void izquierda();
    void derecha();
    void inicio() { cursor = 0; }
    void fin() { cursor = texto.size(); }
};

// A row of the table.
struct fila_tabla {
    std::int32_t indice = 0;
    std::vector<unsigned char> registro; // the slot's bytes as last read
    bool leido = true;                   // false: the last read failed (the file shrank, say)
    bool en_uso = false;                 // another program holds its lock
};

// A column of the table on a screen of some width.
struct columna_tabla {
    int campo = -1; // index in the layout's fields; -1 registro, -2 estado
    int x = 0;      // first screen column
    int ancho = 0;
};

// The slot being edited, held under its lock.
struct formulario {
    std::int32_t indice = -1;
    std::vector<unsigned char> leido; // read under the lock
    std::vector<linea_editable> campos;
    std::size_t actual = 0;
};

// How a search or a scan under a filter ended.
enum class hallazgo { hallado, no_hallado, detenido };

class editor {
public:
    editor(const esquema& e, fuente_registros& f);

    // ---- the table
    void dimensionar(int filas_visibles); // rows on screen, at least 1
    const std::vector<fila_tabla>& filas() const { return filas_; }
    std::int32_t cursor() const { return cursor_; } // -1 when no slot passes the filter
    filtro filtro_actual() const { return filtro_; }
    const std::string& mensaje() const { return mensaje_; }
    void poner_mensaje(std::string m) { mensaje_ = std::move(m); }
    bool con_estado() const { return con_estado_; }
    const esquema& formato() const { return esquema_; }
    std::int32_t cantidad() const { return fuente_.cantidad(); }

    // Called every few thousand slots of a long scan with the slot reached;
    // false stops the scan. By default scans run to their end.
    void al_avanzar(std::function<bool(std::int32_t hecho, std::int32_t total)> avance) { avance_ = std::move(avance); }

    void bajar(int cuantas = 1);
    void subir(int cuantas = 1);
    void pagina_abajo();
    void pagina_arriba();
    void al_principio();
    void al_final();
    bool ir_a(std::int64_t indice); // false (and a message) when there is no such slot
    void cambiar_filtro();          // todos, ocupados, borrados, vacios, todos, ...

    // The columns that fit in `ancho` screen columns, the fields from the
    // first scrolled-to one on; left and right scroll by one field.
    std::vector<columna_tabla> columnas(int ancho) const;
    void columna_izquierda();
    void columna_derecha(int ancho);

    // The text a cell shows (escaped for the screen).
    std::string celda(const fila_tabla& f, const columna_tabla& c,
                      salida_terminal donde = salida_terminal::pantalla) const;

    // Reads the rows on screen again, and whether others hold them.
    void releer();

    // ---- search: `texto` in any field of a non-empty slot that passes the
    // filter, from the cursor's slot on (the next one for `buscar_siguiente`).
    hallazgo buscar(const std::string& texto);
    hallazgo buscar_siguiente();
    const std::string& busqueda() const { return busqueda_; }

    // ---- status changes on the cursor's slot, each under the slot's lock.
    void borrar();
    void recuperar();
    void limpiar();

    // ---- the form
    bool abrir(std::int32_t indice); // false (and the message) when it could not
    bool abrir_actual() { return cursor_ >= 0 && abrir(cursor_); }
    bool alta(); // the first empty slot from the cursor on
    const std::optional<formulario>& forma() const { return forma_; }
    formulario& forma_editable() { return *forma_; }
    bool grabar(); // false: a bad value (named, its field current) or a failed write
    void cerrar(); // without writing

private:
    bool pasa(const unsigned char* registro) const;
    bool pasa(std::int32_t indice);
    std::optional<std::int32_t> buscar_desde(std::int32_t desde, int paso, hallazgo& como,
                                             const std::function<bool(const unsigned char*)>& que);
    std::optional<std::int32_t> siguiente(std::int32_t desde, int paso);
    void encuadrar();
    void encuadrar_tras_escribir();
    void armar_filas();
    bool tomar(std::int32_t indice, std::vector<unsigned char>& registro);
    void soltar(std::int32_t indice);
    void cambiar(unsigned char esperado, const char* hecho, const std::function<directo::resultado()>& hacer);

    const esquema& esquema_;
    fuente_registros& fuente_;
    bool con_estado_;
    int alto_ = 1;
    filtro filtro_ = filtro::todos;
    std::int32_t primera_ = 0; // slot of the top row
    std::int32_t cursor_ = 0;
    std::size_t primer_campo_ = 0;
    std::vector<fila_tabla> filas_;
    std::string mensaje_;
    std::string busqueda_;
    std::optional<formulario> forma_;
    std::function<bool(std::int32_t, std::int32_t)> avance_;
    bool detenida_ = false; // a scan since this was last cleared was stopped
};

} // namespace comando

#endif
