#pragma once
// Written-out dates and day counts (English names), and the serial date-time
// of the stored records.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>

struct tNombresFecha {
    std::array<const char*, 7> dias;    // Sunday first
    std::array<const char*, 12> meses;  // January first
};
extern const tNombresFecha NombresFecha;

// The weekday's name, capitalised on request.
QString NombreDia(bool mayuscula, QDate fecha);
// The name of month 1 to 12 (empty for others), capitalised on request.
QString NombreMes(int mes, bool mayuscula);
// "21 March 2007", or "March 21, 2007" when MesPrimero.
QString FechaTexto(QDate fecha);
// "Wednesday, 21 March 2007 at 10:15" (time in the program's long time format).
QString FechaHoraTexto(const QDateTime& fechaHora);
// Whole days from the reference's day to the date's day; negative for earlier dates.
int DiasEntre(QDate referencia, QDate fecha);
int DiasEntre(const QDateTime& referencia, const QDateTime& fecha);
// "1 day" or "n days".
QString TextoDias(int n);
// "today", "n days ago" or "n days to go", capitalised on request.
QString TextoDiasRelativo(bool mayuscula, QDate referencia, QDate fecha);
QString TextoDiasRelativo(bool mayuscula, const QDateTime& referencia, const QDateTime& fecha);

namespace zel {

// A stored date-time: days since 30 December 1899, the fraction being the time
// of day (for dates before that day the fraction still counts forwards).
// Returns an invalid QDateTime for values that are no date (NaN, out of range).
QDateTime fromSerialDateTime(double value);
double toSerialDateTime(const QDateTime& dateTime);

} // namespace zel
