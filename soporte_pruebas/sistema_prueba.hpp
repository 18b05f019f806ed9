// A sistema for tests: the real system calls on real files, with any read,
// write, lock, truncation, sync or rename made to fail or come up short on
// demand, every call counted, and the process stopped dead after a chosen
// writing call.
#ifndef SOPORTE_PRUEBAS_SISTEMA_PRUEBA_HPP
#define SOPORTE_PRUEBAS_SISTEMA_PRUEBA_HPP

#include "directo/sistema.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace prueba {

// Locks and lock probes count as bloquear; fdatasync and fsync as
// sincronizar; rename with or without replacing as renombrar; unlink as
// borrar; fallocate's hole punching as perforar.
enum class llamada { leer, escribir, bloquear, truncar, sincronizar, renombrar, borrar, perforar };
inline constexpr std::size_t tipos_de_llamada = 8;

// Files opened while one of these lives go through it; it puts the POSIX
// calls back when it goes. One at a time.
class sistema_prueba {
public:
    sistema_prueba();
    ~sistema_prueba();
    sistema_prueba(const sistema_prueba&) = delete;
    sistema_prueba& operator=(const sistema_prueba&) = delete;

    // The `numero`-th call of kind `que` from now on (1: the next one) fails
    // with `error`.
    void fallar(llamada que, int numero, int error = EIO);
    // The `numero`-th read or write from now on moves at most `maximo` bytes.
    void acortar(llamada que, int numero, std::size_t maximo);
    // Every call of kind `que` fails with `error`.
    void fallar_siempre(llamada que, int error);

    // The process ends at once (_exit(0), as a kill would leave it: nothing
    // flushed, no destructor run) right after the `numero`-th writing call
    // from now on has been made: a write, truncation, sync, rename, unlink or
    // change of permissions or hole punched, counted together.
    void morir_tras(int numero);
    // From now on every file's huella (generation and birth time) reads as
    // that of another file made later in its inode, as after `rm f; cp g f`.
    void otra_huella() { otra_huella_ = true; }
    bool con_otra_huella() const { return otra_huella_; }
    // Writing calls made so far, in that sense.
    int escrituras() const { return escrituras_; }
    // The process ends at once (as morir_tras) right after the `numero`-th
    // read or write (`que`: leer or escribir) from now on, counted as fallar
    // counts; or, with detener_en, stops there (SIGSTOP, as a paused job
    // would) and goes on when continued.
    void morir_en(llamada que, int numero);
    void detener_en(llamada que, int numero);
    // What the record's functions call after each call; not for tests.
    void hecha(llamada que);
    // What the record's functions call after each writing call; not for tests.
    void escrito();

    // Calls of kind `que` made so far, and the byte counts asked for by the
    // reads and writes among them.
    int llamadas(llamada que) const;
    const std::vector<std::size_t>& pedidos(llamada que) const;

    struct falla {
        llamada que;
        int numero; // counted from the first call; 0: every call
        int error;  // 0: a short transfer instead
        std::size_t maximo;
    };
    // What the record's functions consult; not for tests.
    const falla* buscar(llamada que, std::size_t bytes);

private:
    std::vector<falla> fallas_;
    std::array<int, tipos_de_llamada> cuentas_{};
    std::array<std::vector<std::size_t>, tipos_de_llamada> bytes_;
    int escrituras_ = 0;
    bool otra_huella_ = false;
    int muerte_ = 0; // 0: never
    struct parada {
        llamada que;
        int numero;
        bool morir;
    };
    std::vector<parada> paradas_;
};

} // namespace prueba

#endif
