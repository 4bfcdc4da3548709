/*
 * Builds the benchmark's table in one call: defines the fields and a single unique index, creates
 * the table with default-constructed properties, opens it, appends and posts each record in turn,
 * and closes it before returning.
 */
#pragma once
// The table the server benchmarks read: employees with a text, a longer text,
// a flag, a number, a date and a memo each, in a data folder of their own.

#include "engine/LocalTable.h"

#include <QDate>
#include <QString>

namespace zelbench {

inline void createEmployeeTable(const QString& folder, const QString& name, int records)
{
    using namespace zel;
    LocalTable table;
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.fieldDefinitions() = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                                {QStringLiteral("sNombre"), FieldType::String, 50},
                                {QStringLiteral("sApellidos"), FieldType::String, 80},
                                {QStringLiteral("fActivo"), FieldType::Boolean},
                                {QStringLiteral("nSalario"), FieldType::Float},
                                {QStringLiteral("dAlta"), FieldType::Date},
                                {QStringLiteral("mNotas"), FieldType::Memo}};
    table.indexDefinitions() = {{QStringLiteral("Id"), {QStringLiteral("IdRegistro")}, true, true}};
    // Default properties, unlike the encrypted bench table in EngineBench.
    table.createTable({});
    table.open();
    // No transaction is started, so each post stands on its own. Values derive from i: for i = 3,
    // "Name 3", inactive, salary 1003.0, hired 2020-01-04.
    for (int i = 0; i < records; ++i) {
        table.append();
        table.setFieldValue(QStringLiteral("sNombre"), QStringLiteral("Name %1").arg(i));
        table.setFieldValue(QStringLiteral("sApellidos"), QStringLiteral("First Second Surname %1").arg(i));
        table.setFieldValue(QStringLiteral("fActivo"), i % 2 == 0);
        table.setFieldValue(QStringLiteral("nSalario"), 1000.0 + i);
        table.setFieldValue(QStringLiteral("dAlta"), QDate(2020, 1, 1).addDays(i));
        table.setFieldValue(QStringLiteral("mNotas"), QStringLiteral("Notes on employee number %1").arg(i));
        table.post();
    }
    table.close();
}

} // namespace zelbench
