/*
 * Converts field values between three forms. The caller's form is a QVariant per FieldType. The
 * storage form is whole numbers, reals, text or bytes, matching columnType. The legacy form uses
 * "T"/"F" for Booleans and day numbers for dates. toStorage checks each value against its field
 * and throws FieldValueInvalid when it does not fit. fromStorage undoes it on every record read,
 * using hand-written fast paths for the exact texts toStorage writes. toLegacyStorage and
 * fromLegacyStorage translate between the storage form and the legacy form, and expect their input
 * already in the other form.
 */
#include "engine/FieldValues.h"

#include "engine/EngineError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace zel {

namespace {

// Day number 0 of the legacy form; a date two days later is day 2.
const QDate dayZero(1899, 12, 30);
// 24 × 60 × 60 × 1000, used to turn the fraction of a legacy day into milliseconds.
constexpr qint64 msPerDay = 86400000;

// The value shown in the message is cut to its first 60 characters, so a long memo or blob does
// not flood it.
[[noreturn]] void doesNotFit(const FieldDef& field, const QVariant& value, const QString& tableName,
                             const QString& why)
{
    throw EngineError(ErrorCode::FieldValueInvalid,
                      QStringLiteral("The value \"%1\" does not fit the field %2 of the table %3: %4")
                          .arg(value.toString().left(60), field.name, tableName, why),
                      tableName);
}

// QDate and QDateTime values are taken as they are. Text is tried as ISO "yyyy-MM-dd" first, then
// as day-first "dd/MM/yyyy"; if neither parses, the result is an invalid QDate.
QDate parseDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return date;
}

QTime parseTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QTime)
        return value.toTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().time();
    // Accepts ISO "HH:mm:ss" with or without milliseconds.
    return QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
}

QDateTime parseDateTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    QString text = value.toString().trimmed();
    // Every space becomes 'T', so "yyyy-MM-dd HH:mm:ss" parses as ISO. The text is trimmed first,
    // so outer spaces do not turn into stray 'T's.
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A numeric value is true when nonzero, so the int 2 is true. The string "2" matches no word below
// and gives nullopt, which toStorage turns into a "not a Boolean value" error.
std::optional<bool> parseBoolean(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    for (const char* yes : {"True", "T", "1", "Yes"})
        if (text.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* no : {"False", "F", "0", "No"})
        if (text.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
            return false;
    return std::nullopt;
}

// Reading the stored forms is hot (every record of a scan): parse them by hand.
int number(QStringView text, int from, int count)
{
    // Does no bounds check; callers check the text length first. It returns -1 on any non-digit,
    // and a negative month, day, hour, minute, second or millisecond gives an invalid QDate or
    // QTime.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QDate storedDate(QStringView text)
{
    // The fast path takes only the exact ten-character "yyyy-MM-dd" that toStorage writes; any
    // other text goes to Qt's ISO parser.
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-')
        return QDate(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    return QDate::fromString(text.toString(), Qt::ISODate);
}

QTime storedTime(QStringView text)
{
    // Exactly "HH:mm:ss.zzz", the twelve characters that QTime::toString(Qt::ISODateWithMs)
    // writes.
    if (text.size() == 12 && text[2] == u':' && text[5] == u':' && text[8] == u'.')
        return QTime(number(text, 0, 2), number(text, 3, 2), number(text, 6, 2), number(text, 9, 3));
    return QTime::fromString(text.toString(), Qt::ISODateWithMs);
}

} // namespace

QVariant toStorage(const FieldDef& field, const QVariant& value, const QString& tableName)
{
    // A null value stays null for every type, before any type check, so a required-field check has
    // to happen elsewhere.
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case FieldType::String: {
        // Binary data is refused for String only; Memo converts whatever it is given to text.
        if (value.typeId() == QMetaType::QByteArray)
            doesNotFit(field, value, tableName, QStringLiteral("binary data in a text field"));
        const QString text = value.toString();
        // A size of 0 means no limit here. The length counts UTF-16 units: with size 10, an
        // 11-character text throws "11 characters, the field holds 10".
        if (field.size > 0 && text.size() > field.size)
            doesNotFit(field, value, tableName,
                       QStringLiteral("%1 characters, the field holds %2").arg(text.size()).arg(field.size));
        return text;
    }
    case FieldType::Memo:
        return value.toString();
    case FieldType::Boolean: {
        const auto flag = parseBoolean(value);
        if (!flag)
            doesNotFit(field, value, tableName, QStringLiteral("not a Boolean value"));
        // Stored as the whole number 0 or 1.
        return QVariant(qint64(*flag ? 1 : 0));
    }
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        double number = 0;
        // Text is trimmed and parsed as a double, so "12.0" is stored as 12 and "12.5" is refused.
        // A type that cannot convert to double leaves ok false and is refused too.
        if (value.typeId() == QMetaType::QString)
            number = value.toString().trimmed().toDouble(&ok);
        else if (value.canConvert<double>())
            number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) || number != std::floor(number))
            doesNotFit(field, value, tableName, QStringLiteral("not a whole number"));
        // Applies to AutoInc as well, so any stored value fits the int that fromStorage returns.
        if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
            doesNotFit(field, value, tableName, QStringLiteral("out of the range of an integer field"));
        return QVariant(qint64(number));
    }
    case FieldType::Float: {
        bool ok = false;
        // NaN and infinities are refused as well as unparsable text.
        const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                   : value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            doesNotFit(field, value, tableName, QStringLiteral("not a number"));
        return QVariant(number);
    }
    case FieldType::Date: {
        const QDate date = parseDate(value);
        if (!date.isValid())
            doesNotFit(field, value, tableName, QStringLiteral("not a date"));
        return date.toString(Qt::ISODate);
    }
    case FieldType::Time: {
        const QTime time = parseTime(value);
        if (!time.isValid())
            doesNotFit(field, value, tableName, QStringLiteral("not a time"));
        return time.toString(Qt::ISODateWithMs);
    }
    case FieldType::DateTime: {
        const QDateTime stamp = parseDateTime(value);
        if (!stamp.isValid())
            doesNotFit(field, value, tableName, QStringLiteral("not a date and time"));
        // Only the date and the time of day are kept, so an offset or zone in the input is
        // dropped, not converted. The result is the 23-character text that fromStorage's fast path
        // reads.
        return QDateTime(stamp.date(), stamp.time()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return value.toByteArray();
        // Non-binary values are stored as their text's UTF-8 bytes.
        return value.toString().toUtf8();
    }
    // Reached only for a value outside the FieldType enumeration.
    return {};
}

