/*
 * Reads and rewrites the known-servers file as lines of a server name and a base64 key. keyOf
 * returns the key of the first line naming the server. remember rereads the whole file, replaces
 * every line naming the server or appends one, and writes the result back atomically. Both open
 * the file again on each call, so no state but the path is kept.
 */
#include "tools/zeltool/KnownServers.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace zeltool {

namespace {

// The server name and key of a line; false for comments and blank lines.
bool splitLine(const QString& line, QString& server, QByteArray& key)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return false;
    const QStringList parts = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    server = parts[0];
    key = QByteArray::fromBase64(parts[1].toLatin1());
    return true;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as no lines, so keyOf finds nothing and remember starts a
    // new file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

QString defaultKnownServersPath()
{
    const QString fromEnvironment = qEnvironmentVariable("ZEL_KNOWN_SERVERS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("zel/known_servers"));
}

QByteArray KnownServers::keyOf(const QString& server) const
{
    for (const QString& line : linesOf(path_)) {
        QString name;
        QByteArray key;
        if (splitLine(line, name, key) && name == server)
            return key;
    }
    return {};
}

void KnownServers::remember(const QString& server, const QByteArray& key) const
{
    QStringList lines = linesOf(path_);
    // Splitting leaves an empty last piece after the final newline. Dropping trailing blank lines
    // stops each rewrite from adding another.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString entry = server + QLatin1Char(' ') + QString::fromLatin1(key.toBase64());
    bool replaced = false;
    for (QString& line : lines) {
        QString name;
        QByteArray old;
        // Every line naming the server takes the new entry, duplicates included; comments and
        // other servers keep their text.
        if (splitLine(line, name, old) && name == server) {
            line = entry;
            replaced = true;
        }
    }
    if (!replaced)
        lines.append(entry);
    // Creates the parent folder first, because the default path under the config home may not
    // exist yet.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    zel::writeFileAtomically(path_, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace zeltool
