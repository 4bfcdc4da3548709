#pragma once
// The tables of a demo installation: the shared tables and the employee tables,
// with their fields, indexes and structure versions.

#include "engine/FieldDef.h"

#include <QList>
#include <QString>

namespace zel::demo {

struct DemoTable
{
    QString name;
    int version = 1;                 // structure version (user major version)
    QList<FieldDef> fields;          // at the current version
    QList<IndexDef> indexes;
    QStringList fieldsAddedAtVersion2; // absent below version 2
};

// Builds fields from a compact text: "Name:Type" items separated by blanks, Type one of
// A (auto-increment), S<size>, M (memo), B (Boolean), I, F, D, T, DT, X (blob).
QList<FieldDef> parseFieldList(const QString& text);

// The twenty access fields of the users table, in field order.
QStringList accessFieldNames();

QList<DemoTable> sharedTables();
QList<DemoTable> employeeTables();

} // namespace zel::demo
