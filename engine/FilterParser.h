#pragma once
// Filter expressions to SQL conditions over a table's data.
//
//   expression := term { OR term }      term := factor { AND factor }
//   factor     := NOT factor | '(' expression ')' | field op value | field IS [NOT] NULL
//   op         := = | <> | != | < | > | <= | >=
//   value      := 'text' ('' inside for a quote) | number | True | False | NULL
// Field names match without regard to case; [name] or "name" quote odd names.

#include "engine/FieldDef.h"

#include <QString>
#include <QVariantList>

namespace zel {

struct SqlCondition
{
    QString where;         // empty: every record
    QVariantList params;   // positional parameters in order
};

// Throws EngineError(FilterError) naming the table when the expression does not parse
// or a value does not suit its field.
SqlCondition parseFilter(const QString& expression, const QList<FieldDef>& fields, const QString& tableName);

} // namespace zel
