// What a dead bulk writer leaves beside a file, as the next program finds it:
// put back only into the file it was written for, whatever name or link the
// file is reached by; set aside untouched when it belongs to another; named,
// and refused, when it is no journal; put back by a program that already had
// the file open when it locks a slot, without undoing that program's later
// writes; and readers of the whole file kept apart from bulk writes.
#include "avisos_capturados.hpp"
#include "directo/archivo.hpp"
#include "sistema_prueba.hpp"
#include "soporte.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace directo;

constexpr std::int32_t tamano = 8;

std::string slot(char estado, char relleno) { return estado + std::string(tamano - 1, relleno); }

// Ten slots, each of its own letter.
std::string diez(char primera) {
    std::string bytes;
    for (char c = primera; c < primera + 10; ++c) {
        bytes += slot(1, c);
    }
    return bytes;
}

bool existe(const std::filesystem::path& p) {
    std::error_code e;
    return std::filesystem::symlink_status(p, e).type() != std::filesystem::file_type::not_found;
}

class Reposicion : public testing::Test {
protected:
    soporte::directorio_temporal dir;
    std::filesystem::path ruta = dir / "d.dat";
    soporte::avisos_capturados avisos;

    std::string lineas() { return avisos.lineas(); }

    std::string nombre(const char* hoja) const { return (dir / hoja).string(); }

    // Opening `hoja` puts its journal back: the file holds `antes` again,
    // the journal is gone, and one line says how many slots were put back.
    void se_repone(const char* hoja, const std::string& antes, int registros) {
        archivo_registros a;
        EXPECT_TRUE(archivo_registros::abrir(dir / hoja, tamano, apertura::lectura, a));
        EXPECT_EQ(soporte::leer_bytes(dir / hoja), antes);
        const std::string diario = nombre(hoja) + "-diario";
        EXPECT_FALSE(existe(diario));
        EXPECT_EQ(lineas(), nombre(hoja) + ": se deshizo una escritura en bloque interrumpida: " +
                                std::to_string(registros) + " registros puestos como estaban (desde " + diario + ")\n");
    }
};

// A bulk write of slots [desde, desde + cantidad) of `archivo` (slots of
// `de` bytes), all of `relleno`, by a child that dies (as SIGKILL leaves it:
// no destructor, nothing undone) once it has written the first `hechos`.
void morir_a_medias(const std::filesystem::path& archivo, std::int32_t desde, std::int32_t cantidad,
                    std::int32_t hechos, char relleno = 'N', std::int32_t de = tamano) {
    const pid_t hijo = fork();
    if (hijo == 0) {
        destino_traza(nullptr);
        archivo_registros a;
        diario d;
        const std::string nuevos(static_cast<std::size_t>(cantidad) * static_cast<std::size_t>(de), relleno);
        const bool bien = archivo_registros::abrir(archivo, de, apertura::escritura, a) && diario::empezar(a, d) &&
                          d.anotar(desde, cantidad) && d.sellar() && a.grabar_tramo(desde, hechos, nuevos.data());
        _exit(bien ? 0 : 1);
    }
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the bulk write failed before it died";
}

