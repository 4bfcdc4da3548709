/*
 * Finds the running executable's path and derives the program's file name from it. A path set
 * through setExecutablePath wins; otherwise Qt's application path is used, or the kernel's
 * /proc/self/exe link before the application object exists.
 */
#include "core/Programa.h"

#include "core/Rutas.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zel {

namespace {

QString& pathOverride()
{
    // A function-local static is built on first use, so it is ready even when it is called during
    // static initialisation.
    static QString path;
    return path;
}

} // namespace

QString executablePath()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists: the kernel knows the file.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void setExecutablePath(const QString& path)
{
    pathOverride() = path;
}

} // namespace zel

QString NombrePrograma(bool conExtension)
{
    const QString nombre = zel::fileNamePart(zel::executablePath());
    // An empty replacement extension drops the extension, so the name comes back bare.
    return conExtension ? nombre : zel::replaceExtension(nombre, QString());
}
