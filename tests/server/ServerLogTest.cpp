// The tail of the server's log: read from the end of the file and of the
// rotated ones within a byte budget, and the administration request that
// hands it to the console.

#include "dbserver/ServerLog.h"
#include "tests/server/ServerProcess.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::protocol;
using zel::server::ServerLog;
using zeltest::codeOf;
using zeltest::ServerProcess;

namespace {

// Writes the bytes over any earlier content. The ASSERT macros return only from this helper, so a
// failed write is reported but the calling loop goes on to its next case.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One row of the tail() table: the current log and its first rotated file, the line and byte
// limits passed to tail(), and the lines expected, oldest first.
struct TailCase {
    const char* name;
    QByteArray current;  // <log>
    QByteArray rotated;  // <log>.1; not written when empty
    int maxLines;
    qint64 maxBytes;
    QByteArrayList expected; // UTF-8
};

} // namespace

TEST(ServerLogTail, ReadsTheLastLinesWithinItsBudget)
{
    // Worked rows: with 3 lines asked, the current file gives c and d and the rotated one adds
    // only its last line, b. With a 4-byte budget, the current file's 4 bytes use it all, so the
    // rotated file is never opened although 10 lines were asked. In the byte-budget row the file
    // is 24 bytes and the last 13 are exactly the lines second and third.
    const std::vector<TailCase> cases = {
        {"missing file", {}, {}, 10, 1000, {}},
        {"last lines of one file", "a\nb\nc\nd\n", {}, 2, 1000, {"c", "d"}},
        {"fewer lines than asked", "a\nb\n", {}, 10, 1000, {"a", "b"}},
        {"unfinished last line kept", "a\nb", {}, 10, 1000, {"a", "b"}},
        {"empty lines skipped", "a\n\n\nb\n", {}, 10, 1000, {"a", "b"}},
        {"rotated file continues the history", "c\nd\n", "a\nb\n", 3, 1000, {"b", "c", "d"}},
        {"rotated file not read when the current one is enough", "c\nd\n", "a\nb\n", 2, 1000, {"c", "d"}},
        {"byte budget drops the cut line", "first line\nsecond\nthird\n", {}, 10, 13, {"second", "third"}},
        {"byte budget spent on the current file", "c\nd\n", "a\nb\n", 10, 4, {"c", "d"}},
        {"invalid UTF-8 replaced", "ok\n\xff\xfe bad\n", {}, 10, 1000, {"ok", "\xef\xbf\xbd\xef\xbf\xbd bad"}},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder, so no file from an earlier row can be read as a rotated
        // one.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("server.log"));
        // An empty field means no file is created, which is how the missing-file row gets no log
        // at all.
        if (!c.current.isEmpty())
            writeFile(path, c.current);
        if (!c.rotated.isEmpty())
            writeFile(path + QStringLiteral(".1"), c.rotated);
        ServerLog log(path);
        // The expected bytes are decoded as UTF-8 so that the replacement row compares as text,
        // the same way tail() returns it.
        QStringList expected;
        for (const QByteArray& line : c.expected)
            expected.append(QString::fromUtf8(line));
        EXPECT_EQ(log.tail(c.maxLines, c.maxBytes), expected);
    }
}

TEST(ServerLogTail, ReadsOnlyTheEndOfALargeLog)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray line(99, 'x');
        // Every line is 100 bytes with its newline, so the file holds about 20 MB before its short
        // last line.
        for (int i = 0; i < 200000; ++i) // 20 MB
            file.write(line + '\n');
        file.write("the last one\n");
    }
    // A single line longer than the longest shown is cut.
    ServerLog log(path);
    // The 65536-byte budget, less the 13 bytes of the last line, holds at most 655 whole lines of
    // 100 bytes, hence the bound of 655 + 1 below.
    const QStringList lines = log.tail(kMaxLogLines, 64 << 10);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("the last one"));
    EXPECT_LE(lines.size(), (64 << 10) / 100 + 1);

    // The same ServerLog object is reused after the file is rewritten, so tail() must read the
    // file as it is at each call. The line is all ASCII, so its cut length in characters equals
    // its length in bytes.
    writeFile(path, QByteArray(ServerLog::kLongestLine * 2, 'y') + '\n');
    const QStringList cut = log.tail(10, kMaxLogBytes);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].size(), ServerLog::kLongestLine);
}

TEST(ServerLogTail, FollowsTheWritesAndTheRotation)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.log"));
    // A 200-byte limit with 3 rotated files, as in the rotation test of the state suite, so 20
    // writes spill into the rotated file.
    ServerLog log(path, 200, 3);
    for (int i = 0; i < 20; ++i)
        log.write(QStringLiteral("event %1").arg(i));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".1")));
    const QStringList lines = log.tail(6, kMaxLogBytes);
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" event %1").arg(14 + i))) << lines[i].toStdString();
}