// The journal left by a killed write, found beside a file it was not
// written for: never applied, set aside under a name that says so, one line.
TEST_F(Reposicion, AJournalIsPutBackOnlyIntoItsOwnFile) {
    const std::string antes = diez('a');
    struct caso {
        const char* que;
        std::function<void()> preparar; // after the killed write
        std::string archivo;            // what the file holds then, and must still hold
        std::string linea;              // from "d.dat-diario: " on
        bool otra_huella = false;       // the file's huella that of a later file of its inode
    };
    const std::string copia = diez('p');
    const std::string ajeno = "es el diario de otro archivo, no de " + nombre("d.dat");
    const caso casos[] = {
        // The file system is free to give the copy the inode just freed.
        {"the file removed and a copy written at its name",
         [&] {
             std::filesystem::remove(ruta);
             soporte::escribir_bytes(ruta, copia);
         },
         copia, ajeno},
        {"the same inode, another file", [] {}, antes, ajeno, true},
        {"a copy restored over the file",
         [&] {
             soporte::escribir_bytes(dir / "g.dat", copia);
             std::filesystem::rename(dir / "g.dat", ruta);
         },
         copia, "es el diario de otro archivo, no de " + nombre("d.dat")},
        {"the same file cut short", [&] { std::filesystem::resize_file(ruta, 3 * tamano); },
         antes.substr(0, 3 * tamano),
         "no corresponde a " + nombre("d.dat") + " (tiene 24 bytes; el diario espera de 80 a 96)"},
        {"a journal of the earlier format",
         [&] {
             std::string v1 = "DIRDIAR1" + std::string(40, '\0');
             v1[16] = 1; // a size of 1 byte: it would have cut the file
             soporte::escribir_bytes(dir / "d.dat-diario", v1);
         },
         antes, "es un diario de una versión anterior, que no dice de qué archivo es"},
        {"a file of somebody's", [&] { soporte::escribir_bytes(dir / "d.dat-diario", "notas de la reunion\n"); }, antes,
         "no es un diario"},
        {"a file of zeros", [&] { soporte::escribir_bytes(dir / "d.dat-diario", std::string(4096, '\0')); }, antes,
         "no es un diario"},
        {"an empty file", [&] { soporte::escribir_bytes(dir / "d.dat-diario", ""); }, antes, "no es un diario"},
        {"a journal cut inside its header",
         [&] {
             const std::string j = soporte::leer_bytes(dir / "d.dat-diario");
             soporte::escribir_bytes(dir / "d.dat-diario", j.substr(0, 40));
         },
         antes, "no es un diario"},
        {"a journal with a byte changed",
         [&] {
             std::string j = soporte::leer_bytes(dir / "d.dat-diario");
             j.back() = static_cast<char>(j.back() ^ 1);
             soporte::escribir_bytes(dir / "d.dat-diario", j);
         },
         antes, "está dañado"},
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(ruta, antes);
        morir_a_medias(ruta, 8, 4, 1); // slots 8 to 11: the file may grow to 96 bytes
        if (c.archivo == antes) {
            // Only the journal stays, the data file as it was.
            soporte::escribir_bytes(ruta, antes);
        }
        c.preparar();
        std::optional<prueba::sistema_prueba> so;
        if (c.otra_huella) {
            so.emplace();
            so->otra_huella();
        }
        archivo_registros a;
        EXPECT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, a)) << c.que;
        so.reset();
        EXPECT_EQ(soporte::leer_bytes(ruta), c.archivo) << c.que;
        EXPECT_EQ(lineas(), nombre("d.dat-diario") + ": " + c.linea + "; se aparta como " +
                                nombre("d.dat-diario-ajeno") + " y " + nombre("d.dat") + " no se toca\n")
            << c.que;
        EXPECT_FALSE(existe(dir / "d.dat-diario")) << c.que;
        EXPECT_TRUE(existe(dir / "d.dat-diario-ajeno")) << c.que;
        std::filesystem::remove(dir / "d.dat-diario-ajeno");
    }
    // Another one set aside beside one already there takes the next name.
    soporte::escribir_bytes(dir / "d.dat-diario-ajeno", "x");
    soporte::escribir_bytes(dir / "d.dat-diario", "y");
    archivo_registros a;
    EXPECT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, a));
    EXPECT_EQ(soporte::leer_bytes(dir / "d.dat-diario-ajeno.1"), "y");
    EXPECT_EQ(lineas(), nombre("d.dat-diario") + ": no es un diario; se aparta como " + nombre("d.dat-diario-ajeno.1") +
                            " y " + nombre("d.dat") + " no se toca\n");
}

