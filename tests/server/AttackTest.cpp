// The server against an attacker and a careless administrator: it never locks
// its administrator out, makes password guessing slow, keeps read-only
// accounts from locking tables, and does not hand out memory for records
// that never arrive.

#include "tests/server/Attackers.h"
#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "dbserver/ServerState.h"
#include "engine/LocalTable.h"
#include "engine/TablesPassword.h"
#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Frame.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/RemoteTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

using namespace zel;
using namespace zel::protocol;
using namespace zeltest;

namespace {

// Changes the stopped server's state file.
void editState(const ServerProcess& server, const std::function<void(zel::server::ServerState&)>& change)
{
    // The file is read whole and parsed, edited by change, then written back with saveState. An
    // ASSERT that fails here leaves only this helper, not the calling test.
    QFile file(server.statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    zel::server::ServerState state = zel::server::ServerState::fromJson(file.readAll());
    file.close();
    change(state);
    ASSERT_NO_THROW(zel::server::saveState(server.statePath(), state));
}

// Runs the server binary once with --reset-admin, answering its question.
int resetAdmin(const ServerProcess& server, const QByteArray& answer, QString* output)
{
    QProcess process;
    // The working directory is the server's folder, the same one the binary is started from.
    process.setWorkingDirectory(server.serverFolder());
    process.start(QDir(server.serverFolder()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng")),
                  {QStringLiteral("--reset-admin")});
    process.waitForStarted();
    // The answer is written and stdin is closed, so the program sees end of input right after the
    // answer.
    process.write(answer);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Output is stdout followed by stderr. The exit code is returned after a normal exit, and -1
    // after a crash; the wait is capped at 30 seconds.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An encrypted table of the application's database, opened with the tables' password.
void createKeyedTable(const QString& folder, const QString& name)
{
    // A local session holding the tables' password creates an encrypted table with an
    // auto-increment id under a unique index and one record.
    Session session;
    session.addPassword(tablesPassword());
    LocalTable table(session);
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.fieldDefinitions() = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                                {QStringLiteral("sNombre"), FieldType::String, 40}};
    table.indexDefinitions() = {{QStringLiteral("Id"), {QStringLiteral("IdRegistro")}, true, true}};
    TableProperties properties;
    properties.encrypted = true;
    properties.password = tablesPassword();
    table.createTable(properties);
    table.open();
    table.append();
    table.setFieldValue(QStringLiteral("sNombre"), QStringLiteral("uno"));
    table.post();
    table.close();
}

// Opens the table through session with these passwords; the code of its failure, 0 when it opens.
int openWith(RemoteSession& session, const QString& name, const QStringList& passwords)
{
    // Earlier passwords are removed first, so each call offers exactly the list given and nothing
    // from a previous open.
    session.RemoveAllPasswords();
    for (const QString& password : passwords)
        session.AddPassword(password);
    // The table is opened and closed inside the call, so each attempt starts from a fresh
    // RemoteTable.
    return codeOf([&] {
        RemoteTable table(session);
        table.setDatabaseName(QStringLiteral("EmpleadosZELMU"));
        table.setTableName(name);
        table.open();
        table.close();
    });
}

class Attacks : public zeltest::LiveServer {
protected:
    // Starts from the server's current config with every address authorised and none blocked; each
    // case then narrows this base.
    RemoteServerConfig openConfig(RemoteSession& admin)
    {
        RemoteServerConfig config = admin.GetRemoteServerConfig();
        config.authorisedAddresses = {QStringLiteral("*")};
        config.blockedAddresses = {};
        return config;
    }
};

} // namespace

TEST_F(Attacks, TheAdministratorCannotBeLockedOut)
{
    auto admin = server.admin();
    // ana is a non-administrator account, so the server has accounts besides the administrator
    // during the cases.
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    const struct {
        const char* name;
        std::function<void()> attack;
        int code;
    } cases[] = {
        // From this machine, lists that refuse it are taken: it keeps the administration port.
        {"blocking this machine from this machine",
         [&] {
             RemoteServerConfig config = openConfig(*admin);
             // This machine's loopback address, written zero-padded. The change is accepted
             // because the administration port from this machine stays open.
             config.blockedAddresses = {QStringLiteral("127.000.000.001")};
             admin->ModifyRemoteServerConfig(config);
         },
         0},
        {"authorising only another address from this machine",
         [&] {
             RemoteServerConfig config = openConfig(*admin);
             config.authorisedAddresses = {QStringLiteral("10.1.2.3")};
             admin->ModifyRemoteServerConfig(config);
         },
         0},
        {"deleting the last administrator", [&] { admin->DeleteRemoteUser(kAdmin); }, codes::LastAdministrator},
        {"demoting the last administrator",
         [&] { admin->ModifyRemoteUser(kAdmin, kAdminPassword, {}, false, 100); }, codes::LastAdministrator},
        {"deleting an administrator while another remains",
         [&] {
             // Adding and then deleting a second administrator is allowed, because kAdmin still
             // remains.
             admin->AddRemoteUser(QStringLiteral("second"), QStringLiteral("pw2"), {}, true, 100);
             admin->DeleteRemoteUser(QStringLiteral("second"));
         },
         0},
        {"demoting one of two administrators",
         [&] {
             admin->AddRemoteUser(QStringLiteral("third"), QStringLiteral("pw3"), {}, true, 100);
             admin->ModifyRemoteUser(QStringLiteral("third"), QStringLiteral("pw3"), {}, false, 100);
         },
         0},
    };
    // The cases run in order on one server, so each starts from the state the previous ones left.
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.attack), c.code) << c.name;
        // Whatever happened, the administrator still logs in.
        EXPECT_EQ(codeOf([&] { server.admin(); }), 0) << c.name;
    }
    // After every case, kAdmin is still an administrator and third has been demoted.
    EXPECT_TRUE(admin->GetRemoteUser(kAdmin).isAdmin);
    EXPECT_FALSE(admin->GetRemoteUser(QStringLiteral("third")).isAdmin);
    // Each change is in the audit trail with who made it.
    const QString log = server.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Admin from 127.0.0.1 deleted the user second")));
    EXPECT_TRUE(log.contains(QStringLiteral("Admin changed the address lists")));
    EXPECT_TRUE(log.contains(QStringLiteral("Login of Admin from 127.0.0.1 on the administration port")));
}

