// The unattended backup and restore when the server is killed (SIGKILL) in
// their middle, a restore killed itself, and a restore that recovery cannot
// undo: what the server, zeltool check and the next run do with what is left.
#include "tests/backup/Copias.h"
#include "tests/server/ServerProcess.h"

#include "archive/ArchiveVerifier.h"
#include "backup/core/NombreBackup.h"
#include "core/CrashPoints.h"
#include "engine/ErrorCodes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using zeltest::ServerProcess;
using Folder = QMap<QString, QByteArray>;

constexpr int kServerLost = 9;   // zeltool's exit status when the server stopped answering half-way

struct ToolRun {
    bool paused = false;
    int status = -1;
    QString out;
    QString err;
};

// Runs zeltool; with pauseAt it stops at that crash point, lets whileStopped
// act, then goes on. crashAt ends it at that point instead.
ToolRun zeltool(const QStringList& args, int pauseAt = 0, const std::function<void()>& whileStopped = {}, int crashAt = 0)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZEL_PAUSE_AT"));
    env.remove(QStringLiteral("ZEL_CRASH_AT"));
    if (pauseAt > 0)
        env.insert(QStringLiteral("ZEL_PAUSE_AT"), QString::number(pauseAt));
    if (crashAt > 0)
        env.insert(QStringLiteral("ZEL_CRASH_AT"), QString::number(crashAt));
    process.setProcessEnvironment(env);
    process.setReadChannel(QProcess::StandardError);
    process.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")), args);
    ToolRun run;
    QByteArray err;
    if (pauseAt > 0) {
        while (!err.contains("paused at crash point") && process.waitForReadyRead(60000))
            err += process.readAllStandardError();
        run.paused = err.contains("paused at crash point");
        if (run.paused && whileStopped)
            whileStopped();
        process.write("\n");
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        process.kill();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(err + process.readAllStandardError());
    return run;
}

void writeOwnerOnly(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(zeltest::Escribir(path, bytes));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
}

// Puts a data folder back to the given files (the server serves nobody meanwhile).
void resetFolder(const QString& folder, const Folder& files)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(QDir(folder).filePath(name));
    for (auto it = files.begin(); it != files.end(); ++it)
        ASSERT_TRUE(zeltest::Escribir(QDir(folder).filePath(it.key()), it.value()));
}

QString differences(const Folder& a, const Folder& b)
{
    QStringList names;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key()) != it.value())
            names << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            names << QStringLiteral("missing ") + it.key();
    return names.join(u' ');
}

class ServerKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.layOutDemo());
        ASSERT_TRUE(server.start());
        credentials = work.filePath(QStringLiteral("credentials"));
        writeOwnerOnly(credentials, "admin\n" + server.adminPassword().toUtf8() + "\n");
        knownServers = work.filePath(QStringLiteral("known_servers"));
        archives = work.filePath(QStringLiteral("archives"));
        QDir().mkpath(archives);
        before = zeltest::Contenido(server.dataFolder());
    }

    QStringList backupNow() const
    {
        return {QStringLiteral("backup-now"), server.root(), QStringLiteral("--to"), archives,
                QStringLiteral("--credentials"), credentials, QStringLiteral("--known-servers"), knownServers};
    }
    QStringList restoreNow(const QString& archive) const
    {
        return {QStringLiteral("restore-now"), server.root(), archive, QStringLiteral("--credentials"), credentials,
                QStringLiteral("--known-servers"), knownServers};
    }
    QString today() const { return QDir(archives).filePath(Nombre_Fichero_Backup(QDate::currentDate())); }

    bool active() const
    {
        try {
            return server.admin()->GetRemoteUpTime() != -1;
        } catch (const std::exception&) {
            return false;
        }
    }

    // An archive of this program holding the data folder changed: one table replaced, one more.
    QString changedArchive(Folder* after)
    {
        const QString source = work.filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        resetFolder(source, before);
        const QString table = QStringLiteral("BdPaises.dat");
        EXPECT_TRUE(before.contains(table));
        EXPECT_TRUE(zeltest::Escribir(QDir(source).filePath(table), before.value(QStringLiteral("BdTiposCursos.dat"))));
        EXPECT_TRUE(zeltest::Escribir(QDir(source).filePath(QStringLiteral("BdNueva.dat")), zeltest::Bytes(40000, 3)));
        const QString archive = QDir(work.filePath(QStringLiteral("restore"))).filePath(
            Nombre_Fichero_Backup(QDate(2024, 1, 2)));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        EXPECT_TRUE(zeltest::Hacer_Archivo(source, archive));
        *after = before;
        after->insert(table, before.value(QStringLiteral("BdTiposCursos.dat")));
        // A file new to the folder takes the archive's name, in lower case.
        after->insert(QStringLiteral("bdnueva.dat"), zeltest::Bytes(40000, 3));
        return archive;
    }

    ServerProcess server;
    QTemporaryDir work;
    QString credentials;
    QString knownServers;
    QString archives;
    Folder before;
};

