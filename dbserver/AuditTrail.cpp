/*
 * Keeps an append-only audit file of one compact JSON object per line, rotated into numbered older
 * files once it would pass its size limit. append and since share one mutex, so a rotation never
 * runs while a read is in progress. Each write is flushed with fdatasync, and creating a file or
 * rotating also syncs the folder. since walks back from the newest file through the numbered ones
 * and returns the newest entries, oldest first.
 */
#include "dbserver/AuditTrail.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "engine/remote/Protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::server {

using protocol::RemoteAuditEntry;

namespace {

// Cuts text to at most maxBytes of UTF-8 without ending partway through a character. For example,
// "aé" is the bytes 61 C3 A9, and cutting it to 2 leaves 61 C3; the trailing lead byte C3 is then
// dropped, giving "a".
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QByteArray bytes = text.toUtf8().left(maxBytes);
    // Not half a character.
    while (!bytes.isEmpty() && (uchar(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1);
    if (!bytes.isEmpty() && uchar(bytes.back()) >= 0xC0)
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

[[noreturn]] void failAudit(const QString& path)
{
    // Uses errno from the system call that just failed, so it must be called before anything else
    // can change errno.
    throw FileError(QString::fromLocal8Bit(strerror(errno)), path, errno);
}

} // namespace

AuditTrail::AuditTrail(QString path, qint64 limitBytes, int keptFiles)
    : path_(std::move(path))
    , limit_(limitBytes)
    , kept_(std::max(1, keptFiles))
{
}

QByteArray AuditTrail::encode(const RemoteAuditEntry& entry)
{
    QJsonObject object;
    // Stored in UTC with milliseconds, so entries compare correctly whatever the server's time
    // zone.
    object.insert(QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("kind"), entry.kind);
    object.insert(QStringLiteral("administrator"), entry.administrator);
    object.insert(QStringLiteral("address"), entry.address);
    object.insert(QStringLiteral("port"), int(entry.port));
    object.insert(QStringLiteral("text"), entry.text);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RemoteAuditEntry> AuditTrail::decode(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    RemoteAuditEntry entry;
    entry.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).toUTC();
    entry.kind = object.value(QStringLiteral("kind")).toString();
    // A missing or non-numeric port reads as -1 and rejects the line.
    const int port = object.value(QStringLiteral("port")).toInt(-1);
    if (!entry.time.isValid() || entry.kind.isEmpty() || port < 0 || port > 65535)
        return std::nullopt;
    entry.port = uint16_t(port);
    // Fields are cut to the protocol limits, so a hand-edited file cannot send over-long text to a
    // client.
    entry.administrator = cutToBytes(object.value(QStringLiteral("administrator")).toString(), protocol::kMaxNameBytes);
    entry.address = cutToBytes(object.value(QStringLiteral("address")).toString(), protocol::kMaxNameBytes);
    entry.text = cutToBytes(object.value(QStringLiteral("text")).toString(), protocol::kMaxAuditTextBytes);
    entry.kind = cutToBytes(entry.kind, protocol::kMaxNameBytes);
    return entry;
}

// With kept_ set to 3, path.3 is removed, path.2 becomes path.3, path.1 becomes path.2, and the
// live file becomes path.1. Rename results are not checked. The folder is synced so the new names
// survive a crash.
void AuditTrail::rotate()
{
    const auto numbered = [this](int n) { return path_ + u'.' + QString::number(n); };
    QFile::remove(numbered(kept_));
    for (int n = kept_ - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(path_, numbered(1));
    syncFolder(QFileInfo(path_).absolutePath());
}

void AuditTrail::append(RemoteAuditEntry entry)
{
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTimeUtc();
    entry.administrator = cutToBytes(entry.administrator, protocol::kMaxNameBytes);
    entry.text = cutToBytes(entry.text, protocol::kMaxAuditTextBytes);
    const QByteArray line = encode(entry) + '\n';
    const QByteArray name = QFile::encodeName(path_);
    MutexLock lock(mutex_);
    struct stat info {};
    const bool exists = ::stat(name.constData(), &info) == 0;
    // Rotation only happens when the live file is not empty, so a single line larger than the
    // limit is still written to a fresh file.
    if (exists && info.st_size > 0 && info.st_size + line.size() > limit_)
        rotate();
    // O_APPEND puts each write at the current end of the file, and a new file is readable only by
    // its owner.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        failAudit(path_);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    QByteArray entryBytes = line;
    // A line cut short by a killed server is ended first, so it does not swallow this one.
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, opened.st_size - 1) == 1 && last != '\n')
            entryBytes.prepend('\n');
    }
    // Repeats partial writes, and writes interrupted by a signal, until the whole line is written;
    // any other failure throws.
    qsizetype done = 0;
    while (done < entryBytes.size()) {
        const ssize_t written = ::write(fd, entryBytes.constData() + done, size_t(entryBytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failAudit(path_);
        done += written;
    }
    if (::fdatasync(fd) != 0)
        failAudit(path_);
    // Only a newly created file needs its folder synced for its directory entry to last.
    if (!exists)
        syncFolder(QFileInfo(path_).absolutePath());
}

QList<RemoteAuditEntry> AuditTrail::since(const QDateTime& since, int maxEntries)
{
    QList<RemoteAuditEntry> newestFirst;
    // A single byte budget covers all the files read, so the file index n goes past 0 only while
    // budget is left over from the newer files.
    qint64 budget = kReadBudget;
    bool older = false; // an entry at or before since was reached
    MutexLock lock(mutex_);
    for (int n = 0; n <= kept_ && !older && newestFirst.size() < maxEntries && budget > 0; ++n) {
        QFile file(n == 0 ? path_ : path_ + u'.' + QString::number(n));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = file.size();
        const qint64 start = std::max<qint64>(0, size - budget);
        // With the byte before the part read: whether its first line is whole.
        const qint64 from = std::max<qint64>(0, start - 1);
        if (!file.seek(from))
            continue;
        QByteArray bytes = file.read(size - from);
        budget -= size - start;
        if (from < start) {
            const qsizetype end = bytes.indexOf('\n');
            bytes = end < 0 ? QByteArray() : bytes.mid(end + 1);
        }
        // The final newline leaves an empty last piece; decode rejects it along with any damaged
        // line.
        const QList<QByteArray> lines = bytes.split('\n');
        for (auto it = lines.crbegin(); it != lines.crend() && newestFirst.size() < maxEntries; ++it) {
            const std::optional<RemoteAuditEntry> entry = decode(*it);
            if (!entry)
                continue;
            // Reading newest first, the first entry at or before since ends the search in every
            // file. This relies on each file being appended in time order.
            if (since.isValid() && entry->time <= since) {
                older = true;
                break;
            }
            newestFirst.append(*entry);
        }
    }
    // Collected newest first, so the order is reversed to return the entries oldest first.
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

} // namespace zel::server
