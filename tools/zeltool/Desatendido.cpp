/*
 * Implements the steps the unattended commands share: reading --wait and --credentials, pointing
 * the program at an installation folder, building and opening an administration session from that
 * installation's server INI, waiting for connected users, and stopping the server under a guard
 * that restarts it. The expected order is Entrar_Servidor, which runs Preparar_Instalacion, then
 * Preparar_Sesion, then Open, followed by Desactivar_Servidor with a tReactivacion kept alive
 * until the command ends. Failures reach the caller as CommandError carrying an EstadoDesatendido
 * exit status.
 */
#include "tools/zeltool/Desatendido.h"

#include "core/Programa.h"
#include "engine/EngineError.h"
#include "engine/remote/ErrorCodes.h"
#include "settings/Comun.h"
#include "settings/IniServidor.h"
#include "settings/Opciones.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <limits>

namespace zel::tool {

using zeltool::CommandError;

QList<QCommandLineOption> tOpcionesDesatendidas::todas() const
{
    return QList<QCommandLineOption>{credenciales, espera} + claves.all();
}

int tOpcionesDesatendidas::segundos(const zeltool::CommandLine& linea) const
{
    // The upper bound of int's maximum keeps the conversion to int from overflowing.
    return int(linea.number(espera, 0, std::numeric_limits<int>::max(), 0,
                            QStringLiteral("--wait must be a whole number of seconds, 0 or more")));
}

QString tOpcionesDesatendidas::fichero(const zeltool::CommandLine& linea) const
{
    return linea.required(credenciales);
}

void Preparar_Instalacion(const QString& carpeta)
{
    // Made absolute first so both the error text and the executable path set below do not depend
    // on the current directory.
    const QString raiz = QDir(carpeta).absolutePath();
    if (!QFileInfo(QDir(raiz).filePath(QStringLiteral("Datos"))).isDir())
        throw CommandError(kUsoIncorrecto,
                           QStringLiteral("%1 is not an installation (it has no folder Datos)").arg(raiz));
    // The executable path is placed inside the installation root so that folders derived from it
    // resolve there; it must be set before Inicializar_Comun and Leer_Opciones run.
    zel::setExecutablePath(QDir(raiz).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun({});
    Leer_Opciones();
}

void Preparar_Sesion(zel::RemoteSession& sesion, const tCredenciales& credenciales,
                     const zeltool::ServerKeyPolicy& claves)
{
    const QString ini = Fichero_Ini_Servidor();
    if (!QFileInfo(ini).isFile())
        throw CommandError(kSinConexion, QStringLiteral("the server configuration %1 does not exist").arg(ini));
    tDireccionesServidor direcciones;
    if (!Leer_Ini_Servidor(direcciones, ini))
        throw CommandError(kSinConexion, QStringLiteral("the server configuration %1 could not be read").arg(ini));
    // Rejecting 0, negatives and values above 65535 here is what makes the uint16_t cast below
    // lossless; 70000, for example, would otherwise wrap to 4464.
    if (direcciones.Puerto_Admin <= 0 || direcciones.Puerto_Admin > 65535)
        throw CommandError(kSinConexion,
                           QStringLiteral("the server configuration %1 names no administration port").arg(ini));
    // An INI with no administration address means the local machine.
    sesion.RemoteAddress = direcciones.Direccion_Admin.isEmpty() ? QStringLiteral("127.0.0.1")
                                                                 : direcciones.Direccion_Admin;
    sesion.RemotePort = uint16_t(direcciones.Puerto_Admin);
    sesion.RemoteUser = credenciales.usuario;
    sesion.RemotePassword = credenciales.contrasena;
    sesion.RemoteEncryption = true;
    // The server key policy is checked while the session is only configured, before Open is ever
    // called.
    zeltool::checkServerKey(sesion, claves);
}

void Entrar_Servidor(zel::RemoteSession& sesion, const QString& instalacion, const tCredenciales& credenciales,
                     const zeltool::ServerKeyPolicy& claves)
{
    Preparar_Instalacion(instalacion);
    Preparar_Sesion(sesion, credenciales, claves);
    // Only EngineError from Open is turned into kSinConexion; any other exception passes through
    // unchanged.
    try {
        sesion.Open();
    } catch (const zel::EngineError& error) {
        throw CommandError(kSinConexion, QStringLiteral("cannot log in on the server's administration port %1:%2: %3")
                                             .arg(sesion.RemoteAddress)
                                             .arg(sesion.RemotePort)
                                             .arg(error.message()));
    }
}

int Esperar_Usuarios(zel::RemoteSession& sesion, int segundos, const QString& orden)
{
    // The count is read once before the loop, so with segundos 0 the function makes a single
    // query; with segundos 3 and users who stay, it sleeps three times, queries four times and
    // returns the last count.
    int conectados = sesion.GetRemoteConnectedSessionCount();
    for (int esperado = 0; conectados > 0 && esperado < segundos; ++esperado) {
        if (progressToTerminal())
            QTextStream(stderr) << "\rzeltool " << orden << ": waiting for " << conectados
                                << " connected users to leave (" << segundos - esperado << " s) ";
        QThread::sleep(1);
        conectados = sesion.GetRemoteConnectedSessionCount();
    }
    if (progressToTerminal() && segundos > 0)
        QTextStream(stderr) << '\n';
    return conectados;
}

bool Servidor_Perdido(zel::RemoteSession& sesion)
{
    try {
        // Any answer means the server is still the one this session knows; only ConnectionLost and
        // CannotConnect count as lost, other EngineErrors give false and non-EngineError
        // exceptions propagate.
        sesion.GetRemoteUpTime();
        return false;
    } catch (const zel::EngineError& error) {
        return error.code() == zel::codes::ConnectionLost || error.code() == zel::codes::CannotConnect;
    }
}

QString tReactivacion::Reactivar()
{
    // parado_ is cleared before the restart attempt, so a failed restart is not tried again by the
    // destructor.
    if (!parado_)
        return QString();
    parado_ = false;
    try {
        sesion_.StartRemoteServer();
        return QString();
    } catch (const zel::EngineError& error) {
        // perdido_ is set only on the EngineError path; a std::exception failure leaves it
        // unchanged.
        perdido_ = error.code() == zel::codes::ConnectionLost || error.code() == zel::codes::CannotConnect;
        return QStringLiteral("the server could not be activated again: ") + error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("the server could not be activated again: ") + zeltool::failureText(error);
    }
}

tReactivacion::~tReactivacion()
{
    // Does nothing after a successful Reactivar or after Desistir, since both leave parado_ false.
    if (const QString fallo = Reactivar(); !fallo.isEmpty())
        zeltool::warn(orden_, fallo);
}

void Desactivar_Servidor(zel::RemoteSession& sesion, tReactivacion& reactivacion, int segundos,
                         const QString& conUsuarios, const QString& orden)
{
    try {
        // Users still connected after the wait end the command with the caller's own message.
        if (Esperar_Usuarios(sesion, segundos, orden) > 0)
            throw CommandError(kUsuariosConectados, conUsuarios);
        // An uptime of -1 is taken as a server already inactive; Parado is marked before
        // StopRemoteServer so that a stop which fails partway still leads to a restart when the
        // guard leaves scope.
        if (sesion.GetRemoteUpTime() != -1) {
            reactivacion.Parado();
            sesion.StopRemoteServer();
            // The stop is confirmed by asking again; a server still reporting an uptime ends the
            // command with kOtroFallo.
            if (sesion.GetRemoteUpTime() != -1)
                throw CommandError(kOtroFallo, QStringLiteral("the server could not be deactivated"));
        }
    } catch (const zel::EngineError& error) {
        // An EngineError from any call above, the waiting included, becomes kSinConexion.
        throw CommandError(kSinConexion, QStringLiteral("the server stopped answering: ") + error.message());
    }
}

} // namespace zel::tool
