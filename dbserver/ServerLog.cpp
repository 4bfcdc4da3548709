#include "dbserver/ServerLog.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::server {

ServerLog::ServerLog(const QString& path, qint64 limitBytes, int keptFiles)
    : path_(path)
    , limit_(limitBytes)
    , kept_(std::max(1, keptFiles))
{
}

void ServerLog::rotate()
{
    const auto numbered = [this](int n) { return path_ + u'.' + QString::number(n); };
    QFile::remove(numbered(kept_));
    for (int n = kept_ - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(path_, numbered(1));
}

void ServerLog::write(const QString& line)
{
    const QByteArray entry = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    const QByteArray name = QFile::encodeName(path_);
    std::lock_guard lock(mutex_);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && info.st_size > 0 && info.st_size + entry.size() > limit_)
        rotate();
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < entry.size()) {
        const ssize_t written = ::write(fd, entry.constData() + done, size_t(entry.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
    ::close(fd);
}

} // namespace zel::server
