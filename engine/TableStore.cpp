/*
 * Opens, creates and reads table files stored as SQLite databases. openTableFile reads the file's
 * first 16 bytes: the plain SQLite header means an unencrypted file, and any other bytes serve as
 * the salt that rawKey combines with each session password. Once the file is open, schemaIsLegacy
 * chooses between the current layout and the older one. createSchema checks the definitions, then
 * writes the metadata tables, the data table and its indexes. readProperties and readDefinitions
 * read these back.
 */
#include "engine/TableStore.h"

#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/KeyCache.h"

#include <QFile>
#include <QSet>

namespace zel {

namespace {

// The 16-byte header of an unencrypted SQLite file, trailing zero included. A file that starts any
// other way is treated as encrypted.
const QByteArray plainHeader("SQLite format 3\0", 16);
// Limits how often the password event can send the search back through the list, so a handler that
// always asks to retry still ends.
constexpr int maxPasswordRounds = 10;

[[noreturn]] void notATable(const QString& tableName, const QString& why)
{
    throw EngineError(ErrorCode::TableCorrupt,
                      QStringLiteral("The file of the table %1 is not a valid table: %2").arg(tableName, why),
                      tableName);
}

// Which layout the schema holds; throws TableCorrupt when neither.
bool schemaIsLegacy(sqlite3* db, const QString& tableName)
{
    sql::Statement query(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), tableName);
    QSet<QString> names;
    while (query.step())
        names.insert(query.columnText(0));
    // The table names decide the layout: zel_meta with data is the current one, and header with
    // the legacy records table is the older one. The current layout is checked first.
    if (names.contains(QStringLiteral("zel_meta")) && names.contains(QStringLiteral("data")))
        return false;
    if (names.contains(QStringLiteral("header")) && names.contains(LegacyRecordsTable))
        return true;
    notATable(tableName, QStringLiteral("the file holds no table structure"));
}

// Tries one password; true when the file opens with it.
bool opensWith(sqlite3* db, const QString& password, const QByteArray& salt)
{
    sql::applyKey(db, rawKey(password, salt));
    // A wrong key fails only on the first read, so this query is the test, and any failure counts
    // as no.
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}


void setMeta(sqlite3* db, const QString& key, const QVariant& value, const QString& tableName)
{
    sql::Statement statement(db, QStringLiteral("INSERT OR REPLACE INTO zel_meta(key, value) VALUES(?, ?)"),
                             tableName);
    statement.bind(1, key);
    statement.bind(2, value);
    statement.step();
}

QString indexColumns(const IndexDef& index, const QList<FieldDef>& fields)
{
    QStringList columns;
    for (const QString& name : index.fields) {
        // Relies on checkDefinitions, which createSchema runs first, having rejected any index
        // field that findField cannot find.
        const FieldDef& field = fields[findField(fields, name)];
        QString column = sql::quoteIdent(field.name);
        // NOCASE applies only to string and memo columns. For example, a case-insensitive
        // descending index on Name gives "Name" COLLATE NOCASE DESC.
        if (index.caseInsensitive && (field.type == FieldType::String || field.type == FieldType::Memo))
            column += QStringLiteral(" COLLATE NOCASE");
        if (index.descending)
            column += QStringLiteral(" DESC");
        columns << column;
    }
    return columns.join(QStringLiteral(", "));
}

} // namespace

