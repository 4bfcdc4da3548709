// zeltool user and admin against the real server: how long user holds its
// session, and where the password comes from (option, credentials file,
// prompt on a terminal).
#include "tests/server/ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using zeltest::kAdmin;
using zeltest::runZeltool;
using zeltest::ServerProcess;

// One server for the whole suite, as in the other zeltool tests; each test logs in on it with the
// administrator account.
class ZeltoolLogin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new ServerProcess;
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    static QStringList userLogin()
    {
        // user --port P on the main port; each test adds the account options.
        return {QStringLiteral("user"), QStringLiteral("--port"), QString::number(server_->mainPort())};
    }

    static ServerProcess* server_;
};

ServerProcess* ZeltoolLogin::server_ = nullptr;

// A pseudo-terminal for a child's standard input: what is typed on it, and
// what the terminal showed back.
class Terminal {
public:
    // Opens a pseudo-terminal master with O_NOCTTY so it does not become this process's
    // controlling terminal. The slave path is known only after grantpt and unlockpt succeed; if
    // any step fails slave_ stays empty, which each test asserts against. The master is made
    // non-blocking so shown() reads only what is already there.
    Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                slave_ = QString::fromLocal8Bit(name);
        if (master_ >= 0)
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal()
    {
        // Only a master that opened is closed.
        if (master_ >= 0)
            ::close(master_);
    }
    // Copies would close the same descriptor twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether the terminal echoes what is typed.
    bool echoes() const
    {
        termios settings{};
        // Reads the line settings through the master; false also when tcgetattr fails.
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // The path a child opens as its terminal; empty when none could be made.
    QString slave() const { return slave_; }
    // True only when every byte went out in one write.
    bool type(const QByteArray& keys) const { return ::write(master_, keys.constData(), size_t(keys.size())) == keys.size(); }
    // What the terminal has shown so far.
    QByteArray shown()
    {
        // Drains the master until read returns 0 or -1 (nothing waiting, since it does not block)
        // and keeps everything in shown_, so each call returns all output since the terminal was
        // made.
        char block[256];
        for (ssize_t n; (n = ::read(master_, block, sizeof block)) > 0;)
            shown_.append(block, qsizetype(n));
        return shown_;
    }

private:
    int master_;
    QString slave_;
    QByteArray shown_;
};

// Writes the content, then sets the permissions; false if the open, a short write or the
// permission change fails.
bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.setPermissions(permissions);
}

// Without --hold, or with a number of seconds, the command logs in, prints
// the session, logs out and ends by itself.
TEST_F(ZeltoolLogin, UserEndsByItselfUnlessHeldForever)
{
    // No --hold, a hold of 0 seconds and one of 0.2 seconds: each must end by itself with status
    // 0.
    for (const QStringList& hold : {QStringList{}, QStringList{QStringLiteral("--hold"), QStringLiteral("0")},
                                    QStringList{QStringLiteral("--hold"), QStringLiteral("0.2")}}) {
        SCOPED_TRACE(hold.join(u' ').toStdString());
        QString out, err;
        EXPECT_EQ(runZeltool(userLogin() + QStringList{QStringLiteral("--user"), kAdmin, QStringLiteral("--password"),
                                                       server_->adminPassword()}
                                 + hold,
                             &out, &err),
                  0)
            << err.toStdString();
        // The session line ends in " open" and the last output is "session closed".
        EXPECT_TRUE(out.contains(QLatin1String(" open\n")) && out.endsWith(QLatin1String("session closed\n")))
            << out.toStdString();
    }
}