TEST_F(Attacks, AnAdministratorElsewhereCannotLockHimselfOut)
{
    // 127.0.0.2 stands for another machine: only 127.0.0.1 is this one.
    auto remote = server.session(true, kAdmin, kAdminPassword);
    // The session's local address is set before Open, so the server sees this connection as coming
    // from 127.0.0.2.
    remote->RemoteLocalAddress = QStringLiteral("127.0.0.2");
    remote->Open();
    const struct {
        const char* name;
        QStringList authorised, blocked;
        int code;
    } cases[] = {
        {"blocking his address", {QStringLiteral("*")}, {QStringLiteral("127.000.000.002")}, codes::OwnAddressRefused},
        {"blocking every address", {QStringLiteral("*")}, {QStringLiteral("*")}, codes::OwnAddressRefused},
        {"authorising only another address", {QStringLiteral("10.1.2.3")}, {}, codes::OwnAddressRefused},
        {"authorising his address by name", {QStringLiteral("127.0.0.2")}, {QStringLiteral("10.1.2.3")}, 0},
    };
    for (const auto& c : cases) {
        RemoteServerConfig config = openConfig(*remote);
        config.authorisedAddresses = c.authorised;
        config.blockedAddresses = c.blocked;
        EXPECT_EQ(codeOf([&] { remote->ModifyRemoteServerConfig(config); }), c.code) << c.name;
        // Refused changes leave the lists as they were; he still logs in.
        auto again = server.session(true, kAdmin, kAdminPassword);
        again->RemoteLocalAddress = QStringLiteral("127.0.0.2");
        EXPECT_EQ(codeOf([&] { again->Open(); }), 0) << c.name;
    }
    EXPECT_EQ(remote->GetRemoteServerConfig().authorisedAddresses, QStringList{QStringLiteral("127.0.0.2")});
}

