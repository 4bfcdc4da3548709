/*
 * Takes a named per-user lock when constructed and keeps it as an open descriptor with an
 * exclusive flock; the destructor closes that descriptor, which lets the kernel drop the lock.
 */
#include "app/SingleInstanceLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zel {

QString SingleInstanceLock::lockFilePath(const QString& name)
{
    QString safe;
    // Non-ASCII characters and punctuation become "_", so "Zel Admin" maps to "Zel_Admin", and
    // names that differ only in those characters share one lock file.
    for (QChar c : name)
        safe += (c.unicode() < 128 && c.isLetterOrNumber()) ? c : QChar(u'_');
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    // The runtime folder is used only when the variable is set and names an existing directory.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + u'/' + safe + QStringLiteral(".lock");
    // /tmp is shared by every user: the user id keeps the users apart.
    return QStringLiteral("/tmp/%1-%2.lock").arg(safe).arg(getuid());
}

SingleInstanceLock::SingleInstanceLock(const QString& name)
{
    const QByteArray path = QFile::encodeName(lockFilePath(name));
    // O_NOFOLLOW refuses a symbolic link planted at the path, O_CLOEXEC stops programs started
    // through exec from inheriting the descriptor, and 0600 keeps the file to its owner.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another holder has the lock, so error_ stays empty: isHeld() is false
        // and errorString() is empty.
        if (errno != EWOULDBLOCK)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace zel