TEST_F(ServerKill, DuringBackupNowAtEveryPoint)
{
    // The first run records the server's key; the next ones write nothing but the backup.
    ToolRun first = zeltool(backupNow());
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    QFile::remove(today());
    int k = 1;
    for (;; ++k) {
        SCOPED_TRACE("killed at crash point " + std::to_string(k));
        ASSERT_LT(k, 50);
        const ToolRun run = zeltool(backupNow(), k, [this] { server.kill(); });
        if (!run.paused) {
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            break;
        }
        EXPECT_TRUE(run.status == 0 || run.status == kServerLost) << run.status << run.err.toStdString();
        if (run.status == kServerLost) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("the server stopped answering"))) << run.err.toStdString();
        }
        // Whatever is left under an archive's name is whole; nothing half-written is left.
        const QStringList left = QDir(archives).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left) {
            EXPECT_FALSE(name.endsWith(QLatin1String(".part"))) << name.toStdString();
            zel::archive::ArchiveVerifier verifier(QDir(archives).filePath(name));
            verifier.setInflate(true);
            EXPECT_TRUE(verifier.run().sound()) << name.toStdString();
        }
        EXPECT_TRUE(zeltest::Contenido(server.dataFolder()) == before);
        // The next run, with the server back, makes the backup.
        ASSERT_TRUE(server.start());
        const ToolRun next = zeltool(backupNow());
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        EXPECT_TRUE(QFile::exists(today()));
        EXPECT_TRUE(active());
        QFile::remove(today());
    }
    EXPECT_GT(k, 1);
    std::cout << "backup-now: server killed at each of its " << (k - 1) << " crash points" << std::endl;
}

TEST_F(ServerKill, DuringRestoreNow)
{
    ToolRun first = zeltool(backupNow());
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    Folder after;
    const QString archive = changedArchive(&after);
    // Points early, in the middle and late in the restore.
    int points = 0;
    for (int k : {1, 20, 45, 70, 95, 120, 145, 170, 195}) {
        SCOPED_TRACE("killed at crash point " + std::to_string(k));
        const ToolRun run = zeltool(restoreNow(archive), k, [this] { server.kill(); });
        if (!run.paused)
            break;
        ++points;
        EXPECT_EQ(run.status, kServerLost) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("the server stopped answering during the restore")))
            << run.err.toStdString();
        const Folder now = zeltest::Contenido(server.dataFolder());
        EXPECT_TRUE(now == before || now == after) << differences(now, after).toStdString();
        // The server comes back active; the next run restores.
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(active());
        const ToolRun next = zeltool(restoreNow(archive));
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        EXPECT_TRUE(zeltest::Contenido(server.dataFolder()) == after);
        EXPECT_TRUE(active());
        resetFolder(server.dataFolder(), before);
    }
    EXPECT_GE(points, 3);
    std::cout << "restore-now: server killed at " << points << " crash points" << std::endl;
}

