/*
 * Encodes and decodes the server's history file and reads or replaces it on disk. Encoding writes
 * the magic, then the wire-encoded interval, count and samples, then a CRC-32 of all of that.
 * Decoding checks size, magic and CRC before parsing, and refuses a count that does not exactly
 * fill the remaining bytes. readHistoryFile adds existence and size checks around
 * decodeHistoryFile and turns every failure into a FileError.
 */
#include "dbserver/HistoryFile.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "engine/remote/RemoteError.h"

#include <QFile>

#include <zlib.h>

namespace zel::server {

namespace {

constexpr char kHistoryMagic[] = "ZELHIST1";
constexpr qsizetype kHistoryMagicSize = 8;
// The header is the magic plus two u32 fields, 16 bytes; the trailer is the u32 CRC.
constexpr qsizetype kHistoryHeader = kHistoryMagicSize + 4 + 4;
constexpr qsizetype kHistoryTrailer = 4;

uint32_t checksumOf(const char* data, qsizetype size)
{
    return uint32_t(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

} // namespace

QByteArray encodeHistoryFile(const HistoryFileContents& contents)
{
    wire::Writer out;
    out.u32(uint32_t(contents.intervalMs)).u32(uint32_t(contents.samples.size()));
    for (const protocol::RemoteHistorySample& sample : contents.samples)
        sample.write(out);
    // The checksum covers the magic as well as every field, and is written with the wire writer so
    // reading it back uses the same byte order.
    QByteArray bytes = QByteArray(kHistoryMagic, kHistoryMagicSize) + out.take();
    wire::Writer crc;
    crc.u32(checksumOf(bytes.constData(), bytes.size()));
    return bytes + crc.data();
}

std::optional<HistoryFileContents> decodeHistoryFile(const QByteArray& bytes)
{
    if (bytes.size() < kHistoryHeader + kHistoryTrailer || !bytes.startsWith(kHistoryMagic))
        return std::nullopt;
    const qsizetype body = bytes.size() - kHistoryTrailer;
    const QByteArray trailer = bytes.mid(body);
    wire::Reader crc(trailer);
    if (crc.u32() != checksumOf(bytes.constData(), body))
        return std::nullopt;
    const QByteArray fields = bytes.mid(kHistoryMagicSize, body - kHistoryMagicSize);
    wire::Reader in(fields);
    HistoryFileContents contents;
    try {
        contents.intervalMs = int32_t(in.u32());
        const uint32_t count = in.u32();
        // The count must stay under the protocol limit and also match the bytes left after
        // interval and count. For example, 3 samples need exactly 3 × kEncodedSize bytes, so
        // samples are parsed only from a whole body.
        if (count > uint32_t(protocol::kMaxHistorySamples)
            || qsizetype(count) * protocol::RemoteHistorySample::kEncodedSize != qsizetype(in.remaining()))
            return std::nullopt;
        contents.samples.reserve(qsizetype(count));
        for (uint32_t i = 0; i < count; ++i)
            contents.samples.append(protocol::RemoteHistorySample::read(in));
        in.finish();
    } catch (const ProtocolError&) {
        return std::nullopt;
    }
    return contents;
}

void writeHistoryFile(const QString& path, const HistoryFileContents& contents)
{
    writeFileAtomically(path, encodeHistoryFile(contents));
}

HistoryFileContents readHistoryFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString(), path);
    // A whole file is never much larger than a day of samples.
    constexpr qint64 kLargest = kHistoryHeader + kHistoryTrailer
                                + qint64(protocol::kMaxHistorySamples) * protocol::RemoteHistorySample::kEncodedSize;
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kLargest)
        throw FileError(QStringLiteral("The history file is larger than a history can be"), path);
    const std::optional<HistoryFileContents> contents = decodeHistoryFile(file.readAll());
    if (!contents)
        throw FileError(QStringLiteral("The history file is damaged"), path);
    return *contents;
}

} // namespace zel::server
