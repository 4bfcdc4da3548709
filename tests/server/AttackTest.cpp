// The server against an attacker and a careless administrator: it never locks
// its administrator out, makes password guessing slow, keeps read-only
// accounts from locking tables, and does not hand out memory for records
// that never arrive.

#include "tests/server/ServerProcess.h"

#include "dbserver/ServerState.h"
#include "engine/LocalTable.h"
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

#include <atomic>
#include <sys/socket.h>
#include <thread>

using namespace zel;
using namespace zel::protocol;
using zeltest::codeOf;
using zeltest::ServerProcess;
using zeltest::waitUntil;

namespace {

const QString kAdmin = QString::fromLatin1(kFirstConnectionUser);
const QString kAdminPassword = QString::fromLatin1(kFirstConnectionPassword);

// Changes the stopped server's state file.
void editState(const ServerProcess& server, const std::function<void(zel::server::ServerState&)>& change)
{
    QFile file(server.statePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    zel::server::ServerState state = zel::server::ServerState::fromJson(file.readAll());
    file.close();
    change(state);
    QString error;
    ASSERT_TRUE(zel::server::saveState(server.statePath(), state, &error)) << error.toStdString();
}

// Runs the server binary once with --reset-admin, answering its question.
int resetAdmin(const ServerProcess& server, const QByteArray& answer, QString* output)
{
    QProcess process;
    process.setWorkingDirectory(server.serverFolder());
    process.start(QDir(server.serverFolder()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng")),
                  {QStringLiteral("--reset-admin")});
    process.waitForStarted();
    process.write(answer);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Resident memory of a process in megabytes.
double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A plain connection logged in on the normal port, spoken to byte by byte.
Channel rawLogin(const ServerProcess& server, const QString& user, const QString& password)
{
    const auto wait = Clock::now() + std::chrono::seconds(20);
    Channel channel(Socket::connectTo(QStringLiteral("127.0.0.1"), server.mainPort(), std::chrono::seconds(2)));
    wire::Writer hello;
    HelloRequest{}.write(hello);
    channel.send({Hello, hello.take()}, wait);
    if (channel.receive(wait).type != HelloAck)
        throw std::runtime_error("no hello answer");
    wire::Writer login;
    LoginRequest{user, password}.write(login);
    channel.send({Login, login.take()}, wait);
    const frame::Message answer = channel.receive(wait);
    wire::Reader in(answer.body);
    if (answer.type != LoginAck || in.i32() != 0)
        throw std::runtime_error("login refused");
    return channel;
}

class Attacks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    RemoteServerConfig openConfig(RemoteSession& admin)
    {
        RemoteServerConfig config = admin.GetRemoteServerConfig();
        config.authorisedAddresses = {QStringLiteral("*")};
        config.blockedAddresses = {};
        return config;
    }

    ServerProcess server;
};

} // namespace

TEST_F(Attacks, TheAdministratorCannotBeLockedOut)
{
    auto admin = server.admin();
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
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.attack), c.code) << c.name;
        // Whatever happened, the administrator still logs in.
        EXPECT_EQ(codeOf([&] { server.admin(); }), 0) << c.name;
    }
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
    editState(server, [](auto& state) { state.accounts.removeIf([](const auto& a) { return a.admin; }); });
    const QByteArray before = [&] {
        QFile file(server.statePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(server.logText().contains(QStringLiteral("--reset-admin")));

    QString output;
    EXPECT_EQ(resetAdmin(server, "n\n", &output), 2);
    QFile state(server.statePath());
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), before);
    state.close();

    EXPECT_EQ(resetAdmin(server, "y\n", &output), 0) << output.toStdString();
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    EXPECT_TRUE(admin->GetRemoteUser(kAdmin).isAdmin);
    // The other accounts are kept.
    EXPECT_EQ(codeOf([&] { server.session(false, QStringLiteral("ana"), QStringLiteral("pw"))->Open(); }), 0);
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
    for (int i = 0; i < 6; ++i) {
        guessers.emplace_back([&, i] {
            while (!stop) {
                auto session = server.session(true, i % 2 ? kAdmin : QStringLiteral("nobody"), QStringLiteral("guess"));
                session->RemoteTimeout = 30;
                const int code = codeOf([&] { session->Open(); });
                if (code == ErrorCode::BadLogin)
                    ++answered;
                else if (code != codes::TooManyFailedLogins)
                    ADD_FAILURE() << "unexpected code " << code;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
    EXPECT_GE(inTwoSeconds, 1);
    // Unknown and known users get the same answer; refusals are logged.
    EXPECT_TRUE(server.logText().contains(QStringLiteral("Login of nobody from 127.0.0.1 on the administration port refused")));

    // The right password still gets in once the back-off has passed, and clears it.
    EXPECT_TRUE(waitUntil([&] { return codeOf([&] { server.admin(); }) == 0; }, 30000));
    EXPECT_EQ(codeOf([&] { server.session(false, QStringLiteral("ana"), QStringLiteral("secret"))->Open(); }), 0);
}

TEST_F(Attacks, StalledLargeRecordsDoNotGrowTheServer)
{
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), {}, false, 100);
    const double before = residentMegabytes(server.pid());
    std::vector<Channel> stalled;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(rawLogin(server, QStringLiteral("ana"), QStringLiteral("pw")));
        // A record header declaring 16 MB, then a few bytes, then nothing.
        const QByteArray start = QByteArray::fromHex("01000000") + QByteArray(100, 'x');
        ::send(stalled.back().fd(), start.constData(), size_t(start.size()), MSG_NOSIGNAL);
    }
    // The server has read what arrived of every record.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(codeOf([&] { admin->GetRemoteUpTime(); }), 0);
    const double after = residentMegabytes(server.pid());
    EXPECT_LT(after - before, 64.0) << before << " MB before, " << after << " MB after";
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
        table.setFilter(c.filter);
        table.setFiltered(true);
        EXPECT_EQ(codeOf([&] { table.open(); }), ErrorCode::FilterError) << c.name;
        table.setFilter(comparison);
        ASSERT_EQ(codeOf([&] { table.open(); }), 0) << c.name;
        EXPECT_EQ(codeOf([&] { table.setFilter(c.filter); }), ErrorCode::FilterError) << c.name;
        EXPECT_EQ(table.filter(), comparison) << c.name;
        EXPECT_EQ(codeOf([&] { table.refresh(); }), 0) << c.name;
        table.close();
        ASSERT_TRUE(server.running()) << c.name;
    }
    EXPECT_EQ(codeOf([&] { admin->GetRemoteUpTime(); }), 0);
}
