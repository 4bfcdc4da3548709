// Format upgrade, locale change, restructure and repair keep every record.
#include "tests/engine/TableFixture.h"

#include "engine/LegacyFormat.h"

#include <QDir>

namespace zel::test {
namespace {

// Rows appended in SetUp before the all-null row.
constexpr int sampleRows = 12;

class StructureTest : public TableFixture
{
protected:
    // Builds a table with every field type and two indexes. Inside one transaction it appends
    // sampleRows rows and an all-null row, which takes Ids 1 to 13, then deletes Id 1. stored is
    // what properties() is expected to report afterwards: the next auto-increment value is 13, and
    // the table is encrypted with Password.
    void SetUp() override
    {
        TableFixture::SetUp();
        TableProperties properties;
        properties.localeId = 3082;
        properties.userMajorVersion = 3;
        properties.userMinorVersion = 2;
        properties.description = QStringLiteral("Sample table");
        properties.indexPageSize = 8192;
        properties.blobBlockSize = 1024;
        properties.fullTextFields = {QStringLiteral("mNotes")};
        create(QStringLiteral("Sample"), allTypeFields(),
               {{QStringLiteral("Primary"), {QStringLiteral("Id")}, true},
                {QStringLiteral("ByName"), {QStringLiteral("sName"), QStringLiteral("nCount")}, false, true}},
               properties);
        auto table = openTable(QStringLiteral("Sample"));
        table->startTransaction();
        for (int n = 0; n < sampleRows; ++n)
            appendRow(*table, sampleValues(n));
        appendRow(*table, {});  // a record of nulls
        table->commit();
        table->first();
        table->deleteRecord();  // a gap in the record ids
        stored = properties;
        stored.lastAutoInc = sampleRows + 1;
        stored.encrypted = true;
        stored.password = Password;
    }

    QString path(const QString& file) const { return QDir(folder()).filePath(file); }

    // Every record of the table, as field name -> value.
    QList<QVariantMap> records(const QString& name = QStringLiteral("Sample"))
    {
        QList<QVariantMap> result;
        auto table = openTable(name);
        for (table->first(); !table->eof(); table->next()) {
            QVariantMap row;
            for (const FieldDef& field : table->fields())
                row[field.name] = table->fieldByName(field.name);
            result << row;
        }
        return result;
    }

    QList<QVariantMap> expectedRecords()
    {
        QList<QVariantMap> expected;
        // Starts at 1 because row 0, which had Id 1, was deleted. Row n was appended with Id n +
        // 1, so n = 1 gives Id 2.
        for (int n = 1; n < sampleRows; ++n) {
            QVariantMap row = sampleValues(n);
            row[QStringLiteral("Id")] = n + 1;
            expected << row;
        }
        QVariantMap nulls;
        for (const FieldDef& field : allTypeFields())
            nulls[field.name] = QVariant();
        // The all-null row keeps the last Id, 13, even though all its other fields are null.
        nulls[QStringLiteral("Id")] = sampleRows + 1;
        expected << nulls;
        return expected;
    }

