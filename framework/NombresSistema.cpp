/*
 * Gives the host name, and the effective user's account name, falling back to the USER environment
 * variable.
 */
#include "framework/NombresSistema.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

QString NombreEquipo()
{
    return QSysInfo::machineHostName();
}

QString NombreUsuarioWindows()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}
