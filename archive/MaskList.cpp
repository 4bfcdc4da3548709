/*
 * Builds the list of files a backup takes from its masks. add trims a mask, strips a trailing "
 * /s", resolves the mask's folder without regard to case, and passes the last name as a pattern to
 * list. list walks the folder's entries in name order and, when asked, enters sub-folders. Every
 * match then goes through consider, which drops duplicates and the archive itself. seen_ and
 * files_ grow across calls to add, so files appear in the order their masks are added.
 */
#include "archive/MaskList.h"

#include "archive/ArchiveAttribute.h"
#include "archive/ArchiveFormat.h"
#include "core/Ficheros.h"
#include "core/Rutas.h"

#include <QDir>
#include <QFileInfo>

namespace zel::archive {

namespace {

QString absoluteClean(const QString& path)
{
    // Relative paths are taken against the current folder, and cleanPath removes "." and ".." so
    // the same file always gives the same key.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

QString resolveFolderIgnoringCase(const QString& folder)
{
    const QString clean = absoluteClean(folder);
    if (QFileInfo(clean).isDir())
        return clean;
    // The walk goes from the root one name at a time, so for /srv/datos it searches /srv first and
    // then that result plus "datos". A name with no match, or one that is a file, ends the walk
    // with an empty text.
    const QStringList names = clean.split(u'/', Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    for (const QString& name : names) {
        const QString candidate = findIgnoringCase(withTrailingSeparator(resolved) + name);
        if (candidate.isEmpty() || !QFileInfo(candidate).isDir())
            return QString();
        resolved = candidate;
    }
    return resolved;
}

// The archive's key is built like the keys in consider (absolute, cleaned, ASCII lower case), so
// it can be recognised among the listed paths.
MaskList::MaskList(const QString& archivePath, bool incremental)
    : archiveKey_(archivePath.isEmpty() ? QString() : lowerAscii(absoluteClean(archivePath))),
      incremental_(incremental)
{
}

void MaskList::add(const QString& mask)
{
    QString text = trimBlanks(mask);
    bool subFolders = false;
    if (text.size() >= 3 && lowerAscii(text.right(3)) == QLatin1String(" /s")) {
        subFolders = true;
        text = trimBlanks(text.chopped(2));
    }
    if (text.isEmpty() || text.endsWith(u'/'))
        return;
    const QString path = QDir::current().absoluteFilePath(text);
    const qsizetype slash = path.lastIndexOf(u'/');
    // slash is 0 only for a file in the root; left(0) would give an empty folder.
    const QString folder = resolveFolderIgnoringCase(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (!folder.isEmpty())
        list(folder, path.mid(slash + 1), subFolders);
}

void MaskList::list(const QString& folder, const QString& pattern, bool subFolders)
{
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Sub-folders are entered whatever their names; links to folders are not.
            if (subFolders && !entry.isSymLink())
                list(entry.absoluteFilePath(), pattern, true);
            continue;
        }
        // Only entries that are not folders are matched, so a folder whose name fits the pattern
        // is never listed.
        if (matchesMask(entry.fileName(), pattern))
            consider(withTrailingSeparator(folder) + entry.fileName());
    }
}

void MaskList::consider(const QString& path)
{
    const QString key = lowerAscii(path);
    if (key == archiveKey_ || seen_.contains(key))
        return;
    if (incremental_ && !hasArchiveAttribute(path))
        return;
    seen_.insert(key);
    files_.push_back({path});
}

} // namespace zel::archive
