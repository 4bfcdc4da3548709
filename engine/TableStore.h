#pragma once
// The stored layout of a current-format table file and the open-with-password logic.
//
// A 4.00 table file is one SQLite database, encrypted with the table's password
// (SQLCipher) or plain when it has none, holding:
//   zel_meta(key, value)          the table properties (format, locale, major, ...)
//   zel_fields(pos, name, type, size, required, defval, description)
//   zel_indexes(pos, name, fields, isprimary, isunique, nocase, descending)
//   data(zel_rid, <one column per field>)   records in stored order
// and one SQL index "ix_<name>" per index definition.

#include "engine/FieldDef.h"
#include "engine/Session.h"
#include "engine/Sqlite.h"
#include "engine/TableProperties.h"

namespace zel {

inline const QString RecordIdColumn = QStringLiteral("zel_rid");

struct OpenedFile
{
    sql::DbHandle db;
    QString password;   // the password that opened it; empty for a plain file
    bool legacy = false; // 3.00 layout
};

// Opens a table file with the session's passwords (raising its password event when
// none fits). Throws TableCorrupt when the file is no table, WrongPassword when no
// password opens it.
OpenedFile openTableFile(Session& session, const QString& path, bool readOnly, const QString& tableName);

// The salt of an encrypted table file (its first 16 bytes); empty for a plain,
// missing or unreadable file.
QByteArray tableFileSalt(const QString& path);
// Whether password opens the encrypted table file at path: its key is derived
// here (once per password and salt, KeyCache.h), so that a caller can do the
// slow part outside its own locks. False for a plain or missing file; throws
// EngineError when the file cannot be read.
bool tableFileOpensWith(const QString& path, const QString& password, const QString& tableName);

void checkDefinitions(const QList<FieldDef>& fields, const QList<IndexDef>& indexes, const QString& tableName);

// Current layout.
void createSchema(sqlite3* db, const QList<FieldDef>& fields, const QList<IndexDef>& indexes,
                  const TableProperties& properties, const QString& tableName);
TableProperties readProperties(sqlite3* db, const QString& tableName);
void readDefinitions(sqlite3* db, QList<FieldDef>& fields, QList<IndexDef>& indexes, const QString& tableName);
void writeLastAutoInc(sqlite3* db, qint64 value, const QString& tableName);

// Older layout (LegacyFormat.cpp).
void createLegacySchema(sqlite3* db, const QList<FieldDef>& fields, const QList<IndexDef>& indexes,
                        const TableProperties& properties, const QString& tableName);
TableProperties readLegacyProperties(sqlite3* db, const QString& tableName);
void readLegacyDefinitions(sqlite3* db, QList<FieldDef>& fields, QList<IndexDef>& indexes, const QString& tableName);
inline const QString LegacyRecordsTable = QStringLiteral("records");
inline const QString LegacyRecordIdColumn = QStringLiteral("recno");

} // namespace zel
