#pragma once
// The program's date and time formats, fixed at start-up from the system's:
// "/" and ":" as separators, dd/MM/yyyy (MM/dd/yyyy when the system puts the
// month first) and hours always with two digits. Formats use Qt's letters.

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// True when the system's short date format has its month before its day.
extern bool MesPrimero;

// Derives the program's formats from the system locale's short formats.
void NormalizarFormatos();
// Derives them from the given system short date and short time formats.
void NormalizarFormatos(const QString& fechaCortaSistema, const QString& horaCortaSistema);

namespace zel {

struct ProgramFormats {
    QString shortDate = QStringLiteral("dd/MM/yyyy");
    QString shortTime = QStringLiteral("HH:mm");
    QString longTime = QStringLiteral("HH:mm");
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
};

// The formats in force (the defaults above until NormalizarFormatos runs).
const ProgramFormats& programFormats();

// A date in the short date format.
QString dateToText(QDate date);
// A time in the long time format.
QString timeToText(QTime time);
// The short date, and the long time after a blank unless the time is midnight.
QString dateTimeToText(const QDateTime& dateTime);

} // namespace zel
