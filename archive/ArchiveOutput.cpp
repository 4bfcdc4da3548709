/*
 * Writes an archive through a 256 KiB buffer, either to a series of volume files held as
 * AtomicFile objects or to a caller's stream. Each volume keeps its written length and a running
 * CRC-32, updated as bytes arrive and before they are buffered. File volumes ask for writeback
 * every 16 MiB. They take their final names only in commit(), which works from the last volume to
 * the first, and a new volume path that repeats an earlier one is refused.
 */
#include "archive/ArchiveOutput.h"

#include "archive/ArchiveFormat.h"
#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>

#include <cerrno>

namespace zel::archive {

namespace {

constexpr qsizetype kOutputBufferSize = 256 * 1024;
// After this many bytes the current file is asked to start writeback.
constexpr qint64 WritebackStep = 16 * 1024 * 1024;

// zlib's CRC-32, computed with libdeflate's faster routine.
quint32 crcOf(quint32 crc, const char* data, qint64 size)
{
    return libdeflate_crc32(crc, data, std::size_t(size));
}

QString normalised(const QString& path)
{
    // An absolute, cleaned path lets startVolume catch one file reached through two spellings,
    // such as "a/../b.001" and "b.001".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

struct ArchiveOutput::Volume {
    QString path;
    std::unique_ptr<AtomicFile> file;
    // The size includes buffered bytes, so position() is the logical write position.
    qint64 size = 0;      // bytes written so far, buffered ones included
    quint32 crc = 0;
};

ArchiveOutput::ArchiveOutput(const QString& path)
{
    buffer_.reserve(kOutputBufferSize);
    // The first volume of a file archive is created at once from path.
    startVolume(path);
}

ArchiveOutput::ArchiveOutput(QIODevice* stream) : stream_(stream)
{
    if (stream_ == nullptr || !stream_->isWritable())
        throw FileError(QStringLiteral("The archive stream cannot be written"), QString(StreamName));
    // A sequential stream cannot report its position, so its start is taken as 0.
    streamStart_ = stream_->isSequential() ? 0 : stream_->pos();
    buffer_.reserve(kOutputBufferSize);
    volumes_.push_back(std::make_unique<Volume>());
    // A stream archive has a single volume with no file; its path only names the stream in errors.
    current().path = QString(StreamName);
}

ArchiveOutput::~ArchiveOutput() = default;

void ArchiveOutput::write(const char* data, qint64 size)
{
    Volume& volume = current();
    // The CRC and the size are updated before buffering, so sums() counts bytes that are still in
    // the buffer.
    volume.crc = crcOf(volume.crc, data, size);
    volume.size += size;
    // The buffer is flushed when the new bytes would not fit: with 200 KiB buffered, a 100 KiB
    // write flushes the 200 KiB first and then buffers the 100 KiB.
    if (buffer_.size() + size > kOutputBufferSize)
        flush();
    // A write of 256 KiB or more goes out directly after the flush, so the order of bytes is kept.
    if (size >= kOutputBufferSize)
        writeOut(data, size);
    else
        buffer_.append(data, qsizetype(size));
}

void ArchiveOutput::writeInt32(qint32 value)
{
    QByteArray bytes;
    appendInt32(bytes, value);
    write(bytes);
}

qint64 ArchiveOutput::position() const
{
    return current().size;
}

void ArchiveOutput::flush()
{
    if (buffer_.isEmpty())
        return;
    writeOut(buffer_.constData(), buffer_.size());
    buffer_.resize(0);   // keeps the allocation
}

void ArchiveOutput::writeOut(const char* data, qint64 size)
{
    if (!stream_) {
        // File volumes write through their AtomicFile, whose errors surface as FileError.
        current().file->write(data, size);
        // Let the disk work while the archive grows: the final flush waits less.
        unsynced_ += size;
        // The counter resets after each writeback request, so one is asked for after every further
        // 16 MiB.
        if (unsynced_ >= WritebackStep) {
            current().file->startWriteback();
            unsynced_ = 0;
        }
        return;
    }
    qint64 done = 0;
    // Partial stream writes are repeated until every byte has gone out.
    while (done < size) {
        const qint64 written = stream_->write(data + done, size - done);
        if (written <= 0) {
            // errno is saved before the message is built, because later library calls could
            // overwrite it.
            const int code = errno;
            throw FileError(QStringLiteral("Cannot write to the archive stream: %1").arg(stream_->errorString()),
                            QString(StreamName), code);
        }
        done += written;
    }
}

void ArchiveOutput::endVolume()
{
    flush();
    // A stream has no volumes to close, so for it ending a volume only flushes.
    if (!stream_)
        current().file->close();
}

void ArchiveOutput::startVolume(const QString& path)
{
    const QString name = normalised(path);
    // Reusing an earlier volume's path would let the new volume overwrite it before commit, so it
    // fails.
    for (const auto& volume : volumes_) {
        if (volume->path == name)
            throw FileError(QStringLiteral("The volume %1 would replace an earlier volume of the same archive")
                                .arg(name),
                            name);
    }
    auto volume = std::make_unique<Volume>();
    volume->path = name;
    volume->file = std::make_unique<AtomicFile>(name);
    volumes_.push_back(std::move(volume));
}

void ArchiveOutput::finish()
{
    flush();
    if (stream_) {
        // Only a QFileDevice stream has its own buffer flushed here; other stream types receive
        // the bytes with no further flush.
        if (auto* file = qobject_cast<QFileDevice*>(stream_); file && !file->flush()) {
            const int code = errno;
            throw FileError(QStringLiteral("Cannot write to the archive stream: %1").arg(file->errorString()),
                            QString(StreamName), code);
        }
    }
}

std::vector<std::pair<qint64, quint32>> ArchiveOutput::sums() const
{
    std::vector<std::pair<qint64, quint32>> result;
    for (const auto& volume : volumes_)
        result.emplace_back(volume->size, volume->crc);
    return result;
}

QString ArchiveOutput::pendingPath(int number) const
{
    // Volume numbers start at 1; a stream archive and out-of-range numbers give an empty path.
    if (stream_ || number < 1 || number > volumeCount())
        return QString();
    return volumes_[std::size_t(number - 1)]->file->temporaryPath();
}

void ArchiveOutput::commit()
{
    if (stream_)
        return;
    // The loop runs from the last volume to the first, so the first volume is put in place last.
    for (std::size_t i = volumes_.size(); i-- > 0;)
        volumes_[i]->file->commit();
}

} // namespace zel::archive
