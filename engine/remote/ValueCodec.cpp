/*
 * Encodes field values, field definitions, named values and rows into data messages and decodes
 * them, using Writer and Reader. A value is one tag byte chosen from its QVariant type, followed
 * by that tag's payload. Reading dispatches on the tag byte. Definitions and named values start
 * with a 32-bit count and rows do not, so readRow needs the field count from its caller.
 */
#include "engine/remote/ValueCodec.h"

#include "engine/remote/RemoteError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zel::wire {

namespace {

// The enumerator values are the tag bytes on the wire, from Null at 0 to Bytes at 8, so reordering
// them changes the encoding.
enum Tag : uint8_t { Null, Integer, Text, Boolean, Float, Date, Time, DateTime, Bytes };

void checkValueSize(qsizetype bytes)
{
    // Throws RemoteError FieldValueInvalid rather than a protocol error. The limit is 8 MiB
    // (8,388,608 bytes). A 9,000,000-byte value throws, and the message reports 9000000 bytes
    // against 8 MB, which is the limit shifted right by 20.
    if (bytes > qsizetype(kMaxValueBytes))
        throw RemoteError(ErrorCode::FieldValueInvalid,
                          QStringLiteral("A field value of %1 bytes is larger than the %2 MB a remote table carries "
                                         "in one value")
                              .arg(bytes)
                              .arg(kMaxValueBytes >> 20));
}

} // namespace

void writeValue(Writer& out, const QVariant& value)
{
    // An invalid QVariant and a null QVariant of any type both become the Null tag and read back
    // as an invalid QVariant.
    if (!value.isValid() || value.isNull()) {
        out.u8(Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.u8(Boolean).boolean(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        out.u8(Integer).i64(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.u8(Float).f64(value.toDouble());
        return;
    case QMetaType::QDate:
        out.u8(Date).i64(value.toDate().toJulianDay());
        return;
    case QMetaType::QTime:
        out.u8(Time).i32(value.toTime().msecsSinceStartOfDay());
        return;
    case QMetaType::QDateTime:
        out.u8(DateTime).dateTime(value.toDateTime());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        checkValueSize(bytes.size());
        out.u8(Bytes).bytes(bytes);
        return;
    }
    default: {
        // Every other type is sent as its toString() text and reads back as a QString.
        const QString text = value.toString();
        // At most three UTF-8 bytes per character: only long texts are measured.
        if (text.size() * 3 > qsizetype(kMaxValueBytes))
            checkValueSize(text.toUtf8().size());
        out.u8(Text).text(text, kMaxValueBytes);
        return;
    }
    }
}

QVariant readValue(Reader& in)
{
    switch (in.u8()) {
    case Null:
        return {};
    case Integer: {
        const qint64 v = in.i64();
        // The value is narrowed back to int when it fits: 5 reads as int, while 3,000,000,000
        // reads as qint64.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(v);
    }
    case Text:
        return QVariant(in.text(kMaxValueBytes));
    case Boolean:
        return QVariant(in.boolean());
    case Float:
        return QVariant(in.f64());
    case Date: {
        const qint64 day = in.i64();
        const QDate date = QDate::fromJulianDay(day);
        if (!date.isValid())
            throw ProtocolError("date out of range");
        return QVariant(date);
    }
    case Time: {
        const int32_t ms = in.i32();
        // Only 0 to 86,399,999 milliseconds, exactly one day, are accepted.
        if (ms < 0 || ms >= 24 * 3600 * 1000)
            throw ProtocolError("time out of range");
        return QVariant(QTime::fromMSecsSinceStartOfDay(ms));
    }
    case DateTime: {
        const QDateTime dt = in.dateTime();
        // The INT64_MIN sentinel gives an invalid QDateTime, which is returned as a null value. A
        // valid time arrives in UTC and is returned as local time.
        return dt.isValid() ? QVariant(dt.toLocalTime()) : QVariant();
    }
    case Bytes:
        return QVariant(in.bytes(kMaxValueBytes));
    default:
        throw ProtocolError("unknown value tag");
    }
}

void writeFieldDefs(Writer& out, const QList<FieldDef>& fields)
{
    out.u32(uint32_t(fields.size()));
    for (const FieldDef& field : fields) {
        // The field layout is name, type byte, size, required flag, default value and description,
        // and readFieldDefs reads them in this order.
        out.text(field.name).u8(uint8_t(field.type)).i32(field.size).boolean(field.required);
        writeValue(out, field.defaultValue);
        out.text(field.description);
    }
}

QList<FieldDef> readFieldDefs(Reader& in)
{
    const uint32_t count = in.u32();
    if (count > kMaxFields)
        throw ProtocolError("too many fields");
    QList<FieldDef> fields;
    for (uint32_t i = 0; i < count; ++i) {
        FieldDef field;
        field.name = in.text(256);
        const uint8_t type = in.u8();
        // Type bytes above FieldType::Blob are rejected before the cast into FieldType.
        if (type > uint8_t(FieldType::Blob))
            throw ProtocolError("unknown field type");
        field.type = FieldType(type);
        field.size = in.i32();
        field.required = in.boolean();
        field.defaultValue = readValue(in);
        field.description = in.text(8192);
        fields.append(field);
    }
    return fields;
}

void writeNamedValues(Writer& out, const QList<QPair<QString, QVariant>>& values)
{
    out.u32(uint32_t(values.size()));
    for (const auto& [name, value] : values) {
        out.text(name);
        writeValue(out, value);
    }
}

QList<QPair<QString, QVariant>> readNamedValues(Reader& in)
{
    const uint32_t count = in.u32();
    if (count > kMaxFields)
        throw ProtocolError("too many values");
    QList<QPair<QString, QVariant>> values;
    for (uint32_t i = 0; i < count; ++i) {
        QString name = in.text(256);
        values.append({name, readValue(in)});
    }
    return values;
}

void writeRow(Writer& out, const Row& row)
{
    // No count comes before the values, so readRow must be given the matching field count.
    out.i64(row.id);
    for (const QVariant& value : row.values)
        writeValue(out, value);
}

Row readRow(Reader& in, int fieldCount)
{
    Row row;
    row.id = in.i64();
    row.values.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        row.values.append(readValue(in));
    return row;
}

} // namespace zel::wire
