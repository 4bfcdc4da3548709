/*
 * Builds and parses the remote protocol's message payloads and the length-prefixed records that
 * carry them. encodeMessage writes the four-byte header, then either the plain body or a u32
 * inflated size followed by a zlib stream. decodeMessage first runs decodedBodySize, which checks
 * the header, flags and sizes without inflating, and then copies or inflates the body. frameRecord
 * and recordLength handle the four-byte big-endian length prefix. RecordSplitter buffers incoming
 * bytes and returns one payload per complete record, keeping any partial record until more bytes
 * are appended.
 */
#include "engine/remote/Frame.h"

#include "engine/remote/RemoteError.h"
#include "engine/remote/Wire.h"

#include <zlib.h>

namespace zel::frame {

QByteArray encodeMessage(const Message& message, int compressionLevel)
{
    if (uint32_t(message.body.size()) > kMaxMessage)
        throw ProtocolError("message too large");
    wire::Writer out;
    // Only bodies of at least kMinCompressedBody bytes are deflated. A 100-byte body at level 6
    // goes out plain, with flags 0.
    const bool deflate = compressionLevel > 0 && message.body.size() >= kMinCompressedBody;
    out.u8(kProtocolVersion).u8(deflate ? kFlagDeflated : 0).u16(message.type);
    QByteArray payload = out.take();
    if (!deflate) {
        payload.append(message.body);
        return payload;
    }
    // compressBound gives zlib's worst-case output size, so compress2 cannot run out of room.
    // packedSize is then overwritten in place with the real stream length.
    uLongf packedSize = compressBound(uLong(message.body.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    // Levels above 9 are clamped to zlib's maximum. Level 0 never reaches this point because
    // deflate is false for it.
    const int level = compressionLevel > 9 ? 9 : compressionLevel;
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(message.body.constData()), uLong(message.body.size()), level)
        != Z_OK)
        throw ProtocolError("compression failed");
    packed.truncate(qsizetype(packedSize));
    wire::Writer size;
    // The inflated size goes before the stream so the decoder can allocate exactly and check the
    // inflate ratio before inflating anything.
    size.u32(uint32_t(message.body.size()));
    payload.append(size.data());
    payload.append(packed);
    return payload;
}

uint32_t decodedBodySize(QByteArrayView payload, uint32_t maxBody)
{
    if (payload.size() < 4)
        throw ProtocolError("message header truncated");
    if (uint32_t(payload.size()) > kMaxRecord)
        throw ProtocolError("message too large");
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    if (p[0] != kProtocolVersion)
        throw ProtocolError("unsupported protocol version");
    const uint8_t flags = p[1];
    if (flags & ~kFlagDeflated)
        throw ProtocolError("unknown message flags");
    if (!(flags & kFlagDeflated))
        return uint32_t(payload.size() - 4);
    if (payload.size() < 8)
        throw ProtocolError("compressed message truncated");
    // Inflated size, read big-endian from bytes 4 to 7, as the layout in Frame.h gives it.
    const uint32_t size = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    if (size > kMaxMessage || size > maxBody)
        throw ProtocolError("inflated message too large");
    // The product is computed in 64 bits so it cannot wrap. A 10-byte stream may declare at most
    // 10 × 1032 = 10320 bytes; declaring 10321 is refused.
    if (uint64_t(size) > uint64_t(payload.size() - 8) * kMaxInflateRatio)
        throw ProtocolError("compressed message inflates too far");
    return size;
}

Message decodeMessage(QByteArrayView payload, uint32_t maxBody)
{
    const uint32_t size = decodedBodySize(payload, maxBody);
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    Message message;
    message.type = uint16_t((p[2] << 8) | p[3]);
    if (!(p[1] & kFlagDeflated)) {
        message.body = payload.sliced(4).toByteArray();
        return message;
    }
    message.body = QByteArray(qsizetype(size), Qt::Uninitialized);
    // uncompress takes produced as the buffer capacity and overwrites it with the bytes written.
    // Both a failing result and a short stream count as damage.
    uLongf produced = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(message.body.data()), &produced, p + 8,
                                  uLong(payload.size() - 8));
    if (result != Z_OK || produced != size)
        throw ProtocolError("compressed message is damaged");
    return message;
}

QByteArray frameRecord(const QByteArray& payload)
{
    if (payload.isEmpty() || uint32_t(payload.size()) > kMaxRecord)
        throw ProtocolError("record size out of range");
    wire::Writer out;
    out.u32(uint32_t(payload.size()));
    QByteArray record = out.take();
    record.append(payload);
    return record;
}

uint32_t recordLength(const char header[kHeaderSize], uint32_t maxRecord)
{
    const auto* p = reinterpret_cast<const uint8_t*>(header);
    const uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    if (length == 0 || length > kMaxRecord || length > maxRecord)
        throw ProtocolError("record length out of range");
    return length;
}

std::optional<QByteArray> RecordSplitter::next()
{
    if (buffer_.size() < kHeaderSize)
        return std::nullopt;
    // recordLength throws as soon as four header bytes are buffered, so a zero or oversized prefix
    // is refused before its payload arrives.
    const uint32_t length = recordLength(buffer_.constData());
    // An incomplete record stays buffered until later append calls bring the rest.
    if (uint32_t(buffer_.size() - kHeaderSize) < length)
        return std::nullopt;
    QByteArray payload = buffer_.mid(kHeaderSize, qsizetype(length));
    // Removes the header and payload so that the next call starts at the following record.
    buffer_.remove(0, kHeaderSize + qsizetype(length));
    return payload;
}

} // namespace zel::frame
