/*
 * Records a file's modification time and size in a user extended attribute when the file is
 * archived. The file counts as changed whenever that record is missing or differs from a fresh
 * stat, so any write that alters the time or size marks the file again.
 */
#include "archive/ArchiveAttribute.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace zel::archive {

namespace {

constexpr const char* AttributeName = "user.zel.archived";

// The record of a file's current state: modification time and size.
QByteArray currentState(const QByteArray& path, bool& ok)
{
    struct stat info {};
    ok = ::stat(path.constData(), &info) == 0;
    if (!ok)
        return {};
    // The record reads "seconds.nanoseconds:size", with nanoseconds not zero-padded: mtime 12 s
    // plus 500 ns and size 2048 give "12.500:2048".
    return QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec))
           + ':' + QByteArray::number(qint64(info.st_size));
}

} // namespace

bool hasArchiveAttribute(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    bool ok = false;
    const QByteArray state = currentState(name, ok);
    // A file that cannot be stat'ed is reported as unchanged.
    if (!ok)
        return false;
    char stored[64];
    const ssize_t size = ::getxattr(name.constData(), AttributeName, stored, sizeof stored);
    // A missing record, a record longer than 64 bytes and a file system without extended
    // attributes all make getxattr return -1, so the file counts as changed.
    return size < 0 || QByteArray(stored, qsizetype(size)) != state;
}

bool clearArchiveAttribute(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    bool ok = false;
    const QByteArray state = currentState(name, ok);
    // The record is taken from stat at this moment, so a write after this call shows up as a
    // change.
    return ok && ::setxattr(name.constData(), AttributeName, state.constData(), std::size_t(state.size()), 0) == 0;
}

bool setArchiveAttribute(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Removing the record marks the file changed; ENODATA means no record was there, which already
    // gives the same result.
    return ::removexattr(name.constData(), AttributeName) == 0 || errno == ENODATA;
}

} // namespace zel::archive
