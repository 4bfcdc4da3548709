/*
 * Scans an INI file line by line for one key in one section. Returns the first match's trimmed
 * value, or the fallback when the file cannot be opened or no line matches.
 */
#include "dbserver/IniFile.h"

#include <QFile>

namespace zel::server {

QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& fallback)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    bool inSection = false;
    while (!file.atEnd()) {
        // Windows-1252 and Latin-1 agree on every character an address or port uses.
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        // Blank lines and semicolon comments are skipped everywhere, including outside any
        // section.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            // Every header line resets the section; one with no closing bracket turns inSection
            // off until the next valid header.
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // The first matching key wins, even if the section appears again later in the file.
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return fallback;
}

} // namespace zel::server
