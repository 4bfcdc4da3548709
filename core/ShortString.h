#pragma once
// A fixed-capacity short string as the persisted records store it: one length
// byte followed by `Capacity` character bytes in Windows-1252.
//
// Only the length byte and that many characters are significant; the bytes
// after them keep whatever they held and are written back as they are. A length
// byte above the capacity (a damaged record) reads as the capacity.

#include "core/Cp1252.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>

namespace zel {

template <int Capacity>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255);

public:
    static constexpr int capacity = Capacity;
    static constexpr int byteSize = Capacity + 1;

    // Number of significant characters.
    int length() const { return std::min<int>(bytes_[0], Capacity); }
    QString text() const
    {
        return fromCp1252(QByteArrayView(reinterpret_cast<const char*>(bytes_.data()) + 1, length()));
    }
    // Stores text cut to the capacity; the bytes after it are left alone.
    void setText(const QString& text)
    {
        const QByteArray encoded = toCp1252(text).left(Capacity);
        bytes_[0] = static_cast<unsigned char>(encoded.size());
        std::memcpy(bytes_.data() + 1, encoded.constData(), std::size_t(encoded.size()));
    }
    // The raw bytes: length byte first.
    const std::array<unsigned char, byteSize>& bytes() const { return bytes_; }
    std::array<unsigned char, byteSize>& bytes() { return bytes_; }

    bool operator==(const ShortString&) const = default;

private:
    std::array<unsigned char, byteSize> bytes_{};
};

} // namespace zel
