// Imports stopped dead mid-write (in a child process, through the test
// seam), and what the real programs do with the file afterwards: a copy
// restored over it, a journal copied beside another file, a symbolic link, a
// hard link, a maintenance program that held the file all along, and a
// listing that runs while the import is stopped, continued or killed.
#include "en_proceso.hpp"
#include "espera.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"
#include "subcomandos.hpp"

#include <directo/archivo.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t tamano = 208;

class Interrumpidas : public testing::Test {
protected:
    soporte::directorio_temporal dir;

    void SetUp() override { std::filesystem::copy_file(CLIENTE_TOML, dir / "cliente.toml"); }

    soporte::resultado directo(const std::vector<std::string>& argumentos, const std::string& entrada = "") const {
        return soporte::ejecutar(DIRECTO, argumentos, entrada, dir.ruta());
    }
    std::string bytes(const std::string& nombre) const { return soporte::leer_bytes(dir / nombre); }

    // Rows for the slots [desde, hasta), each named after `apellido`.
    void filas(const std::string& nombre, int desde, int hasta, const std::string& apellido) const {
        std::string csv = "registro,estado,codigo,apellido,nombre\n";
        for (int i = desde; i < hasta; ++i) {
            csv += std::to_string(i) + ",ocupado," + std::to_string(i) + "," + apellido + ",X\n";
        }
        soporte::escribir_bytes(dir / nombre, csv);
    }

    // The writes `importar ARGUMENTOS` makes on the data file `archivo`:
    // counted on a copy, in this process, through the seam.
    int escrituras(const std::string& archivo, std::vector<std::string> argumentos) const {
        const auto copia = dir / "copia.dat";
        std::filesystem::copy_file(dir / archivo, copia);
        prueba::sistema_prueba s;
        const prueba::corrida r =
            prueba::correr(comando::preparar_importar, {copia.string(), CLIENTE_TOML, 0}, std::move(argumentos));
        EXPECT_EQ(r.estado, 0) << r.avisos;
        std::filesystem::remove(copia);
        return s.llamadas(prueba::llamada::escribir);
    }

    // `importar ARGUMENTOS` on `archivo`, in a child process that the seam
    // kills right after its `escritura`-th write (cut to `llegan` bytes when
    // given), or stops there (SIGSTOP) when `detener`: the child, stopped
    // or gone.
    pid_t cortar(const std::string& archivo, std::vector<std::string> argumentos, int escritura, std::size_t llegan,
                 bool detener) const {
        const pid_t hijo = fork();
        if (hijo == 0) {
            prueba::sistema_prueba s;
            if (llegan > 0) {
                s.acortar(prueba::llamada::escribir, escritura, llegan);
            }
            if (detener) {
                s.detener_en(prueba::llamada::escribir, escritura);
            } else {
                s.morir_en(prueba::llamada::escribir, escritura);
            }
            const prueba::corrida r = prueba::correr(
                comando::preparar_importar, {(dir / archivo).string(), CLIENTE_TOML, 0}, std::move(argumentos));
            _exit(r.estado == 0 ? 3 : 4); // ran to its end, which was not asked for
        }
        int estado = 0;
        while (waitpid(hijo, &estado, detener ? WUNTRACED : 0) < 0 && errno == EINTR) {
        }
        if (detener) {
            EXPECT_TRUE(WIFSTOPPED(estado));
        } else {
            EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the import was not cut where asked";
        }
        return hijo;
    }
};