// A journal copied beside a file of other slots: never applied, not even
// to the extent of growing the file.
TEST_F(Reposicion, AJournalCopiedBesideAnotherFileIsSetAside) {
    soporte::escribir_bytes(dir / "x.dat", std::string(4000 * 208, '\0'));
    morir_a_medias(dir / "x.dat", 100, 900, 10, 'N', 208);
    const std::string otro(6400, 'q');
    soporte::escribir_bytes(ruta, otro);
    std::filesystem::copy_file(dir / "x.dat-diario", dir / "d.dat-diario");
    archivo_registros a;
    EXPECT_TRUE(archivo_registros::abrir(ruta, 64, apertura::escritura, a));
    EXPECT_EQ(a.cantidad(), 100);
    EXPECT_EQ(soporte::leer_bytes(ruta), otro);
    EXPECT_TRUE(lineas().starts_with(nombre("d.dat-diario") + ": es el diario de otro archivo"));
    // Its own file still gets it back.
    archivo_registros x;
    EXPECT_TRUE(archivo_registros::abrir(dir / "x.dat", 208, apertura::lectura, x));
    EXPECT_EQ(soporte::leer_bytes(dir / "x.dat"), std::string(4000 * 208, '\0'));
    EXPECT_EQ(lineas(), nombre("x.dat") +
                            ": se deshizo una escritura en bloque interrumpida: 900 registros puestos "
                            "como estaban (desde " +
                            nombre("x.dat-diario") + ")\n");
}

// A journal of the format before the huella, as an earlier version left it
// for this very file: still put back, by device, inode and size alone.
TEST_F(Reposicion, AJournalOfTheFormatBeforeTheHuellaIsStillPutBack) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    morir_a_medias(ruta, 2, 5, 3);
    const std::string nuevo = soporte::leer_bytes(dir / "d.dat-diario");
    ASSERT_EQ(nuevo.substr(0, 8), "DIRDIAR3");
    ASSERT_NE(soporte::leer_bytes(ruta), antes);
    // The same entries under the 72-byte header, with 0 where the parts of
    // the huella are named, and its checksum: FNV-1a of the entries, then of
    // the header's first 64 bytes.
    const std::string entradas = nuevo.substr(96);
    std::string anterior = "DIRDIAR2" + nuevo.substr(8, 56) + std::string(8, '\0') + entradas;
    anterior.replace(12, 4, std::string(4, '\0'));
    std::uint64_t suma = 0xcbf29ce484222325ULL;
    for (const char c : entradas + anterior.substr(0, 64)) {
        suma = (suma ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    std::memcpy(anterior.data() + 64, &suma, sizeof suma);
    soporte::escribir_bytes(dir / "d.dat-diario", anterior);
    se_repone("d.dat", antes, 5);
}

// Zeros put back over what was a hole make it a hole again, whether a
// failed write is undone or the next opening puts a killed one back; where
// the file system makes no holes, the zeros are written.
TEST_F(Reposicion, ZerosPutBackOverAHoleMakeItAHoleAgain) {
    constexpr std::int32_t de = 4096;
    constexpr std::int32_t cuantos = 64;
    const auto bloques = [&] {
        struct stat e {};
        EXPECT_EQ(stat(ruta.c_str(), &e), 0);
        return e.st_blocks;
    };
    struct caso {
        const char* que;
        bool muerto;     // killed, and put back by the next opening; else undone
        bool sin_huecos; // the file system punches no holes
    };
    const caso casos[] = {
        {"undone", false, false},
        {"put back after a kill", true, false},
        {"undone where no holes are made", false, true},
        {"put back where no holes are made", true, true},
    };
    const std::string nuevos(static_cast<std::size_t>(cuantos) * de, 'N');
    for (const caso& c : casos) {
        std::filesystem::remove(ruta);
        {
            const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t{4} * cuantos * de), 0);
            ::close(fd);
        }
        const std::string antes = soporte::leer_bytes(ruta);
        const blkcnt_t huecos = bloques();
        archivo_registros a;
        diario d;
        if (c.muerto) {
            morir_a_medias(ruta, cuantos, cuantos, cuantos, 'N', de);
        } else {
            ASSERT_TRUE(archivo_registros::abrir(ruta, de, apertura::escritura, a)) << c.que;
            ASSERT_TRUE(diario::empezar(a, d) && d.anotar(cuantos, cuantos) && d.sellar()) << c.que;
            ASSERT_TRUE(a.grabar_tramo(cuantos, cuantos, nuevos.data())) << c.que;
        }
        const blkcnt_t escritos = bloques();
        ASSERT_GE(escritos, huecos + std::int64_t{cuantos} * de / 512) << c.que;
        {
            prueba::sistema_prueba so;
            if (c.sin_huecos) {
                so.fallar_siempre(prueba::llamada::perforar, EOPNOTSUPP);
            }
            if (c.muerto) {
                EXPECT_TRUE(archivo_registros::abrir(ruta, de, apertura::lectura, a)) << c.que;
            } else {
                EXPECT_TRUE(d.deshacer()) << c.que;
            }
            EXPECT_GT(so.llamadas(prueba::llamada::perforar), 0) << c.que;
        }
        EXPECT_EQ(soporte::leer_bytes(ruta), antes) << c.que;
        if (c.sin_huecos) {
            EXPECT_EQ(bloques(), escritos) << c.que;
        } else {
            EXPECT_EQ(bloques(), huecos) << c.que;
        }
        EXPECT_FALSE(existe(dir / "d.dat-diario")) << c.que;
        (void)lineas();
    }
}

