// The audit trail: its lines, its rotation, an entry for every kind of
// administrative change after its action against the real server, no
// password in the file, the request's bounds, and a kill -9 that leaves it
// readable.

#include "dbserver/AuditTrail.h"
#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/Protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using namespace zel;
using namespace zel::protocol;
using zel::server::AuditTrail;
using zeltest::codeOf;
using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::kDatabase;
using zeltest::ServerProcess;
using zeltest::waitUntil;

namespace {

RemoteAuditEntry entryOf(const QString& kind, const QString& text)
{
    RemoteAuditEntry e;
    e.time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    e.kind = kind;
    e.administrator = QStringLiteral("Admin");
    e.address = QStringLiteral("127.0.0.1");
    e.port = 40000;
    e.text = text;
    return e;
}

QByteArray allAuditBytes(const ServerProcess& server)
{
    QByteArray bytes;
    const QDir folder(server.serverFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.audit*")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

QString auditPath(const ServerProcess& server)
{
    return QDir(server.serverFolder()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng.audit"));
}

// The newest entry of the kind since the time, if any.
std::optional<RemoteAuditEntry> newestOf(RemoteSession& admin, const QDateTime& since, const QString& kind)
{
    const QList<RemoteAuditEntry> entries = admin.GetRemoteAudit(since);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->kind == kind)
            return *it;
    return std::nullopt;
}

} // namespace

TEST(AuditTrailFile, KeepsEachEntryOnOneLine)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.audit"));
    AuditTrail trail(path);
    const RemoteAuditEntry tricky =
        entryOf(QStringLiteral("config-saved"), QStringLiteral("line\nbreak \"quoted\" \x1b[31m back\\slash \u2028 ñ"));
    trail.append(tricky);
    trail.append(entryOf(QStringLiteral("backup"), QStringLiteral("started")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last end of line
    EXPECT_TRUE(lines[2].isEmpty());
    const QList<RemoteAuditEntry> read = trail.since({}, 10);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], tricky);
    EXPECT_EQ(read[1].text, QStringLiteral("started"));
}

TEST(AuditTrailFile, RotatesBySizeAndReadsAcrossTheFiles)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.audit"));
    AuditTrail trail(path, 400, 2);
    for (int i = 0; i < 40; ++i) {
        RemoteAuditEntry e = entryOf(QStringLiteral("backup"), QStringLiteral("entry %1").arg(i));
        e.time = e.time.addSecs(i);
        trail.append(e);
    }
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".1")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".2")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".3")));
    for (const QString& name : {path, path + QStringLiteral(".1"), path + QStringLiteral(".2")})
        EXPECT_LE(QFileInfo(name).size(), 400) << qPrintable(name);
    const QList<RemoteAuditEntry> all = trail.since({}, 1000);
    ASSERT_GE(all.size(), 4);
    EXPECT_EQ(all.last().text, QStringLiteral("entry 39"));
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].time, all[i].time);
    // Since a time, and the newest few.
    const QList<RemoteAuditEntry> later = trail.since(all.last().time.addSecs(-2), 1000);
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later[0].text, QStringLiteral("entry 38"));
    const QList<RemoteAuditEntry> newest = trail.since({}, 1);
    ASSERT_EQ(newest.size(), 1);
    EXPECT_EQ(newest[0].text, QStringLiteral("entry 39"));
}

TEST(AuditTrailFile, ALineCutShortNeitherHidesNorSwallowsTheNext)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.audit"));
    AuditTrail trail(path);
    trail.append(entryOf(QStringLiteral("backup"), QStringLiteral("whole")));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"time\":\"2026-01-01T00:00:00.000Z\",\"kind\":\"res"); // killed mid-write
    }
    trail.append(entryOf(QStringLiteral("restore"), QStringLiteral("after")));
    const QList<RemoteAuditEntry> read = trail.since({}, 10);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].text, QStringLiteral("whole"));
    EXPECT_EQ(read[1].text, QStringLiteral("after"));
}