// A killed import, then yesterday's copy restored by a rename over the
// file: the journal is the old file's, and is set aside, the restored data
// untouched. A copy of that journal beside a file of another slot size is
// set aside the same way, the file not grown.
TEST_F(Interrumpidas, ARestoredCopyIsNeverOverwrittenByTheJournal) {
    std::string datos(5000 * tamano, '\0');
    datos.replace(300 * tamano, tamano, soporte::slot_cliente(1, 300, "Trescientos", "A"));
    soporte::escribir_bytes(dir / "f.dat", datos);
    std::string ayer = datos;
    ayer.replace(500 * tamano, tamano, soporte::slot_cliente(1, 500, "Ayer", "B"));
    soporte::escribir_bytes(dir / "g.dat", ayer);
    filas("filas.csv", 100, 1000, "Importado");
    const std::vector<std::string> importar{(dir / "filas.csv").string(), "--reemplazar"};
    cortar("f.dat", importar, escrituras("f.dat", importar), 100000, false);
    ASSERT_TRUE(std::filesystem::exists(dir / "f.dat-diario"));
    ASSERT_NE(bytes("f.dat"), datos);

    soporte::escribir_bytes(dir / "o.dat", std::string(6400, 'o'));
    std::filesystem::copy_file(dir / "f.dat-diario", dir / "o.dat-diario");
    std::filesystem::rename(dir / "g.dat", dir / "f.dat");

    const auto info = directo({"info", "f.dat", "--esquema", "cliente.toml"});
    EXPECT_EQ(info.errores,
              "f.dat-diario: es el diario de otro archivo, no de f.dat; se aparta como f.dat-diario-ajeno "
              "y f.dat no se toca\n");
    EXPECT_EQ(info.estado, 0);
    EXPECT_EQ(info.salida, "tamaño: 208\nbytes: 1040000\nregistros: 5000\nvacíos: 4998\nocupados: 2\nborrados: 0\n"
                           "desconocidos: 0\n");
    EXPECT_EQ(bytes("f.dat"), ayer);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.dat-diario"));
    EXPECT_TRUE(std::filesystem::exists(dir / "f.dat-diario-ajeno"));

    const auto otro = directo({"info", "o.dat", "--tamaño", "64"});
    EXPECT_EQ(otro.errores,
              "o.dat-diario: es el diario de otro archivo, no de o.dat; se aparta como o.dat-diario-ajeno "
              "y o.dat no se toca\n");
    EXPECT_EQ(otro.estado, 0);
    EXPECT_EQ(bytes("o.dat"), std::string(6400, 'o'));
    EXPECT_EQ(directo({"info", "f.dat", "--esquema", "cliente.toml"}).errores, "");
}

// An import through a symbolic link, killed: the journal stands beside the
// real file, so that a program naming the real file puts it back before it
// lists it; a later import by that name stays, whichever name opens next.
TEST_F(Interrumpidas, ThroughALinkOrByTheRealName) {
    const std::string vacio(1000 * tamano, '\0');
    soporte::escribir_bytes(dir / "r.dat", vacio);
    std::filesystem::create_symlink("r.dat", dir / "L.dat");
    filas("filas.csv", 100, 1000, "Importado");
    const std::vector<std::string> importar{(dir / "filas.csv").string()};
    cortar("L.dat", importar, escrituras("r.dat", importar), 100000, false);
    EXPECT_FALSE(std::filesystem::exists(dir / "L.dat-diario"));
    ASSERT_TRUE(std::filesystem::exists(dir / "r.dat-diario"));

    const auto l = directo({"listar", "r.dat", "--esquema", "cliente.toml", "--formato", "csv"});
    EXPECT_EQ(l.salida, "registro,estado,codigo,apellido,nombre\n");
    EXPECT_EQ(l.errores, "r.dat: se deshizo una escritura en bloque interrumpida: 900 registros puestos como estaban "
                         "(desde r.dat-diario)\n");
    EXPECT_EQ(l.estado, 0);
    EXPECT_EQ(bytes("r.dat"), vacio);

    const auto i = directo({"importar", "r.dat", "--esquema", "cliente.toml"},
                           "registro,codigo,apellido,nombre\n500,5,Nuevo,Valor\n");
    EXPECT_EQ(i.salida, "1 registro importado\n");
    EXPECT_EQ(i.estado, 0);
    const auto info = directo({"info", "L.dat", "--esquema", "cliente.toml"});
    EXPECT_EQ(info.errores, "");
    std::string esperado = vacio;
    esperado.replace(500 * tamano, tamano, soporte::slot_cliente(1, 5, "Nuevo", "Valor"));
    EXPECT_EQ(bytes("r.dat"), esperado);
}

