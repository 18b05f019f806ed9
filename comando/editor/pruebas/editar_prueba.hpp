// What the tests of directo editar share: the client layout, slots held in
// memory as the editor's source, whole client files as bytes, and a real
// terminal (tmux) whose screen is read as text.
#ifndef COMANDO_PRUEBAS_EDITAR_PRUEBA_HPP
#define COMANDO_PRUEBAS_EDITAR_PRUEBA_HPP

#include "editar_modelo.hpp"
#include "esquema.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace editar_prueba {

using comando::campo;

// A field of the type a layout names `tipo`.
inline campo campo_de(const std::string& nombre, std::string_view tipo, std::int32_t desplazamiento,
                      std::int32_t largo) {
    campo c;
    c.nombre = nombre;
    c.tipo = comando::tipo_llamado(tipo);
    c.desplazamiento = desplazamiento;
    c.largo = largo;
    return c;
}

// The client layout: 208 bytes, codigo at 4, apellido at 8, nombre at 108.
inline comando::esquema clientes() {
    comando::esquema e;
    e.nombre = "cliente";
    e.tamano = 208;
    e.campos = {campo_de("codigo", "entero", 4, 4), campo_de("apellido", "texto", 8, 100),
                campo_de("nombre", "texto", 108, 100)};
    return e;
}

inline std::vector<unsigned char> bytes_de(const std::string& s) { return {s.begin(), s.end()}; }

// Slots in memory: only the non-empty ones are stored, so a source of ten
// million slots costs nothing. Counts its reads; another program's locks
// are the set `ajenos`.
class memoria final : public comando::fuente_registros {
public:
    memoria(std::int64_t cantidad, std::int32_t tamano) : fin(cantidad), cantidad_(cantidad), tamano_(tamano) {}

    std::map<std::int64_t, std::vector<unsigned char>> slots;
    std::set<std::int64_t> ajenos;
    std::set<std::int64_t> mios;
    int lecturas = 0;        // calls of leer
    std::int64_t leidos = 0; // slots they read
    std::int64_t fin;        // the slots the "file" holds now (another program may cut it or add to it)
    bool falla_escritura = false;

    std::vector<unsigned char> slot(std::int64_t i) const {
        const auto s = slots.find(i);
        return s == slots.end() ? std::vector<unsigned char>(static_cast<std::size_t>(tamano_)) : s->second;
    }

    std::int64_t cantidad() const override { return cantidad_; }
    std::int32_t tamano() const override { return tamano_; }
    directo::resultado leer(std::int64_t i, std::int64_t n, unsigned char* r, std::int64_t& hechos) override {
        ++lecturas;
        hechos = 0;
        for (; hechos < n; ++hechos) {
            if (i + hechos < 0 || i + hechos >= fin) {
                return {directo::desenlace::fuera_del_archivo};
            }
            const auto s = slot(i + hechos);
            std::memcpy(r + static_cast<std::size_t>(hechos) * s.size(), s.data(), s.size());
            ++leidos;
        }
        return {};
    }
    directo::resultado grabar(std::int64_t i, const unsigned char* r, const unsigned char*) override {
        if (falla_escritura) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        slots[i].assign(r, r + tamano_);
        return {};
    }
    directo::resultado cambiar_estado(std::int64_t i, unsigned char nuevo) override {
        if (falla_escritura) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        auto s = slot(i);
        s[0] = nuevo;
        slots[i] = s;
        return {};
    }
    directo::resultado agregar(std::int64_t i, const unsigned char* r) override {
        if (i != fin) {
            return {directo::desenlace::en_uso};
        }
        if (falla_escritura) {
            return {directo::desenlace::error_sistema, ENOSPC};
        }
        slots[i].assign(r, r + tamano_);
        ++fin;
        return {};
    }
    directo::resultado bloquear(std::int64_t i) override {
        if (ajenos.count(i) != 0) {
            return {directo::desenlace::en_uso};
        }
        mios.insert(i);
        return {};
    }
    directo::resultado desbloquear(std::int64_t i) override {
        mios.erase(i);
        return {};
    }
    directo::resultado probar_bloqueo(std::int64_t i, bool& tomado) override {
        tomado = ajenos.count(i) != 0;
        return {};
    }

private:
    std::int64_t cantidad_;
    std::int32_t tamano_;
};

inline std::string clientes_vacios(int cantidad) { return std::string(static_cast<std::size_t>(cantidad) * 208, '\0'); }

inline std::string con_slot(std::string archivo, int i, const std::string& slot) {
    archivo.replace(static_cast<std::size_t>(i) * 208, 208, slot);
    return archivo;
}

