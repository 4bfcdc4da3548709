#pragma once
// Frames of the remote protocol.
//
// On the wire every record is a 32-bit big-endian length followed by that many
// payload bytes (plain, or one sealed chunk when the session is encrypted).
// A plain payload is one message:
//
//   u8  protocol version (kProtocolVersion)
//   u8  flags: bit 0 = body deflated; other bits must be clear
//   u16 message type
//   body, or when deflated: u32 inflated size, zlib stream
//
// Decoding checks each of these and throws ProtocolError.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace zel::frame {

inline constexpr uint8_t kProtocolVersion = 2;
inline constexpr uint32_t kMaxRecord = 16u << 20;  // payload bytes of one record
inline constexpr uint32_t kMaxMessage = 16u << 20; // body bytes after inflating
// What a peer may send before it has logged in: hello, cipher header, login.
inline constexpr uint32_t kMaxHandshakeRecord = 64u << 10;
inline constexpr uint8_t kFlagDeflated = 0x01;
inline constexpr int kHeaderSize = 4;
// Bodies shorter than this travel uncompressed whatever the level.
inline constexpr int kMinCompressedBody = 128;
// A deflated body may declare at most this many bytes per byte of its stream,
// the most deflate can pack: a few bytes on the wire never make a peer set
// aside megabytes.
inline constexpr uint32_t kMaxInflateRatio = 1032;

struct Message {
    uint16_t type = 0;
    QByteArray body;
};

// Payload of one message; compressionLevel 0 sends it plain, 1..9 deflates.
QByteArray encodeMessage(const Message& message, int compressionLevel);
// maxBody bounds the inflated body (a peer that has not logged in gets less).
Message decodeMessage(QByteArrayView payload, uint32_t maxBody = kMaxMessage);
// The size of the body decodeMessage would make of payload, checked as it
// checks it (header, size bound, inflate ratio) but without inflating anything.
uint32_t decodedBodySize(QByteArrayView payload, uint32_t maxBody = kMaxMessage);

// Prefixes a payload with its length.
QByteArray frameRecord(const QByteArray& payload);

// Splits a byte stream into record payloads.
class RecordSplitter {
public:
    void append(QByteArrayView bytes) { buffer_.append(bytes.data(), bytes.size()); }
    // The next complete payload, if one has arrived; throws on an oversized length.
    std::optional<QByteArray> next();

private:
    QByteArray buffer_;
};

// Reads the length prefix of a record; throws when it exceeds maxRecord or is 0.
uint32_t recordLength(const char header[kHeaderSize], uint32_t maxRecord = kMaxRecord);

} // namespace zel::frame
