#pragma once
// What the unattended commands (backup-now, restore-now) share: their exit
// statuses, the credentials file, the installation's folders and options, and
// the administration session opened from the installation's server INI.

#include "engine/remote/RemoteSession.h"

#include <QString>
#include <QStringList>

#include <optional>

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
};

struct tCredenciales {
    QString usuario;
    QString contrasena;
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

// Number of sessions connected to the server other than administration ones,
// waiting up to segundos for them to leave (progress on a terminal).
int Esperar_Usuarios(zel::RemoteSession& sesion, int segundos, const QString& orden);

// Starts the server again, if it was stopped, when it leaves scope; reports
// when it cannot and sets fallo.
class tReactivacion {
public:
    tReactivacion(zel::RemoteSession& sesion, QString orden) : sesion_(sesion), orden_(std::move(orden)) {}
    ~tReactivacion();
    void Parado() { parado_ = true; }
    // Reactivates now; false when it failed.
    bool Reactivar();

private:
    zel::RemoteSession& sesion_;
    QString orden_;
    bool parado_ = false;
};

} // namespace zel::tool
