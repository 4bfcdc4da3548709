/*
 * Implements the archive's small codecs: four-byte little-endian integers, section markers, the
 * twelve-byte continuation record that ends a volume and names the next one, three-digit volume
 * suffixes, and the lower-cased Windows-1252 names under which files are stored.
 */
#include "archive/ArchiveFormat.h"

#include "core/Cp1252.h"
#include "core/Rutas.h"

#include <cstring>

namespace zel::archive {

SectionKind sectionKind(const char marker[4])
{
    // strnlen stops at 4, so a marker without a zero byte is compared on all four bytes: "EC2\0"
    // gives "EC2", while "EC2X" is Invalid.
    const QByteArrayView text(marker, qsizetype(::strnlen(marker, 4)));
    if (text == "EC2")
        return SectionKind::Current;
    if (text == "ECS")
        return SectionKind::Older;
    return SectionKind::Invalid;
}

void appendInt32(QByteArray& out, qint32 value)
{
    const auto v = quint32(value);
    // Least significant byte first: 12 becomes 0C 00 00 00. Negative values pass through the
    // unsigned cast, so -1 becomes FF FF FF FF.
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(bytes, 4);
}

qint32 int32At(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Each byte is widened to unsigned before shifting, so a high byte such as 0xFF cannot
    // sign-extend into the other bytes.
    return qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
}

QString volumeDigits(int number)
{
    // "00" is prefixed and the last three characters are kept: 2 gives "002", 45 gives "045", 1000
    // gives "000".
    return (QStringLiteral("00") + QString::number(number)).right(3);
}

QByteArray continuationRecord(int number)
{
    QByteArray record;
    // The length 12 counts the 9 prefix characters plus 3 digits, so volume 2 is written as 0C 00
    // 00 00 followed by "NEXT:DISK002".
    appendInt32(record, ContinuationLength);
    record.append(ContinuationPrefix);
    record.append(volumeDigits(number).toLatin1());
    return record;
}

bool isContinuation(QByteArrayView text)
{
    return text.startsWith(ContinuationPrefix);
}

int continuationNumber(QByteArrayView text)
{
    // The exact length and the prefix are both checked, so a prefix followed by fewer or more than
    // three characters is rejected.
    if (text.size() != ContinuationLength || !isContinuation(text))
        return -1;
    int number = 0;
    for (qsizetype i = ContinuationPrefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        // The digits after the prefix accumulate as decimal: "002" gives 2.
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

QString volumePath(const QString& archive, const QString& digits)
{
    return replaceExtension(archive, u'.' + digits);
}

QString lowerAscii(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower) {
        // Only ASCII capitals change, so an accented capital stays as it is in the stored name.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

QByteArray storedName(const QString& fullPath, bool* representable)
{
    const QString lower = lowerAscii(fullPath);
    // Only the part after the last separator is checked for representability, even though the
    // whole path is converted.
    if (representable)
        *representable = fitsCp1252(fileNamePart(lower));
    return toCp1252(lower);
}

} // namespace zel::archive
