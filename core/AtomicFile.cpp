/*
 * Replaces a file by writing a hidden temporary file in the same folder, flushing it, renaming it
 * over the target and then flushing the folder so that the rename itself survives a crash. The
 * constructor opens the temporary file and copies the old file's mode and owner onto it. write,
 * setModificationTime and restrictToOwner act on the open descriptor. commit first calls close and
 * then renames. Every error goes through fail, which discards the temporary file before throwing
 * FileError, and the destructor discards it too, so an object that is never committed leaves the
 * target untouched.
 */
#include "core/AtomicFile.h"

#include "core/CrashPoints.h"
#include "core/FileError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zel {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

mode_t defaultMode()
{
    // The mask can only be read by setting it, so it is set to 0 and restored at once; a mask of
    // 022, for example, gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::AtomicFile(const QString& path) : path_(path)
{
    const QFileInfo info(path);
    // Only a link that has a target is followed; the rename then replaces the target, and the link
    // itself stays.
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        path_ = info.symLinkTarget();
    target_ = QFile::encodeName(path_);

    const qsizetype slash = path_.lastIndexOf(u'/');
    // The temporary file is named after the target: "/data/a.dat" gives "/data/.a.dat.XXXXXX". It
    // sits in the same folder, so the rename never crosses file systems.
    const QString folder = slash < 0 ? QStringLiteral(".") : path_.left(slash + 1);
    const QString name = path_.mid(slash + 1);
    temporary_ = QFile::encodeName(folder + u'.' + name + QStringLiteral(".XXXXXX"));
    // mkostemp rewrites the XXXXXX inside temporary_, so afterwards temporary_ holds the real
    // name; O_CLOEXEC keeps the descriptor out of spawned children.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        // Cleared before fail so that discard does not unlink a name that was never created.
        temporary_.clear();
        fail(error);
    }
    // The new file keeps the old one's permissions (and owner, where allowed).
    struct stat old {};
    // Masking with 07777 keeps the permission bits, including setuid and sticky, and drops the
    // file-type bits.
    if (::stat(target_.constData(), &old) == 0) {
        ::fchmod(fd_, old.st_mode & 07777);
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not allowed for other owners unless privileged; the file becomes ours.
        }
    } else {
        ::fchmod(fd_, defaultMode());
    }
}

void AtomicFile::restrictToOwner()
{
    if (::fchmod(fd_, 0600) != 0)
        fail(errno);
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // After commit temporary_ is empty, so the file now in place is never unlinked.
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

void AtomicFile::fail(int error)
{
    discard();
    throw FileError(QStringLiteral("Cannot write the file \"%1\": %2").arg(path_, errorText(error)), path_, error);
}

void AtomicFile::write(const char* data, qint64 size)
{
    if (fd_ < 0)
        fail(EBADF);
    // write may store fewer bytes than asked, so the loop advances by what was written; EINTR
    // retries, and a zero result is treated as EIO so the loop cannot spin forever.
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (written == 0)
            fail(EIO);
        data += written;
        size -= written;
    }
}

void AtomicFile::setModificationTime(const QDateTime& time)
{
    if (fd_ < 0)
        fail(EBADF);
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec times[2];
    // UTIME_OMIT leaves the access time as it is; 1500 ms, for example, becomes 1 s and 500000000
    // ns.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1000000L;
    if (::futimens(fd_, times) != 0)
        fail(errno);
}

void AtomicFile::startWriteback()
{
    // Offsets 0 and 0 cover the whole file; errors are ignored because the fsync in close reports
    // any failure.
    if (fd_ >= 0)
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFile::close()
{
    // A second close while the temporary file exists does nothing; close after discard or after
    // commit throws EBADF.
    if (fd_ < 0) {
        if (temporary_.isEmpty())
            fail(EBADF);
        return;
    }
    if (::fsync(fd_) != 0)
        fail(errno);
    // fd_ is set to -1 before close, so discard never closes the descriptor a second time, even
    // when close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        fail(errno);
}

QString AtomicFile::temporaryPath() const
{
    return QFile::decodeName(temporary_);
}

void AtomicFile::commit()
{
    // The contents must be on disk before the name points to them; otherwise a crash after the
    // rename could leave the target with missing data.
    close();
    crashPoint("new file complete, not yet in place");
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        fail(errno);
    // Cleared only after the rename succeeds, so that discard removes the temporary file on
    // failure but never the file now in place.
    temporary_.clear();
    // Make the rename itself durable.
    const qsizetype slash = target_.lastIndexOf('/');
    // "/data/a.dat" gives "/data", "/a.dat" gives "/", and "a.dat" gives ".".
    const QByteArray folder = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : target_.left(slash));
    syncFolder(QFile::decodeName(folder));
    crashPoint("new file in place");
}

namespace {

void syncPath(const QString& path, int flags)
{
    // Best effort: a path that cannot be opened is skipped and fsync errors are ignored; with
    // O_DIRECTORY, opening anything other than a folder fails.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void syncFile(const QString& path)
{
    syncPath(path, O_RDONLY);
}

void syncFolder(const QString& folder)
{
    syncPath(folder, O_RDONLY | O_DIRECTORY);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // If write or commit throws, the destructor removes the temporary file.
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace zel