// Only what a writer that died before sealing its journal left at the
// journal's temporary name is removed, by an opening or the next bulk
// write; anything else there stays as it was, and a bulk write that would
// need the name is refused, naming it.
TEST_F(Reposicion, OnlyADeadWritersUnsealedJournalIsRemoved) {
    const std::string antes = diez('a');
    const auto lugar = dir / "d.dat-diario-nuevo";
    const std::string entrada =
        std::string("\x08\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24) + "bbbbbbbbcccccccc";
    struct caso {
        const char* que;
        std::function<void()> poner;
        bool de_escritor;
    };
    const caso casos[] = {
        {"a file of somebody's", [&] { soporte::escribir_bytes(lugar, "notas de la reunion\n"); }, false},
        {"a file of somebody's that begins with zeros",
         [&] { soporte::escribir_bytes(lugar, std::string(96, '\0') + "notas de la reunion del martes\n"); }, false},
        {"a link to a file of somebody's",
         [&] {
             soporte::escribir_bytes(dir / "notas", "notas");
             std::filesystem::create_symlink("notas", lugar);
         },
         false},
        {"a folder", [&] { std::filesystem::create_directory(lugar); }, false},
        {"a second name of a file of somebody's",
         [&] {
             soporte::escribir_bytes(dir / "notas", std::string(96, '\0'));
             std::filesystem::create_hard_link(dir / "notas", lugar);
         },
         false},
        {"nothing written yet", [&] { soporte::escribir_bytes(lugar, ""); }, true},
        {"its entries, the header not yet written",
         [&] { soporte::escribir_bytes(lugar, std::string(96, '\0') + entrada); }, true},
        {"its header cut after five bytes",
         [&] { soporte::escribir_bytes(lugar, "DIRDI" + std::string(91, '\0') + entrada); }, true},
        {"an earlier version's, the header not yet written",
         [&] { soporte::escribir_bytes(lugar, std::string(72, '\0') + entrada); }, true},
    };
    for (const caso& c : casos) {
        for (const bool por_escritura : {false, true}) {
            soporte::escribir_bytes(ruta, antes);
            c.poner();
            archivo_registros a;
            ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a)) << c.que;
            EXPECT_EQ(lineas(), "") << c.que;
            if (por_escritura) {
                // Put back after the opening, as though the writer died just now.
                std::filesystem::remove_all(lugar);
                c.poner();
                diario d;
                const resultado r = diario::empezar(a, d);
                if (c.de_escritor) {
                    EXPECT_TRUE(r) << c.que;
                    EXPECT_TRUE(d.deshacer()) << c.que;
                    EXPECT_EQ(lineas(), "") << c.que;
                } else {
                    EXPECT_EQ(r.que, desenlace::con_diario) << c.que;
                    EXPECT_EQ(lineas(), nombre("d.dat-diario-nuevo") +
                                            ": no es un diario a medio escribir; se deja como está y no se escribe "
                                            "en bloque en " +
                                            nombre("d.dat") + "\n")
                        << c.que;
                }
            }
            EXPECT_EQ(existe(lugar), !c.de_escritor)
                << c.que << (por_escritura ? ", by a bulk write" : ", by an opening");
            EXPECT_EQ(soporte::leer_bytes(ruta), antes) << c.que;
            std::error_code e;
            std::filesystem::remove_all(lugar, e);
            std::filesystem::remove(dir / "notas", e);
        }
    }
}

