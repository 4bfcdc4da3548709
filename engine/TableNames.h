#pragma once
// How table names map to files.

#include <QString>

namespace zel {

inline const QString TableFileExtension = QStringLiteral(".dat");

// "\memory\Name" (or "/memory/Name"), optionally inside double quotes.
bool isMemoryTableName(const QString& name);
// The name without surrounding double quotes, memory prefix or ".dat" extension.
QString bareTableName(const QString& name);

struct TableLocation
{
    QString folder;    // absolute folder ("" for memory tables)
    QString baseName;  // name as given, without folder and extension
    QString path;      // the existing file (its real case) or folder/baseName.dat when none exists
    bool memory = false;
    bool exists = false;
};

// Resolves a table name against a folder (used when the name has no folder of its own).
// File names match without regard to ASCII case; an exact match wins over others.
TableLocation locateTable(const QString& folder, const QString& tableName);

// The file of the folder named fileName without regard to case; empty when none.
QString findFileNoCase(const QString& folder, const QString& fileName);

} // namespace zel