TEST_F(Attacks, ListsThatBlockThisMachineStillLetItAdminister)
{
    server.admin()->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    // The lists are written into the stopped server's state file, so they skip the checks the
    // running server makes on a change.
    ASSERT_EQ(server.stop(), 0);
    const struct {
        const char* name;
        QStringList authorised, blocked;
    } cases[] = {
        {"this machine blocked", {QStringLiteral("*")}, {QStringLiteral("127.0.0.1")}},
        {"every address blocked", {QStringLiteral("*")}, {QStringLiteral("*")}},
        {"this machine not authorised", {QStringLiteral("10.9.9.9"), QString()}, {}},
    };
    for (const auto& c : cases) {
        editState(server, [&](auto& state) {
            state.config.authorisedAddresses = c.authorised;
            state.config.blockedAddresses = c.blocked;
        });
        ASSERT_TRUE(server.start());
        // The administration port answers under every list, while the normal port refuses ana with
        // AddressNotAllowed.
        EXPECT_EQ(codeOf([&] { server.admin()->GetRemoteUpTime(); }), 0) << c.name;
        // The normal port obeys the lists.
        EXPECT_EQ(codeOf([&] { server.session(false, QStringLiteral("ana"), QStringLiteral("pw"))->Open(); }),
                  ErrorCode::AddressNotAllowed)
            << c.name;
        ASSERT_EQ(server.stop(), 0);
    }
}

