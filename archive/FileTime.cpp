/*
 * Converts between seconds since the epoch and the archive's packed local time, clamping years to
 * 1980 through 2107, the range its seven year bits hold, and keeping seconds only to two-second
 * steps. fileTimeOf reads the modification time by stat or fstat and packs it, giving 0 when that
 * call fails.
 */
#include "archive/FileTime.h"

#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace zel::archive {

namespace {

constexpr quint32 pack(int year, int month, int day, int hour, int minute, int second)
{
    // Seconds are halved, so 45 packs as 22 and unpacks as 44.
    return quint32(year - 1980) << 25 | quint32(month) << 21 | quint32(day) << 16 | quint32(hour) << 11
           | quint32(minute) << 5 | quint32(second / 2);
}

constexpr quint32 Earliest = pack(1980, 1, 1, 0, 0, 0);
constexpr quint32 Latest = pack(2107, 12, 31, 23, 59, 58);

} // namespace

qint32 packFileTime(std::time_t seconds)
{
    std::tm local{};
    // A time localtime_r cannot convert packs as the first moment of 1980.
    if (::localtime_r(&seconds, &local) == nullptr)
        return qint32(Earliest);
    const int year = local.tm_year + 1900;
    if (year < 1980)
        return qint32(Earliest);
    if (year > 2107)
        return qint32(Latest);
    return qint32(pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       std::min(local.tm_sec, 59)));
}

qint32 packFileTime(const QDateTime& moment)
{
    return packFileTime(std::time_t(moment.toSecsSinceEpoch()));
}

QDateTime unpackFileTime(qint32 packed)
{
    const auto v = quint32(packed);
    const QDate date(int(v >> 25) + 1980, int(v >> 21 & 0xF), int(v >> 16 & 0x1F));
    const int hour = int(v >> 11 & 0x1F), minute = int(v >> 5 & 0x3F), second = int(v & 0x1F) * 2;
    // Fields no time holds, such as month 0 or 13, or minute 60, give an invalid QDateTime.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return {};
    return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
}

qint32 fileTimeOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 0;
    return packFileTime(info.st_mtim.tv_sec);
}

qint32 fileTimeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return packFileTime(info.st_mtim.tv_sec);
}

} // namespace zel::archive