// A file with two hard links takes no import: its journal would be found by
// one name only. That is said first, before any row's problem.
TEST_F(Interrumpidas, AHardLinkedFileTakesNoImport) {
    const std::string vacio(10 * tamano, '\0');
    soporte::escribir_bytes(dir / "h.dat", vacio);
    std::filesystem::create_hard_link(dir / "h.dat", dir / "otro.dat");
    for (const char* filas : {"registro,codigo,apellido,nombre\n5,5,Cinco,C\n",
                              "registro,codigo,apellido,nombre\n5,cinco,Cinco,C\n99,5,Fuera,F\n"}) {
        const auto r = directo({"importar", "otro.dat", "--esquema", "cliente.toml"}, filas);
        EXPECT_EQ(r.salida, "") << filas;
        EXPECT_EQ(r.errores,
                  "directo: otro.dat: tiene más de un nombre (enlaces duros), y su diario solo se hallaría por "
                  "uno; no se importa nada\n")
            << filas;
        EXPECT_EQ(r.estado, 1) << filas;
        EXPECT_EQ(bytes("h.dat"), vacio) << filas;
    }
}

// abm_clientes has the file open when an import over slots 100 to 999 is
// killed half way: when it locks slot 500 it puts the import back first, and
// shows the slot as it was; its edit then survives a second import killed
// the same way (put back by `directo info` while abm_clientes still holds
// the file) and every later opening.
TEST_F(Interrumpidas, AMaintenanceProgramThatHeldTheFileKeepsItsWrite) {
    std::string datos(1000 * tamano, '\0');
    datos.replace(500 * tamano, tamano, soporte::slot_cliente(1, 5, "Cinco", "Viejo"));
    soporte::escribir_bytes(dir / "cliente4.dat", datos);
    filas("filas.csv", 100, 1000, "Importado");
    const std::vector<std::string> importar{(dir / "filas.csv").string(), "--reemplazar"};
    const int n = escrituras("cliente4.dat", importar);

    soporte::proceso abm(ABM_CLIENTES, dir.ruta());
    abm.esperar_a("Registro:\n");
    cortar("cliente4.dat", importar, n, 100000, false);
    ASSERT_NE(bytes("cliente4.dat"), datos);
    abm.escribir("500\n");
    const std::string visto = abm.esperar_a("Desea borrarlo? (S,N):\n");
    EXPECT_NE(visto.find("cliente4.dat: se deshizo una escritura en bloque interrumpida: 900 registros puestos como "
                         "estaban (desde cliente4.dat-diario)\nlei_registro(): registro 500 leido Ok!\n"
                         "Registro ocupado!\nCodigo: 5\nApellido: Cinco\nNombre: Viejo\n"),
              std::string::npos)
        << visto;
    EXPECT_EQ(bytes("cliente4.dat"), datos);
    abm.escribir("N\n77\nNuevo\nValor\n");
    abm.esperar_a("grabar_registro(): registro 500 grabado Ok!\nDesea continuar? (S,N):\n");
    std::string editado = datos;
    editado.replace(500 * tamano, tamano, soporte::slot_cliente(1, 77, "Nuevo", "Valor"));
    EXPECT_EQ(bytes("cliente4.dat"), editado);

    cortar("cliente4.dat", importar, n, 100000, false);
    const auto info = directo({"info", "cliente4.dat", "--esquema", "cliente.toml"});
    EXPECT_EQ(info.errores, "cliente4.dat: se deshizo una escritura en bloque interrumpida: 900 registros puestos como "
                            "estaban (desde cliente4.dat-diario)\n");
    EXPECT_EQ(info.estado, 0);
    EXPECT_EQ(bytes("cliente4.dat"), editado);
    abm.escribir("N\n");
    abm.terminar();
    const auto l = directo({"listar", "cliente4.dat", "--esquema", "cliente.toml", "--formato", "csv"});
    EXPECT_EQ(l.salida, "registro,estado,codigo,apellido,nombre\n500,ocupado,77,Nuevo,Valor\n");
    EXPECT_EQ(l.errores, "");
    EXPECT_EQ(bytes("cliente4.dat"), editado);
}

