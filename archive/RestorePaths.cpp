/*
 * Turns a stored archive name into a path on disk and adjusts a path's case to names that already
 * exist. restoreTarget decodes the name from CP1252. It then either keeps only the last part under
 * the destination, or rebuilds the whole path under the destination or the root. Any empty, "." or
 * ".." part makes it refuse the name. matchExistingCase lets a target reuse folders that differ
 * only in ASCII case.
 */
#include "archive/RestorePaths.h"

#include "core/Cp1252.h"
#include "core/Ficheros.h"
#include "core/Rutas.h"

#include <QFileInfo>
#include <QStringList>

namespace zel::archive {

namespace {

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool hasDrive(const QString& name)
{
    return name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 128;
}

} // namespace

QString restoreTarget(QByteArrayView storedName, const QString& destDir, bool fullPath)
{
    if (storedName.isEmpty() || storedName.contains('\0'))
        return QString();
    QString name = fromCp1252(storedName);
    if (!destDir.isEmpty() && !fullPath) {
        // Both indexes are -1 when the name has no separator, so mid(0) keeps the whole name.
        const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
        const QString part = name.mid(cut + 1);
        return isSafeName(part) ? destDir + part : QString();
    }
    const bool absolute = name.startsWith(u'/');
    // Without a destination only names starting with "/" pass, so "c:\data\x" is refused here,
    // before its drive would be removed.
    if (destDir.isEmpty() && !absolute)
        return QString();
    if (hasDrive(name))
        name.remove(0, 2);
    name.replace(u'\\', u'/');
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts) {
        if (!isSafeName(part))
            return QString();
    }
    return (destDir.isEmpty() ? QStringLiteral("/") : destDir) + parts.join(u'/');
}

QString matchExistingCase(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString result = path.startsWith(u'/') ? QStringLiteral("/") : QString();
    bool existing = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString candidate = result + parts[i];
        // Once one name is not found, nothing below it is searched; the remaining names are
        // appended as given.
        QString found = existing ? findIgnoringCase(candidate) : QString();
        existing = !found.isEmpty();
        result = existing ? found : candidate;
        if (i + 1 < parts.size())
            result += u'/';
    }
    return result;
}

} // namespace zel::archive
