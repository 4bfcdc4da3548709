/*
 * Resolves table names to files. unquoted strips one surrounding pair of double quotes, and memory
 * names are recognised by their prefix. locateTable combines these to give either a memory
 * location or an absolute folder, a base name and a file path. The exact file name is tried first,
 * then a case-insensitive scan of the folder.
 */
#include "engine/TableNames.h"

#include <QDir>
#include <QFileInfo>

namespace zel {

namespace {

QString unquoted(const QString& name)
{
    QString s = name.trimmed();
    // Strips quotes only as a matched pair, e.g. "Cust" gives Cust, while a lone " stays as it is.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    return s;
}

const QLatin1String memoryPrefixes[] = {QLatin1String("\\memory\\"), QLatin1String("/memory/")};

} // namespace

bool isMemoryTableName(const QString& name)
{
    const QString s = unquoted(name);
    for (const auto& prefix : memoryPrefixes)
        if (s.startsWith(prefix, Qt::CaseInsensitive) && s.size() > prefix.size())
            return true;
    return false;
}

QString bareTableName(const QString& name)
{
    QString s = unquoted(name);
    for (const auto& prefix : memoryPrefixes)
        if (s.startsWith(prefix, Qt::CaseInsensitive))
            return s.mid(prefix.size());
    // Drops any folder, then strips the extension regardless of case, e.g. data/Cust.DAT gives
    // Cust.
    s = QFileInfo(s).fileName();
    if (s.endsWith(TableFileExtension, Qt::CaseInsensitive))
        s.chop(TableFileExtension.size());
    return s;
}

QString findFileNoCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (dir.exists(fileName) && QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    // Hidden and system files are included and sorted by name, so among names that differ only in
    // case the first in name order wins.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

TableLocation locateTable(const QString& folder, const QString& tableName)
{
    TableLocation location;
    const QString name = unquoted(tableName);
    if (isMemoryTableName(name)) {
        location.memory = true;
        location.baseName = bareTableName(name);
        return location;
    }
    const QFileInfo given(name);
    // Only a forward slash counts as a folder here. Without one the given folder is used, or the
    // current folder when that is empty.
    const bool hasFolder = name.contains(QLatin1Char('/'));
    location.folder = QDir::cleanPath(QDir(hasFolder ? given.path() : (folder.isEmpty() ? QDir::currentPath() : folder))
                                          .absolutePath());
    location.baseName = bareTableName(name);
    const QString fileName = location.baseName + TableFileExtension;
    const QString found = findFileNoCase(location.folder, fileName);
    location.exists = !found.isEmpty();
    location.path = location.exists ? found : QDir(location.folder).filePath(fileName);
    return location;
}

} // namespace zel