// A listing started while an import is stopped half way waits for it (and
// says so on its terminal): continued, the import ends and the listing shows
// every row; killed, the listing puts it back and shows the file as it was.
// Never a mix.
TEST_F(Interrumpidas, AListingDuringAnImportShowsBeforeOrAfter) {
    constexpr int cantidad = 20000;
    soporte::escribir_bytes(dir / "w.dat", std::string(cantidad * tamano, '\0'));
    filas("filas.csv", 0, cantidad, "Fila");
    const std::vector<std::string> importar{(dir / "filas.csv").string()};
    // The rows go in four writes of about 1 MiB, the last writes of all.
    const int n = escrituras("w.dat", importar);
    const std::string antes = "registro,estado,codigo,apellido,nombre\n";
    const auto guion = dir / "listar.sh";
    soporte::escribir_bytes(guion, std::string("#!/bin/sh\nexec ") + DIRECTO +
                                       " listar w.dat --esquema cliente.toml --formato csv > salida.csv\n");
    std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
    for (const bool seguir : {true, false}) {
        soporte::escribir_bytes(dir / "w.dat", std::string(cantidad * tamano, '\0'));
        const pid_t importa = cortar("w.dat", importar, n - 2, 0, true);
        soporte::proceso listar(guion, dir.ruta());
        listar.esperar_a("directo: w.dat: se espera a que termine una importación en curso (");
        kill(importa, seguir ? SIGCONT : SIGKILL);
        int estado = 0;
        while (waitpid(importa, &estado, 0) < 0 && errno == EINTR) {
        }
        EXPECT_EQ(seguir, WIFEXITED(estado) && WEXITSTATUS(estado) == 3) << seguir;
        const std::string pantalla = listar.terminar();
        EXPECT_EQ(pantalla.find("se deshizo") != std::string::npos, !seguir) << pantalla;
        const std::string salida = bytes("salida.csv");
        if (seguir) {
            const auto despues = directo({"listar", "w.dat", "--esquema", "cliente.toml", "--formato", "csv"});
            EXPECT_EQ(salida, despues.salida);
            EXPECT_EQ(std::count(salida.begin(), salida.end(), '\n'), cantidad + 1);
        } else {
            EXPECT_EQ(salida, antes);
        }
    }
}

// While a reader holds the whole file, an import is refused at once, having
// written nothing.
TEST_F(Interrumpidas, AnImportDoesNotStartWhileTheFileIsRead) {
    const std::string vacio(10 * tamano, '\0');
    soporte::escribir_bytes(dir / "w.dat", vacio);
    directo::archivo_registros lector;
    ASSERT_TRUE(directo::archivo_registros::abrir(dir / "w.dat", 208, directo::apertura::lectura, lector));
    ASSERT_TRUE(lector.bloquear_lectura());
    const auto r =
        directo({"importar", "w.dat", "--esquema", "cliente.toml"}, "registro,codigo,apellido,nombre\n5,5,Cinco,C\n");
    EXPECT_EQ(r.errores, "directo: w.dat: otro programa lo está leyendo entero (listar, exportar, verificar o info); "
                         "no se importa nada\n");
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(bytes("w.dat"), vacio);
    EXPECT_FALSE(std::filesystem::exists(dir / "w.dat-diario"));
}

