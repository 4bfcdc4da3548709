/*
 * Decides from the executable's folder whether the console is portable or installed by the system,
 * and derives the configuration, log and installation folders from that. Each folder function
 * calls Consola_Del_Sistema again, so the answer follows the executable's folder at call time.
 * Crear_Carpetas_Usuario creates the per-user folders those functions return.
 */
#include "settings/Ubicaciones.h"

#include "core/Programa.h"
#include "core/Rutas.h"
#include "settings/ConstantesAdmin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
QString carpetaXdg(const char* variable, const QString& defecto)
{
    const QString valor = qEnvironmentVariable(variable);
    // An unset or relative value is ignored: with XDG_CONFIG_HOME unset and home /home/u the
    // result is /home/u/.config/<program name>.
    const QString base = QDir::isAbsolutePath(valor) ? valor : Combinar_Ruta(QDir::homePath(), defecto);
    return Combinar_Ruta(base, NombrePrograma(false));
}

} // namespace

bool Consola_Del_Sistema()
{
    const QString carpeta = zel::withTrailingSeparator(Carpeta_Aplicacion());
    const bool delSistema = carpeta.startsWith(QLatin1String("/usr/")) || carpeta.startsWith(QLatin1String("/opt/"));
    // A DbServer folder beside a console under /usr or /opt marks a portable layout after all.
    return delSistema && !QFileInfo(Combinar_Ruta(carpeta, QStringLiteral("DbServer"))).isDir();
}

QString Carpeta_Configuracion()
{
    return Consola_Del_Sistema() ? carpetaXdg("XDG_CONFIG_HOME", QStringLiteral(".config")) : Carpeta_Aplicacion();
}

QString Carpeta_Registro()
{
    return Consola_Del_Sistema() ? carpetaXdg("XDG_STATE_HOME", QStringLiteral(".local/state")) : Carpeta_Aplicacion();
}

QString Carpeta_Instalacion()
{
    if (!Consola_Del_Sistema())
        return Carpeta_Aplicacion();
    const QString servidor = QString::fromLatin1(kInstalacionServidorSistema);
    const QString ini = QStringLiteral("DbServer/Dbsrvr_ZELEmployeesMU") + Sufijo_Idioma() + QStringLiteral(".ini");
    // The server's folder is used only when its language-specific INI can be read.
    if (QFileInfo(Combinar_Ruta(servidor, ini)).isReadable())
        return servidor;
    return carpetaXdg("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

void Crear_Carpetas_Usuario()
{
    if (!Consola_Del_Sistema())
        return;
    // The profile keeps the servers' keys: the user's folders are the user's alone.
    for (const QString& carpeta : {Carpeta_Configuracion(), Carpeta_Registro()})
        if (QDir().mkpath(carpeta))
            QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The packaged server's folder is never created here; only the user's own data folder gets
    // DbServer/.
    if (Carpeta_Instalacion() != QLatin1String(kInstalacionServidorSistema))
        QDir().mkpath(Combinar_Ruta(Carpeta_Instalacion(), QStringLiteral("DbServer")));
}
