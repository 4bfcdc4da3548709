#pragma once
// Filter expressions to SQL conditions over a table's data.
//
//   expression := term { OR term }      term := factor { AND factor }
//   factor     := NOT factor | '(' expression ')' | field op value | field IS [NOT] NULL
//   op         := = | <> | != | < | > | <= | >=
//   value      := 'text' ('' inside for a quote) | number | True | False | NULL
// Field names match without regard to case; [name] or "name" quote odd names.
//
// Expressions come from remote clients too, so the parser is bounded: a longer
// expression, deeper nesting (each NOT and each parenthesis is one level) or
// more comparisons than below are refused, and the SQL built from what is
// accepted stays inside SQLite's own parser and expression limits.

#include "engine/FieldDef.h"

#include <QString>
#include <QVariantList>

namespace zel {

inline constexpr int kMaxFilterLength = 32 * 1024; // characters
inline constexpr int kMaxFilterDepth = 16;
inline constexpr int kMaxFilterComparisons = 512;

struct SqlCondition
{
    QString where;         // empty: every record
    QVariantList params;   // positional parameters in order
};

// Throws EngineError(FilterError) naming the table when the expression does not parse,
// a value does not suit its field, or the expression exceeds one of the bounds above.
SqlCondition parseFilter(const QString& expression, const QList<FieldDef>& fields, const QString& tableName);

} // namespace zel
