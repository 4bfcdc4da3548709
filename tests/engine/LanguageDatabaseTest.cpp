// The language database's source format and the table built from it.
#include "tests/engine/TableFixture.h"

#include "engine/LanguageDatabase.h"

#include <QDir>
#include <QProcess>

namespace zel::test {
namespace {

TEST(LanguageSourceTest, RowsEscapesAndNulls)
{
    const QString text = QStringLiteral("# comment\n\n"
                                        "TFormA\tBtn\tCaption\t&OK\n"
                                        "TFormA\tRg\tItems\tOne\\nTwo\\t\\\\x\r\n"
                                        "TFormA\tLbl\tCaption\t\\N\n"
                                        "TFormA\tx\tFormCaption\t\n");
    const auto rows = parseLanguageSource(text, QStringLiteral("src"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].translation, QVariant(QStringLiteral("&OK")));
    EXPECT_EQ(rows[1].translation, QVariant(QStringLiteral("One\nTwo\t\\x")));
    EXPECT_FALSE(rows[2].translation.isValid());
    EXPECT_EQ(rows[3].translation, QVariant(QString()));
    EXPECT_TRUE(rows[3].translation.isValid());
}

TEST(LanguageSourceTest, BadLinesNameTheirLine)
{
    // Too few columns, too many columns, an empty form name, an unknown escape, and a trailing
    // backslash.
    const char* bad[] = {
        "TFormA\tBtn\tCaption",
        "TFormA\tBtn\tCaption\tx\ty",
        "\tBtn\tCaption\tx",
        "TFormA\tBtn\tCaption\tbad \\q escape",
        "TFormA\tBtn\tCaption\tends in \\",
    };
    for (const char* line : bad) {
        QString message;
        EXPECT_EQ(codeOf([&] {
                      parseLanguageSource(QStringLiteral("# x\n") + QString::fromUtf8(line), QStringLiteral("src"));
                  }, &message),
                  ErrorCode::InvalidDefinition)
            << line;
        EXPECT_TRUE(message.contains(QStringLiteral("src, line 2"))) << message.toStdString();
    }
}

// The shipped English database opens read-only in a session with no password, which matches its
// unencrypted property.
TEST(LanguageDatabaseTest, ShippedDatabaseReadsByFormInStoredOrder)
{
    const QString bin = qEnvironmentVariable("ZEL_BIN");
    ASSERT_FALSE(bin.isEmpty());
    Session session;
    LocalTable table(session);
    table.setTableName(QDir(bin).filePath(QStringLiteral("AdminEmpleadosZel_eng.dat")));
    table.setReadOnly(true);
    table.open();
    EXPECT_EQ(table.properties().encrypted, false);
    table.setFilter(QStringLiteral("sForm = 'TFormConexionServidor'"));
    table.setFiltered(true);
    ASSERT_GT(table.recordCount(), 3);
    // Within the form's records, the first in stored order is the form caption.
    EXPECT_EQ(table.fieldByName(QStringLiteral("sCampo")).toString(), QStringLiteral("FormCaption"));
    for (const char* column : {"sForm", "sControl", "sCampo", "sTraduccion"})
        EXPECT_TRUE(table.hasField(QString::fromUtf8(column))) << column;
}

TEST(LanguageDatabaseTest, ToolReplacesTheDatabaseAndRefusesBadSources)
{
    QTemporaryDir dir;
    const QString zeltool = QDir(qEnvironmentVariable("ZEL_BIN")).filePath(QStringLiteral("zeltool"));
    const QString source = dir.filePath(QStringLiteral("lang.txt"));
    const QString out = dir.filePath(QStringLiteral("Lang_eng.dat"));
    auto writeSource = [&](const QByteArray& text) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // Two rows with the same form, control and property: one with text, one with a null
    // translation.
    writeSource("TFormA\tBtn\tCaption\tOne\nTFormA\tBtn\tCaption\t\\N\n");
    EXPECT_EQ(QProcess::execute(zeltool, {QStringLiteral("langdb"), source, out}), 0);
    writeSource("TFormB\tBtn\tCaption\tTwo\n");
    // A second build replaces the output instead of adding to it, so only the TFormB row remains.
    EXPECT_EQ(QProcess::execute(zeltool, {QStringLiteral("langdb"), source, out}), 0);
    {
        Session session;
        LocalTable table(session);
        table.setTableName(out);
        table.open();
        ASSERT_EQ(table.recordCount(), 1);
        EXPECT_EQ(table.fieldByName(QStringLiteral("sTraduccion")).toString(), QStringLiteral("Two"));
    }
    const QByteArray before = fileDigest(out);
    writeSource("TFormB\tBtn\tCaption\n");
    // A three-column line makes the tool exit 1. The previous database is left byte-for-byte
    // unchanged, and the folder holds only the source and the output.
    EXPECT_EQ(QProcess::execute(zeltool, {QStringLiteral("langdb"), source, out}), 1);
    EXPECT_EQ(fileDigest(out), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
} // namespace zel::test
