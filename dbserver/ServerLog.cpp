/*
 * Appends time-stamped lines to a size-limited log file, shifts full files through numbered names,
 * and reads the newest lines back across those files. write, rotate and tail all run under mutex_,
 * so a rotation never happens during a read. Each write opens, appends and closes the file, so the
 * file that rotate renamed away is created afresh on the next line.
 */
#include "dbserver/ServerLog.h"

#include "core/ControlEscapes.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::server {

// kept_ is at least 1, so rotation always has a .1 file to move the log into.
ServerLog::ServerLog(const QString& path, qint64 limitBytes, int keptFiles)
    : path_(path)
    , limit_(limitBytes)
    , kept_(std::max(1, keptFiles))
{
}

void ServerLog::rotate()
{
    // With kept_ 3: .3 is removed, .2 becomes .3, .1 becomes .2, and the log becomes .1. The top
    // file is removed first because QFile::rename does not overwrite an existing file. Renaming a
    // file that does not exist just fails.
    const auto numbered = [this](int n) { return path_ + u'.' + QString::number(n); };
    QFile::remove(numbered(kept_));
    for (int n = kept_ - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(path_, numbered(1));
}

void ServerLog::write(const QString& line)
{
    // Whatever a client sent that is logged stays on its own line and reads as it came.
    const QByteArray entry =
        (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + escapeControls(line) + u'\n').toUtf8();
    const QByteArray name = QFile::encodeName(path_);
    MutexLock lock(mutex_);
    struct stat info {};
    // Rotation happens only when the file already has content and this entry would pass the limit.
    // For example, a file at limit_ minus 10 bytes and a 50-byte entry rotate first. An empty file
    // takes even an oversized entry.
    if (::stat(name.constData(), &info) == 0 && info.st_size > 0 && info.st_size + entry.size() > limit_)
        rotate();
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype done = 0;
    // Partial writes are continued from where they stopped. An error or a zero-byte write drops
    // the rest of the entry.
    while (done < entry.size()) {
        const ssize_t written = ::write(fd, entry.constData() + done, size_t(entry.size() - done));
        if (written <= 0)
            break;
        done += written;
    }
    ::close(fd);
}

QStringList ServerLog::tail(int maxLines, qint64 maxBytes)
{
    QList<QByteArray> lines; // newest first
    MutexLock lock(mutex_);
    // maxBytes is one budget shared by the files. The current log (n 0) is read first, then .1 up
    // to .kept_, and each file is read only up to what is left of the budget.
    for (int n = 0; n <= kept_ && lines.size() < maxLines && maxBytes > 0; ++n) {
        QFile file(n == 0 ? path_ : path_ + u'.' + QString::number(n));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = file.size();
        const qint64 start = std::max<qint64>(0, size - maxBytes);
        // With the byte before the part read: whether its first line is whole.
        const qint64 from = std::max<qint64>(0, start - 1);
        if (!file.seek(from))
            continue;
        QByteArray bytes = file.read(size - from);
        // The budget is charged only for the bytes asked for, not for the extra byte before them.
        maxBytes -= size - start;
        if (from < start) {
            // A line begun before the part read is not shown cut.
            const qsizetype end = bytes.indexOf('\n');
            // For example, with maxBytes 100 on a 1000-byte file: start is 900, from is 899, and
            // 101 bytes are read. If byte 899 is a newline, indexOf gives 0 and all 100 bytes are
            // kept. Without any newline, the whole chunk is a cut line and is dropped.
            bytes = end < 0 ? QByteArray() : bytes.mid(end + 1);
        }
        QList<QByteArray> own = bytes.split('\n');
        for (auto it = own.crbegin(); it != own.crend() && lines.size() < maxLines; ++it)
            if (!it->isEmpty())
                lines.append(it->left(kLongestLine));
    }
    QStringList result;
    result.reserve(lines.size());
    // lines were gathered newest first, so reversing them gives oldest first.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        result.append(QString::fromUtf8(*it));
    return result;
}

} // namespace zel::server