QVariant fromStorage(const FieldDef& field, const QVariant& stored)
{
    // Every record read passes here: take the stored forms the engine writes without
    // going through QVariant's general conversions.
    const int type = stored.typeId();
    const bool text = type == QMetaType::QString;
    const bool whole = type == QMetaType::LongLong;
    // The three stored types the engine writes skip the null test; any other variant that is
    // invalid or null reads as a null field.
    if (!text && !whole && type != QMetaType::Double && (!stored.isValid() || stored.isNull()))
        return {};
    switch (field.type) {
    case FieldType::String:
    case FieldType::Memo:
        return text ? stored : QVariant(stored.toString());
    case FieldType::Boolean:
        // A LongLong is read straight from the variant's storage; other types go through
        // toLongLong. Any nonzero value is true.
        return (whole ? *static_cast<const qint64*>(stored.constData()) : stored.toLongLong()) != 0;
    case FieldType::AutoInc:
    case FieldType::Integer:
        // Truncated to int, which holds every value toStorage accepted because of its qint32 range
        // check.
        return int(whole ? *static_cast<const qint64*>(stored.constData()) : stored.toLongLong());
    case FieldType::Float:
        return type == QMetaType::Double ? stored : QVariant(stored.toDouble());
    case FieldType::Date:
        // Stored text is viewed in place; any other type is first turned into a temporary string,
        // which lives until the parse returns.
        return text ? storedDate(*static_cast<const QString*>(stored.constData())) : storedDate(stored.toString());
    case FieldType::Time:
        return text ? storedTime(*static_cast<const QString*>(stored.constData())) : storedTime(stored.toString());
    case FieldType::DateTime: {
        const QString value = stored.toString();
        // The 23-character "yyyy-MM-ddTHH:mm:ss.zzz" is split into a 10-character date and the
        // 12-character time after 'T'. Other texts go to Qt's ISO parser.
        if (value.size() == 23 && value[10] == u'T')
            return QDateTime(storedDate(QStringView(value).left(10)), storedTime(QStringView(value).mid(11)));
        return QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    case FieldType::Blob:
        return stored.toByteArray();
    }
    return {};
}

// Booleans share INTEGER because they are stored as 0 or 1. Dates and times fall to TEXT, matching
// the ISO texts toStorage writes.
QString columnType(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::Boolean:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("REAL");
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

QVariant toLegacyStorage(const FieldDef& field, const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (field.type) {
    case FieldType::Boolean:
        // Any nonzero stored value becomes "T".
        return stored.toLongLong() != 0 ? QStringLiteral("T") : QStringLiteral("F");
    case FieldType::Date:
        return QVariant(dayZero.daysTo(QDate::fromString(stored.toString(), Qt::ISODate)));
    case FieldType::Time:
        // Milliseconds since midnight: 06:00:00.000 becomes 21600000.
        return QVariant(qint64(QTime::fromString(stored.toString(), Qt::ISODateWithMs).msecsSinceStartOfDay()));
    case FieldType::DateTime: {
        const QDateTime stamp = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
        // Whole days from dayZero plus the elapsed fraction of the day, so noon on day 2 gives
        // 2.5.
        return QVariant(double(dayZero.daysTo(stamp.date())) + stamp.time().msecsSinceStartOfDay() / double(msPerDay));
    }
    default:
        return stored;
    }
}

QVariant fromLegacyStorage(const FieldDef& field, const QVariant& legacy)
{
    if (!legacy.isValid() || legacy.isNull())
        return {};
    switch (field.type) {
    case FieldType::Boolean:
        // Only an exact "T" is true; "t", "True" or anything else reads as 0.
        return QVariant(qint64(legacy.toString() == QLatin1String("T") ? 1 : 0));
    case FieldType::Date:
        return dayZero.addDays(legacy.toLongLong()).toString(Qt::ISODate);
    case FieldType::Time:
        // Milliseconds after midnight: 21600000 gives "06:00:00.000".
        return QTime(0, 0).addMSecs(int(legacy.toLongLong())).toString(Qt::ISODateWithMs);
    case FieldType::DateTime: {
        const double days = legacy.toDouble();
        // floor, not truncation, so negative values split right: -0.25 gives whole day -1 and a
        // fraction of 0.75, which is 18:00 on the day before dayZero.
        const qint64 whole = qint64(std::floor(days));
        const qint64 ms = std::llround((days - double(whole)) * msPerDay);
        // Built in UTC so that adding the milliseconds is not shifted by daylight-saving changes.
        // A fraction that rounds up to a full day rolls over to the next date rather than failing.
        const QDateTime stamp(dayZero.addDays(whole), QTime(0, 0), Qt::UTC);
        return stamp.addMSecs(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    default:
        return legacy;
    }
}

} // namespace zel
