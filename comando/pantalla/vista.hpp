// Inside the editor's screen: the view that draws the editor's model and
// turns keys into its calls. Its parts are defined by concern: the key loop
// (vista.cpp), the table (tabla.cpp), the questions and lists of the status
// line (preguntas.cpp), the form (forma.cpp).
#ifndef COMANDO_VISTA_HPP
#define COMANDO_VISTA_HPP

#include "editar_modelo.hpp"
#include "frecuencias.hpp"
#include "linea_editable.hpp"
#include "plegado.hpp"
#include "sesion.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <curses.h>

namespace comando::pantalla {

class vista {
public:
    vista(editor& m, std::string archivo) : m_(m), archivo_(std::move(archivo)) {}

    void correr();

    bool perdida() const { return perdida_; }

private:
    static int filas_tabla() { return std::max(1, LINES - 3); }

    // Whether the screen is too small for what it shows: the table needs its
    // header, a row, the status line and the footer; the form a field more.
    bool muy_chica() const { return COLS < 20 || LINES < (m_.forma() ? 5 : 4); }

    // Whether the editor must end now: a signal came or the terminal went.
    bool termina() const { return senal_recibida != 0 || perdida_; }

    // get_wch, noting a terminal that has gone; Ctrl-Z suspends the program
    // here, whatever it was asking, and reads as no key.
    int leer_tecla(wint_t& tecla);

    // A key, waiting no longer than the next reading of the rows is due;
    // while there is work in the background, none: the work goes on while
    // no key comes.
    int esperar_tecla(wint_t& tecla);

    void atender(int k, bool funcion);

    chtype atributo_cabecera() const { return sesion_.colores() ? COLOR_PAIR(1) : A_REVERSE; }

    // A text of the editor's own (not from the data) as the terminal can
    // show it: on a terminal that is not UTF-8, in ASCII letters.
    std::string propio(std::string_view texto) const { return sesion_.utf8() ? std::string(texto) : en_ascii(texto); }

    // ---------------------------------------------------------------- the table

    // Clears the screen for a new drawing; on a screen too small for any,
    // says so instead and answers false.
    bool empezar_dibujo();

    std::string titulo(const columna_tabla& c) const;

    void dibujar_tabla();

    // A row: in reverse video when current, its current cell underlined, in
    // bold when another program changed it a moment ago; its mark in column 0.
    void dibujar_fila(int y, const fila_tabla& f, const std::vector<columna_tabla>& cols);

    std::string pie() const;

    bool a_la_derecha_(const columna_tabla& c) const;

    // The right of the status line, as much of it as fits beside `usadas`
    // columns: the work going on, the order, the filter and how many rows
    // pass it, the position.
    std::string posicion(int queda) const;

    void dibujar_estado();

    void tecla_tabla(int k, bool funcion);

    // A slot number as typed: digits, a sign before them at most.
    std::optional<std::int64_t> numero_de(const std::string& numero);

    void copiar();

    // After a Ctrl-Z and fg, or a new size: the table behind a question.
    void detras(bool redimensionada);

    static bool es_enter(int clase, wint_t tecla);

    // The earlier answers to a question, the most recent first, walked by
    // the up and down arrows from the line being typed.
    struct recorrido_historia {
        std::deque<std::string>& historia;
        std::size_t atras = 0; // how far back the line shown is; 0: the line being typed
        std::string propia;    // the line being typed, while an earlier one is shown

        void mover(linea_editable& l, bool arriba) {
            if (atras == 0) {
                propia = l.texto;
            }
            atras = arriba ? std::min(atras + 1, historia.size()) : (atras > 0 ? atras - 1 : 0);
            l.texto = atras == 0 ? propia : historia[atras - 1];
            l.fin();
        }
        void guardar(const std::string& texto) {
            if (texto.empty()) {
                return;
            }
            historia.erase(std::remove(historia.begin(), historia.end(), texto), historia.end());
            historia.push_front(texto);
            if (historia.size() > historia_maxima) {
                historia.pop_back();
            }
        }
    };

    // The question and the line typed so far on the status line, the
    // cursor where the line's cursor is.
    void dibujar_pregunta(const std::string& rotulo, const linea_editable& l);

    // A line typed on the status line; false when Esc (or Ctrl-C) leaves it.
    // It starts empty; the up and down arrows bring back the earlier answers
    // to the same question. On a search, Tab turns case and accents on and off.
    bool pedir(const std::string& etiqueta, std::string& texto, std::deque<std::string>& historia,
               bool busqueda = false);

    bool confirmar(const std::string& pregunta);

    // Editing keys shared by the form and the status line's questions.
    static void editar_linea(linea_editable& l, int k, bool funcion);

    // Where the cursor of a list goes for a key; false for a key that is no
    // move. Without a choice to make, j and k move too.
    static bool mover_en_lista(int clase, wint_t tecla, bool con_eleccion, std::size_t& actual, std::size_t ultima,
                               std::size_t pagina);

    // The lines of a list from `primera` on, the one at `actual` in reverse
    // video when `marcar`; a title above, a line of keys below.
    void dibujar_lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
                       std::size_t primera, std::size_t actual, bool marcar);

    // A screen of text lines, scrolled by the arrows and the page keys; any
    // other key goes back. `elegir`, when given, is called with the line the
    // cursor is on at Enter (and then back too).
    void lista(const std::string& cabeza, const std::vector<std::string>& lineas, const std::string& al_pie,
               const std::function<void(std::size_t)>& elegir = {});

    void ayuda();

    // A count of a column's values, until a key other than the arrows; Enter
    // shows only the rows with the value under the cursor.
    void frecuencias(const tabla_frecuencias& t);

    std::string valor_visible(const frecuencias::valor_contado& v) const;

    // A long scan's progress on the status line; Esc (or Ctrl-C) stops it.
    bool avance(std::int64_t hecho, std::int64_t total);

    // The keys a scan read and kept, back in the input for the loop.
    void devolver_tecleadas();

    // ---------------------------------------------------------------- the form

    void dibujar_forma();

    void tecla_forma(int k, bool funcion);

    void siguiente_o_grabar(formulario& f, std::size_t ultimo);

    editor& m_;
    std::string archivo_;
    avisos_apartados avisos_; // declared first: written out after the terminal is restored
    sesion sesion_;
    bool salir_ = false;
    struct tecleada {
        bool funcion; // a function key's code, or a character
        wint_t valor;
    };
    static constexpr std::size_t max_tecleadas = 32; // as many as the input can take back
    std::vector<tecleada> tecleadas_;                // typed during a scan, for after it
    std::size_t devueltas_ = 0;                      // of them, those back in the input
    bool redimensionada_ = false;                    // the window changed size during a scan
    bool perdida_ = false;                           // the terminal has gone
    std::chrono::steady_clock::time_point dibujado_{};
    std::deque<std::string> historia_busquedas_; // the most recent first
    std::deque<std::string> historia_registros_;
    std::deque<std::string> historia_columnas_;
};

} // namespace comando::pantalla

#endif
