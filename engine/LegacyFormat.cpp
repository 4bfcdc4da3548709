/*
 * Writes and reads the older table format: a file holding a one-row header table and a records
 * table. createLegacySchema stores the field and index definitions as text lines in the header,
 * one line per definition with |-separated, percent-encoded parts, and readLegacyDefinitions
 * splits them back. readLegacyProperties reads the header's other columns. convertToLegacyFormat
 * leaves the copying to rebuildTable, with a plan that asks for legacy output.
 */
#include "engine/LegacyFormat.h"

#include "engine/EngineError.h"
#include "engine/FieldValues.h"
#include "engine/Rebuild.h"
#include "engine/TableNames.h"
#include "engine/TableStore.h"

#include <QUrl>

namespace zel {

namespace {

// Percent-encoding leaves no |, ; or newline inside a part, so the separators stay unambiguous:
// a|b, for example, is stored as a%7Cb.
QString encodePart(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString decodePart(const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

// A stored value as tagged text: "" null, "t:" text, "i:" integer, "f:" real, "b:" hex bytes.
QString encodeValue(const QVariant& stored)
{
    // Null and invalid values both give the empty text, which decodeValue turns back into null.
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QStringLiteral("i:") + QString::number(stored.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits are written, so the double reads back as the same value.
        return QStringLiteral("f:") + QString::number(stored.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("b:") + QString::fromLatin1(stored.toByteArray().toHex());
    default:
        // Any other type, text included, is stored by its string form, e.g. t:abc.
        return QStringLiteral("t:") + stored.toString();
    }
}

QVariant decodeValue(const QString& text)
{
    // Text shorter than two characters is null. The first character picks the type and the body
    // starts after two characters; an unknown tag is read as text.
    if (text.size() < 2)
        return {};
    const QString body = text.mid(2);
    switch (text[0].toLatin1()) {
    case 'i':
        return QVariant(body.toLongLong());
    case 'f':
        return QVariant(body.toDouble());
    case 'b':
        return QVariant(QByteArray::fromHex(body.toLatin1()));
    default:
        return QVariant(body);
    }
}

} // namespace

void createLegacySchema(sqlite3* db, const QList<FieldDef>& fields, const QList<IndexDef>& indexes,
                        const TableProperties& properties, const QString& tableName)
{
    // Definitions are checked before any SQL runs, so a bad definition creates no tables.
    checkDefinitions(fields, indexes, tableName);
    QStringList fieldLines;
    // The records table has its own integer primary key column, followed by one column per field
    // in field order.
    QStringList columns{LegacyRecordIdColumn + QStringLiteral(" INTEGER PRIMARY KEY")};
    for (const FieldDef& field : fields) {
        // Field line: name|type|size|required|default|description, with required as 1 or 0. The
        // default is first converted to its stored form and tagged, so 42 on an integer field
        // becomes i:42.
        fieldLines << QStringList{encodePart(field.name), fieldTypeName(field.type), QString::number(field.size),
                                  field.required ? QStringLiteral("1") : QStringLiteral("0"),
                                  encodePart(encodeValue(toStorage(field, field.defaultValue, tableName))),
                                  encodePart(field.description)}
                          .join(QLatin1Char('|'));
        columns << sql::quoteIdent(field.name);
    }
    QStringList indexLines;
    // Index line: name|fields joined by ;|primary|unique|caseInsensitive|descending, with each
    // flag as 1 or 0.
    for (const IndexDef& index : indexes)
        indexLines << QStringList{encodePart(index.name), encodePart(index.fields.join(QLatin1Char(';'))),
                                  QString::number(index.primary), QString::number(index.unique),
                                  QString::number(index.caseInsensitive), QString::number(index.descending)}
                          .join(QLatin1Char('|'));
    sql::exec(db,
              QStringLiteral("CREATE TABLE header(format, locale, major, minor, description, pagesize, blobsize,"
                             " autoinc, fulltext, fielddefs, indexdefs);"
                             "CREATE TABLE %1(%2);")
                  .arg(LegacyRecordsTable, columns.join(QStringLiteral(", "))),
              tableName);
    sql::Statement insert(db, QStringLiteral("INSERT INTO header VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), tableName);
    // Values bind in the header's column order. Full-text fields are joined by ; and the
    // definition lines by newlines.
    insert.bindAll({LegacyFormatVersion, properties.localeId, properties.userMajorVersion,
                    properties.userMinorVersion, properties.description, properties.indexPageSize,
                    properties.blobBlockSize, properties.lastAutoInc, properties.fullTextFields.join(QLatin1Char(';')),
                    fieldLines.join(QLatin1Char('\n')), indexLines.join(QLatin1Char('\n'))});
    insert.step();
}

TableProperties readLegacyProperties(sqlite3* db, const QString& tableName)
{
    sql::Statement query(db,
                         QStringLiteral("SELECT format, locale, major, minor, description, pagesize, blobsize,"
                                        " autoinc, fulltext FROM header"),
                         tableName);
    // A file with no row in header is not a table of this format.
    if (!query.step())
        throw EngineError(ErrorCode::TableCorrupt,
                          QStringLiteral("The file of the table %1 is not a valid table: its header is missing")
                              .arg(tableName),
                          tableName);
    TableProperties properties;
    properties.formatVersion = query.columnText(0);
    properties.localeId = int(query.columnInt(1));
    properties.userMajorVersion = int(query.columnInt(2));
    properties.userMinorVersion = int(query.columnInt(3));
    properties.description = query.columnText(4);
    properties.indexPageSize = int(query.columnInt(5));
    properties.blobBlockSize = int(query.columnInt(6));
    properties.lastAutoInc = query.columnInt(7);
    // Full-text fields are split on ;, dropping empty parts, so an empty column gives an empty
    // list.
    properties.fullTextFields = query.columnText(8).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return properties;
}

void readLegacyDefinitions(sqlite3* db, QList<FieldDef>& fields, QList<IndexDef>& indexes, const QString& tableName)
{
    fields.clear();
    indexes.clear();
    sql::Statement query(db, QStringLiteral("SELECT fielddefs, indexdefs FROM header"), tableName);
    auto damaged = [&] {
        return EngineError(ErrorCode::TableCorrupt,
                           QStringLiteral("The file of the table %1 is not a valid table: its definitions are damaged")
                               .arg(tableName),
                           tableName);
    };
    if (!query.step())
        throw damaged();
    for (const QString& line : query.columnText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // A line with other than six parts, or with an unknown type name, counts as damage. A size
        // that does not parse reads as 0.
        const auto type = parts.size() == 6 ? fieldTypeFromName(parts[1]) : std::nullopt;
        if (!type)
            throw damaged();
        FieldDef field;
        field.name = decodePart(parts[0]);
        field.type = *type;
        field.size = parts[2].toInt();
        field.required = parts[3] == QLatin1String("1");
        // The default goes from percent-encoded text to a tagged stored value and then to its
        // QVariant form, undoing the encoding done in createLegacySchema.
        field.defaultValue = fromStorage(field, decodeValue(decodePart(parts[4])));
        field.description = decodePart(parts[5]);
        fields << field;
    }
    for (const QString& line : query.columnText(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != 6)
            throw damaged();
        IndexDef index;
        index.name = decodePart(parts[0]);
        // An index's field list is split on ; after decoding, reversing the join done in
        // createLegacySchema.
        index.fields = decodePart(parts[1]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        index.primary = parts[2] == QLatin1String("1");
        index.unique = parts[3] == QLatin1String("1");
        index.caseInsensitive = parts[4] == QLatin1String("1");
        index.descending = parts[5] == QLatin1String("1");
        indexes << index;
    }
}

void convertToLegacyFormat(Session& session, const QString& tablePath)
{
    const TableLocation location = locateTable({}, tablePath);
    // A missing table is refused before rebuildTable is called.
    if (!location.exists)
        throw EngineError(ErrorCode::TableNotFound,
                          QStringLiteral("The table %1 does not exist").arg(tablePath), tablePath);
    RebuildPlan plan;
    plan.path = location.path;
    plan.tableName = location.baseName;
    // The rebuild writes its output in the legacy format; everything else in the conversion is
    // left to rebuildTable.
    plan.legacyOutput = true;
    rebuildTable(session, plan);
}

} // namespace zel
