/*
 * Builds a throwaway PostgreSQL cluster and controls it by running initdb and pg_ctl as child
 * processes. The constructor makes the folder, hands it to the postgres user when root, runs
 * initdb, writes the configuration and only then starts the server; the destructor stops it before
 * removing the folder. correr gives back just an exit status, so the text of an exception is read
 * from the logs in that folder. en_marcha_ tells whether the server was started, so that iniciar
 * and detener do nothing when there is nothing to do.
 */
#include "servidor_postgres.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace soporte {
namespace {

// With no TCP address in use, the port only forms the socket's file name, so servers in different
// folders do not clash.
constexpr const char* puerto = "5432";

// Where initdb and pg_ctl are: what pg_config says, else Debian's place.
std::filesystem::path carpeta_binarios() {
    // When pg_config is missing the shell's complaint is dropped and the output is empty, which
    // leads to the fixed path below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> salida(popen("pg_config --bindir 2>/dev/null", "r"), pclose);
    std::string linea;
    if (salida) {
        std::array<char, 4096> bloque{};
        while (std::fgets(bloque.data(), static_cast<int>(bloque.size()), salida.get()) != nullptr) {
            linea += bloque.data();
        }
    }
    while (!linea.empty() && (linea.back() == '\n' || linea.back() == '\r')) {
        linea.pop_back();
    }
    // pg_config may be installed without the server's programs, so its answer counts only if
    // initdb is there.
    if (!linea.empty() && std::filesystem::exists(std::filesystem::path(linea) / "initdb")) {
        return linea;
    }
    return "/usr/lib/postgresql/15/bin";
}

bool como_root() { return geteuid() == 0; }

// A file that cannot be opened reads as empty, so an error message can include a log that was not
// created.
std::string leer(const std::filesystem::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// Runs a program (as `postgres` when we are root) with its output appended
// to `registro`; returns its exit status, -1 if it did not exit.
int correr(std::vector<std::string> argumentos, const std::filesystem::path& registro) {
    if (como_root()) {
        // The "--" ends runuser's own options, so that "-D" and the rest reach the program.
        argumentos.insert(argumentos.begin(), {"runuser", "-u", "postgres", "--"});
    }
    std::vector<char*> argv;
    for (std::string& a : argumentos) {
        // These pointers go into the strings of `argumentos`, which must not change from here to
        // execvp.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t hijo = fork();
    if (hijo < 0) {
        return -1;
    }
    if (hijo == 0) {
        // Opened before runuser changes the user, so the log needs no permission for `postgres`;
        // the open descriptor is inherited.
        const int fd = open(registro.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int nulo = open("/dev/null", O_RDONLY);
        if (fd >= 0 && nulo >= 0) {
            dup2(nulo, STDIN_FILENO);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            // The folder may not be readable as the user we become.
            if (chdir("/") == 0) {
                execvp(argv[0], argv.data());
            }
        }
        // Not exit(): the child must not run the parent's exit handlers or flush its copied
        // buffers. 127 is the shell's status for a command not found.
        _exit(127);
    }
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

void agregar(const std::filesystem::path& archivo, const std::string& texto, bool reemplazar) {
    // An existing file keeps its owner and mode whether truncated or not.
    std::ofstream salida(archivo, reemplazar ? std::ios::trunc : std::ios::app);
    salida << texto;
    // A failed open or write leaves the stream in a failed state, so this one test covers both.
    if (!salida.flush()) {
        throw std::runtime_error("cannot write " + archivo.string());
    }
}

} // namespace

servidor_postgres::servidor_postgres() : binarios_(carpeta_binarios()) {
    // A short path under /tmp: the socket's path must fit in sun_path, and
    // the postgres user must be able to reach it.
    std::string plantilla = "/tmp/directo-pg-XXXXXX";
    if (mkdtemp(plantilla.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    carpeta_ = plantilla;
    try {
        if (como_root()) {
            const passwd* usuario = getpwnam("postgres");
            // mkdtemp makes the folder with mode 0700, so until it changes owner initdb, run as
            // `postgres`, could not enter it.
            if (usuario == nullptr || chown(carpeta_.c_str(), usuario->pw_uid, usuario->pw_gid) != 0) {
                throw std::runtime_error("the postgres user is needed to run the server as root");
            }
        }
        const std::filesystem::path registro = carpeta_ / "initdb.log";
        if (correr({(binarios_ / "initdb").string(), "-D", (carpeta_ / "datos").string(), "-U", "postgres", "-E",
                    "UTF8", "--locale=C", "--no-sync", "--auth=trust"},
                   registro) != 0) {
            throw std::runtime_error("initdb failed: " + leer(registro));
        }
        // Appended, because the last value of a setting wins over the ones initdb wrote. The
        // flushes turned off trade durability for speed, which a temporary cluster can afford.
        agregar(carpeta_ / "datos" / "postgresql.conf",
                "\nlisten_addresses = ''\n"
                "unix_socket_directories = '" +
                    carpeta_.string() + "'\nport = " + puerto +
                    "\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\n",
                false);
        // Replaced whole, because the first matching line decides: initdb's trust lines would let
        // any role in without a password, and the postgres line must come before the general one.
        agregar(carpeta_ / "datos" / "pg_hba.conf",
                "local all postgres trust\n"
                "local all all scram-sha-256\n",
                true);
        iniciar();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the folder is removed here;
        // the message already holds the logs' text.
        std::error_code ignorado;
        std::filesystem::remove_all(carpeta_, ignorado);
        throw;
    }
}

servidor_postgres::~servidor_postgres() {
    try {
        detener();
    } catch (...) { // NOLINT(bugprone-empty-catch): nothing more to do at the end
    }
    std::error_code ignorado;
    std::filesystem::remove_all(carpeta_, ignorado);
}

std::string servidor_postgres::conexion() const {
    return "host=" + carpeta_.string() + " port=" + puerto + " dbname=postgres user=postgres";
}

void servidor_postgres::pg_ctl(const char* accion) {
    const std::filesystem::path registro = carpeta_ / "pg_ctl.log";
    // -w waits for the action to finish, and -t gives up after 60 seconds.
    std::vector<std::string> argumentos{
        (binarios_ / "pg_ctl").string(), accion, "-D", (carpeta_ / "datos").string(), "-w", "-t", "60"};
    if (std::string(accion) == "start") {
        argumentos.insert(argumentos.end(), {"-l", (carpeta_ / "servidor.log").string()});
    } else {
        argumentos.insert(argumentos.end(), {"-m", "immediate"});
    }
    if (correr(argumentos, registro) != 0) {
        throw std::runtime_error(std::string("pg_ctl ") + accion + " failed: " + leer(registro) +
                                 leer(carpeta_ / "servidor.log"));
    }
}

void servidor_postgres::iniciar() {
    if (!en_marcha_) {
        pg_ctl("start");
        // Set only after pg_ctl succeeds; detener clears it before its call instead, so a failed
        // stop is not tried again by the destructor.
        en_marcha_ = true;
    }
}

void servidor_postgres::detener() {
    if (en_marcha_) {
        en_marcha_ = false;
        pg_ctl("stop");
    }
}

servidor_postgres& servidor_comun() {
    // If the constructor throws, the static stays unmade and the next call tries again.
    static servidor_postgres servidor;
    return servidor;
}

} // namespace soporte
