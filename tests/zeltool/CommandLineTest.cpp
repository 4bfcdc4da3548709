// zeltool's command line: every command's --help, its refusals of bad
// arguments, and the command list the README shows.
#include "tests/server/ServerProcess.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using zeltest::runZeltool;

// The exit status zeltool returns for a usage error, as opposed to 0 for success.
constexpr int kBadUsage = 2;

// The twelve commands. CommandList requires `zeltool --help` to print exactly this many usage
// lines.
const char* const kCommands[] = {"demo",  "init",   "langdb", "user",       "admin",      "backup",
                                 "restore", "info", "verify", "check",     "backup-now", "restore-now"};

// The usage lines of the README's command list.
QStringList readmeUsageLines()
{
    // If the README cannot be read, the empty list returned makes the comparison with zeltool's
    // list fail.
    QFile readme(QStringLiteral(ZEL_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("## Without the console"));
    // Finds the first text code block after the heading. The closing fence is searched from begin
    // + 7, the newline of the opening fence, so the opening backticks are never matched again. The
    // block's text starts at begin + 8, just after that newline.
    const qsizetype begin = text.indexOf(QStringLiteral("```text\n"), section);
    const qsizetype end = text.indexOf(QStringLiteral("```"), begin + 7);
    // A missing heading, opening fence or closing fence gives an empty list.
    if (section < 0 || begin < 0 || end < 0)
        return {};
    return text.mid(begin + 8, end - begin - 8).split(u'\n', Qt::SkipEmptyParts);
}

// The usage lines `zeltool --help` prints, without their indent.
QStringList listedUsageLines(const QString& help)
{
    // Usage lines are the lines indented by two spaces before "zeltool ". mid(2) drops that
    // indent, so the lines compare equal to the README's.
    QStringList lines;
    for (const QString& line : help.split(u'\n'))
        if (line.startsWith(QLatin1String("  zeltool ")))
            lines.append(line.mid(2));
    return lines;
}

class EveryCommand : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryCommand, HelpPrintsItsUsageLineAndExitsZero)
{
    const QString command = QString::fromLatin1(GetParam());
    QString out;
    QString err;
    ASSERT_EQ(runZeltool({QStringLiteral("--help")}, &out), 0);
    const QStringList listed = listedUsageLines(out);
    // Matches "zeltool X" exactly, or "zeltool X " followed by arguments. The trailing space keeps
    // "backup" from matching "backup-now".
    const auto usage = std::find_if(listed.begin(), listed.end(), [&](const QString& line) {
        return line == QStringLiteral("zeltool ") + command
               || line.startsWith(QStringLiteral("zeltool ") + command + u' ');
    });
    ASSERT_NE(usage, listed.end()) << out.toStdString();
    // Both spellings must print "usage: " followed by the same usage line as the global help,
    // mention --help, exit with status 0, and write nothing to the error output.
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        EXPECT_EQ(runZeltool({command, QString::fromLatin1(help)}, &out, &err), 0) << err.toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("usage: ") + *usage + u'\n')) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--help"))) << out.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
}

TEST_P(EveryCommand, UnknownOptionIsABadUsageNamingIt)
{
    const QString command = QString::fromLatin1(GetParam());
    QString out;
    QString err;
    // An unknown option must give the usage status, an error naming the command and the option,
    // the command's usage line, and nothing on standard output.
    EXPECT_EQ(runZeltool({command, QStringLiteral("--no-such-option")}, &out, &err), kBadUsage);
    EXPECT_TRUE(err.contains(QStringLiteral("zeltool %1: unknown option --no-such-option").arg(command)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("usage: zeltool ") + command)) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Zeltool, EveryCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) {
                             // Test names are built from the command with its dashes removed:
                             // "backup-now" becomes "backupnow".
                             return QString::fromLatin1(info.param).remove(u'-').toStdString();
                         });

TEST(CommandList, TheReadmeListsTheUsageLinesZeltoolPrints)
{
    QString out;
    QString err;
    ASSERT_EQ(runZeltool({QStringLiteral("--help")}, &out, &err), 0) << err.toStdString();
    const QStringList listed = listedUsageLines(out);
    // The README must list the same lines in the same order.
    EXPECT_EQ(listed.size(), std::size(kCommands));
    EXPECT_EQ(listed, readmeUsageLines()) << out.toStdString();

    // Alone, or with a command it does not know, zeltool shows the same list as a bad usage.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("nonsense")}}) {
        EXPECT_EQ(runZeltool(args, nullptr, &err), kBadUsage);
        EXPECT_EQ(listedUsageLines(err), listed) << err.toStdString();
    }
    // `err` here holds the output of the last run, the one with "nonsense".
    EXPECT_TRUE(err.contains(QStringLiteral("unknown command nonsense"))) << err.toStdString();
}

// Bad arguments the commands share the checks for: each is refused with the
// usage status and a message naming what is wrong, before anything is done.
TEST(BadArguments, AreRefusedWithTheUsageStatusAndTheirReason)
{
    // Each case gives a trace name, the arguments to run, and a piece of text the error output
    // must contain.
    const struct {
        const char* name;
        QStringList args;
        const char* said;
    } cases[] = {
        {"a missing argument", {QStringLiteral("langdb"), QStringLiteral("source.txt")},
         "a source and an output file are needed"},
        {"one argument too many", {QStringLiteral("info"), QStringLiteral("a.bck"), QStringLiteral("b.bck")},
         "an archive is needed"},
        {"a missing value", {QStringLiteral("verify"), QStringLiteral("a.bck"), QStringLiteral("--key")},
         "--key"},
        {"a login without --port", {QStringLiteral("user"), QStringLiteral("--user"), QStringLiteral("u")},
         "--port P is needed"},
        {"a port out of range",
         {QStringLiteral("admin"), QStringLiteral("--port"), QStringLiteral("70000"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("uptime")},
         "bad value for --port"},
        {"a compression level out of range",
         {QStringLiteral("user"), QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("--compression"), QStringLiteral("10")},
         "bad value for --compression"},
        {"a hold that is no number of seconds",
         {QStringLiteral("user"), QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("--hold"), QStringLiteral("nan")},
         "bad value for --hold"},
        {"an account option with another request",
         {QStringLiteral("admin"), QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--user"),
          QStringLiteral("u"), QStringLiteral("uptime"), QStringLiteral("--admin")},
         "--admin goes with adduser and modifyuser"},
        {"a locale that is not a number", {QStringLiteral("check"), QStringLiteral("."), QStringLiteral("--locale"),
                                           QStringLiteral("fr")},
         "bad value for --locale"},
        {"init without a folder", {QStringLiteral("init"), QStringLiteral("--port"), QStringLiteral("1")},
         "a folder is needed"},
        {"init on port 0", {QStringLiteral("init"), QStringLiteral("."), QStringLiteral("--admin-port"),
                            QStringLiteral("0")},
         "bad value for --admin-port"},
        {"backup-now without --to",
         {QStringLiteral("backup-now"), QStringLiteral("."), QStringLiteral("--credentials"), QStringLiteral("c")},
         "--to FOLDER is needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        QString err;
        EXPECT_EQ(runZeltool(c.args, &out, &err), kBadUsage) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
        // The error output must also carry the usage line of the command that was run, the first
        // argument, and standard output must stay empty.
        EXPECT_TRUE(err.contains(QStringLiteral("usage: zeltool ") + c.args.constFirst())) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

} // namespace
