/*
 * Decoding maps each byte to one UTF-16 unit, through kHighControls for 80 to 9F and unchanged
 * otherwise. Encoding walks code points rather than units, so a surrogate pair that the code page
 * cannot hold becomes one '?' instead of two. fitsCp1252 applies the same per-code-point test
 * without building bytes.
 */
#include "core/Cp1252.h"

#include <array>

namespace zel {

namespace {

// Characters of the bytes 80 to 9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Calls visit with each code point of text; a lone surrogate counts as one.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate counts as half of a pair only when a low surrogate follows; otherwise
        // it is visited alone as its own value.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            visit(char32_t(c.unicode()));
        }
    }
}

} // namespace

char16_t fromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

int toCp1252(char32_t character)
{
    // Below 80 and from A0 to FF the byte equals the code point; 80 to 9F are found by a linear
    // search of the 32 table entries, which also hold the five control characters, so those
    // round-trip.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return int(character);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == character)
            return int(0x80 + i);
    }
    return -1;
}

QString fromCp1252(QByteArrayView bytes)
{
    // Every table entry is in the BMP, so the text has exactly one unit per byte and can be filled
    // in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(fromCp1252(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray toCp1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        const int byte = toCp1252(c);
        bytes.append(byte < 0 ? '?' : char(byte));
    });
    return bytes;
}

bool fitsCp1252(QStringView text)
{
    bool fits = true;
    // No early exit: once fits is false, the && skips further lookups while the walk finishes.
    forEachCodePoint(text, [&](char32_t c) { fits = fits && toCp1252(c) >= 0; });
    return fits;
}

} // namespace zel