TEST_F(ZeltoolLogin, UserHeldForeverLogsOutWhenTerminated)
{
    // Gives the child a known-servers file of its own in a temporary folder.
    QTemporaryDir keys;
    QProcess user;
    user.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
               userLogin()
                   + QStringList{QStringLiteral("--user"), kAdmin, QStringLiteral("--password"),
                                 server_->adminPassword(), QStringLiteral("--hold"), QStringLiteral("forever"),
                                 QStringLiteral("--known-servers"), keys.filePath(QStringLiteral("known_servers"))});
    QString out;
    // Polls every 100 ms until the session is printed open or the child ends; the next assert
    // tells the two apart.
    ASSERT_TRUE(zeltest::waitUntil([&] {
        user.waitForReadyRead(100);
        out += QString::fromUtf8(user.readAllStandardOutput());
        return out.contains(QLatin1String(" open\n")) || user.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(user.state(), QProcess::Running) << out.toStdString();
    // The held session is the server's one connected session.
    EXPECT_EQ(server_->admin()->GetRemoteConnectedSessionCount(), 1);
    // terminate sends SIGTERM; zeltool must still log out, print "session closed" and exit with 0.
    user.terminate();
    ASSERT_TRUE(user.waitForFinished(10000));
    out += QString::fromUtf8(user.readAllStandardOutput());
    EXPECT_EQ(user.exitCode(), 0);
    EXPECT_TRUE(out.endsWith(QLatin1String("session closed\n"))) << out.toStdString();
}

// --credentials FILE gives user and admin the user name and password; a file
// others can read, or one that is no regular file, is refused before any login.
TEST_F(ZeltoolLogin, CredentialsFileGivesUserAndPassword)
{
    QTemporaryDir dir;
    // Read and write for the owner only, mode 600.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QByteArray good = (kAdmin + u'\n' + server_->adminPassword() + u'\n').toUtf8();
    const struct {
        const char* name;
        const char* request;  // admin's request, or nothing for user
        QByteArray content;   // nothing for a FIFO; absent for a missing file
        QFile::Permissions permissions;
        QStringList more;
        int status;
        const char* said;
    } cases[] = {
        {"user, mode 600", nullptr, good, ownerOnly, {}, 0, "session closed"},
        {"admin, mode 600", "uptime", good, ownerOnly, {}, 0, ""},
        {"CRLF lines, no final newline", nullptr, (kAdmin + QStringLiteral("\r\n") + server_->adminPassword()).toUtf8(), ownerOnly,
         {}, 0, "session closed"},
        {"wrong password", nullptr, (kAdmin + QStringLiteral("\nnot-it\n")).toUtf8(), ownerOnly, {}, 1, "11"},
        {"readable by others", nullptr, good, ownerOnly | QFile::ReadOther, {}, 1, "is open to other users (mode 604)"},
        {"writable by the group", "uptime", good, ownerOnly | QFile::WriteGroup, {}, 1, "is open to other users"},
        {"one line only", nullptr, kAdmin.toUtf8(), ownerOnly, {}, 1, "the user name on its first line"},
        {"missing", nullptr, "-", {}, {}, 1, "does not exist"},
        {"a FIFO", nullptr, {}, ownerOnly, {}, 1, "is not a regular file"},
        {"with --password", nullptr, good, ownerOnly, {QStringLiteral("--password"), QStringLiteral("x")}, 2,
         "leave out --user and --password"},
        {"with --user", "uptime", good, ownerOnly, {QStringLiteral("--user"), kAdmin}, 2,
         "leave out --user and --password"},
    };
    // Each case gets its own file, named 1, 2, ... in turn.
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::number(++made));
        // Empty content means a FIFO of mode 600; "-" means no file is made, so file 8 of the
        // missing case never exists.
        if (c.content.isEmpty()) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (c.content != "-") {
            // Permissions are set after the write; ownerOnly | ReadOther is 0600 | 0004, the mode
            // 604 the refusal names.
            ASSERT_TRUE(writeFile(file, c.content, c.permissions));
        }
        // A case with a request runs admin on the administration port without --user, otherwise
        // user on the main port; the credentials file supplies the account.
        const QStringList login =
            c.request ? QStringList{QStringLiteral("admin"), QStringLiteral("--port"), QString::number(server_->adminPort()),
                                    QString::fromLatin1(c.request)}
                      : userLogin();
        QString out, err;
        EXPECT_EQ(runZeltool(login + QStringList{QStringLiteral("--credentials"), file} + c.more, &out, &err), c.status)
            << err.toStdString();
        // The expected text is looked for in stdout and stderr together; the empty text of the
        // admin case matches any output.
        EXPECT_TRUE((out + err).contains(QLatin1String(c.said))) << (out + err).toStdString();
    }
}

