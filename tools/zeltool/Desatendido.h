#pragma once
// What the unattended commands (backup-now, restore-now) share: their exit
// statuses, the credentials file, the installation's folders and options, and
// the administration session opened from the installation's server INI.

#include "engine/remote/RemoteSession.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;
class QTextStream;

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

// The commands' error stream (standard error).
QTextStream& errores();

struct tCredenciales {
    QString usuario;
    QString contrasena;
};

// The options both commands take: --credentials FILE, --wait SECONDS,
// --known-servers FILE and --accept-new-key.
struct tOpcionesDesatendidas {
    QCommandLineOption credenciales{QStringLiteral("credentials"), QStringLiteral("user and password, mode 600"),
                                    QStringLiteral("FILE")};
    QCommandLineOption espera{QStringLiteral("wait"), QStringLiteral("seconds to wait for users to leave"),
                              QStringLiteral("SECONDS"), QStringLiteral("0")};
    QCommandLineOption conocidos{QStringLiteral("known-servers"), QStringLiteral("known server keys"),
                                 QStringLiteral("FILE")};
    QCommandLineOption claveNueva{QStringLiteral("accept-new-key"), QStringLiteral("accept a changed server key")};

    QList<QCommandLineOption> todas() const { return {credenciales, espera, conocidos, claveNueva}; }
    // The seconds of --wait; -1 when they are not a whole number of 0 or more.
    int segundos(const QCommandLineParser& parser) const;
    // --known-servers FILE and --accept-new-key as given, for Preparar_Sesion.
    QStringList clave(const QCommandLineParser& parser) const;
    // What is wrong with these options as given (--credentials missing, a bad
    // --wait), or an empty text.
    QString error(const QCommandLineParser& parser) const;
};

// Reads FILE: user name on the first line, password on the second. Refused
// (nullopt, after printing why) when it is missing, readable or writable by
// group or others, or lacks either line.
std::optional<tCredenciales> Leer_Credenciales(const QString& fichero, const QString& orden);

// Makes the installation's folders and options file those of carpeta (as if
// the console ran from there) and reads the options. False when carpeta is
// not an installation (no data folder).
bool Preparar_Instalacion(const QString& carpeta, const QString& orden);

// Sets session up from the installation's server INI (administration address
// and port) and the credentials; extra holds --known-servers FILE and
// --accept-new-key when given. False (after printing why) when the INI is missing.
bool Preparar_Sesion(zel::RemoteSession& sesion, const tCredenciales& credenciales, const QStringList& extra,
                     const QString& orden);

// Prepares the installation, sets the session up and logs in on the
// administration port: kHecho, or the exit status after printing why.
int Entrar_Servidor(zel::RemoteSession& sesion, const QString& instalacion, const tCredenciales& credenciales,
                    const QStringList& extra, const QString& orden);

// Number of sessions connected to the server other than administration ones,
// waiting up to segundos for them to leave (progress on a terminal).
int Esperar_Usuarios(zel::RemoteSession& sesion, int segundos, const QString& orden);

// True when the server of the administration session no longer answers on
// it: its process ended, or it was started again since the session began.
bool Servidor_Perdido(zel::RemoteSession& sesion);

// Starts the server again, if it was stopped, when it leaves scope; reports
// when it cannot.
class tReactivacion {
public:
    tReactivacion(zel::RemoteSession& sesion, QString orden) : sesion_(sesion), orden_(std::move(orden)) {}
    ~tReactivacion();
    void Parado() { parado_ = true; }
    // The server is gone: there is nothing to activate again.
    void Desistir() { parado_ = false; }
    // Reactivates now; false when it failed.
    bool Reactivar();
    // The last Reactivar failed because the server no longer answered.
    bool Perdido() const { return perdido_; }

private:
    zel::RemoteSession& sesion_;
    QString orden_;
    bool parado_ = false;
    bool perdido_ = false;
};

// Waits up to segundos for the users to leave, then deactivates the server
// when it is active (marking reactivacion). kHecho, or the exit status after
// printing why; conUsuarios is what is printed when users stay connected.
int Desactivar_Servidor(zel::RemoteSession& sesion, tReactivacion& reactivacion, int segundos,
                        const QString& conUsuarios, const QString& orden);

} // namespace zel::tool
