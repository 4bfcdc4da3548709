/*
 * Supplies what the error log writes about where an entry came from. It gives the host name, the
 * effective user's name with USER as fallback, and a date in the system's day/month order. It also
 * makes Spanish-aware case changes and encodes text as Windows-1252 bytes.
 */
#include "framework/IdentidadLog.h"

#include <QLocale>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace zel {

namespace {

// Code points of the bytes 0x80..0x9F; 0 where Windows-1252 has no character.
const char16_t kAltos1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The two strings pair by position, so the letter at index i of one is the case partner of the
// letter at index i of the other.
const QString kMayusculasEsp = QStringLiteral("\u00c1\u00c9\u00cd\u00d1\u00d3\u00da");
const QString kMinusculasEsp = QStringLiteral("\u00e1\u00e9\u00ed\u00f1\u00f3\u00fa");

bool mesPrimero()
{
    const QString formato = QLocale::system().dateFormat(QLocale::ShortFormat).toUpper();
    const qsizetype m = formato.indexOf(QLatin1Char('M')), d = formato.indexOf(QLatin1Char('D'));
    // Month first only when an M comes before any D: "M/d/yy" is month first, "dd.MM.yy" is not,
    // and a format with no M is not.
    return m >= 0 && (d < 0 || m < d);
}

} // namespace

QString NombreEquipoLog()
{
    return QSysInfo::machineHostName();
}

QString NombreUsuarioLog()
{
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString FechaHoraLog(const QDateTime& momento)
{
    QString texto = momento.date().toString(mesPrimero() ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    // A time of exactly midnight is taken as a bare date and written without a time.
    if (momento.time() != QTime(0, 0))
        texto += QLatin1Char(' ') + momento.time().toString(QStringLiteral("hh:mm"));
    return texto;
}

QString MinusculasEspLog(const QString& texto)
{
    QString r = texto;
    for (QChar& c : r) {
        const qsizetype i = kMayusculasEsp.indexOf(c);
        if (i >= 0)
            c = kMinusculasEsp[i];
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return r;
}

QString PrimeraMayusculaLog(const QString& texto)
{
    if (texto.isEmpty())
        return texto;
    QString r = texto;
    const qsizetype i = kMinusculasEsp.indexOf(r[0]);
    if (i >= 0)
        r[0] = kMayusculasEsp[i];
    else if (r[0] >= QLatin1Char('a') && r[0] <= QLatin1Char('z'))
        r[0] = QChar(r[0].unicode() - 32);
    return r;
}

QByteArray Cp1252Log(const QString& texto)
{
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        // ASCII and the 0xA0–0xFF range have the same codes in Windows-1252, so they pass as one
        // byte; anything else is looked up in the 0x80–0x9F table, and its index i gives byte 0x80
        // + i, or '?' when not found.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (kAltos1252[i] == u && u != 0)
                b = char(0x80 + i);
        bytes.append(b);
    }
    return bytes;
}

} // namespace zel
