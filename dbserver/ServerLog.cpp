#include "dbserver/ServerLog.h"

#include <QDateTime>
#include <QFile>

namespace zel::server {

ServerLog::ServerLog(const QString& path)
    : path_(path)
{
}

void ServerLog::write(const QString& line)
{
    const QByteArray entry = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::lock_guard lock(mutex_);
    QFile file(path_);
    if (file.open(QIODevice::Append))
        file.write(entry);
}

} // namespace zel::server