// Through a symbolic link the journal stands beside the real file, so that
// a program that names the real file (or another link) finds it.
TEST_F(Reposicion, ThroughALinkTheJournalStandsBesideTheRealFile) {
    const std::string antes = diez('a');
    const auto real = dir / "r.dat";
    soporte::escribir_bytes(real, antes);
    std::filesystem::create_symlink("r.dat", dir / "L.dat");
    {
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(dir / "L.dat", tamano, apertura::lectura, a));
        EXPECT_EQ(a.nombre_diario(), std::filesystem::canonical(real).string() + "-diario");
    }
    morir_a_medias(dir / "L.dat", 2, 5, 3);
    EXPECT_FALSE(existe(dir / "L.dat-diario"));
    ASSERT_TRUE(existe(dir / "r.dat-diario"));
    se_repone("r.dat", antes, 5);
}

// A file with two hard links: a journal beside one name would not be found
// by the other, so no bulk write is made on it.
TEST_F(Reposicion, BulkWritesRefuseAFileWithTwoNames) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    std::filesystem::create_hard_link(ruta, dir / "h.dat");
    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(dir / "h.dat", tamano, apertura::escritura, a));
    diario d;
    EXPECT_EQ(diario::empezar(a, d).que, desenlace::varios_nombres);
    EXPECT_FALSE(d.activo());
    EXPECT_EQ(razon_resultado({desenlace::varios_nombres, 0}), "tiene más de un nombre (enlaces duros)");
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), 2);
}

// Something at the journal's place that is no journal: named by the
// journal's own name, and nothing is opened, nor written when it appears
// while the file is open.
TEST_F(Reposicion, WhatIsNoJournalAtItsPlaceIsNamedAndRefused) {
    const std::string antes = diez('a');
    struct caso {
        const char* que;
        std::function<void(const std::filesystem::path&)> poner;
        const char* dicho;
    };
    const caso casos[] = {
        {"a symbolic link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("r.dat", p); },
         "es un enlace simbólico"},
        {"a dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("nada", p); },
         "es un enlace simbólico"},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "es una carpeta"},
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "es una tubería (FIFO)"},
    };
    for (const caso& c : casos) {
        soporte::escribir_bytes(ruta, antes);
        soporte::escribir_bytes(dir / "r.dat", diez('k'));
        const auto lugar = dir / "d.dat-diario";
        c.poner(lugar);
        archivo_registros a;
        EXPECT_EQ(archivo_registros::abrir(ruta, tamano, apertura::lectura, a).que, desenlace::con_diario) << c.que;
        EXPECT_EQ(lineas(),
                  nombre("d.dat-diario") + ": " + c.dicho + ", no un diario; " + nombre("d.dat") + " no se abre\n")
            << c.que;
        errno = 0;
        EXPECT_FALSE(abrir_flujo(ruta.c_str(), std::ios_base::in | std::ios_base::out).archivo) << c.que;
        EXPECT_EQ(errno, EUCLEAN) << c.que;
        (void)lineas();

        // Opened before it appeared: the lock is refused, and not kept.
        std::filesystem::remove(lugar);
        archivo_registros b;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, b)) << c.que;
        c.poner(lugar);
        EXPECT_EQ(b.bloquear(3).que, desenlace::con_diario) << c.que;
        EXPECT_EQ(lineas(), nombre("d.dat-diario") + ": " + c.dicho + ", no un diario; no se escribe en " +
                                nombre("d.dat") + "\n")
            << c.que;
        bool tomado = true;
        archivo_registros tercero;
        std::filesystem::remove(lugar);
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, tercero)) << c.que;
        EXPECT_TRUE(tercero.probar_bloqueo(3, tomado)) << c.que;
        EXPECT_FALSE(tomado) << c.que;
        EXPECT_EQ(soporte::leer_bytes(ruta), antes) << c.que;
        std::filesystem::remove(dir / "r.dat");
    }
}