    TableProperties stored;
};

TEST_F(StructureTest, UpgradeFromTheOlderFormatKeepsEverything)
{
    const QList<QVariantMap> before = records();
    convertToLegacyFormat(session, path(QStringLiteral("Sample.dat")));
    LocalTable table(session);
    table.setDatabaseName(folder());
    // The upper-case name still finds Sample.dat.
    table.setTableName(QStringLiteral("SAMPLE"));
    // The version and the properties are readable without opening, while open itself refuses an
    // old-format table with OldFormat.
    EXPECT_EQ(table.formatVersion(), QStringLiteral("3.00"));
    EXPECT_EQ(codeOf([&] { table.open(); }), ErrorCode::OldFormat);
    TableProperties legacy = table.properties();
    EXPECT_EQ(legacy.userMajorVersion, 3);

    table.upgradeTable();
    EXPECT_EQ(table.formatVersion(), QStringLiteral("4.00"));
    // Upgrading leaves Sample.DUP beside the converted file.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Sample.DUP"))));
    EXPECT_EQ(table.properties(), stored);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(records(), expectedRecords());
    table.loadDefinitions();
    EXPECT_EQ(table.fieldDefinitions(), allTypeFields());
    EXPECT_EQ(table.indexDefinitions().size(), 2);

    // The next auto-increment value carries on.
    auto open = openTable(QStringLiteral("Sample"));
    appendRow(*open, {});
    // The next Id is 14, so the stored counter of 13 survived the conversion.
    EXPECT_EQ(open->fieldByName(QStringLiteral("Id")).toInt(), sampleRows + 2);
    open->close();
    // A current table is left alone.
    QFile::remove(path(QStringLiteral("Sample.DUP")));
    // On a table already at 4.00, upgradeTable writes no Sample.DUP.
    table.upgradeTable();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Sample.DUP"))));
}

TEST_F(StructureTest, LocaleChangeKeepsRecordsAndProperties)
{
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    table.loadDefinitions();
    TableProperties changed = table.properties();
    EXPECT_EQ(changed, stored);
    changed.localeId = 1033;
    // With false as the second argument only Sample.dat remains afterwards, as the last check
    // confirms; with true, a Sample.DBK is kept.
    table.restructure(changed, false);
    TableProperties expected = stored;
    expected.localeId = 1033;
    EXPECT_EQ(table.properties(), expected);
    EXPECT_EQ(records(), expectedRecords());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Sample.dat")});
}

TEST_F(StructureTest, AddedFieldsGiveExistingRecordsTheirDefaults)
{
    struct Case { FieldDef field; QVariant expected; };
    // Defaults may be given as typed values or as text ("True", an ISO date-time), and existing
    // records read them converted to the field type. Fields without a default read null.
    const Case cases[] = {
        {{QStringLiteral("fNew"), FieldType::Boolean, 0, false, QStringLiteral("True")}, true},
        {{QStringLiteral("sNew"), FieldType::String, 10, false, QStringLiteral("abc")}, QStringLiteral("abc")},
        {{QStringLiteral("mNew"), FieldType::Memo, 0, false, QStringLiteral("memo")}, QStringLiteral("memo")},
        {{QStringLiteral("nNew"), FieldType::Integer, 0, false, 42}, 42},
        {{QStringLiteral("xNew"), FieldType::Float, 0, false, 2.5}, 2.5},
        {{QStringLiteral("dNew"), FieldType::Date, 0, false, QDate(2001, 2, 3)}, QDate(2001, 2, 3)},
        {{QStringLiteral("tNew"), FieldType::Time}, QVariant()},
        {{QStringLiteral("dtNew"), FieldType::DateTime, 0, false, QStringLiteral("2002-03-04T05:06:07")},
         QDateTime(QDate(2002, 3, 4), QTime(5, 6, 7))},
        {{QStringLiteral("bNew"), FieldType::Blob}, QVariant()},
        {{QStringLiteral("pNew"), FieldType::Integer}, QVariant()},
    };
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    table.loadDefinitions();
    // fieldDefinitions() hands back the table's own list, so appending to it changes what
    // restructure builds.
    for (const Case& c : cases)
        table.fieldDefinitions() << c.field;
    TableProperties properties = table.properties();
    properties.userMajorVersion = 4;
    properties.userMinorVersion = 0;
    properties.blobBlockSize = 256;
    // Field additions and property changes are applied together in one restructure, with a backup
    // kept.
    table.restructure(properties, true);

    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Sample.DBK"))));
    EXPECT_EQ(table.properties(), properties);
    QList<QVariantMap> expected = expectedRecords();
    for (QVariantMap& row : expected)
        for (const Case& c : cases)
            row[c.field.name] = c.expected;
    EXPECT_EQ(records(), expected);

    // The backup copy is the old table, still readable.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("Sample.DBK")), path(QStringLiteral("Old.dat"))));
    EXPECT_EQ(records(QStringLiteral("Old")), expectedRecords());
}

TEST_F(StructureTest, ChangedTypesConvertOrFailWithoutHarm)
{
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    table.loadDefinitions();
    // Integer to string converts.
    table.fieldDefinitions()[findField(table.fieldDefinitions(), QStringLiteral("nCount"))] =
        FieldDef(QStringLiteral("nCount"), FieldType::String, 12);
    table.restructure(table.properties(), false);
    auto open = openTable(QStringLiteral("Sample"));
    // The first remaining record's integer nCount now reads as the string "4".
    EXPECT_EQ(open->fieldByName(QStringLiteral("nCount")), QVariant(QStringLiteral("4")));
    open->close();

    // Names to integers cannot convert: the table stays as it was.
    const QByteArray before = fileDigest(path(QStringLiteral("Sample.dat")));
    table.loadDefinitions();
    table.fieldDefinitions()[findField(table.fieldDefinitions(), QStringLiteral("sName"))] =
        FieldDef(QStringLiteral("sName"), FieldType::Integer);
    // Although the backup flag is true, the failure leaves no Sample.DBK or other extra file
    // behind.
    EXPECT_EQ(codeOf([&] { table.restructure(table.properties(), true); }), ErrorCode::FieldValueInvalid);
    EXPECT_EQ(fileDigest(path(QStringLiteral("Sample.dat"))), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("Sample.dat")});
}

TEST_F(StructureTest, RestructureOfAnOpenTableReopensIt)
{
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    table.setExclusive(true);
    table.open();
    table.loadDefinitions();
    table.fieldDefinitions() << FieldDef(QStringLiteral("fExtra"), FieldType::Boolean, 0, false, true);
    // Restructuring the exclusively open table reopens it, and the existing record shows the new
    // field's default.
    table.restructure(table.properties(), false);
    EXPECT_TRUE(table.isActive());
    EXPECT_EQ(table.fieldByName(QStringLiteral("fExtra")), QVariant(true));

    auto other = std::make_unique<LocalTable>(session);
    other->setDatabaseName(folder());
    other->setTableName(QStringLiteral("Sample"));
    other->loadDefinitions();
    // A second table object cannot restructure while the first holds the table exclusively, even
    // in the same session.
    EXPECT_EQ(codeOf([&] { other->restructure(other->properties(), false); }), ErrorCode::DatabaseInUse);
}

TEST_F(StructureTest, RepairRebuildsADamagedTableFromWhatIsReadable)
{
    {
        auto table = openTable(QStringLiteral("Sample"));
        table->startTransaction();
        // The 300 rows with 300-byte blobs make the file large enough for the assertion below of
        // more than 20 pages of 4096 bytes.
        for (int n = 0; n < 300; ++n)
            appendRow(*table, {{QStringLiteral("sName"), QStringLiteral("bulk %1").arg(n)},
                               {QStringLiteral("bData"), QByteArray(300, char(n))}});
        table->commit();
    }
    LocalTable table(session);
    table.setDatabaseName(folder());
    table.setTableName(QStringLiteral("Sample"));
    EXPECT_TRUE(table.checkIntegrity());
    // Repairing a sound table returns true and keeps no backup.
    EXPECT_TRUE(table.repair());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Sample.DBK"))));

    // Damage one page in the middle of the file.
    {
        QFile file(path(QStringLiteral("Sample.dat")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / 4096;
        ASSERT_GT(pages, 20);
        // Overwrites 200 bytes starting 100 bytes into the middle page.
        file.seek((pages / 2) * 4096 + 100);
        file.write(QByteArray(200, '\x33'));
    }
    EXPECT_FALSE(table.checkIntegrity());
    // repair returns false when it could not keep everything, leaves Sample.DBK, and the rebuilt
    // file passes the integrity check.
    EXPECT_FALSE(table.repair());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Sample.DBK"))));
    EXPECT_TRUE(table.checkIntegrity());
    auto repaired = openTable(QStringLiteral("Sample"));
    const int count = repaired->recordCount();
    EXPECT_GT(count, 250);
    // Before the damage there were 312 records: 11 sample rows, the null row and 300 bulk rows.
    // Fewer means some records were dropped, but most survived.
    EXPECT_LT(count, 312);
    // The auto-increment counter counts all 313 appends, including the deleted and the lost
    // records.
    EXPECT_EQ(table.properties(), [&] { TableProperties p = stored; p.lastAutoInc = 313; return p; }());

    // A file whose first page is gone cannot be repaired, and stays as it was.
    repaired->close();
    {
        QFile file(path(QStringLiteral("Sample.dat")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Zeroes the first 4096 bytes, since a newly opened file starts writing at offset 0.
        file.write(QByteArray(4096, '\0'));
    }
    const QByteArray before = fileDigest(path(QStringLiteral("Sample.dat")));
    // repair fails with WrongPassword here, and the digest check shows the file is left byte for
    // byte as it was.
    EXPECT_EQ(codeOf([&] { table.repair(); }), ErrorCode::WrongPassword);
    EXPECT_EQ(fileDigest(path(QStringLiteral("Sample.dat"))), before);
}

} // namespace
} // namespace zel::test
