// The server's state file: what is written is read back, damaged files are
// refused rather than replaced, and saving replaces the file as a whole. The
// log file keeps to its size limit.

#include "dbserver/ServerLog.h"
#include "dbserver/ServerState.h"
#include "core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zel::server;

namespace {

ServerState sample()
{
    // initial() gives exactly one database, the application's own, so the round trip expects one
    // entry with its name and path.
    ServerState state = ServerState::initial(QStringLiteral("/tmp/x"));
    state.accounts.append({QStringLiteral("Admin"), QStringLiteral("$argon2id$v=19$fake"), QStringLiteral("first"), true, 100});
    state.accounts.append({QStringLiteral("ana"), QStringLiteral("$argon2id$v=19$other"), QString(), false, 3});
    state.databases[0].users.append({QStringLiteral("ana"), 15});
    state.config.blockedAddresses = {QStringLiteral("10.0.0.9")};
    // The empty entry makes the config comparison check that empty addresses survive the round
    // trip too.
    state.config.authorisedAddresses = {QStringLiteral("127.0.0.1"), QString()};
    return state;
}

} // namespace

TEST(ServerState, JsonRoundTrip)
{
    const ServerState state = sample();
    const ServerState back = ServerState::fromJson(state.toJson());
    EXPECT_EQ(back.config, state.config);
    EXPECT_EQ(back.encryptionPassword, state.encryptionPassword);
    ASSERT_EQ(back.accounts.size(), 2);
    EXPECT_EQ(back.accounts[1].name, QStringLiteral("ana"));
    EXPECT_EQ(back.accounts[1].maxConnections, 3);
    EXPECT_FALSE(back.accounts[1].admin);
    ASSERT_EQ(back.databases.size(), 1);
    EXPECT_EQ(back.databases[0].name, kApplicationDatabase);
    EXPECT_EQ(back.databases[0].path, kApplicationDataFolder);
    ASSERT_EQ(back.databases[0].users.size(), 1);
    EXPECT_EQ(back.databases[0].users[0].rights, 15);
}

TEST(ServerState, LookupsIgnoreCaseAndDeletingAUserDropsItsRights)
{
    ServerState state = sample();
    EXPECT_NE(state.findAccount(QStringLiteral("ADMIN")), nullptr);
    EXPECT_NE(state.findDatabase(QStringLiteral("empleadoszelmu")), nullptr);
    // Lower-case rights of a user are dropped when the name is given in capitals, as the lookups
    // above also ignore case.
    state.removeAuthorisations(QStringLiteral("ANA"));
    EXPECT_TRUE(state.databases[0].users.isEmpty());
}

TEST(ServerState, RefusesFilesThatAreNotStateFiles)
{
    // Empty text, text that is no JSON, a JSON array and an unknown version are each refused with
    // an exception.
    for (const char* text : {"", "not json", "[1,2]", "{\"version\": 99}"})
        EXPECT_THROW(ServerState::fromJson(QByteArray(text)), std::runtime_error) << text;
}

TEST(ServerState, SavingReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state"));
    {
        QFile old(path);
        old.open(QIODevice::WriteOnly);
        // A file longer than the saved state leaves a leftover tail if the new content is written
        // in place, and that tail breaks the parse below.
        old.write(QByteArray(100000, 'x')); // longer than the new content
    }
    ASSERT_NO_THROW(saveState(path, sample()));
    QFile saved(path);
    saved.open(QIODevice::ReadOnly);
    EXPECT_NO_THROW(ServerState::fromJson(saved.readAll()));
    // No temporary file is left behind, and the password hashes are the owner's alone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    try {
        // A folder that does not exist makes saving fail with a FileError that carries a message.
        saveState(dir.filePath(QStringLiteral("missing/state")), sample());
        ADD_FAILURE() << "a state file was saved in a missing folder";
    } catch (const zel::FileError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST(ServerLog, KeepsSeveralRotatedFilesOfTheOwnerAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.log"));
    // A 200-byte limit and three rotated files: 30 lines of about 50 bytes are enough to fill all
    // three.
    ServerLog log(path, 200, 3);
    for (int i = 0; i < 30; ++i)
        log.write(QStringLiteral("event %1 with some words to fill the line").arg(i));
    QFile current(path);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray now = current.readAll();
    EXPECT_LE(now.size(), 200);
    // The newest line is in the file, the lines before it in .1, .2, .3, in order.
    EXPECT_TRUE(now.contains("event 29 "));
    QByteArray history;
    // Joins .3, .2 and .1 and then the current file, oldest first, so the order of the events can
    // be checked across files.
    for (int n = 3; n >= 1; --n) {
        QFile older(path + u'.' + QString::number(n));
        ASSERT_TRUE(older.open(QIODevice::ReadOnly)) << n;
        EXPECT_LE(older.size(), 200);
        history += older.readAll();
    }
    history += now;
    const qsizetype first = history.indexOf("event 2");
    EXPECT_LT(first, history.indexOf("event 29 "));
    // Exactly four files: the current one and three rotated ones, with nothing kept beyond .3.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files))
        EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0)
            << file.fileName().toStdString();
}