// A program that had the file open before a bulk write died finds the
// journal when it locks a slot, puts it back first, and reads the slot as it
// was; its own write afterwards survives every later opening. While the
// writer lives, a slot it does not hold is locked and written as ever.
TEST_F(Reposicion, AHolderPutsADeadWritersJournalBackWhenItLocksASlot) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    archivo_registros holder;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, holder));
    {
        archivo_registros escritor;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, escritor));
        ASSERT_TRUE(escritor.bloquear(2, 5));
        diario d;
        ASSERT_TRUE(diario::empezar(escritor, d));
        ASSERT_TRUE(d.anotar(2, 5));
        ASSERT_TRUE(d.sellar());
        ASSERT_TRUE(escritor.grabar_tramo(2, 2, std::string(2 * tamano, 'N').data()));
        ASSERT_TRUE(holder.bloquear(8)); // not one of the writer's
        ASSERT_TRUE(holder.grabar(8, slot(1, 'Z').data()));
        ASSERT_TRUE(holder.desbloquear(8));
        EXPECT_EQ(holder.bloquear(3).que, desenlace::en_uso);
        EXPECT_EQ(lineas(), "");
        ASSERT_TRUE(d.confirmar());
    }
    std::string esperado = antes;
    esperado.replace(2 * tamano, 2 * tamano, std::string(2 * tamano, 'N'));
    esperado.replace(8 * tamano, tamano, slot(1, 'Z'));
    ASSERT_EQ(soporte::leer_bytes(ruta), esperado);

    morir_a_medias(ruta, 2, 5, 3);
    ASSERT_TRUE(holder.bloquear(4));
    EXPECT_EQ(lineas(), nombre("d.dat") +
                            ": se deshizo una escritura en bloque interrumpida: 5 registros puestos "
                            "como estaban (desde " +
                            nombre("d.dat-diario") + ")\n");
    std::string visto(tamano, '\0');
    ASSERT_TRUE(holder.leer(4, visto.data()));
    EXPECT_EQ(visto, slot(1, 'e'));
    ASSERT_TRUE(holder.grabar(4, slot(1, 'H').data()));
    ASSERT_TRUE(holder.desbloquear(4));
    esperado.replace(4 * tamano, tamano, slot(1, 'H'));
    EXPECT_FALSE(existe(dir / "d.dat-diario"));
    for (int vez = 0; vez < 2; ++vez) {
        archivo_registros otro;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, otro));
        ASSERT_TRUE(otro.bloquear(4));
        EXPECT_EQ(soporte::leer_bytes(ruta), esperado);
    }
    EXPECT_EQ(lineas(), "");
}

// While another program holds a slot the journal covers, it cannot be put
// back: the lock asked for is refused as in use, and not kept; once that
// slot is let go, it is put back.
TEST_F(Reposicion, AJournalWaitsForTheSlotsItCovers) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    archivo_registros holder;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, holder));
    morir_a_medias(ruta, 2, 5, 3);
    // Held as another program of an older library would hold it, without looking.
    const int fd = open(ruta.c_str(), O_RDWR | O_CLOEXEC); // NOLINT(cppcoreguidelines-pro-type-vararg)
    ASSERT_GE(fd, 0);
    struct flock rango {};
    rango.l_type = F_WRLCK;
    rango.l_whence = SEEK_SET;
    rango.l_start = 6 * tamano;
    rango.l_len = tamano;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &rango), 0); // NOLINT(cppcoreguidelines-pro-type-vararg)
    EXPECT_EQ(holder.bloquear(3).que, desenlace::en_uso);
    EXPECT_EQ(lineas(), "");
    EXPECT_TRUE(existe(dir / "d.dat-diario"));
    close(fd);
    ASSERT_TRUE(holder.bloquear(3));
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    EXPECT_FALSE(existe(dir / "d.dat-diario"));
}

