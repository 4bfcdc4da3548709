/*
 * Reads an archive one volume file at a time through a 256 KiB buffer, or directly from a caller's
 * stream. It tracks a logical position and, when the source can tell, the bytes that are left, so
 * a read or skip longer than what remains fails before it touches the source. While checksumming
 * is on, every byte that passes, skipped ones included, is folded into a running CRC-32.
 */
#include "archive/ArchiveInput.h"

#include "archive/ArchiveFormat.h"

#include <QFileInfo>

#include <libdeflate.h>

#include <array>
#include <cstring>

namespace zel::archive {

namespace {
constexpr qint64 kInputBufferSize = 256 * 1024;
}

bool ArchiveInput::openFile(const QString& path)
{
    close();
    file_.setFileName(path);
    // A directory is refused before opening. Unbuffered open avoids a second layer of buffering
    // below buffer_.
    if (QFileInfo(path).isDir() || !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // The buffer is allocated only for files; stream reads bypass it.
    buffer_.resize(kInputBufferSize);
    device_ = &file_;
    size_ = file_.size();
    return true;
}

void ArchiveInput::openStream(QIODevice* stream, qint64 length)
{
    close();
    device_ = stream;
    // An explicit length wins; otherwise a random-access stream's length is what lies past its
    // current position. A sequential stream without a length keeps size_ at -1, so reads are not
    // checked against a limit.
    if (length >= 0)
        size_ = length;
    else if (stream && !stream->isSequential())
        size_ = stream->size() - stream->pos();
}

void ArchiveInput::close()
{
    if (file_.isOpen())
        file_.close();
    device_ = nullptr;
    position_ = 0;
    size_ = -1;
    // The buffer's allocation survives, so reopening another volume does not reallocate it.
    bufferPos_ = bufferEnd_ = 0;
    crc_ = 0;
}

qint64 ArchiveInput::remaining() const
{
    return size_ < 0 ? -1 : size_ - position_;
}

bool ArchiveInput::read(char* data, qint64 size)
{
    const qint64 start = position_;
    const bool ok = readRaw(data, size);
    // The CRC covers only the bytes actually delivered, so a short read still checksums its
    // partial data.
    if (checksumming_ && position_ > start)
        crc_ = libdeflate_crc32(crc_, data, std::size_t(position_ - start));   // zlib's CRC-32
    return ok;
}

bool ArchiveInput::readRaw(char* data, qint64 size)
{
    // With a known size, a request past the end fails before any byte is consumed.
    if (device_ == nullptr || size < 0 || (size_ >= 0 && size > remaining()))
        return false;
    // Streams have no buffer and are read directly.
    if (device_ != &file_)
        return readDirect(data, size);
    qint64 done = 0;
    while (done < size) {
        if (bufferPos_ == bufferEnd_) {
            // Once the buffer is empty, a remainder of 256 KiB or more skips the buffer and goes
            // straight into the caller's memory.
            if (size - done >= kInputBufferSize) {
                // Bytes already copied are counted here because readDirect adds only its own share
                // to position_.
                position_ += done;
                return readDirect(data + done, size - done);
            }
            const qint64 got = file_.read(buffer_.data(), kInputBufferSize);
            if (got <= 0) {
                // On a short read, position_ reflects only the bytes that were delivered.
                position_ += done;
                return false;
            }
            bufferPos_ = 0;
            bufferEnd_ = got;
        }
        // Each pass copies whichever is smaller: what is still wanted or what is left in the
        // buffer.
        const qint64 part = std::min(size - done, bufferEnd_ - bufferPos_);
        std::memcpy(data + done, buffer_.constData() + bufferPos_, std::size_t(part));
        bufferPos_ += part;
        done += part;
    }
    position_ += size;
    return true;
}

bool ArchiveInput::readDirect(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = device_->read(data + done, size - done);
        if (got <= 0) {
            // A sequential device with no data yet gets up to 30 seconds per wait before the read
            // fails.
            if (got == 0 && device_->isSequential() && device_->waitForReadyRead(30000))
                continue;
            position_ += done;
            return false;
        }
        done += got;
    }
    position_ += size;
    return true;
}

bool ArchiveInput::read(QByteArray& bytes, qint64 size)
{
    // A damaged length larger than what is left fails here, before the QByteArray is resized to
    // it.
    if (size < 0 || (size_ >= 0 && size > remaining()))
        return false;
    bytes.resize(qsizetype(size));
    return read(bytes.data(), size);
}

bool ArchiveInput::readInt32(qint32& value)
{
    char bytes[4];
    if (!read(bytes, 4))
        return false;
    value = int32At(bytes);
    return true;
}

bool ArchiveInput::skip(qint64 size)
{
    if (device_ == nullptr || size < 0 || (size_ >= 0 && size > remaining()))
        return false;
    // With checksumming on, skipped bytes must still reach the CRC, so they are read rather than
    // seeked over.
    if (checksumming_)
        return skipByReading(size);
    // A skip that falls within the buffered bytes only advances the buffer index.
    if (device_ == &file_ && size <= bufferEnd_ - bufferPos_) {
        bufferPos_ += size;
        position_ += size;
        return true;
    }
    // The buffered bytes are dropped and counted as skipped. The file's own position already lies
    // past them, so the seek below starts from the logical position.
    if (device_ == &file_) {
        size -= bufferEnd_ - bufferPos_;
        position_ += bufferEnd_ - bufferPos_;
        bufferPos_ = bufferEnd_ = 0;
    }
    if (!device_->isSequential()) {
        if (!device_->seek(device_->pos() + size))
            return false;
        position_ += size;
        return true;
    }
    // A sequential device cannot seek, so its bytes are read and thrown away.
    return skipByReading(size);
}

bool ArchiveInput::skipByReading(qint64 size)
{
    // Skips go through read() in 16 KiB pieces, so the limit checks and the checksum apply to
    // them.
    std::array<char, 16384> sink;
    while (size > 0) {
        const qint64 part = std::min<qint64>(size, qint64(sink.size()));
        if (!read(sink.data(), part))
            return false;
        size -= part;
    }
    return true;
}

} // namespace zel::archive
