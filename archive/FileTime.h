#pragma once
// File times as the archive stores them: a packed local date-time (bits 0-4
// seconds / 2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month, 25-31 years
// since 1980) in one int32.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <ctime>

namespace zel::archive {

// Packs a moment given in seconds since the epoch, in local time. Times before
// 1980 pack as the first moment of 1980, times after 2107 as its last.
qint32 packFileTime(std::time_t seconds);
qint32 packFileTime(const QDateTime& moment);
// The local date-time of a packed value; invalid when a field is out of range.
QDateTime unpackFileTime(qint32 packed);
// Packed values in time order (they are compared as unsigned numbers, so
// times from 2044 on, whose top bit is set, still count as later).
inline bool isEarlier(qint32 a, qint32 b) { return quint32(a) < quint32(b); }

// The last-write time of an open file or of a path, packed; 0 when unknown.
qint32 fileTimeOf(int fd);
qint32 fileTimeOf(const QString& path);

} // namespace zel::archive