TEST(AuditTrailFile, SkipsLinesThatAreNotEntries)
{
    const std::vector<QByteArray> lines = {
        "",
        "not json",
        "[1,2]",
        "{\"kind\":\"backup\",\"port\":1}",                                      // no time
        "{\"time\":\"2026-01-01T00:00:00.000Z\",\"port\":1}",                  // no kind
        "{\"time\":\"2026-01-01T00:00:00.000Z\",\"kind\":\"backup\",\"port\":70000}", // port out of range
    };
    for (const QByteArray& line : lines)
        EXPECT_FALSE(AuditTrail::decode(line)) << line.constData();
}

class AuditServer : public zeltest::LiveServer {};

TEST_F(AuditServer, WritesAnEntryForEveryKindAfterItsAction)
{
    auto admin = server.admin();
    const QString anaPassword = QStringLiteral("Secreto-ana-1");
    const QString anaNewPassword = QStringLiteral("Otra-clave-2");
    RemoteServerConfig config = admin->GetRemoteServerConfig();
    const uint16_t oldTimeout = config.sessionTimeout;

    struct Step {
        QString kind;
        std::function<void()> action;
        QString fragment; // of the entry's text
    };
    const std::vector<Step> steps = {
        {QString::fromLatin1(audit::kLoginAccepted), [&] { server.admin(); }, QStringLiteral("session ")},
        {QString::fromLatin1(audit::kLoginRefused),
         [&] {
             EXPECT_EQ(codeOf([&] { server.session(true, kAdmin, QStringLiteral("not-it"))->Open(); }),
                       codes::BadUserOrPassword);
         },
         QStringLiteral("11287")},
        {QString::fromLatin1(audit::kConfigSaved),
         [&] {
             config.sessionTimeout = uint16_t(oldTimeout + 7);
             config.authorisedAddresses = {QStringLiteral("*"), QStringLiteral("10.0.0.1")};
             admin->ModifyRemoteServerConfig(config);
         },
         QStringLiteral("sessionTimeout: %1 -> %2").arg(oldTimeout).arg(oldTimeout + 7)},
        {QString::fromLatin1(audit::kConfigSaved), [&] { admin->ModifyRemoteServerConfig(config); },
         QStringLiteral("no setting changed")},
        {QString::fromLatin1(audit::kAccountCreated),
         [&] { admin->AddRemoteUser(QStringLiteral("ana"), anaPassword, QStringLiteral("Ana"), false, 3); },
         QStringLiteral("account ana created")},
        {QString::fromLatin1(audit::kAccountChanged),
         [&] { admin->ModifyRemoteUser(QStringLiteral("ana"), anaNewPassword, QStringLiteral("Ana"), true, 5); },
         QStringLiteral("administrator no -> yes; max connections 3 -> 5; password set")},
        {QString::fromLatin1(audit::kAccountChanged),
         [&] { admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 15); },
         QStringLiteral("rights on EmpleadosZELMU: none -> 15")},
        {QString::fromLatin1(audit::kAccountChanged),
         [&] { admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 1); },
         QStringLiteral("rights on EmpleadosZELMU: 15 -> 1")},
        {QString::fromLatin1(audit::kSessionRemoved),
         [&] {
             auto user = server.session(false, QStringLiteral("ana"), anaNewPassword);
             user->Open();
             EXPECT_TRUE(admin->RemoveRemoteSession(user->SessionId()));
         },
         QStringLiteral("of ana from 127.0.0.1 removed")},
        {QString::fromLatin1(audit::kAccountChanged),
         [&] { admin->DeleteRemoteDatabaseUser(kDatabase, QStringLiteral("ana")); },
         QStringLiteral("1 -> none")},
        {QString::fromLatin1(audit::kAccountDeleted), [&] { admin->DeleteRemoteUser(QStringLiteral("ana")); },
         QStringLiteral("account ana deleted")},
        {QString::fromLatin1(audit::kServerDeactivated), [&] { admin->StopRemoteServer(); }, {}},
        {QString::fromLatin1(audit::kServerActivated), [&] { admin->StartRemoteServer(); }, {}},
        {QString::fromLatin1(audit::kBackup),
         [&] { admin->NoteRemoteOperation({Operation::Backup, OperationPhase::Started, true, {}}); },
         QStringLiteral("started")},
        {QString::fromLatin1(audit::kBackup),
         [&] {
             admin->NoteRemoteOperation({Operation::Backup, OperationPhase::Ended, true, QStringLiteral("12 files")});
         },
         QStringLiteral("ended: succeeded: 12 files")},
        {QString::fromLatin1(audit::kRestore),
         [&] {
             admin->NoteRemoteOperation({Operation::Restore, OperationPhase::Ended, false, QStringLiteral("disk full")});
         },
         QStringLiteral("ended: failed: disk full")},
        {QString::fromLatin1(audit::kStructureCheck),
         [&] { admin->NoteRemoteOperation({Operation::StructureCheck, OperationPhase::Started, true, {}}); },
         QStringLiteral("started")},
    };
    QSet<QString> seen;
    for (const Step& step : steps) {
        SCOPED_TRACE(qPrintable(step.kind + u' ' + step.fragment));
        // Entries may share a millisecond: the new ones are those after the ones seen before.
        const qsizetype known = admin->GetRemoteAudit({}).size();
        step.action();
        const QList<RemoteAuditEntry> after = admin->GetRemoteAudit({});
        std::optional<RemoteAuditEntry> entry;
        for (qsizetype i = after.size() - 1; i >= known && !entry; --i)
            if (after[i].kind == step.kind)
                entry = after[i];
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->text.contains(step.fragment)) << qPrintable(entry->text);
        EXPECT_EQ(entry->address, QStringLiteral("127.0.0.1"));
        EXPECT_NE(entry->port, 0);
        if (step.kind != QString::fromLatin1(audit::kLoginRefused)) {
            EXPECT_EQ(entry->administrator, kAdmin);
        }
        seen.insert(step.kind);
    }
    EXPECT_EQ(seen.size(), audit::kinds().size());

    // Never a password nor a hash.
    const QByteArray bytes = allAuditBytes(server);
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString& secret : {kAdminPassword, QStringLiteral("not-it"), anaPassword, anaNewPassword})
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << qPrintable(secret);
    EXPECT_FALSE(bytes.contains("$argon2"));
    // The address lists in full.
    EXPECT_TRUE(bytes.contains("-> [*, 10.0.0.1]"));
}

