#pragma once
// Field values between their QVariant form and their stored form, with the checks
// that keep a value inside its field.

#include "engine/FieldDef.h"

#include <QVariant>

namespace zel {

// The stored form of a value (null, qint64, double, QString or QByteArray); throws
// EngineError(FieldValueInvalid) naming the field and table when the value does not fit.
QVariant toStorage(const FieldDef& field, const QVariant& value, const QString& tableName);
// The QVariant form of a stored value (see FieldDef.h for the types).
QVariant fromStorage(const FieldDef& field, const QVariant& stored);
// The SQL column type of a field.
QString columnType(FieldType type);

// The forms of the older file format.
QVariant toLegacyStorage(const FieldDef& field, const QVariant& stored);
QVariant fromLegacyStorage(const FieldDef& field, const QVariant& legacy);

} // namespace zel