// The wait itself, on a clock of the test's: tried again after each pause,
// the line shown once the wait has lasted half a second, and erased when the
// bulk write ends (here during the third pause).
TEST_F(Interrumpidas, AReaderWaitsWhileABulkWriteRuns) {
    using namespace std::chrono_literals;
    const std::string ruta = (dir / "w.dat").string();
    soporte::escribir_bytes(ruta, std::string(4 * tamano, '\0'));
    directo::destino_traza(nullptr); // the run below puts standard output back
    directo::archivo_registros escritor;
    ASSERT_TRUE(directo::archivo_registros::abrir(ruta, 208, directo::apertura::escritura, escritor));
    directo::diario d;
    ASSERT_TRUE(escritor.bloquear(0, 4));
    ASSERT_TRUE(directo::diario::empezar(escritor, d));
    ASSERT_TRUE(d.anotar(0, 4));
    ASSERT_TRUE(d.sellar());
    const std::string dos = soporte::slot_cliente(1, 1, "a") + soporte::slot_cliente(1, 2, "b");
    ASSERT_TRUE(escritor.grabar_tramo(0, 2, dos.data()));

    std::chrono::steady_clock::time_point ahora{};
    int pausas = 0;
    const comando::espera falsa{
        [&] { return ahora; },
        [&](std::chrono::milliseconds pausa) {
            ahora += 4 * pausa;
            if (++pausas == 3) {
                EXPECT_TRUE(escritor.grabar_tramo(2, 2, dos.data()));
                EXPECT_TRUE(d.confirmar());
            }
        },
        [] { return true; },
    };
    comando::usar_espera(&falsa);
    testing::internal::CaptureStderr();
    const prueba::corrida r = prueba::correr(comando::preparar_listar, {ruta, "", 208}, {"--formato", "csv"});
    const std::string errores = testing::internal::GetCapturedStderr();
    comando::usar_espera(nullptr);
    EXPECT_EQ(r.salida, "registro,estado\n0,ocupado\n1,ocupado\n2,ocupado\n3,ocupado\n");
    EXPECT_EQ(r.estado, 0) << r.avisos;
    EXPECT_EQ(pausas, 3);
    EXPECT_EQ(errores, "\r\033[Kdirecto: " + ruta + ": se espera a que termine una importación en curso (0 s)\r\033[K");
}

