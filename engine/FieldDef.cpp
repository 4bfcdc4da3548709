/*
 * Maps field types to and from the names used in stored definitions, and finds fields and indexes
 * by name. All of these use a linear search with case-insensitive comparison.
 */
#include "engine/FieldDef.h"

#include <array>
#include <utility>

namespace zel {

namespace {
// The one table both directions read. A FieldType with no entry here has an empty name and cannot
// be parsed back; the array size must match the entry count.
const std::array<std::pair<FieldType, const char*>, 10> typeNames = {{
    {FieldType::AutoInc, "AutoInc"},
    {FieldType::String, "String"},
    {FieldType::Memo, "Memo"},
    {FieldType::Boolean, "Boolean"},
    {FieldType::Integer, "Integer"},
    {FieldType::Float, "Float"},
    {FieldType::Date, "Date"},
    {FieldType::Time, "Time"},
    {FieldType::DateTime, "DateTime"},
    {FieldType::Blob, "Blob"},
}};
} // namespace

QString fieldTypeName(FieldType type)
{
    for (const auto& [t, name] : typeNames)
        if (t == type)
            return QLatin1String(name);
    // Reached only for a type missing from typeNames.
    return {};
}

std::optional<FieldType> fieldTypeFromName(const QString& name)
{
    // "string", "STRING" and "String" all give FieldType::String; an unknown name gives nullopt.
    for (const auto& [t, typeName] : typeNames)
        if (name.compare(QLatin1String(typeName), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

int findField(const QList<FieldDef>& fields, const QString& name)
{
    // The first match in list order wins, so of two names differing only by case, the later one is
    // never found.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int findIndex(const QList<IndexDef>& indexes, const QString& name)
{
    for (int i = 0; i < indexes.size(); ++i)
        if (indexes[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace zel