// restore-now itself killed half-way: the server's activation puts the folder back first.
TEST_F(ServerKill, RestoreKilledIsUndoneWhenTheServerIsActivated)
{
    Folder after;
    const QString archive = changedArchive(&after);
    const ToolRun run = zeltool(restoreNow(archive), 0, {}, 40);
    ASSERT_EQ(run.status, zel::kCrashPointStatus) << run.err.toStdString();
    EXPECT_FALSE(active());
    // Most tables of the archive hold the same bytes as before: what shows the half-way restore is its journal.
    EXPECT_TRUE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("Temp/Restore/.zel-journal"))));
    server.admin()->StartRemoteServer();
    EXPECT_TRUE(active());
    EXPECT_TRUE(zeltest::Contenido(server.dataFolder()) == before);
    EXPECT_TRUE(server.logText().contains(QStringLiteral("Recovered: The restore that stopped")))
        << server.logText().toStdString();

    // Killed again, then restore-now run again: it puts the folder right first, then restores.
    ASSERT_EQ(zeltool(restoreNow(archive), 0, {}, 40).status, zel::kCrashPointStatus);
    const ToolRun next = zeltool(restoreNow(archive));
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QStringLiteral("recovered: The restore that stopped"))) << next.out.toStdString();
    EXPECT_TRUE(zeltest::Contenido(server.dataFolder()) == after);
    EXPECT_TRUE(active());
}

// A restore killed half-way whose original cannot be put back: nothing is deleted,
// the server stays inactive and zeltool check fails, both naming the folder of
// the originals; once the cause is gone, zeltool check recovers.
TEST_F(ServerKill, WhatCannotBeRecoveredKeepsTheServerInactive)
{
    Folder after;
    const QString archive = changedArchive(&after);
    ASSERT_EQ(zeltool(restoreNow(archive), 0, {}, 40).status, zel::kCrashPointStatus);
    const QString journal = QDir(server.root()).filePath(QStringLiteral("Temp/Restore/.zel-journal"));
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("kept")).toArray();
    ASSERT_GE(kept.size(), 2);
    const QString name = kept[0].toObject().value(QStringLiteral("file")).toString();
    // A folder where the table was: its original cannot take its place.
    const QString table = QDir(server.dataFolder()).filePath(name);
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QDir().mkpath(table + QStringLiteral("/inside")));

    QString message;
    EXPECT_EQ(zeltest::codeOf([&] { server.admin()->StartRemoteServer(); }, &message), zel::ErrorCode::DatabaseInUse);
    EXPECT_TRUE(message.contains(QStringLiteral("Temp_Restore_"))) << message.toStdString();
    EXPECT_TRUE(message.contains(name)) << message.toStdString();
    EXPECT_FALSE(active());

    ASSERT_EQ(server.stop(), 0);
    ToolRun check = zeltool({QStringLiteral("check"), server.root(), QStringLiteral("--locale"), QStringLiteral("1033")});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(check.err.contains(QStringLiteral("Temp_Restore_"))) << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("has not been checked"))) << check.err.toStdString();
    // Every original still on disk.
    QStringList aside = QDir(server.root()).entryList({QStringLiteral("Temp_Restore_*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    const QDir originals(QDir(server.root()).filePath(aside[0]));
    for (const QJsonValue& entry : kept) {
        const QString copy = entry.toObject().value(QStringLiteral("copy")).toString();
        const QString of = entry.toObject().value(QStringLiteral("file")).toString();
        if (QFile::exists(originals.filePath(copy))) {
            EXPECT_EQ(zeltest::Contenido(originals.path()).value(copy), before.value(of)) << copy.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(originals.filePath(kept[0].toObject().value(QStringLiteral("copy")).toString())));

    // A server started now stays inactive and says why in its log.
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(active());
    EXPECT_TRUE(server.logText().contains(QStringLiteral("The server stays inactive"))) << server.logText().toStdString();
    ASSERT_EQ(server.stop(), 0);

    ASSERT_TRUE(QDir(table).removeRecursively());
    check = zeltool({QStringLiteral("check"), server.root(), QStringLiteral("--locale"), QStringLiteral("1033")});
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("recovered: The restore that stopped"))) << check.out.toStdString();
    EXPECT_TRUE(zeltest::Contenido(server.dataFolder()) == before);
    check = zeltool({QStringLiteral("check"), server.root(), QStringLiteral("--locale"), QStringLiteral("1033")});
    EXPECT_TRUE(check.out.contains(QStringLiteral("nothing to recover"))) << check.out.toStdString();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(active());
}

} // namespace
