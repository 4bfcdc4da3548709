/*
 * Holds the program's date and time formats in one function-local ProgramFormats plus the global
 * MesPrimero, both set by NormalizarFormatos from the system's short formats. The date format
 * keeps only the system's day and month order, while the time format is rebuilt from the system's
 * own tokens. The text functions format through the C locale with whatever formats are in force at
 * the time.
 */
#include "core/FormatosPrograma.h"

#include <QLocale>
#include <QList>

bool MesPrimero = false;

namespace zel {

namespace {

ProgramFormats& formats()
{
    static ProgramFormats current;
    return current;
}

// A piece of a Qt date/time format: a run of one field letter, a quoted
// literal, or one other character.
struct Token {
    QString text;
    bool field = false;
    QChar letter() const { return field ? text[0] : QChar(); }
};

// Only ASCII letters start a field; any other character stands for itself.
bool isFieldLetter(QChar c)
{
    return c.isLetter() && c.unicode() < 128;
}

QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype end = i + 1;
        if (c == u'\'') {
            while (end < format.size() && format[end] != u'\'')
                ++end;
            // An unclosed quote runs to the end of the format.
            end = std::min(end + 1, format.size());
            tokens.append({format.mid(i, end - i), false});
        } else if (isFieldLetter(c)) {
            while (end < format.size() && format[end] == c)
                ++end;
            tokens.append({format.mid(i, end - i), true});
        } else {
            tokens.append({QString(c), false});
        }
        i = end;
    }
    return tokens;
}

bool isHour(QChar c) { return c == u'h' || c == u'H'; }
bool isClockField(QChar c) { return isHour(c) || c == u'm' || c == u's'; }

// The system's short time format with ":" between its clock fields and an hour
// of two digits.
QString normalizeTimeFormat(const QString& systemFormat)
{
    QList<Token> tokens = tokenize(systemFormat);

    // Whatever stands between two clock fields becomes the time separator.
    QList<Token> joined;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        joined.append(tokens[i]);
        if (!tokens[i].field || !isClockField(tokens[i].letter()))
            continue;
        qsizetype next = i + 1;
        while (next < tokens.size() && !tokens[next].field)
            ++next;
        // Something must stand between the two fields, and the later one must be a clock field
        // too: "H.mm 'Uhr'" becomes "H", ":", "mm", " ", "'Uhr'", with the blank and the quoted
        // text kept.
        if (next < tokens.size() && next > i + 1 && isClockField(tokens[next].letter())) {
            joined.append({QStringLiteral(":"), false});
            // Skips the replaced separator tokens; the loop's increment then lands on the next
            // clock field.
            i = next - 1;
        }
    }

    int hourLetters = 0;
    for (const Token& t : joined) {
        if (t.field && isHour(t.letter()))
            hourLetters += int(t.text.size());
    }
    QString result;
    // Two or more hour letters in all already give two digits; otherwise the first hour field gets
    // one more letter, so "H:mm 'Uhr'" becomes "HH:mm 'Uhr'".
    bool widened = hourLetters >= 2;
    for (const Token& t : joined) {
        if (!widened && t.field && isHour(t.letter())) {
            result += t.text + t.letter();
            widened = true;
        } else {
            result += t.text;
        }
    }
    if (!widened)
        result.prepend(u'h');
    return result;
}

} // namespace

const ProgramFormats& programFormats()
{
    return formats();
}

QString dateToText(QDate date)
{
    return QLocale::c().toString(date, formats().shortDate);
}

QString timeToText(QTime time)
{
    return QLocale::c().toString(time, formats().longTime);
}

QString dateTimeToText(const QDateTime& dateTime)
{
    QString text = dateToText(dateTime.date());
    // Only exactly midnight, milliseconds included, prints the date alone.
    if (dateTime.time() != QTime(0, 0))
        text += u' ' + timeToText(dateTime.time());
    return text;
}

} // namespace zel

void NormalizarFormatos()
{
    const QLocale sistema = QLocale::system();
    NormalizarFormatos(sistema.dateFormat(QLocale::ShortFormat), sistema.timeFormat(QLocale::ShortFormat));
}

void NormalizarFormatos(const QString& fechaCortaSistema, const QString& horaCortaSistema)
{
    const QString fecha = fechaCortaSistema.toUpper();
    const qsizetype mes = fecha.indexOf(u'M');
    const qsizetype dia = fecha.indexOf(u'D');
    // Both letters must be present and their order alone decides, so "yyyy-MM-dd" counts as month
    // first while "d.M.yy" does not.
    MesPrimero = mes >= 0 && dia >= 0 && mes < dia;

    zel::ProgramFormats& f = zel::formats();
    f.dateSeparator = u'/';
    f.timeSeparator = u':';
    f.shortDate = MesPrimero ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy");
    f.shortTime = zel::normalizeTimeFormat(horaCortaSistema);
    f.longTime = f.shortTime;
}
