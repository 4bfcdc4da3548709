#include "tools/zeltool/Desatendido.h"

#include "app/Comun.h"
#include "app/IniServidor.h"
#include "app/Opciones.h"
#include "engine/EngineError.h"
#include "framework/core/Programa.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/RemoteLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <sys/stat.h>

namespace zel::tool {

namespace {

QTextStream& errores()
{
    static QTextStream err(stderr);
    return err;
}

} // namespace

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

bool tReactivacion::Reactivar()
{
    if (!parado_)
        return true;
    try {
        sesion_.StartRemoteServer();
        parado_ = false;
        return true;
    } catch (const zel::EngineError& error) {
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

} // namespace zel::tool