TEST_F(AuditServer, RefusesBadRequestsAndKeepsTheLink)
{
    auto admin = server.admin();
    for (int32_t bad : {0, -5, kMaxAuditEntries + 1})
        EXPECT_EQ(codeOf([&] { admin->GetRemoteAudit({}, bad); }), codes::InvalidValue) << bad;
    struct NoteCase {
        const char* name;
        uint8_t operation;
        uint8_t phase;
        QString result;
    };
    const std::vector<NoteCase> notes = {
        {"unknown operation", 3, 0, {}},
        {"unknown phase", 0, 2, {}},
        {"result over its limit", 0, 1, QString(int(kMaxOperationNoteBytes) + 1, u'x')},
    };
    for (const NoteCase& c : notes) {
        SCOPED_TRACE(c.name);
        wire::Writer out;
        out.u8(c.operation).u8(c.phase).boolean(true).text(c.result);
        EXPECT_EQ(codeOf([&] { admin->Call(REQUEST_NOTEOPERATION, out.take()); }), codes::InvalidValue);
    }
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    auto user = server.session(false, kAdmin, kAdminPassword);
    user->Open();
    EXPECT_EQ(codeOf([&] { user->GetRemoteAudit({}); }), codes::NotAuthorised);
    EXPECT_EQ(codeOf([&] { user->NoteRemoteOperation({}); }), codes::NotAuthorised);
}

TEST_F(AuditServer, AKilledServerLeavesAReadableTrail)
{
    {
        auto admin = server.admin();
        admin->NoteRemoteOperation({Operation::Backup, OperationPhase::Started, true, {}});
    }
    server.kill();
    QFile file(auditPath(server));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int entries = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(AuditTrail::decode(line)) << line.constData();
        ++entries;
    }
    EXPECT_GE(entries, 2); // the login and the note
    file.close();

    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    const QList<RemoteAuditEntry> after = admin->GetRemoteAudit({});
    EXPECT_GE(after.size(), entries + 1);
    EXPECT_TRUE(newestOf(*admin, {}, QString::fromLatin1(audit::kBackup)));
}
