/*
 * Tests NormalizarFormatos, which turns the system's short date and time formats into the
 * program's own. The program's date is always day-first or month-first with four-digit years and
 * '/' separators, and its time uses two-digit hours and ':' separators. The result lives in shared
 * state that MesPrimero and zel::programFormats() expose, and that the text functions use. Each
 * test therefore calls NormalizarFormatos before it reads anything.
 */
#include "core/FormatosPrograma.h"

#include <gtest/gtest.h>

namespace {

// One system date and time format pair, and the program formats expected from it.
struct CasoFormato {
    const char16_t* fechaSistema;
    const char16_t* horaSistema;
    bool mesPrimero;
    const char* fechaCorta;
    const char* horaCorta;
};

class FormatosPrograma : public ::testing::TestWithParam<CasoFormato> {};

TEST_P(FormatosPrograma, SeNormalizanDesdeLosDelSistema)
{
    const CasoFormato& c = GetParam();
    NormalizarFormatos(QString::fromUtf16(c.fechaSistema), QString::fromUtf16(c.horaSistema));
    const zel::ProgramFormats& f = zel::programFormats();
    // MesPrimero is global state set by NormalizarFormatos, not a field of the formats.
    EXPECT_EQ(MesPrimero, c.mesPrimero);
    EXPECT_EQ(f.shortDate, QLatin1String(c.fechaCorta));
    EXPECT_EQ(f.shortTime, QLatin1String(c.horaCorta));
    // The long time format is expected to be the same string as the short one.
    EXPECT_EQ(f.longTime, f.shortTime);
    EXPECT_EQ(f.dateSeparator, u'/');
    EXPECT_EQ(f.timeSeparator, u':');
}

// Further expectations: seconds in the system format are kept; an AM/PM marker stays on the side
// where it was; a literal such as 'h' between the hour and the minutes is replaced by ':'; a text
// month ("MMM") still gives a numeric two-digit month.
INSTANTIATE_TEST_SUITE_P(
    Sistemas, FormatosPrograma,
    ::testing::Values(
        // Month first, one-letter 12-hour clock.
        CasoFormato{u"M/d/yy", u"h:mm AP", true, "MM/dd/yyyy", "hh:mm AP"},
        // Day first with dots, two-letter hour: unchanged apart from separators.
        CasoFormato{u"dd.MM.yyyy", u"HH:mm", false, "dd/MM/yyyy", "HH:mm"},
        CasoFormato{u"d.M.yyyy", u"H.mm", false, "dd/MM/yyyy", "HH:mm"},
        CasoFormato{u"d/M/yy", u"H:mm", false, "dd/MM/yyyy", "HH:mm"},
        // Year first: the month still comes before the day.
        CasoFormato{u"yyyy-MM-dd", u"HH 'h' mm", true, "MM/dd/yyyy", "HH:mm"},
        CasoFormato{u"yy. M. d.", u"AP h:mm", true, "MM/dd/yyyy", "AP hh:mm"},
        CasoFormato{u"dd/MM/yyyy", u"hh:mm:ss", false, "dd/MM/yyyy", "hh:mm:ss"},
        CasoFormato{u"d MMM yyyy", u"H:mm:ss", false, "dd/MM/yyyy", "HH:mm:ss"}));

TEST(FormatosProgramaTexto, FechasYHorasSeEscribenConLosFormatos)
{
    const QDateTime momento(QDate(2007, 3, 5), QTime(9, 5));
    // Month-first formats give "MM/dd/yyyy" and "hh:mm AP". So 5 March 2007 at 9:05 renders as
    // "03/05/2007" and "03/05/2007 09:05 AM".
    NormalizarFormatos(QStringLiteral("M/d/yy"), QStringLiteral("h:mm AP"));
    EXPECT_EQ(zel::dateToText(momento.date()), QLatin1String("03/05/2007"));
    EXPECT_EQ(zel::dateTimeToText(momento), QLatin1String("03/05/2007 09:05 AM"));

    // Day-first with a 24-hour clock: the same date renders as "05/03/2007", and 21:07 keeps its
    // two-digit hour.
    NormalizarFormatos(QStringLiteral("d.M.yyyy"), QStringLiteral("H.mm"));
    EXPECT_EQ(zel::dateToText(momento.date()), QLatin1String("05/03/2007"));
    EXPECT_EQ(zel::timeToText(QTime(21, 7)), QLatin1String("21:07"));
    EXPECT_EQ(zel::dateTimeToText(momento), QLatin1String("05/03/2007 09:05"));
    // Midnight shows the date alone.
    EXPECT_EQ(zel::dateTimeToText(QDateTime(momento.date(), QTime(0, 0))), QLatin1String("05/03/2007"));
}

TEST(FormatosProgramaTexto, LosDelSistemaDanHoraDeDosCifras)
{
    // With no arguments the host's own formats are used. Those differ from machine to machine, so
    // only the shape is checked: either date order, and a zero-padded hour that may be followed by
    // an AM/PM marker.
    NormalizarFormatos();
    const zel::ProgramFormats& f = zel::programFormats();
    EXPECT_TRUE(f.shortDate == QLatin1String("dd/MM/yyyy") || f.shortDate == QLatin1String("MM/dd/yyyy"));
    EXPECT_TRUE(zel::timeToText(QTime(7, 5)).contains(QLatin1String("07:05"))) << zel::timeToText(QTime(7, 5)).toStdString();
}

} // namespace
