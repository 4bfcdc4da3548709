#pragma once
// Constants and small codecs of the backup archive's byte format: little-endian
// int32 values, section markers, continuation records, volume names and the
// names under which files are stored.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace zel::archive {

// A file is cut into pieces of this size; no chunk payload is larger.
inline constexpr int ChunkSize = 16384;
// A new volume starts once the write position reaches MaxSize minus this.
inline constexpr qint64 VolumeReserve = ChunkSize + 100;
// The smallest MaxSize with which every volume takes at least one chunk.
inline constexpr qint64 MinimumMaxSize = VolumeReserve + 4 + 1;
// An older-kind block never decodes to more than this.
inline constexpr int OlderBlockOutput = 32768;
// Longest entry name accepted when reading (longer ones are damage).
inline constexpr qint32 MaxNameLength = 32767;
// Longest title accepted when reading.
inline constexpr qint32 MaxTitleLength = 16 * 1024 * 1024;

inline constexpr QByteArrayView FileListName = "FILE:LIST";
inline constexpr QByteArrayView ContinuationPrefix = "NEXT:DISK";
inline constexpr qint32 ContinuationLength = 12;
inline constexpr char CurrentMarker[4] = {'E', 'C', '2', '\0'};

// The name given to archives that live in a caller's stream.
inline constexpr QLatin1String StreamName(":STREAM");

enum class SectionKind { Current, Older, Invalid };

// The kind named by four marker bytes: their text up to the first zero byte.
SectionKind sectionKind(const char marker[4]);

void appendInt32(QByteArray& out, qint32 value);
qint32 int32At(const char* bytes);

// The last three digits of a volume number ("002"; volume 1000 gives "000").
QString volumeDigits(int number);
// The record that ends a volume: int32 12, "NEXT:DISK" and the three digits.
QByteArray continuationRecord(int number);
// True when a record text starts with "NEXT:DISK".
bool isContinuation(QByteArrayView text);
// The volume number of a continuation record's digits, or -1 when they are no
// three decimal digits or the record is not 12 characters long.
int continuationNumber(QByteArrayView text);
// The path of volume `digits` of an archive: the extension replaced.
QString volumePath(const QString& archive, const QString& digits);

// The stored name of a file: its full path with A-Z lower-cased, in
// Windows-1252. `representable` tells whether every character of the file's
// own name (after the last separator) has a byte in the code page.
QByteArray storedName(const QString& fullPath, bool* representable = nullptr);
// ASCII lower case of a text, other characters unchanged.
QString lowerAscii(const QString& text);

} // namespace zel::archive
