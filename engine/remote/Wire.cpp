/*
 * Implements the byte layer of protocol messages. Writer appends big-endian integers, IEEE
 * doubles, one-byte booleans, and length-prefixed UTF-8 texts and byte arrays to a growing buffer.
 * Reader walks a borrowed buffer with a position and reads the same layout back. Every Reader read
 * goes through take, which checks that the bytes are present before advancing. Lengths and counts
 * are checked against their limits first, and any failure throws ProtocolError.
 */
#include "engine/remote/Wire.h"

#include "engine/remote/RemoteError.h"

#include <QStringDecoder>

#include <bit>
#include <limits>

namespace zel::wire {

namespace {

template <typename T>
void putBigEndian(QByteArray& out, T value)
{
    using U = std::make_unsigned_t<T>;
    // The conversion to the unsigned type keeps the shifts well defined. The most significant byte
    // is written first: u32 0x01020304 appends 01 02 03 04.
    const U raw = static_cast<U>(value);
    for (int shift = int(sizeof(U)) * 8 - 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((raw >> shift) & 0xFF));
}

template <typename T>
T getBigEndian(const char* p)
{
    using U = std::make_unsigned_t<T>;
    // Each byte is shifted in from the right, which undoes putBigEndian. The cast through uint8_t
    // stops bytes above 0x7F from sign-extending.
    U raw = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
        raw = static_cast<U>((raw << 8) | static_cast<uint8_t>(p[i]));
    return static_cast<T>(raw);
}

} // namespace

Writer& Writer::u8(uint8_t v) { data_.append(static_cast<char>(v)); return *this; }
Writer& Writer::u16(uint16_t v) { putBigEndian(data_, v); return *this; }
Writer& Writer::u32(uint32_t v) { putBigEndian(data_, v); return *this; }
Writer& Writer::i32(int32_t v) { putBigEndian(data_, v); return *this; }
Writer& Writer::i64(int64_t v) { putBigEndian(data_, v); return *this; }
// The double's raw IEEE 754 bits are sent as a 64-bit integer.
Writer& Writer::f64(double v) { putBigEndian(data_, std::bit_cast<uint64_t>(v)); return *this; }
Writer& Writer::boolean(bool v) { return u8(v ? 1 : 0); }

Writer& Writer::text(const QString& v, uint32_t maxBytes)
{
    const QByteArray utf8 = v.toUtf8();
    // The check runs on the UTF-8 size before anything is appended, so a rejected text leaves the
    // buffer unchanged.
    if (qsizetype(utf8.size()) > qsizetype(maxBytes))
        throw ProtocolError("text too long for a message");
    u32(uint32_t(utf8.size()));
    data_.append(utf8);
    return *this;
}

Writer& Writer::bytes(const QByteArray& v)
{
    u32(uint32_t(v.size()));
    data_.append(v);
    return *this;
}

Writer& Writer::texts(const QStringList& v)
{
    if (uint32_t(v.size()) > kMaxListItems)
        throw ProtocolError("list too long for a message");
    u32(uint32_t(v.size()));
    for (const QString& item : v)
        text(item);
    return *this;
}

Writer& Writer::dateTime(const QDateTime& v)
{
    return i64(v.isValid() ? v.toMSecsSinceEpoch() : std::numeric_limits<int64_t>::min());
}

const char* Reader::take(size_t count)
{
    // The count is compared with remaining() rather than added to the position, so a huge count
    // cannot overflow the check.
    if (count > remaining())
        throw ProtocolError("message truncated");
    const char* p = data_.constData() + position_;
    position_ += count;
    return p;
}

uint8_t Reader::u8() { return static_cast<uint8_t>(*take(1)); }
uint16_t Reader::u16() { return getBigEndian<uint16_t>(take(2)); }
uint32_t Reader::u32() { return getBigEndian<uint32_t>(take(4)); }
int32_t Reader::i32() { return getBigEndian<int32_t>(take(4)); }
int64_t Reader::i64() { return getBigEndian<int64_t>(take(8)); }
double Reader::f64() { return std::bit_cast<double>(getBigEndian<uint64_t>(take(8))); }

bool Reader::boolean()
{
    const uint8_t v = u8();
    if (v > 1)
        throw ProtocolError("boolean out of range");
    return v == 1;
}

QString Reader::text(uint32_t maxBytes)
{
    const uint32_t size = u32();
    // The length is checked against the limit before take, so an oversized length fails without
    // reading or copying anything.
    if (size > maxBytes)
        throw ProtocolError("text longer than allowed");
    const char* p = take(size);
    // The stateless decoder handles each text on its own, and hasError catches invalid byte
    // sequences.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(p, qsizetype(size)));
    if (decoder.hasError())
        throw ProtocolError("text is not valid UTF-8");
    return result;
}

QByteArray Reader::bytes(uint32_t maxBytes)
{
    const uint32_t size = u32();
    if (size > maxBytes)
        throw ProtocolError("byte field longer than allowed");
    return QByteArray(take(size), qsizetype(size));
}

uint32_t Reader::listSize(uint32_t maxItems)
{
    const uint32_t count = u32();
    if (count > maxItems)
        throw ProtocolError("list longer than allowed");
    // Each entry needs at least its four length bytes. For example, 1000 entries with 100 bytes
    // left fail here, before the caller reserves room for them.
    if (size_t(count) * 4 > remaining())
        throw ProtocolError("message truncated");
    return count;
}

QStringList Reader::texts(uint32_t maxItems, uint32_t maxItemBytes)
{
    const uint32_t count = listSize(maxItems);
    QStringList result;
    result.reserve(qsizetype(count));
    for (uint32_t i = 0; i < count; ++i)
        result.append(text(maxItemBytes));
    return result;
}

QDateTime Reader::dateTime()
{
    const int64_t ms = i64();
    if (ms == std::numeric_limits<int64_t>::min())
        return {};
    // Beyond the year range QDateTime handles sensibly.
    constexpr int64_t limit = int64_t(400) * 366 * 24 * 3600 * 1000 * 25;
    if (ms > limit || ms < -limit)
        throw ProtocolError("date-time out of range");
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void Reader::finish() const
{
    if (!atEnd())
        throw ProtocolError("unexpected bytes after the message");
}

} // namespace zel::wire
