/*
 * Builds English day, month and relative-day texts from Qt dates, and converts the stored serial
 * date-times. Names come from the NombresFecha table and are capitalised through PrimeraMayuscula;
 * FechaTexto orders day and month by MesPrimero, so it follows the system only once
 * NormalizarFormatos has run. Serial values count days from 30 December 1899, with the time of day
 * as the fraction.
 */
#include "core/Fechas.h"

#include "core/FormatosPrograma.h"
#include "core/Texto.h"

#include <cmath>

const tNombresFecha NombresFecha = {
    {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
    {"january", "february", "march", "april", "may", "june", "july", "august", "september",
     "october", "november", "december"},
};

namespace {

QString conMayuscula(bool mayuscula, const QString& texto)
{
    return mayuscula ? PrimeraMayuscula(texto) : texto;
}

} // namespace

QString NombreDia(bool mayuscula, QDate fecha)
{
    if (!fecha.isValid())
        return QString();
    // Qt counts Monday as 1 and Sunday as 7.
    const int indice = fecha.dayOfWeek() % 7;
    return conMayuscula(mayuscula, QLatin1String(NombresFecha.dias[std::size_t(indice)]));
}

QString NombreMes(int mes, bool mayuscula)
{
    if (mes < 1 || mes > 12)
        return QString();
    return conMayuscula(mayuscula, QLatin1String(NombresFecha.meses[std::size_t(mes - 1)]));
}

QString FechaTexto(QDate fecha)
{
    const QString mes = NombreMes(fecha.month(), true);
    if (MesPrimero)
        return QStringLiteral("%1 %2, %3").arg(mes).arg(fecha.day()).arg(fecha.year());
    return QStringLiteral("%1 %2 %3").arg(fecha.day()).arg(mes).arg(fecha.year());
}

QString FechaHoraTexto(const QDateTime& fechaHora)
{
    return NombreDia(true, fechaHora.date()) + QStringLiteral(", ") + FechaTexto(fechaHora.date())
        + QStringLiteral(" at %1").arg(zel::timeToText(fechaHora.time()));
}

int DiasEntre(QDate referencia, QDate fecha)
{
    return int(referencia.daysTo(fecha));
}

int DiasEntre(const QDateTime& referencia, const QDateTime& fecha)
{
    // Times are dropped, so 23:59 to 00:01 of the next day counts as 1.
    return DiasEntre(referencia.date(), fecha.date());
}

QString TextoDias(int n)
{
    return n == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(n);
}

QString TextoDiasRelativo(bool mayuscula, QDate referencia, QDate fecha)
{
    const int n = DiasEntre(referencia, fecha);
    QString texto;
    if (n == 0)
        texto = QStringLiteral("today");
    else if (n < 0)
        texto = QStringLiteral("%1 ago").arg(TextoDias(-n));
    else
        texto = QStringLiteral("%1 to go").arg(TextoDias(n));
    return conMayuscula(mayuscula, texto);
}

QString TextoDiasRelativo(bool mayuscula, const QDateTime& referencia, const QDateTime& fecha)
{
    return TextoDiasRelativo(mayuscula, referencia.date(), fecha.date());
}

namespace zel {

namespace {

const QDate kSerialEpoch(1899, 12, 30);
constexpr double kMillisecondsPerDay = 86400000.0;
// Years 1 to 9999, as far as the stored format goes.
constexpr double kFirstSerial = -693593.0;
constexpr double kLastSerial = 2958466.0;

} // namespace

QDateTime fromSerialDateTime(double value)
{
    // The range keeps addDays within years 1 to 9999; NaN and infinities fail isfinite.
    if (!std::isfinite(value) || value < kFirstSerial || value >= kLastSerial)
        return QDateTime();
    const double days = std::trunc(value);
    // The fraction is taken as a positive time of day: -1.25 gives day -1, 29 December 1899, at
    // 06:00.
    qint64 milliseconds = std::llround(std::fabs(value - days) * kMillisecondsPerDay);
    QDate date = kSerialEpoch.addDays(qint64(days));
    // Rounding can reach a whole day, which QTime cannot hold, so it rolls over into the next
    // date.
    if (milliseconds >= qint64(kMillisecondsPerDay)) {
        milliseconds -= qint64(kMillisecondsPerDay);
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(milliseconds)));
}

double toSerialDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const double days = double(kSerialEpoch.daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
    // Subtracting mirrors the fabs above: 29 December 1899 at 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace zel