TEST_F(Attacks, AStateWithoutAdministratorIsRefusedUntilReset)
{
    server.admin()->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    ASSERT_EQ(server.stop(), 0);
    // Every administrator account is removed from the saved state, and the file's bytes are kept
    // for the comparison below.
    editState(server, [](auto& state) { state.accounts.removeIf([](const auto& a) { return a.admin; }); });
    const QByteArray before = [&] {
        QFile file(server.statePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Start is refused, and the log names --reset-admin.
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(server.logText().contains(QStringLiteral("--reset-admin")));

    QString output;
    // Answering n exits with code 2 and leaves the state file byte for byte as it was.
    EXPECT_EQ(resetAdmin(server, "n\n", &output), 2);
    QFile state(server.statePath());
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), before);
    state.close();

    // Answering y exits with 0; the server then starts with kAdmin as administrator and ana still
    // present.
    EXPECT_EQ(resetAdmin(server, "y\n", &output), 0) << output.toStdString();
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    EXPECT_TRUE(admin->GetRemoteUser(kAdmin).isAdmin);
    // The other accounts are kept.
    EXPECT_EQ(codeOf([&] { server.session(false, QStringLiteral("ana"), QStringLiteral("pw"))->Open(); }), 0);
    // After the reset, neither the group nor others can read the state file.
    EXPECT_EQ(QFileInfo(server.statePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(Attacks, PasswordGuessesAreSlowedAndCostTheSame)
{
    server.admin()->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("secret"), {}, false, 100);
    // Many connections guess at once; in the first two seconds only a few get
    // their answer, whatever their number.
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> guessers;
    // Six threads guess with a wrong password: odd-numbered ones as kAdmin and even-numbered ones
    // as an unknown user, all from 127.0.0.1.
    for (int i = 0; i < 6; ++i) {
        guessers.emplace_back([&, i] {
            while (!stop) {
                auto session = server.session(true, i % 2 ? kAdmin : QStringLiteral("nobody"), QStringLiteral("guess"));
                session->RemoteTimeout = 30;
                const int code = codeOf([&] { session->Open(); });
                // Only BadLogin answers are counted. TooManyFailedLogins is an expected refusal,
                // and any other code fails the test.
                if (code == ErrorCode::BadLogin)
                    ++answered;
                else if (code != codes::TooManyFailedLogins)
                    ADD_FAILURE() << "unexpected code " << code;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A snapshot of the count; answers that come later are not checked.
    const int inTwoSeconds = answered;
    // Meanwhile the administrator, from another address, is not held up by the guesses.
    auto elsewhere = server.session(true, kAdmin, kAdminPassword);
    elsewhere->RemoteLocalAddress = QStringLiteral("127.0.0.2");
    EXPECT_EQ(codeOf([&] { elsewhere->Open(); }), 0);
    stop = true;
    for (auto& guesser : guessers)
        guesser.join();
    // 250, 500, 1000 ms of back-off: at most about four guesses, not hundreds.
    EXPECT_LE(inTwoSeconds, 8);
    // At least one guess must get its real answer, so the guesses are slowed but not all turned
    // away.
    EXPECT_GE(inTwoSeconds, 1);
    // Unknown and known users get the same answer; refusals are logged.
    EXPECT_TRUE(server.logText().contains(QStringLiteral("Login of nobody from 127.0.0.1 on the administration port refused")));

    // The right password still gets in once the back-off has passed, and clears it.
    EXPECT_TRUE(waitUntil([&] { return codeOf([&] { server.admin(); }) == 0; }, 30000));
    // A normal-port user with the right password is not affected by the failed administrator
    // guesses.
    EXPECT_EQ(codeOf([&] { server.session(false, QStringLiteral("ana"), QStringLiteral("secret"))->Open(); }), 0);
}

TEST_F(Attacks, StalledLargeRecordsDoNotGrowTheServer)
{
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    // Resident memory is measured before any stalled connection exists.
    const double before = residentMegabytes(server.pid());
    // The channels are kept in the vector so their sockets stay open and each record stays
    // unfinished.
    std::vector<Channel> stalled;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(rawLogin(server, QStringLiteral("ana"), QStringLiteral("pw")));
        // A record header declaring 16 MB, then a few bytes, then nothing.
        const QByteArray start = QByteArray::fromHex("01000000") + QByteArray(100, 'x');
        ::send(stalled.back().fd(), start.constData(), size_t(start.size()), MSG_NOSIGNAL);
    }
    // The server has read what arrived of every record.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // After half a second the administrator is still answered, and resident growth must stay under
    // 64 MB across 40 stalled connections.
    EXPECT_EQ(codeOf([&] { admin->GetRemoteUpTime(); }), 0);
    const double after = residentMegabytes(server.pid());
    EXPECT_LT(after - before, 64.0) << before << " MB before, " << after << " MB after";
}

TEST_F(Attacks, FloodsLeaveTheAdministratorAWayIn)
{
    auto admin = server.admin();
    // lector can read only and ana has every right on the database; the flood cases use lector,
    // and ana is the user who must still get in.
    admin->AddRemoteUser(QStringLiteral("lector"), QStringLiteral("pw"), {}, false, 1000);
    admin->AddRemoteDatabaseUser(QStringLiteral("EmpleadosZELMU"), QStringLiteral("lector"), RightRead);
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    admin->AddRemoteDatabaseUser(QStringLiteral("EmpleadosZELMU"), QStringLiteral("ana"), kAllRights);
    createKeyedTable(server.dataFolder(), QStringLiteral("Claves"));
    const QString lector = QStringLiteral("lector");
    const QString pw = QStringLiteral("pw");
    const struct {
        const char* name;
        int threads;
        Flood::Body attack;
    } cases[] = {
        {"idle sockets on the administration port from one address", 1,
         [&](int, Flood& flood) { holdIdleSockets(flood, server.adminPort(), {QStringLiteral("127.0.0.2")}, 300); }},
        {"idle sockets on the administration port from sixteen addresses", 1,
         [&](int, Flood& flood) { holdIdleSockets(flood, server.adminPort(), loopbackAddresses(2, 16), 8); }},
        {"unfinished large records of a read-only user", 16,
         [&](int, Flood& flood) { holdUnfinishedRecord(flood, server, lector, pw); }},
        {"compressed bodies of a read-only user", 120,
         [&](int, Flood& flood) { sendInflatingBodies(flood, server, lector, pw); }},
        {"guesses at the administrator from 32 addresses", 32,
         [&](int thread, Flood& flood) {
             while (!flood.stopping()) {
                 auto guess = server.session(true, kAdmin, QStringLiteral("guess"));
                 guess->RemoteLocalAddress = QStringLiteral("127.0.0.%1").arg(100 + thread);
                 guess->RemoteTimeout = 30;
                 // The login result is ignored; landed counts each attempt made.
                 codeOf([&] { guess->Open(); });
                 flood.landed();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flood flood(c.threads, c.attack);
        // The checks begin only once the flood has landed at least as many times as it has
        // threads.
        ASSERT_TRUE(waitUntil([&] { return flood.landedCount() >= c.threads; }, 60000));
        // The administrator, from an address with no failures, gets in and is
        // answered (once the flood's connections are past their first moments).
        EXPECT_TRUE(waitUntil([&] {
            auto elsewhere = server.session(true, kAdmin, kAdminPassword);
            elsewhere->RemoteLocalAddress = QStringLiteral("127.0.0.60");
            return codeOf([&] {
                       elsewhere->Open();
                       elsewhere->GetRemoteUpTime();
                   })
                == 0;
        }, 30000));
        // So does a user of the application, who opens a table.
        auto user = server.session(false, QStringLiteral("ana"), pw);
        user->RemoteLocalAddress = QStringLiteral("127.0.0.61");
        EXPECT_EQ(codeOf([&] { user->Open(); }), 0);
        EXPECT_EQ(openWith(*user, QStringLiteral("Claves"), {tablesPassword()}), 0);
        flood.stop();
        // The flood is stopped before the memory check, and the server must still be running.
        ASSERT_TRUE(server.running());
        // Whatever arrived stayed within the memory for arriving records, and a little more.
        if (kMemoryMeasured) {
            // Only where memory is measured: the peak must stay within 256 MB plus 64 MB.
            EXPECT_LE(peakMegabytes(server.pid()), 256.0 + 64.0);
        }
    }
    // At least one case filled the memory for arriving requests, and the server logged it.
    EXPECT_TRUE(server.logText().contains(QStringLiteral("the memory for arriving requests is taken")));
}

TEST_F(Attacks, TablePasswordsAreBoundedDroppedAndThrottled)
{
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("lector"), QStringLiteral("pw"), {}, false, 100);
    admin->AddRemoteDatabaseUser(QStringLiteral("EmpleadosZELMU"), QStringLiteral("lector"), RightRead);
    createKeyedTable(server.dataFolder(), QStringLiteral("Claves"));
    auto lector = server.session(false, QStringLiteral("lector"), QStringLiteral("pw"));
    lector->RemoteLocalAddress = QStringLiteral("127.0.0.2");
    lector->RemoteTimeout = 60;
    lector->Open();
    const QString longest(256, u'p');
    QStringList sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(longest.left(254) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    const struct {
        const char* name;
        QStringList passwords;
        int code;
    } cases[] = {
        {"the right password", {tablesPassword()}, 0},
        {"the right one among the most and longest allowed", sixteen.mid(1) + QStringList{tablesPassword()}, 0},
        {"one password too many", sixteen + QStringList{tablesPassword()}, codes::InvalidValue},
        {"one password too long", {longest + u'p', tablesPassword()}, codes::InvalidValue},
        // Nothing offered before is kept for the next open.
        {"none", {}, ErrorCode::WrongPassword},
        {"a wrong one", {QStringLiteral("wrong")}, ErrorCode::WrongPassword},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openWith(*lector, QStringLiteral("Claves"), c.passwords), c.code) << c.name;

    // Opens that carry megabytes of passwords are refused and leave nothing behind.
    const double before = residentMegabytes(server.pid());
    QStringList huge;
    // Fifteen passwords of 1 << 20 characters each, the letters a through o, are sent twelve
    // times; each open is refused with InvalidValue.
    for (int i = 0; i < 15; ++i)
        huge.append(QString(1 << 20, QLatin1Char('a' + i)));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(openWith(*lector, QStringLiteral("Claves"), huge), codes::InvalidValue);
    if (kMemoryMeasured) {
        // Checked only where memory is measured: resident growth stays under 32 MB.
        EXPECT_LT(residentMegabytes(server.pid()) - before, 32.0);
    }

    // Bogus passwords are throttled like wrong logins: soon refused without a check...
    EXPECT_TRUE(waitUntil(
        [&] { return openWith(*lector, QStringLiteral("Claves"), sixteen) == codes::TooManyFailedLogins; }, 60000));
    // ... while another user, and the same user from another address, open the table at once.
    auto other = server.session(false, kAdmin, kAdminPassword);
    other->Open();
    EXPECT_EQ(openWith(*other, QStringLiteral("Claves"), {tablesPassword()}), 0);
    auto again = server.session(false, QStringLiteral("lector"), QStringLiteral("pw"));
    again->Open();
    // A new lector session with no local address set offers twelve wrong passwords and the right
    // one, and opens the table.
    EXPECT_EQ(openWith(*again, QStringLiteral("Claves"), sixteen.mid(4) + QStringList{tablesPassword()}), 0);
}

TEST_F(Attacks, LoggedTextCannotForgeLines)
{
    const struct {
        const char* name;
        QString user;
        QString logged; // as the line shows it
    } cases[] = {
        {"newline and a forged entry", QStringLiteral("x\n2020-01-01T00:00:00.000 Server stopped"),
         QStringLiteral("x\\n2020-01-01T00:00:00.000 Server stopped")},
        {"carriage return", QStringLiteral("a\rb"), QStringLiteral("a\\rb")},
        {"NUL and a tab", QStringLiteral("a") + QChar(0) + QStringLiteral("b\tc"), QStringLiteral("a\\0b\\tc")},
        {"escape sequence", QStringLiteral("a\x1b[2Jb"), QStringLiteral("a\\x1b[2Jb")},
        {"line separator", QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a\\u2028b")},
        {"a backslash stays readable", QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
    };
    // Each from an address of its own, so that none waits for another's failure.
    int address = 20;
    for (const auto& c : cases) {
        auto session = server.session(false, c.user, QStringLiteral("pw"));
        session->RemoteLocalAddress = QStringLiteral("127.0.0.%1").arg(address++);
        EXPECT_EQ(codeOf([&] { session->Open(); }), ErrorCode::BadLogin) << c.name;
    }
    const QStringList lines = server.admin()->GetRemoteLog(1000);
    // Reset, so each expected line pairs with the same address its login used; for example, the
    // carriage-return case is from 127.0.0.21.
    address = 20;
    for (const auto& c : cases) {
        const QString expected =
            QStringLiteral("Login of %1 from 127.0.0.%2 on the normal port refused").arg(c.logged).arg(address++);
        // Each escaped line must appear exactly once, so no name is logged twice or split across
        // lines.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(expected); }), 1)
            << c.name;
    }
    // No line but the server's own begins with a time, and none holds a control character.
    for (const QString& line : lines) {
        // A forged time stamp shows up as a line that begins with 2020-; the per-character check
        // finds any control character left.
        EXPECT_FALSE(line.startsWith(QStringLiteral("2020-"))) << line.toStdString();
        EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](QChar ch) { return ch.unicode() < 0x20; }))
            << line.toStdString();
    }
    // The whole log text, not only the lines returned, must hold no NUL.
    EXPECT_FALSE(server.logText().contains(QChar(0)));
}

TEST_F(Attacks, StatesNobodyCanAdministerAreRefusedAndLeftoversRemoved)
{
    ASSERT_EQ(server.stop(), 0);
    // A state change cut short leaves its temporary file, hashes and all; a start removes it.
    const QString leftover = QDir(server.serverFolder()).filePath(QStringLiteral(".Dbsrvr_ZELEmployeesMU_Eng.state.a1B2c3"));
    const QString unrelated = QDir(server.serverFolder()).filePath(QStringLiteral(".Dbsrvr_ZELEmployeesMU_Eng.state.keep"));
    for (const QString& path : {leftover, unrelated}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"accounts\": []}");
    }
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(unrelated));
    ASSERT_EQ(server.stop(), 0);

    const struct {
        const char* name;
        QString hash;
    } cases[] = {
        {"no password hash", QString()},
        {"a hash of another kind", QStringLiteral("$6$salt$0123456789abcdef")},
        {"a cut hash", QStringLiteral("$argon2id$v=19$m=16384,t=2,p=1$c2FsdHNhbHQ")},
        {"text", QStringLiteral("secret")},
    };
    for (const auto& c : cases) {
        // Each case overwrites the hash the previous case wrote into every administrator account.
        editState(server, [&](auto& state) {
            for (auto& account : state.accounts)
                if (account.admin)
                    account.passwordHash = c.hash;
        });
        EXPECT_FALSE(server.start()) << c.name;
        // The start is refused, and the log ends with the message that points to --reset-admin.
        EXPECT_TRUE(server.logText().endsWith(QStringLiteral(
            "has no administrator account that can log in; run the server once with --reset-admin to recreate the "
            "account Admin\n")))
            << c.name;
    }
    QString output;
    // After the reset the server starts again and the administrator logs in.
    EXPECT_EQ(resetAdmin(server, "y\n", &output), 0) << output.toStdString();
    ASSERT_TRUE(server.start());
    EXPECT_EQ(codeOf([&] { server.admin(); }), 0);
}

// Filters nested far deeper than any real one, from a read-only user with the
// tables' password: each is refused with the filter error, the server stays up.
TEST_F(Attacks, DeeplyNestedFiltersAreRefused)
{
    const QString database = QStringLiteral("EmpleadosZELMU");
    const QString password = QStringLiteral("clave de tablas");
    {
        Session local;
        local.addPassword(password);
        LocalTable table(local);
        table.setDatabaseName(server.dataFolder());
        table.setTableName(QStringLiteral("BdLecturas"));
        table.fieldDefinitions() = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                                    {QStringLiteral("sNombre"), FieldType::String, 20}};
        TableProperties properties;
        properties.encrypted = true;
        properties.password = password;
        table.createTable(properties);
    }
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("lector"), QStringLiteral("pw"), {}, false, 100);
    admin->AddRemoteDatabaseUser(database, QStringLiteral("lector"), RightRead);
    auto reader = server.session(false, QStringLiteral("lector"), QStringLiteral("pw"));
    // The tables' password is added before Open, so it is offered to the server when the session
    // opens.
    reader->AddPassword(password);
    reader->Open();

    const QString comparison = QStringLiteral("sNombre = 'x'");
    const struct {
        const char* name;
        QString filter;
    } cases[] = {
        {"10,000 nested parentheses", QString(10000, u'(') + comparison + QString(10000, u')')},
        {"5,000 NOTs", QStringLiteral("NOT ").repeated(5000) + comparison},
        {"20,000 NOTs", QStringLiteral("NOT ").repeated(20000) + comparison},
    };
    for (const auto& c : cases) {
        // On open, and on an open table.
        RemoteTable table(*reader);
        table.setDatabaseName(database);
        table.setTableName(QStringLiteral("BdLecturas"));
        // The filter is set before open, so the open itself must fail with FilterError.
        table.setFilter(c.filter);
        table.setFiltered(true);
        EXPECT_EQ(codeOf([&] { table.open(); }), ErrorCode::FilterError) << c.name;
        // With the plain comparison the table opens; that gives an open table for the second
        // check.
        table.setFilter(comparison);
        ASSERT_EQ(codeOf([&] { table.open(); }), 0) << c.name;
        // Setting the deep filter on the open table is refused, the previous filter is kept, and
        // refresh still works.
        EXPECT_EQ(codeOf([&] { table.setFilter(c.filter); }), ErrorCode::FilterError) << c.name;
        EXPECT_EQ(table.filter(), comparison) << c.name;
        EXPECT_EQ(codeOf([&] { table.refresh(); }), 0) << c.name;
        table.close();
        // The server must still be running after each case before the next one starts.
        ASSERT_TRUE(server.running()) << c.name;
    }
    EXPECT_EQ(codeOf([&] { admin->GetRemoteUpTime(); }), 0);
}
