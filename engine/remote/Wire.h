#pragma once
// Field encoding inside protocol messages: big-endian integers, IEEE doubles,
// booleans as one byte 0/1, texts as UTF-8 with a 32-bit length, lists with a
// 32-bit count. The reader checks every field and throws ProtocolError on
// anything that does not fit, so a handler never sees a half-read value.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace zel::wire {

inline constexpr uint32_t kMaxText = 1u << 20;      // bytes of one text
inline constexpr uint32_t kMaxListItems = 1u << 16; // entries of one list

class Writer {
public:
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& u32(uint32_t v);
    Writer& i32(int32_t v);
    Writer& i64(int64_t v);
    Writer& f64(double v);
    Writer& boolean(bool v);
    Writer& text(const QString& v, uint32_t maxBytes = kMaxText);
    Writer& bytes(const QByteArray& v);
    Writer& texts(const QStringList& v);
    Writer& dateTime(const QDateTime& v); // milliseconds since the epoch, UTC; invalid = INT64_MIN

    const QByteArray& data() const { return data_; }
    QByteArray take() { return std::move(data_); }

private:
    QByteArray data_;
};

class Reader {
public:
    explicit Reader(const QByteArray& data)
        : data_(data)
    {
    }
    // The reader keeps a reference: the bytes must outlive it.
    explicit Reader(QByteArray&&) = delete;

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32();
    int64_t i64();
    double f64();
    bool boolean();
    QString text(uint32_t maxBytes = kMaxText);
    QByteArray bytes(uint32_t maxBytes);
    QStringList texts(uint32_t maxItems = kMaxListItems, uint32_t maxItemBytes = kMaxText);
    // The entry count of a list whose entries the caller reads; each entry
    // must be able to take at least its four length bytes.
    uint32_t listSize(uint32_t maxItems);
    QDateTime dateTime();

    bool atEnd() const { return position_ == size_t(data_.size()); }
    size_t remaining() const { return size_t(data_.size()) - position_; }
    // Throws unless every byte was consumed.
    void finish() const;

private:
    const char* take(size_t count);

    const QByteArray& data_;
    size_t position_ = 0;
};

} // namespace zel::wire
