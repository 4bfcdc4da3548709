#include "tools/zeltool/Desatendido.h"

#include "core/Programa.h"
#include "engine/EngineError.h"
#include "engine/remote/ErrorCodes.h"
#include "settings/Comun.h"
#include "settings/IniServidor.h"
#include "settings/Opciones.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/RemoteLogin.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <sys/stat.h>

namespace zel::tool {

QTextStream& errores()
{
    static QTextStream err(stderr);
    return err;
}

std::optional<tCredenciales> Leer_Credenciales(const QString& fichero, const QString& orden)
{
    QTextStream& err = errores();
    struct stat estado {};
    if (fichero.isEmpty() || ::stat(QFile::encodeName(fichero).constData(), &estado) != 0 || !S_ISREG(estado.st_mode)) {
        err << "zeltool " << orden << ": the credentials file " << fichero << " does not exist\n";
        return std::nullopt;
    }
    if ((estado.st_mode & 077) != 0) {
        err << "zeltool " << orden << ": the credentials file " << fichero << " is open to other users (mode "
            << QString::number(estado.st_mode & 0777, 8) << "); make it mode 600\n";
        return std::nullopt;
    }
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "zeltool " << orden << ": the credentials file " << fichero << " cannot be read: " << f.errorString()
            << '\n';
        return std::nullopt;
    }
    const QStringList lineas = QString::fromUtf8(f.read(4096)).split(u'\n');
    auto linea = [&](int i) { return i < lineas.size() ? QString(lineas[i]).remove(u'\r') : QString(); };
    tCredenciales c{linea(0).trimmed(), linea(1)};
    if (c.usuario.isEmpty() || lineas.size() < 2) {
        err << "zeltool " << orden << ": the credentials file " << fichero
            << " must hold the user name on its first line and the password on its second\n";
        return std::nullopt;
    }
    return c;
}

int tOpcionesDesatendidas::segundos(const QCommandLineParser& parser) const
{
    bool ok = false;
    const int valor = parser.value(espera).toInt(&ok);
    return ok && valor >= 0 ? valor : -1;
}

QStringList tOpcionesDesatendidas::clave(const QCommandLineParser& parser) const
{
    QStringList extra;
    if (parser.isSet(conocidos))
        extra << QStringLiteral("--known-servers") << parser.value(conocidos);
    if (parser.isSet(claveNueva))
        extra << QStringLiteral("--accept-new-key");
    return extra;
}

QString tOpcionesDesatendidas::error(const QCommandLineParser& parser) const
{
    if (!parser.isSet(credenciales))
        return QStringLiteral("--credentials FILE is needed");
    if (segundos(parser) < 0)
        return QStringLiteral("--wait must be a whole number of seconds, 0 or more");
    return QString();
}

bool Preparar_Instalacion(const QString& carpeta, const QString& orden)
{
    const QString raiz = QDir(carpeta).absolutePath();
    if (!QFileInfo(QDir(raiz).filePath(QStringLiteral("Datos"))).isDir()) {
        errores() << "zeltool " << orden << ": " << raiz << " is not an installation (it has no folder Datos)\n";
        return false;
    }
    zel::setExecutablePath(QDir(raiz).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun({});
    Leer_Opciones();
    return true;
}

bool Preparar_Sesion(zel::RemoteSession& sesion, const tCredenciales& credenciales, const QStringList& extra,
                     const QString& orden)
{
    const QString ini = Fichero_Ini_Servidor();
    if (!QFileInfo(ini).isFile()) {
        errores() << "zeltool " << orden << ": the server configuration " << ini << " does not exist\n";
        return false;
    }
    tDireccionesServidor direcciones;
    if (!Leer_Ini_Servidor(direcciones, ini))
        return false;
    QStringList opciones = {QStringLiteral("--address"),
                            direcciones.Direccion_Admin.isEmpty() ? QStringLiteral("127.0.0.1")
                                                                  : direcciones.Direccion_Admin,
                            QStringLiteral("--port"),
                            QString::number(direcciones.Puerto_Admin),
                            QStringLiteral("--user"),
                            credenciales.usuario,
                            QStringLiteral("--password"),
                            credenciales.contrasena};
    opciones += extra;
    return zeltool::takeLoginOptions(opciones, sesion) && opciones.isEmpty();
}

int Entrar_Servidor(zel::RemoteSession& sesion, const QString& instalacion, const tCredenciales& credenciales,
                    const QStringList& extra, const QString& orden)
{
    try {
        if (!Preparar_Instalacion(instalacion, orden))
            return kUsoIncorrecto;
    } catch (const std::exception& error) {
        errores() << "zeltool " << orden << ": " << error.what() << '\n';
        return kOtroFallo;
    }
    if (!Preparar_Sesion(sesion, credenciales, extra, orden))
        return kSinConexion;
    try {
        sesion.Open();
    } catch (const zel::EngineError& error) {
        errores() << "zeltool " << orden << ": cannot log in on the server's administration port "
                  << sesion.RemoteAddress << ':' << sesion.RemotePort << ": " << error.message() << '\n';
        return kSinConexion;
    }
    return kHecho;
}

int Esperar_Usuarios(zel::RemoteSession& sesion, int segundos, const QString& orden)
{
    int conectados = sesion.GetRemoteConnectedSessionCount();
    for (int esperado = 0; conectados > 0 && esperado < segundos; ++esperado) {
        if (progressToTerminal())
            errores() << "\rzeltool " << orden << ": waiting for " << conectados << " connected users to leave ("
                      << segundos - esperado << " s) " << Qt::flush;
        QThread::sleep(1);
        conectados = sesion.GetRemoteConnectedSessionCount();
    }
    if (progressToTerminal() && segundos > 0)
        errores() << '\n';
    return conectados;
}

bool Servidor_Perdido(zel::RemoteSession& sesion)
{
    try {
        sesion.GetRemoteUpTime();
        return false;
    } catch (const zel::EngineError& error) {
        return error.code() == zel::codes::ConnectionLost || error.code() == zel::codes::CannotConnect;
    }
}

bool tReactivacion::Reactivar()
{
    if (!parado_)
        return true;
    try {
        sesion_.StartRemoteServer();
        parado_ = false;
        return true;
    } catch (const zel::EngineError& error) {
        perdido_ = error.code() == zel::codes::ConnectionLost || error.code() == zel::codes::CannotConnect;
        errores() << "zeltool " << orden_ << ": the server could not be activated again: " << error.message() << '\n';
    } catch (const std::exception& error) {
        errores() << "zeltool " << orden_ << ": the server could not be activated again: " << error.what() << '\n';
    }
    parado_ = false;
    return false;
}

tReactivacion::~tReactivacion()
{
    Reactivar();
}

int Desactivar_Servidor(zel::RemoteSession& sesion, tReactivacion& reactivacion, int segundos,
                        const QString& conUsuarios, const QString& orden)
{
    try {
        if (Esperar_Usuarios(sesion, segundos, orden) > 0) {
            errores() << "zeltool " << orden << ": " << conUsuarios << '\n';
            return kUsuariosConectados;
        }
        if (sesion.GetRemoteUpTime() != -1) {
            reactivacion.Parado();
            sesion.StopRemoteServer();
            if (sesion.GetRemoteUpTime() != -1) {
                errores() << "zeltool " << orden << ": the server could not be deactivated\n";
                return kOtroFallo;
            }
        }
    } catch (const zel::EngineError& error) {
        errores() << "zeltool " << orden << ": the server stopped answering: " << error.message() << '\n';
        return kSinConexion;
    }
    return kHecho;
}

} // namespace zel::tool