// A small memory file system of its own, mounted for the test (as root),
// and unmounted after.
class sistema_chico {
public:
    explicit sistema_chico(std::filesystem::path donde) : donde_(std::move(donde)) {
        std::filesystem::create_directory(donde_);
        montado_ = ::mount("tmpfs", donde_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~sistema_chico() {
        if (montado_) {
            ::umount2(donde_.c_str(), MNT_DETACH);
        }
    }
    sistema_chico(const sistema_chico&) = delete;
    sistema_chico& operator=(const sistema_chico&) = delete;

    bool montado() const { return montado_; }
    bool solo_lectura(bool si) const {
        return ::mount("tmpfs", donde_.c_str(), "tmpfs", MS_REMOUNT | (si ? MS_RDONLY : 0), "size=1m") == 0;
    }
    // Fills what is left of it with `nombre`.
    void llenar(const std::string& nombre) const {
        const int fd = ::open((donde_ / nombre).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string pagina(4096, 'r');
        while (::write(fd, pagina.data(), pagina.size()) > 0) {
        }
        ::close(fd);
    }

private:
    std::filesystem::path donde_;
    bool montado_ = false;
};

blkcnt_t bloques(const std::filesystem::path& p) {
    struct stat e {};
    EXPECT_EQ(::stat(p.c_str(), &e), 0);
    return e.st_blocks;
}

// A sparse file on a full file system: an import that fails for want of
// space is undone without needing any (only the page it wrote is written
// back; the holes stay holes); a killed one is put back by a read-only
// opening on the full disk; and where the file system is read-only, a
// listing refuses, naming the journal, and reads nothing.
TEST_F(Interrumpidas, ASparseFileOnAFullDisk) {
    const sistema_chico m(dir / "m");
    if (!m.montado()) {
        GTEST_SKIP() << "no tmpfs could be mounted here (needs root)";
    }
    const auto ruta = dir / "m" / "s.dat";
    constexpr int cantidad = 20000; // 4 MB, four times the file system
    {
        const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{cantidad} * tamano), 0);
        const std::string diez = soporte::slot_cliente(1, 10, "Diez", "D");
        ASSERT_EQ(::pwrite(fd, diez.data(), diez.size(), 10 * tamano), static_cast<ssize_t>(tamano));
        ::close(fd);
    }
    const std::string antes = soporte::leer_bytes(ruta);
    const blkcnt_t huecos = bloques(ruta);
    ASSERT_LT(huecos, 64);
    filas("filas.csv", 100, 2100, "Importado");
    const std::vector<std::string> importar{(dir / "filas.csv").string()};
    soporte::escribir_bytes(dir / "m" / "hueco", std::string(16384, 'h'));
    m.llenar("relleno");

    // Room for the journal and a page or two of the rows, no more.
    std::filesystem::remove(dir / "m" / "hueco");
    const auto r = directo({"importar", "m/s.dat", "filas.csv", "--esquema", "cliente.toml"});
    // How far it got depends on the pages the file system counts free.
    EXPECT_TRUE(r.errores.starts_with("directo: m/s.dat: no se pudo escribir el registro ")) << r.errores;
    EXPECT_NE(r.errores.find(" (no queda espacio en el disco); no se importa nada: "), std::string::npos) << r.errores;
    EXPECT_TRUE(r.errores.ends_with(" escritos y repuestos como estaban\n")) << r.errores;
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    // The pages the import wrote (no more than the room it had) stay
    // written, zeros again; the rest are holes still.
    EXPECT_LE(bloques(ruta), huecos + 16384 / 512) << "the holes became data";
    EXPECT_FALSE(std::filesystem::exists(dir / "m" / "s.dat-diario"));

    // Killed after its first page of rows, then the disk filled up.
    std::filesystem::copy_file(ruta, dir / "s.dat");
    const int n = escrituras("s.dat", importar);
    std::filesystem::remove(dir / "s.dat");
    cortar("m/s.dat", importar, n, 4096, false);
    ASSERT_TRUE(std::filesystem::exists(dir / "m" / "s.dat-diario"));
    ASSERT_NE(soporte::leer_bytes(ruta), antes);
    const blkcnt_t escritos = bloques(ruta);
    m.llenar("relleno2");
    const auto info = directo({"info", "m/s.dat", "--esquema", "cliente.toml"});
    EXPECT_EQ(info.errores, "m/s.dat: se deshizo una escritura en bloque interrumpida: 2000 registros puestos como "
                            "estaban (desde m/s.dat-diario)\n");
    EXPECT_EQ(info.estado, 0);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    // Holes again, all but the two pages the rows' ends share with slots
    // that were never written.
    EXPECT_LT(bloques(ruta), escritos);
    EXPECT_LE(bloques(ruta), huecos + 2 * 4096 / 512) << "the holes became data";
    EXPECT_FALSE(std::filesystem::exists(dir / "m" / "s.dat-diario"));

    // Killed again; now the file system is read-only.
    std::filesystem::remove(dir / "m" / "relleno2");
    cortar("m/s.dat", importar, n, 4096, false);
    ASSERT_TRUE(m.solo_lectura(true));
    const auto l = directo({"listar", "m/s.dat", "--esquema", "cliente.toml", "--formato", "csv"});
    EXPECT_EQ(l.salida, "");
    EXPECT_EQ(l.errores, "m/s.dat-diario: no se pudo reponer (sistema de archivos de solo lectura); m/s.dat no se "
                         "abre\n");
    EXPECT_EQ(l.estado, 1);
    ASSERT_TRUE(m.solo_lectura(false));
    EXPECT_EQ(directo({"info", "m/s.dat", "--esquema", "cliente.toml"}).estado, 0);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
}

} // namespace