OpenedFile openTableFile(Session& session, const QString& path, bool readOnly, const QString& tableName)
{
    QFile file(path);
    if (!file.exists())
        throw EngineError(ErrorCode::TableNotFound, QStringLiteral("The table %1 does not exist").arg(tableName),
                          tableName);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(ErrorCode::ReadError,
                          QStringLiteral("The table %1 cannot be read: %2").arg(tableName, file.errorString()),
                          tableName);
    // Size and header are read through QFile before SQLite touches the file, so an empty or
    // foreign file is rejected without opening a connection.
    const qint64 size = file.size();
    const QByteArray header = file.read(16);
    file.close();
    if (size == 0)
        notATable(tableName, QStringLiteral("the file is empty"));

    OpenedFile opened;
    if (header == plainHeader) {
        opened.db = sql::openDatabase(path, readOnly, false, tableName);
        sql::applyKey(opened.db.get(), {});
        opened.legacy = schemaIsLegacy(opened.db.get(), tableName);
        return opened;
    }
    // An encrypted file must consist of whole pages, e.g. 8192 bytes passes while 8000 or 2048
    // fails.
    if (size < sql::EncryptedPageSize || size % sql::EncryptedPageSize != 0)
        notATable(tableName, QStringLiteral("the file is truncated or of another kind"));

    // Each round takes a fresh copy of the session passwords, so passwords the handler added are
    // tried. Every non-empty password gets its own connection. When none fits, the event decides
    // whether another round follows.
    for (int round = 0; round < maxPasswordRounds; ++round) {
        for (const QString& password : session.passwords()) {
            if (password.isEmpty())
                continue;
            sql::DbHandle db = sql::openDatabase(path, readOnly, false, tableName);
            if (opensWith(db.get(), password, header)) {
                opened.db = std::move(db);
                opened.password = password;
                opened.legacy = schemaIsLegacy(opened.db.get(), tableName);
                return opened;
            }
        }
        if (!session.raisePasswordEvent())
            break;
    }
    // Reached when the handler declines, when there is no handler, or when all maxPasswordRounds
    // rounds fail.
    throw EngineError(ErrorCode::WrongPassword,
                      QStringLiteral("The table %1 is encrypted and no password of the session opens it").arg(tableName),
                      tableName);
}

QByteArray tableFileSalt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(16);
    // A file shorter than 16 bytes, a plain file or an unreadable file gives an empty salt.
    if (header.size() != 16 || header == plainHeader)
        return {};
    return header;
}

bool tableFileOpensWith(const QString& path, const QString& password, const QString& tableName)
{
    const QByteArray salt = tableFileSalt(path);
    // With no salt or no password, the result is false without opening SQLite at all.
    if (salt.isEmpty() || password.isEmpty())
        return false;
    const QByteArray key = rawKey(password, salt);
    sql::DbHandle db = sql::openDatabase(path, true, false, tableName);
    // Another connection writing the file makes this wait, not fail.
    sqlite3_busy_timeout(db.get(), 5000);
    sql::applyKey(db.get(), key);
    const int result = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK)
        return true;
    // SQLITE_NOTADB is what a wrong key gives, so it means no. Other failures, such as a lock that
    // lasts past the timeout, throw through fail().
    if (result == SQLITE_NOTADB)
        return false;
    sql::fail(db.get(), result, tableName, QStringLiteral("reading"));
}

void checkDefinitions(const QList<FieldDef>& fields, const QList<IndexDef>& indexes, const QString& tableName)
{
    auto invalid = [&](const QString& why) {
        throw EngineError(ErrorCode::InvalidDefinition,
                          QStringLiteral("The definitions of the table %1 are not valid: %2").arg(tableName, why),
                          tableName);
    };
    if (fields.isEmpty())
        invalid(QStringLiteral("no fields"));
    QSet<QString> names;
    for (const FieldDef& field : fields) {
        // Names are compared in lower case, so Name and NAME count as the same field.
        const QString key = field.name.toLower();
        if (field.name.trimmed().isEmpty())
            invalid(QStringLiteral("a field without a name"));
        if (key.startsWith(QStringLiteral("zel_")))
            invalid(QStringLiteral("the field name %1 is reserved").arg(field.name));
        if (names.contains(key))
            invalid(QStringLiteral("the field %1 is defined twice").arg(field.name));
        names.insert(key);
        if (field.type == FieldType::String && (field.size < 1 || field.size > 8192))
            invalid(QStringLiteral("the string field %1 needs a size from 1 to 8192").arg(field.name));
        // The default goes through toStorage here only for its checks, and the result is
        // discarded.
        if (field.defaultValue.isValid())
            toStorage(field, field.defaultValue, tableName);
    }
    QSet<QString> indexNames;
    int primaries = 0;
    for (const IndexDef& index : indexes) {
        if (index.name.trimmed().isEmpty() || indexNames.contains(index.name.toLower()))
            invalid(QStringLiteral("the index name \"%1\" is empty or used twice").arg(index.name));
        indexNames.insert(index.name.toLower());
        if (index.fields.isEmpty())
            invalid(QStringLiteral("the index %1 has no fields").arg(index.name));
        for (const QString& name : index.fields)
            if (findField(fields, name) < 0)
                invalid(QStringLiteral("the index %1 names the unknown field %2").arg(index.name, name));
        primaries += index.primary ? 1 : 0;
    }
    // A table with no primary index is allowed; only two or more are rejected.
    if (primaries > 1)
        invalid(QStringLiteral("more than one primary index"));
}

