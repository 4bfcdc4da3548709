// zeltool user and admin against the real server: how long user holds its
// session, and where the password comes from (option, credentials file,
// prompt on a terminal).
#include "tests/server/ServerProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zeltest::kAdmin;
using zeltest::runZeltool;
using zeltest::ServerProcess;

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
        return {QStringLiteral("user"), QStringLiteral("--port"), QString::number(server_->mainPort())};
    }

    static ServerProcess* server_;
};

ServerProcess* ZeltoolLogin::server_ = nullptr;

// Without --hold, or with a number of seconds, the command logs in, prints
// the session, logs out and ends by itself.
TEST_F(ZeltoolLogin, UserEndsByItselfUnlessHeldForever)
{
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
        EXPECT_TRUE(out.contains(QLatin1String(" open\n")) && out.endsWith(QLatin1String("session closed\n")))
            << out.toStdString();
    }
}

TEST_F(ZeltoolLogin, UserHeldForeverLogsOutWhenTerminated)
{
    QTemporaryDir keys;
    QProcess user;
    user.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
               userLogin()
                   + QStringList{QStringLiteral("--user"), kAdmin, QStringLiteral("--password"),
                                 server_->adminPassword(), QStringLiteral("--hold"), QStringLiteral("forever"),
                                 QStringLiteral("--known-servers"), keys.filePath(QStringLiteral("known_servers"))});
    QString out;
    ASSERT_TRUE(zeltest::waitUntil([&] {
        user.waitForReadyRead(100);
        out += QString::fromUtf8(user.readAllStandardOutput());
        return out.contains(QLatin1String(" open\n")) || user.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(user.state(), QProcess::Running) << out.toStdString();
    EXPECT_EQ(server_->admin()->GetRemoteConnectedSessionCount(), 1);
    user.terminate();
    ASSERT_TRUE(user.waitForFinished(10000));
    out += QString::fromUtf8(user.readAllStandardOutput());
    EXPECT_EQ(user.exitCode(), 0);
    EXPECT_TRUE(out.endsWith(QLatin1String("session closed\n"))) << out.toStdString();
}

} // namespace