TEST(ServerLog, WritesEveryLineWithItsControlCharactersEscaped)
{
    const struct {
        const char* name;
        QString line;
        QByteArray written; // after the time
    } cases[] = {
        {"plain text", QStringLiteral("Login of ana from 10.0.0.1"), "Login of ana from 10.0.0.1"},
        {"a line break and a forged line", QStringLiteral("x\n2020-01-01T00:00:00.000 Server stopped"),
         "x\\n2020-01-01T00:00:00.000 Server stopped"},
        {"carriage return and tab", QStringLiteral("a\rb\tc"), "a\\rb\\tc"},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "a\\0b"},
        {"other controls", QStringLiteral("\x1b[2J\x7f"), "\\x1b[2J\\x7f"},
        {"separators and direction marks", QString(QChar(0x2028)) + QChar(0x202e) + QChar(0x85),
         "\\u2028\\u202e\\u0085"},
        {"a backslash", QStringLiteral("C:\\x\\n"), "C:\\\\x\\\\n"},
        {"letters beyond ASCII kept", QStringLiteral("Añadido: Müller"), "A\xc3\xb1" "adido: M\xc3\xbc" "ller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("server.log"));
        ServerLog log(path);
        log.write(c.line);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A single newline shows that an embedded line break cannot start a second, forged entry.
        EXPECT_EQ(bytes.count('\n'), 1);
        // Everything after the first space is the logged text, so the time written before it must
        // contain no space.
        EXPECT_EQ(bytes.mid(bytes.indexOf(' ') + 1), c.written + '\n');
    }
}

TEST(ServerLogRequest, AdministratorsReadTheLogWithinBounds)
{
    ServerProcess server;
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    // A freshly started server has logged its first start, so 50 lines are enough to find that
    // text.
    const QStringList lines = admin->GetRemoteLog(50);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("First start")));
    EXPECT_EQ(admin->GetRemoteLog(1).size(), 1);
    // A one-line request must give the newest line, the same one that ends the 50-line answer.
    EXPECT_EQ(admin->GetRemoteLog(1), lines.mid(lines.size() - 1));

    struct Bounds {
        const char* name;
        int32_t lines;
        int32_t bytes;
    };
    // Every bound outside the accepted range is refused: zero or negative lines, more than
    // kMaxLogLines, no bytes, or more than kMaxLogBytes.
    for (const Bounds& b : {Bounds{"no lines", 0, 1000}, Bounds{"negative lines", -1, 1000},
                            Bounds{"too many lines", kMaxLogLines + 1, 1000}, Bounds{"no bytes", 10, 0},
                            Bounds{"too many bytes", 10, kMaxLogBytes + 1}}) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(codeOf([&] { admin->GetRemoteLog(b.lines, b.bytes); }), codes::InvalidValue);
    }
    // The session goes on after a refusal.
    EXPECT_FALSE(admin->GetRemoteLog(kMaxLogLines, kMaxLogBytes).isEmpty());

    // The main port with an administrator's credentials: the login works, but the log request is
    // refused there.
    auto data = server.session(false, QString::fromLatin1(kFirstConnectionUser), server.adminPassword());
    data->Open();
    EXPECT_EQ(codeOf([&] { data->GetRemoteLog(10); }), codes::NotAuthorised);

    // A user who is no administrator never reaches the request: the port refuses his login.
    admin->AddRemoteUser(QStringLiteral("clerk"), QStringLiteral("clerk123"), QString(), false, 1);
    auto clerk = server.session(true, QStringLiteral("clerk"), QStringLiteral("clerk123"));
    // The value only needs to be a non-zero error code, since the refusal happens at login.
    EXPECT_NE(codeOf([&] { clerk->Open(); }), 0);
    EXPECT_FALSE(clerk->Active());
    EXPECT_FALSE(server.logText().isEmpty());
}

TEST(ServerLogRequest, CommandLineClientPrintsTheLastLines)
{
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const QStringList login = {QStringLiteral("admin"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(server.adminPort()), QStringLiteral("--user"),
                               QString::fromLatin1(kFirstConnectionUser), QStringLiteral("--password"),
                               server.adminPassword()};
    QString out;
    ASSERT_EQ(zeltest::runZeltool(login + QStringList{QStringLiteral("log")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("First start"))) << out.toStdString();
    ASSERT_EQ(zeltest::runZeltool(login + QStringList{QStringLiteral("log"), QStringLiteral("1")}, &out), 0);
    // A one-line request prints exactly one line.
    EXPECT_EQ(out.count(u'\n'), 1) << out.toStdString();
    // Zero, a count above what the client accepts, and text that is no number each end with exit
    // status 2.
    for (const char* bad : {"0", "10001", "many"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(zeltest::runZeltool(login + QStringList{QStringLiteral("log"), QString::fromLatin1(bad)}, &out), 2);
    }
}