// A terminal of its own (a tmux server on a socket in the test's folder)
// running one shell command; its screen is read as text.
class terminal {
public:
    terminal(const soporte::directorio_temporal& dir, const std::string& orden, int columnas = 80, int filas = 24)
        : dir_(dir), socket_((dir / "tmux.sock").string()) {
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columnas), "-y", std::to_string(filas),
              "cd '" + dir.ruta().string() + "' && TERM=screen LC_ALL=C.UTF-8 " + orden +
                  "; echo \"fin $?\"; stty -a | tr ' ' '\\n' | grep -x -e icanon -e -icanon -e echo -e -echo "
                  "| tr '\\n' ' '; echo; exec sleep 600"});
    }
    ~terminal() { tmux({"kill-server"}); }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    std::string pantalla() const { return tmux({"capture-pane", "-p"}); }
    // Line `n` of the screen (from 0), without trailing blanks.
    std::string linea(int n) const {
        const std::string p = pantalla();
        std::size_t desde = 0;
        for (int i = 0; i < n && desde != std::string::npos; ++i) {
            desde = p.find('\n', desde);
            desde = desde == std::string::npos ? desde : desde + 1;
        }
        if (desde == std::string::npos) {
            return {};
        }
        std::string l = p.substr(desde, p.find('\n', desde) - desde);
        l.erase(l.find_last_not_of(' ') + 1);
        return l;
    }
    void teclas(const std::vector<std::string>& nombres) const {
        std::vector<std::string> a{"send-keys"};
        a.insert(a.end(), nombres.begin(), nombres.end());
        tmux(a);
    }
    void escribir(const std::string& texto) const { tmux({"send-keys", "-l", texto}); }
    void redimensionar(int columnas, int filas) const {
        tmux({"resize-window", "-x", std::to_string(columnas), "-y", std::to_string(filas)});
    }
    // The program stopped (SIGSTOP) or let go on
    // (SIGCONT): what the test types or does to the terminal meanwhile waits
    // for it, so that it all comes at once, whatever the machine's speed.
    void detener() const { senal(SIGSTOP); }
    void seguir() const { senal(SIGCONT); }
    // Waits until the terminal holds `bytes` bytes of input not yet read and
    // has `columnas` x `filas`: what was typed and the resize have reached
    // it. Fails the test after 10 seconds.
    bool esperar_entrada(int bytes, int columnas, int filas) const {
        const std::string tty = tmux({"display-message", "-p", "#{pane_tty}"});
        const int fd = ::open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            ADD_FAILURE() << "cannot open the terminal " << tty << ": " << std::strerror(errno);
            return false;
        }
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int pendientes = -1;
        winsize tamano{};
        bool listo = false;
        while (!listo && std::chrono::steady_clock::now() < limite) {
            listo = ::ioctl(fd, FIONREAD, &pendientes) == 0 && ::ioctl(fd, TIOCGWINSZ, &tamano) == 0 &&
                    pendientes >= bytes && tamano.ws_col == columnas && tamano.ws_row == filas;
            if (!listo) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ::close(fd);
        if (!listo) {
            ADD_FAILURE() << "the terminal never held " << bytes << " bytes of input at " << columnas << "x" << filas
                          << ": " << pendientes << " at " << tamano.ws_col << "x" << tamano.ws_row;
        }
        return listo;
    }
    // Waits until line `n` is `texto`; fails the test after 10 seconds.
    bool esperar_linea(int n, const std::string& texto) const {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limite) {
            if (linea(n) == texto) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ADD_FAILURE() << "line " << n << " never was: " << texto << "\nscreen:\n" << pantalla();
        return false;
    }
    // Waits until the screen shows `texto`; fails the test after 10 seconds.
    bool esperar(const std::string& texto) const {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string p;
        while (std::chrono::steady_clock::now() < limite) {
            p = pantalla();
            if (p.find(texto) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ADD_FAILURE() << "never saw: " << texto << "\nscreen:\n" << p;
        return false;
    }

private:
    // To the program the pane's shell runs: not to the shell, whose stop
    // tmux undoes at once.
    void senal(int cual) const {
        const std::string shell = std::to_string(std::stoi(tmux({"display-message", "-p", "#{pane_pid}"})));
        const std::string hijos = soporte::leer_bytes("/proc/" + shell + "/task/" + shell + "/children");
        ASSERT_FALSE(hijos.empty()) << "the shell runs no program";
        ASSERT_EQ(::kill(std::stoi(hijos), cual), 0) << std::strerror(errno);
    }
    std::string tmux(const std::vector<std::string>& argumentos) const {
        std::vector<std::string> a{"-S", socket_};
        a.insert(a.end(), argumentos.begin(), argumentos.end());
        return soporte::ejecutar(TMUX, a, "", dir_.ruta()).salida;
    }
    const soporte::directorio_temporal& dir_;
    std::string socket_;
};

} // namespace editar_prueba

#endif
