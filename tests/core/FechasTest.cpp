/*
 * Tests the date helpers: relative day texts, day counts that ignore the time of day, day and
 * month names, long date texts in the order of the system's short format, and the conversion
 * between serial day numbers and date-times.
 */
#include "core/Fechas.h"
#include "core/FormatosPrograma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Fechas, TextoDiasRelativo)
{
    const QDate hoy(2024, 3, 10);
    struct Caso {
        int dias;
        bool mayuscula;
        const char* esperado;
    };
    // Zero days reads as today, one day is singular, past counts end in ago and future ones in to
    // go, and large counts stay in days; the flag only capitalizes Today.
    const Caso casos[] = {
        {0, true, "Today"},   {-1, true, "1 day ago"},   {-10, true, "10 days ago"},
        {2, true, "2 days to go"}, {1, true, "1 day to go"}, {0, false, "today"},
        {-3, false, "3 days ago"}, {-400, true, "400 days ago"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TextoDiasRelativo(c.mayuscula, hoy, hoy.addDays(c.dias)), QLatin1String(c.esperado)) << c.dias;
}

TEST(Fechas, DiasEntreCuentaDiasEnterosSinLaHora)
{
    const QDateTime referencia(QDate(2024, 3, 10), QTime(23, 59));
    struct Caso {
        QDateTime fecha;
        int esperado;
    };
    // Only calendar days count: a time two minutes later but past midnight is already one day, and
    // a full year back across a leap day gives -366.
    const Caso casos[] = {
        {QDateTime(QDate(2024, 3, 11), QTime(0, 1)), 1},
        {QDateTime(QDate(2024, 3, 10), QTime(0, 0)), 0},
        {QDateTime(QDate(2024, 3, 9), QTime(23, 59)), -1},
        {QDateTime(QDate(2023, 3, 10), QTime(12, 0)), -366},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DiasEntre(referencia, c.fecha), c.esperado) << c.fecha.toString().toStdString();
}

TEST(Fechas, NombresDeDiasYMeses)
{
    EXPECT_EQ(NombreDia(true, QDate(2007, 3, 21)), QLatin1String("Wednesday"));
    EXPECT_EQ(NombreDia(false, QDate(2024, 3, 10)), QLatin1String("sunday"));
    EXPECT_EQ(NombreDia(true, QDate(2024, 3, 16)), QLatin1String("Saturday"));
    EXPECT_EQ(NombreMes(1, false), QLatin1String("january"));
    EXPECT_EQ(NombreMes(12, true), QLatin1String("December"));
    // Month numbers outside one to twelve give an empty string.
    EXPECT_EQ(NombreMes(0, true), QString());
    EXPECT_EQ(NombreMes(13, true), QString());
    EXPECT_EQ(TextoDias(1), QLatin1String("1 day"));
    // Zero takes the plural.
    EXPECT_EQ(TextoDias(0), QLatin1String("0 days"));
}

TEST(Fechas, FechaTextoSigueElOrdenDelSistema)
{
    const QDate fecha(2007, 3, 21);
    // The long texts follow the order of the short date format last given to NormalizarFormatos:
    // month first here, day first below.
    NormalizarFormatos(QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm AP"));
    EXPECT_EQ(FechaTexto(fecha), QLatin1String("March 21, 2007"));
    EXPECT_EQ(FechaTexto(QDate(2016, 7, 3)), QLatin1String("July 3, 2016"));

    // The 24-hour time format also brings two-digit hours, so seven o'clock reads 07:05.
    NormalizarFormatos(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm"));
    EXPECT_EQ(FechaTexto(fecha), QLatin1String("21 March 2007"));
    EXPECT_EQ(FechaHoraTexto(QDateTime(fecha, QTime(10, 15))), QLatin1String("Wednesday, 21 March 2007 at 10:15"));
    EXPECT_EQ(FechaHoraTexto(QDateTime(fecha, QTime(7, 5))), QLatin1String("Wednesday, 21 March 2007 at 07:05"));
}

TEST(Fechas, FechaSerialDeLosRegistros)
{
    struct Caso {
        double valor;
        QDateTime fecha;
    };
    // The integer part counts days from the date of value zero and the fraction is the time of
    // day; for -1.25 the day goes back one while the quarter still adds 0.25 × 24 = 6 hours
    // forward.
    const Caso casos[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {42564.75, QDateTime(QDate(2016, 7, 13), QTime(18, 0))},
        {39162.0 + (10 * 60 + 15) / 1440.0, QDateTime(QDate(2007, 3, 21), QTime(10, 15))},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(zel::fromSerialDateTime(c.valor), c.fecha) << c.valor;
        // The last case adds 10 × 60 + 15 = 615 of the day's 1440 minutes, giving 10:15; the
        // reverse conversion is compared within 1e-9 because such fractions are not exact in
        // binary.
        EXPECT_NEAR(zel::toSerialDateTime(c.fecha), c.valor, 1e-9) << c.valor;
    }
}

TEST(Fechas, ValoresSerialesDanadosNoSonFechas)
{
    // Not-a-number, both infinities, huge values of either sign and the last finite value all give
    // an invalid date-time instead of a date.
    const double danados[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2958466.0};
    for (double valor : danados)
        EXPECT_FALSE(zel::fromSerialDateTime(valor).isValid()) << valor;
}

} // namespace
