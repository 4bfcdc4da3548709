/*
 * Wraps one open descriptor of a table file. acquire opens the path, takes a non-blocking flock in
 * the requested mode, and pauses and retries until the retries run out; the resulting object owns
 * the descriptor until release, destruction or a move. Record locks are one-byte
 * open-file-description locks on that same descriptor, so closing it in release drops the flock
 * and every record lock together.
 */
#include "engine/FileLock.h"

#include "engine/EngineError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

namespace zel {

namespace {

// Record locks sit at this offset plus the record id: record 7, for example, locks the one byte at
// 2^40 + 7.
constexpr off_t recordLockBase = off_t(1) << 40;

// True only when the descriptor and the path name the same device and inode; if either stat fails,
// the two count as different.
bool sameFile(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || stat(path.toLocal8Bit().constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool setRecordLock(int fd, qint64 recordId, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = recordLockBase + recordId;
    lock.l_len = 1;
    // F_OFD_SETLK does not wait. It fails at once when another open file description holds a
    // conflicting lock on the byte, even one opened in this process.
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock FileLock::acquire(const QString& path, Mode mode, const QString& tableName, int retries, int waitMs)
{
    for (int attempt = 0;; ++attempt) {
        // On EACCES or EROFS the file is opened again read-only, so a lock can still be taken on a
        // file that cannot be written.
        int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
            fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                throw EngineError(ErrorCode::TableNotFound,
                                  QStringLiteral("The table %1 does not exist").arg(tableName), tableName);
            throw EngineError(ErrorCode::ReadError,
                              QStringLiteral("The table %1 cannot be opened: %2")
                                  .arg(tableName, QString::fromLocal8Bit(strerror(errno))),
                              tableName);
        }
        const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (flock(fd, operation) == 0) {
            // A rebuild may have swapped the file while we waited: lock the file the name now holds.
            if (sameFile(fd, path)) {
                FileLock lock;
                lock.fd_ = fd;
                return lock;
            }
            ::close(fd);
            // A replaced file leads straight to a new open of the name, without sleeping.
            continue;
        }
        ::close(fd);
        // With retries = 0 there is a single try; each further try sleeps waitMs first.
        if (attempt >= retries)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    throw EngineError(ErrorCode::DatabaseInUse,
                      mode == Mode::Exclusive
                          ? QStringLiteral("The table %1 cannot be opened exclusively: it is in use by another session or program").arg(tableName)
                          : QStringLiteral("The table %1 cannot be opened: it is in exclusive use by another session or program").arg(tableName),
                      tableName);
}

void FileLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool FileLock::lockRecord(qint64 recordId) { return fd_ >= 0 && setRecordLock(fd_, recordId, F_WRLCK); }

void FileLock::unlockRecord(qint64 recordId)
{
    if (fd_ >= 0)
        setRecordLock(fd_, recordId, F_UNLCK);
}

} // namespace zel
