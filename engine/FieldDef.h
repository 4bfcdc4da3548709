#pragma once
// Field and index definitions of a table.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zel {

// Values travel as QVariant: AutoInc and Integer as int, String and Memo as QString,
// Boolean as bool, Float as double, Date as QDate, Time as QTime, DateTime as
// QDateTime, Blob as QByteArray. A null field is an invalid QVariant().
enum class FieldType { AutoInc, String, Memo, Boolean, Integer, Float, Date, Time, DateTime, Blob };

struct FieldDef
{
    FieldDef() = default;
    FieldDef(const QString& fieldName, FieldType fieldType, int fieldSize = 0, bool isRequired = false,
             const QVariant& defaultTo = {}, const QString& text = {})
        : name(fieldName), type(fieldType), size(fieldSize), required(isRequired), defaultValue(defaultTo),
          description(text)
    {
    }

    QString name;
    FieldType type = FieldType::String;
    int size = 0;            // characters, for String only (1..8192)
    bool required = false;
    QVariant defaultValue;   // given to new records and, by a restructure, to records that lacked the field
    QString description;

    bool operator==(const FieldDef&) const = default;
};

struct IndexDef
{
    IndexDef() = default;
    IndexDef(const QString& indexName, const QStringList& keyFields, bool isPrimary = false, bool isUnique = false,
             bool ignoreCase = false, bool isDescending = false)
        : name(indexName), fields(keyFields), primary(isPrimary), unique(isUnique), caseInsensitive(ignoreCase),
          descending(isDescending)
    {
    }

    QString name;
    QStringList fields;      // field names, in key order
    bool primary = false;    // at most one; implies unique
    bool unique = false;
    bool caseInsensitive = false;
    bool descending = false;

    bool operator==(const IndexDef&) const = default;
};

// Texts used in the stored definitions and by tools ("String", "Boolean", ...).
QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(const QString& name);

// Index of the field or index named so, without regard to case; -1 when none.
int findField(const QList<FieldDef>& fields, const QString& name);
int findIndex(const QList<IndexDef>& indexes, const QString& name);

} // namespace zel