// Putting back writes only what differs from the journal, page by page:
// here the two slots the writer reached, in one write, then the one byte
// that makes the journal inert.
TEST_F(Reposicion, PuttingBackWritesOnlyWhatDiffers) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    morir_a_medias(ruta, 2, 5, 2);
    prueba::sistema_prueba s;
    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, a));
    EXPECT_EQ(s.pedidos(prueba::llamada::escribir), (std::vector<std::size_t>{2 * tamano, 1}));
    EXPECT_EQ(s.llamadas(prueba::llamada::truncar), 0);
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
}

// A journal put back that cannot be removed (a folder this user may not
// write) is made inert first: it is said once, and it is never applied nor
// in the way again.
TEST_F(Reposicion, AJournalThatCannotBeRemovedStaysInert) {
    const std::string antes = diez('a');
    soporte::escribir_bytes(ruta, antes);
    morir_a_medias(ruta, 2, 5, 3);
    {
        prueba::sistema_prueba s;
        s.fallar(prueba::llamada::borrar, 1, EACCES);
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
    }
    EXPECT_EQ(soporte::leer_bytes(ruta), antes);
    EXPECT_EQ(lineas(), nombre("d.dat") +
                            ": se deshizo una escritura en bloque interrumpida: 5 registros puestos "
                            "como estaban (desde " +
                            nombre("d.dat-diario") + ")\n" + nombre("d.dat-diario") +
                            ": no se pudo borrar (permiso denegado); queda inerte y no se vuelve a aplicar\n");
    ASSERT_TRUE(existe(dir / "d.dat-diario"));
    EXPECT_EQ(soporte::leer_bytes(dir / "d.dat-diario")[0], '\0');

    // A write after it stays; the inert journal goes with the next opening
    // that may remove it, and a bulk write starts as ever.
    {
        prueba::sistema_prueba s;
        s.fallar_siempre(prueba::llamada::borrar, EACCES);
        archivo_registros a;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
        ASSERT_TRUE(a.bloquear(3));
        ASSERT_TRUE(a.grabar(3, slot(1, 'H').data()));
        ASSERT_TRUE(a.desbloquear(3));
        ASSERT_TRUE(a.bloquear(3));
    }
    std::string esperado = antes;
    esperado.replace(3 * tamano, tamano, slot(1, 'H'));
    archivo_registros a;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, a));
    EXPECT_EQ(soporte::leer_bytes(ruta), esperado);
    EXPECT_FALSE(existe(dir / "d.dat-diario"));
    diario d;
    EXPECT_TRUE(diario::empezar(a, d));
    EXPECT_EQ(lineas(), "");
}

// A reader of the whole file and a bulk write never overlap: a bulk write
// does not start while a reader holds the file, and a reader is told to
// wait while one runs.
TEST_F(Reposicion, ReadersAndBulkWritesKeepApart) {
    soporte::escribir_bytes(ruta, diez('a'));
    archivo_registros escritor;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::escritura, escritor));
    {
        archivo_registros lector;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, lector));
        ASSERT_TRUE(lector.bloquear_lectura());
        archivo_registros otro_lector;
        ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, otro_lector));
        EXPECT_TRUE(otro_lector.bloquear_lectura());
        diario d;
        EXPECT_EQ(diario::empezar(escritor, d).que, desenlace::en_lectura);
        EXPECT_FALSE(existe(dir / "d.dat-diario-nuevo"));
    }
    diario d;
    ASSERT_TRUE(diario::empezar(escritor, d));
    archivo_registros lector;
    ASSERT_TRUE(archivo_registros::abrir(ruta, tamano, apertura::lectura, lector));
    EXPECT_EQ(lector.bloquear_lectura().que, desenlace::en_uso);
    ASSERT_TRUE(d.anotar(0, 2));
    ASSERT_TRUE(d.sellar());
    EXPECT_EQ(lector.bloquear_lectura().que, desenlace::en_uso);
    ASSERT_TRUE(d.confirmar());
    EXPECT_TRUE(lector.bloquear_lectura());
    diario otro;
    EXPECT_EQ(diario::empezar(escritor, otro).que, desenlace::en_lectura);
}

} // namespace