// On a terminal, with neither --password nor --credentials, the password is
// asked for and read with echo off.
TEST_F(ZeltoolLogin, PasswordIsAskedForOnATerminalWithoutEcho)
{
    // Each case runs with a pseudo-terminal as stdin and neither --password nor --credentials, so
    // zeltool has to prompt.
    const struct {
        const char* name;
        QStringList command;
        QString password;
        int status;
    } cases[] = {
        {"admin, right password",
         {QStringLiteral("admin"), QStringLiteral("--port"), QString::number(server_->adminPort()),
          QStringLiteral("--user"), kAdmin, QStringLiteral("uptime")},
         server_->adminPassword(),
         0},
        {"user, right password", userLogin() + QStringList{QStringLiteral("--user"), kAdmin}, server_->adminPassword(), 0},
        {"user, wrong password", userLogin() + QStringList{QStringLiteral("--user"), kAdmin},
         QStringLiteral("not-the-password"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new terminal per case, so echo state and shown output of one case do not carry into
        // the next.
        Terminal terminal;
        ASSERT_FALSE(terminal.slave().isEmpty());
        QTemporaryDir keys;
        QProcess zeltool;
        // Only stdin is the terminal; stdout and stderr stay pipes that the test reads.
        zeltool.setStandardInputFile(terminal.slave());
        zeltool.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
                      c.command + QStringList{QStringLiteral("--known-servers"), keys.filePath(QStringLiteral("k"))});
        QString err;
        // Waits for the prompt "Password for ", the user name and ": " on stderr, or for the child
        // to end early.
        ASSERT_TRUE(zeltest::waitUntil([&] {
            zeltool.waitForReadyRead(100);
            err += QString::fromUtf8(zeltool.readAllStandardError());
            return err.contains(QStringLiteral("Password for ") + kAdmin + QStringLiteral(": "))
                   || zeltool.state() == QProcess::NotRunning;
        })) << err.toStdString();
        ASSERT_EQ(zeltool.state(), QProcess::Running) << err.toStdString();
        // Types the password and Enter on the terminal.
        ASSERT_TRUE(terminal.type(c.password.toUtf8() + '\n'));
        ASSERT_TRUE(zeltool.waitForFinished(20000));
        err += QString::fromUtf8(zeltool.readAllStandardError());
        EXPECT_EQ(zeltool.exitCode(), c.status) << err.toStdString();
        // The Enter typed still shows; the password does not.
        EXPECT_TRUE(terminal.shown().contains('\n'));
        // With echo off the typed password never reaches the terminal's output; after exit echo
        // must be back on.
        EXPECT_FALSE(terminal.shown().contains(c.password.toUtf8())) << terminal.shown().toStdString();
        EXPECT_TRUE(terminal.echoes());
    }
}

// Stopped at the prompt (Ctrl+C, SIGTERM), zeltool leaves the terminal echoing again.
TEST_F(ZeltoolLogin, StoppedAtThePromptTheTerminalEchoesAgain)
{
    // Echo must come back whether zeltool is stopped at the prompt by SIGINT or by SIGTERM.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Terminal terminal;
        ASSERT_FALSE(terminal.slave().isEmpty());
        QProcess zeltool;
        zeltool.setStandardInputFile(terminal.slave());
        zeltool.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
                      userLogin() + QStringList{QStringLiteral("--user"), kAdmin});
        QString err;
        ASSERT_TRUE(zeltest::waitUntil([&] {
            zeltool.waitForReadyRead(100);
            err += QString::fromUtf8(zeltool.readAllStandardError());
            return err.contains(QLatin1String("Password for ")) || zeltool.state() == QProcess::NotRunning;
        })) << err.toStdString();
        // Echo is off at the prompt, so the later check shows a real restore.
        ASSERT_FALSE(terminal.echoes());
        ASSERT_TRUE(zeltest::signalChild(zeltool, signal));
        ASSERT_TRUE(zeltool.waitForFinished(10000));
        // The child is ended by the signal itself, so Qt reports a crash exit, yet echo must be on
        // again.
        EXPECT_EQ(zeltool.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(terminal.echoes());
    }
}

} // namespace