void createSchema(sqlite3* db, const QList<FieldDef>& fields, const QList<IndexDef>& indexes,
                  const TableProperties& properties, const QString& tableName)
{
    checkDefinitions(fields, indexes, tableName);
    // The metadata tables come first so setMeta can write into zel_meta. The format key always
    // gets CurrentFormatVersion, whatever properties.formatVersion holds.
    sql::exec(db,
              QStringLiteral("CREATE TABLE zel_meta(key TEXT PRIMARY KEY, value);"
                             "CREATE TABLE zel_fields(pos INTEGER PRIMARY KEY, name TEXT, type TEXT, size INTEGER,"
                             " required INTEGER, defval, description TEXT);"
                             "CREATE TABLE zel_indexes(pos INTEGER PRIMARY KEY, name TEXT, fields TEXT,"
                             " isprimary INTEGER, isunique INTEGER, nocase INTEGER, descending INTEGER);"),
              tableName);
    setMeta(db, QStringLiteral("format"), CurrentFormatVersion, tableName);
    setMeta(db, QStringLiteral("locale"), properties.localeId, tableName);
    setMeta(db, QStringLiteral("major"), properties.userMajorVersion, tableName);
    setMeta(db, QStringLiteral("minor"), properties.userMinorVersion, tableName);
    setMeta(db, QStringLiteral("description"), properties.description, tableName);
    setMeta(db, QStringLiteral("pagesize"), properties.indexPageSize, tableName);
    setMeta(db, QStringLiteral("blobsize"), properties.blobBlockSize, tableName);
    setMeta(db, QStringLiteral("autoinc"), properties.lastAutoInc, tableName);
    setMeta(db, QStringLiteral("fulltext"), properties.fullTextFields.join(QLatin1Char(';')), tableName);

    // The record id column comes first, followed by one column per field in definition order.
    // AUTOINCREMENT keeps ids from being reused after deletes.
    QStringList columns{RecordIdColumn + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")};
    sql::Statement addField(db,
                            QStringLiteral("INSERT INTO zel_fields(pos, name, type, size, required, defval, description)"
                                           " VALUES(?, ?, ?, ?, ?, ?, ?)"),
                            tableName);
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef& field = fields[i];
        addField.reset();
        // pos is the list index, which readDefinitions sorts on to return fields in the same
        // order.
        addField.bindAll({i, field.name, fieldTypeName(field.type), field.size, field.required ? 1 : 0,
                          toStorage(field, field.defaultValue, tableName), field.description});
        addField.step();
        columns << sql::quoteIdent(field.name) + QLatin1Char(' ') + columnType(field.type);
    }
    sql::exec(db, QStringLiteral("CREATE TABLE data(%1)").arg(columns.join(QStringLiteral(", "))), tableName);

    sql::Statement addIndex(db,
                            QStringLiteral("INSERT INTO zel_indexes(pos, name, fields, isprimary, isunique, nocase,"
                                           " descending) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                            tableName);
    for (int i = 0; i < indexes.size(); ++i) {
        const IndexDef& index = indexes[i];
        addIndex.reset();
        // Index fields are joined with ';', and readDefinitions splits them back, skipping empty
        // parts.
        addIndex.bindAll({i, index.name, index.fields.join(QLatin1Char(';')), index.primary ? 1 : 0,
                          index.unique ? 1 : 0, index.caseInsensitive ? 1 : 0, index.descending ? 1 : 0});
        addIndex.step();
        // Primary and unique indexes both become UNIQUE. For example, a unique index Name on field
        // Name gives CREATE UNIQUE INDEX "ix_Name" ON data("Name").
        sql::exec(db,
                  QStringLiteral("CREATE %1INDEX %2 ON data(%3)")
                      .arg(index.primary || index.unique ? QStringLiteral("UNIQUE ") : QString(),
                           sql::quoteIdent(QStringLiteral("ix_") + index.name), indexColumns(index, fields)),
                  tableName);
    }
}

TableProperties readProperties(sqlite3* db, const QString& tableName)
{
    // Starts from the defaults, so keys missing from zel_meta keep their default values and
    // unknown keys are ignored. encrypted and password are not read here.
    TableProperties properties;
    sql::Statement query(db, QStringLiteral("SELECT key, value FROM zel_meta"), tableName);
    while (query.step()) {
        const QString key = query.columnText(0);
        const QVariant value = query.column(1);
        if (key == QLatin1String("format"))
            properties.formatVersion = value.toString();
        else if (key == QLatin1String("locale"))
            properties.localeId = value.toInt();
        else if (key == QLatin1String("major"))
            properties.userMajorVersion = value.toInt();
        else if (key == QLatin1String("minor"))
            properties.userMinorVersion = value.toInt();
        else if (key == QLatin1String("description"))
            properties.description = value.toString();
        else if (key == QLatin1String("pagesize"))
            properties.indexPageSize = value.toInt();
        else if (key == QLatin1String("blobsize"))
            properties.blobBlockSize = value.toInt();
        else if (key == QLatin1String("autoinc"))
            properties.lastAutoInc = value.toLongLong();
        else if (key == QLatin1String("fulltext"))
            properties.fullTextFields = value.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return properties;
}

void readDefinitions(sqlite3* db, QList<FieldDef>& fields, QList<IndexDef>& indexes, const QString& tableName)
{
    fields.clear();
    indexes.clear();
    sql::Statement fieldQuery(db,
                              QStringLiteral("SELECT name, type, size, required, defval, description FROM zel_fields"
                                             " ORDER BY pos"),
                              tableName);
    while (fieldQuery.step()) {
        FieldDef field;
        field.name = fieldQuery.columnText(0);
        const auto type = fieldTypeFromName(fieldQuery.columnText(1));
        // A type name that fieldTypeFromName does not know makes the whole file count as not a
        // table.
        if (!type)
            notATable(tableName, QStringLiteral("the field %1 has an unknown type").arg(field.name));
        field.type = *type;
        field.size = int(fieldQuery.columnInt(2));
        field.required = fieldQuery.columnInt(3) != 0;
        // The stored default is converted back with the field's type, the reverse of the toStorage
        // call in createSchema.
        field.defaultValue = fromStorage(field, fieldQuery.column(4));
        field.description = fieldQuery.columnText(5);
        fields << field;
    }
    sql::Statement indexQuery(db,
                              QStringLiteral("SELECT name, fields, isprimary, isunique, nocase, descending"
                                             " FROM zel_indexes ORDER BY pos"),
                              tableName);
    while (indexQuery.step()) {
        IndexDef index;
        index.name = indexQuery.columnText(0);
        index.fields = indexQuery.columnText(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        index.primary = indexQuery.columnInt(2) != 0;
        index.unique = indexQuery.columnInt(3) != 0;
        index.caseInsensitive = indexQuery.columnInt(4) != 0;
        index.descending = indexQuery.columnInt(5) != 0;
        indexes << index;
    }
}

void writeLastAutoInc(sqlite3* db, qint64 value, const QString& tableName)
{
    // Uses the same autoinc key that createSchema writes and readProperties reads. INSERT OR
    // REPLACE overwrites the existing row.
    setMeta(db, QStringLiteral("autoinc"), value, tableName);
}

} // namespace zel
