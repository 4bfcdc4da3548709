/*
 * Gives each engine test a temporary folder and a Session that holds the test password. Helpers
 * build a field list covering every field type, derive varied sample rows from a number, and hash
 * a file's bytes. After SetUp runs, a test calls create to write a table into folder(), openTable
 * to get its own open LocalTable on that table, and appendRow to add records, usually built with
 * sampleValues. The folder and the session are the only state the helpers share.
 */
#pragma once
// Shared set-up of the engine tests: a fresh folder, a session holding the test
// password, and a table with one field of every type.

#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "tests/engine/CodeOf.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>

namespace zel::test {

// The same value is added to the session in SetUp and is written as the password of every table
// that create encrypts or that encrypted() describes.
inline const QString Password = QStringLiteral("s3cret-Pw");

// Only the string field carries a third value, 20. The auto-increment Id has no entry in
// sampleValues, so rows appended from it never set Id.
inline QList<FieldDef> allTypeFields()
{
    return {
        {QStringLiteral("Id"), FieldType::AutoInc},
        {QStringLiteral("sName"), FieldType::String, 20},
        {QStringLiteral("mNotes"), FieldType::Memo},
        {QStringLiteral("fFlag"), FieldType::Boolean},
        {QStringLiteral("nCount"), FieldType::Integer},
        {QStringLiteral("xAmount"), FieldType::Float},
        {QStringLiteral("dDay"), FieldType::Date},
        {QStringLiteral("tHour"), FieldType::Time},
        {QStringLiteral("dtStamp"), FieldType::DateTime},
        {QStringLiteral("bData"), FieldType::Blob},
    };
}

// One sample value per field of allTypeFields() (auto-increment excluded), varied by n.
inline QVariantMap sampleValues(int n)
{
    // For n = 2 the values are fFlag true, nCount 11, xAmount 2.6, dDay 2020-01-27, tHour
    // 08:32:17.250 and dtStamp 2019-07-01 02:00:00.005, because 7202 seconds carry past midnight.
    // The blob literal is split so that \xff is not read together with the b after it, and the
    // explicit length 7 keeps the leading zero byte.
    return {
        {QStringLiteral("sName"), QStringLiteral("Name %1 ñ'\"").arg(n)},
        {QStringLiteral("mNotes"), QStringLiteral("Line one\nline two %1").arg(n)},
        {QStringLiteral("fFlag"), n % 2 == 0},
        {QStringLiteral("nCount"), n * 7 - 3},
        {QStringLiteral("xAmount"), n * 1.25 + 0.1},
        {QStringLiteral("dDay"), QDate(2020, 1, 1).addDays(n * 13)},
        {QStringLiteral("tHour"), QTime(8, 30, 15, 250).addSecs(n * 61)},
        {QStringLiteral("dtStamp"), QDateTime(QDate(2019, 6, 30), QTime(23, 59, 58, 5)).addSecs(n * 3601)},
        {QStringLiteral("bData"), QByteArray("\x00\x01\xff" "blob", 7) + QByteArray::number(n)},
    };
}

// Returns an empty array when the file cannot be opened, so two unreadable paths compare equal.
// Otherwise it returns the SHA-256 of the whole content.
inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

using zeltest::codeOf;

// Google Test builds a new fixture object for each test, so every test gets its own folder and
// session.
class TableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp ends the test before its body runs if the temporary folder
        // could not be made.
        ASSERT_TRUE(dir.isValid());
        session.addPassword(Password);
        session.setLockRetryCount(0);
        session.setLockWaitTime(0);
    }

    QString folder() const { return dir.path(); }

    TableProperties encrypted() const
    {
        TableProperties properties;
        properties.encrypted = true;
        properties.password = Password;
        return properties;
    }

    // Creates the table with these definitions (and the test password).
    void create(const QString& name, const QList<FieldDef>& fields, const QList<IndexDef>& indexes = {},
                TableProperties properties = {}, bool encrypt = true)
    {
        // The LocalTable is a local that is destroyed when create returns, so tests reach the new
        // table afterwards through openTable.
        LocalTable table(session);
        table.setDatabaseName(folder());
        table.setTableName(name);
        table.fieldDefinitions() = fields;
        table.indexDefinitions() = indexes;
        // With encrypt true, the caller's encrypted and password fields are overwritten. Passing
        // false is the only way to create a table with the given properties as they are, for
        // example an unencrypted one.
        if (encrypt) {
            properties.encrypted = true;
            properties.password = Password;
        }
        table.createTable(properties);
    }

    // The exclusive flag is set before open so that it applies to this opening. The caller owns
    // the returned table and decides when it is destroyed.
    std::unique_ptr<LocalTable> openTable(const QString& name, bool exclusive = false)
    {
        auto table = std::make_unique<LocalTable>(session);
        table->setDatabaseName(folder());
        table->setTableName(name);
        table->setExclusive(exclusive);
        table->open();
        return table;
    }

    // QVariantMap keeps its keys sorted, so the fields are set in alphabetical key order between
    // append and post.
    void appendRow(LocalTable& table, const QVariantMap& values)
    {
        table.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            table.setFieldValue(it.key(), it.value());
        table.post();
    }

    // dir is declared before session, so the session is destroyed first and the folder is removed
    // last.
    QTemporaryDir dir;
    Session session{QStringLiteral("Test")};
};

} // namespace zel::test
