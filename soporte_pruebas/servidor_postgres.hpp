// A real PostgreSQL server for tests: a new cluster in a temporary folder,
// listening only on a Unix socket in that folder, stopped and removed when
// this goes. The server refuses to run as root, so as root its programs run
// as the `postgres` user (runuser) in a folder that user owns.
//
// The superuser `postgres` connects without a password; any other role must
// give its password (SCRAM), so a test can make a role and try a wrong one.
#ifndef SOPORTE_PRUEBAS_SERVIDOR_POSTGRES_HPP
#define SOPORTE_PRUEBAS_SERVIDOR_POSTGRES_HPP

#include <filesystem>
#include <string>

namespace soporte {

class servidor_postgres {
public:
    // initdb, then starts the server and waits until it takes connections.
    // Throws std::runtime_error with the programs' output when it cannot.
    servidor_postgres();
    // Stops the server at once and removes the folder.
    ~servidor_postgres();
    servidor_postgres(const servidor_postgres&) = delete;
    servidor_postgres& operator=(const servidor_postgres&) = delete;

    // "host=FOLDER port=5432 dbname=postgres user=postgres".
    std::string conexion() const;
    const std::filesystem::path& carpeta() const { return carpeta_; }

    // An immediate shutdown, as a crash would be: every session is cut and
    // nothing uncommitted survives. iniciar() starts it again on the same data.
    void detener();
    void iniciar();

private:
    void pg_ctl(const char* accion);

    std::filesystem::path carpeta_;
    std::filesystem::path binarios_;
    bool en_marcha_ = false;
};

// One server for the whole test executable, started at its first use and
// stopped when the executable ends.
servidor_postgres& servidor_comun();

} // namespace soporte

#endif
