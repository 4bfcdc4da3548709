#pragma once
// What the unattended commands (backup-now, restore-now) share: their exit
// statuses, the credentials file, the installation's folders and options, and
// the administration session opened from the installation's server INI.

#include "engine/remote/RemoteSession.h"
#include "tools/zeltool/Credenciales.h"
#include "tools/zeltool/RemoteLogin.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

namespace zeltool {
class CommandLine;
}

namespace zel::tool {

// Exit statuses of backup-now and restore-now (the README lists them).
enum EstadoDesatendido : int {
    kHecho = 0,
    kOtroFallo = 1,         // the server could not be deactivated or reactivated, the options file, ...
    kUsoIncorrecto = 2,     // bad arguments
    kUsuariosConectados = 3,
    kCredenciales = 4,      // credentials file missing, readable by others, or malformed
    kSinConexion = 5,       // no server configuration, server unreachable, login refused
    kEscrituraFallida = 6,  // archive not written / data folder not restored
    kVerificacionFallida = 7,
    kArchivoRechazado = 8,  // restore: not a backup of this program, or unreadable
    kServidorPerdido = 9,   // the server stopped answering half-way (killed or restarted)
};

// The credentials file of both commands; its failures end them with kCredenciales.
inline tCredenciales Leer_Credenciales(const QString& fichero)
{
    return Leer_Credenciales(fichero, kCredenciales);
}

// The options both commands take: --credentials FILE, --wait SECONDS,
// --known-servers FILE and --accept-new-key.
struct tOpcionesDesatendidas {
    QCommandLineOption credenciales{QStringLiteral("credentials"),
                                    QStringLiteral("user name and password on two lines; mode 600"),
                                    QStringLiteral("FILE")};
    QCommandLineOption espera{QStringLiteral("wait"), QStringLiteral("seconds to wait for users to leave (default 0)"),
                              QStringLiteral("SECONDS")};
    zeltool::ServerKeyOptions claves;

    QList<QCommandLineOption> todas() const;
    // The seconds of --wait (0 when not given). Throws UsageError when they
    // are not a whole number of 0 or more.
    int segundos(const zeltool::CommandLine& linea) const;
    // The file of --credentials. Throws UsageError when it is not given.
    QString fichero(const zeltool::CommandLine& linea) const;
};

// Makes the installation's folders and options file those of carpeta (as if
// the console ran from there) and reads the options. Throws CommandError
// (kUsoIncorrecto) when carpeta is not an installation (no data folder).
void Preparar_Instalacion(const QString& carpeta);

// Sets session up from the installation's server INI (administration address
// and port), the credentials and the server key policy. Throws CommandError
// (kSinConexion) when the INI is missing or unreadable.
void Preparar_Sesion(zel::RemoteSession& sesion, const tCredenciales& credenciales,
                     const zeltool::ServerKeyPolicy& claves);

// Prepares the installation, sets the session up and logs in on the
// administration port. Throws CommandError with the exit status.
void Entrar_Servidor(zel::RemoteSession& sesion, const QString& instalacion, const tCredenciales& credenciales,
                     const zeltool::ServerKeyPolicy& claves);

// Number of sessions connected to the server other than administration ones,
// waiting up to segundos for them to leave (progress on a terminal).
int Esperar_Usuarios(zel::RemoteSession& sesion, int segundos, const QString& orden);

// True when the server of the administration session no longer answers on
// it: its process ended, or it was started again since the session began.
bool Servidor_Perdido(zel::RemoteSession& sesion);

// Starts the server again, if it was stopped, when it leaves scope; tells on
// stderr when it cannot.
class tReactivacion {
public:
    tReactivacion(zel::RemoteSession& sesion, QString orden) : sesion_(sesion), orden_(std::move(orden)) {}
    ~tReactivacion();
    tReactivacion(const tReactivacion&) = delete;
    tReactivacion& operator=(const tReactivacion&) = delete;
    void Parado() { parado_ = true; }
    // The server is gone: there is nothing to activate again.
    void Desistir() { parado_ = false; }
    // Reactivates now; why it failed, or an empty text.
    QString Reactivar();
    // The last Reactivar failed because the server no longer answered.
    bool Perdido() const { return perdido_; }

private:
    zel::RemoteSession& sesion_;
    QString orden_;
    bool parado_ = false;
    bool perdido_ = false;
};

// Waits up to segundos for the users to leave, then deactivates the server
// when it is active (marking reactivacion). Throws CommandError with the exit
// status; conUsuarios is its text when users stay connected.
void Desactivar_Servidor(zel::RemoteSession& sesion, tReactivacion& reactivacion, int segundos,
                         const QString& conUsuarios, const QString& orden);

} // namespace zel::tool
