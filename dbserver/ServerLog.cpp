#include "dbserver/ServerLog.h"

#include <QDateTime>
#include <QFile>

namespace zel::server {

ServerLog::ServerLog(const QString& path, qint64 limitBytes)
    : path_(path)
    , limit_(limitBytes)
{
}

void ServerLog::write(const QString& line)
{
    const QByteArray entry = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::lock_guard lock(mutex_);
    QFile file(path_);
    if (!file.open(QIODevice::Append))
        return;
    if (file.size() > 0 && file.size() + entry.size() > limit_) {
        file.close();
        const QString old = path_ + QStringLiteral(".old");
        QFile::remove(old);
        QFile::rename(path_, old);
        if (!file.open(QIODevice::Append))
            return;
    }
    file.write(entry);
}

} // namespace zel::server
