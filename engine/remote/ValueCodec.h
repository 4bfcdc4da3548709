#pragma once
// Field values and definitions inside data messages.
//
// A value is a one-byte tag and its data: 0 null, 1 integer (i64), 2 text,
// 3 boolean, 4 float (f64), 5 date (i64 Julian day), 6 time (i32 ms since
// midnight), 7 date-time (i64 ms since the epoch, UTC), 8 bytes.

#include "engine/FieldDef.h"
#include "engine/remote/Wire.h"

#include <QList>
#include <QVariant>

namespace zel::wire {

inline constexpr uint32_t kMaxValueBytes = 8u << 20;
inline constexpr uint32_t kMaxFields = 1024;
inline constexpr uint32_t kMaxRows = 1u << 20;

void writeValue(Writer& out, const QVariant& value);
QVariant readValue(Reader& in);

void writeFieldDefs(Writer& out, const QList<FieldDef>& fields);
QList<FieldDef> readFieldDefs(Reader& in);

// Named values of one record (name, value pairs).
void writeNamedValues(Writer& out, const QList<QPair<QString, QVariant>>& values);
QList<QPair<QString, QVariant>> readNamedValues(Reader& in);

// One record: its stable id and one value per field, in field order.
struct Row {
    qint64 id = 0;
    QVariantList values;
};

void writeRow(Writer& out, const Row& row);
Row readRow(Reader& in, int fieldCount);

} // namespace zel::wire
