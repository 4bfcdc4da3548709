// The server binary on loopback: every administration request, every login
// refusal, sessions (listing, removal, dead-session expiry, idle time-out),
// activation, configuration persistence, encrypted and compressed links,
// hostile bytes, and the command-line client.

#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Frame.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <random>
#include <set>
#include <thread>

using namespace zel;
using namespace zel::protocol;
using zeltest::codeOf;
using zeltest::ServerProcess;
using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::kDatabase;
using zeltest::waitUntil;

namespace {

// Builds a permissive configuration from the server's current one, so fields not set here, such as
// tempDirectory, keep their present values. The login-refusal test writes it before each case to
// undo whatever the previous case changed, for example a maxConnections of 1 or logins denied.
RemoteServerConfig defaultConfig(RemoteSession& admin)
{
    RemoteServerConfig config = admin.GetRemoteServerConfig();
    config.loginsDenied = false;
    config.maxConnections = 1024;
    config.authorisedAddresses = {QStringLiteral("*")};
    config.blockedAddresses = {};
    config.sessionTimeout = 3600;
    config.deadSessionInterval = 30;
    config.deadSessionExpires = 300;
    config.maxDeadSessions = 64;
    return config;
}

// A scripted user in its own process, so that killing it drops the link without a logout.
class UserProcess {
public:
    // Runs the zeltool "user" command against the normal port with "--hold forever", so the child
    // keeps its session until it is killed or signalled. Known servers are kept in a file under
    // the server root.
    UserProcess(const ServerProcess& server, const QString& user, const QString& password)
    {
        process_.start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
                       {QStringLiteral("user"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--port"), QString::number(server.mainPort()), QStringLiteral("--user"), user,
                        QStringLiteral("--password"), password, QStringLiteral("--hold"), QStringLiteral("forever"),
                        QStringLiteral("--known-servers"),
                        QDir(server.root()).filePath(QStringLiteral("known_servers"))});
        process_.waitForStarted();
        // Wait for its "session N open" line.
        waitUntil([this] {
            // Output is accumulated across reads because the " open" text may arrive over several
            // chunks. The wait also ends when the child is no longer running, so a refused login
            // does not hold up the test, and loggedIn then reports false.
            process_.waitForReadyRead(100);
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return output_.contains(QStringLiteral(" open")) || process_.state() != QProcess::Running;
        });
    }
    // Kills a child that is still running, so that no session outlives the test that created it.
    ~UserProcess()
    {
        if (process_.state() == QProcess::Running) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // True once the child has printed a line containing " open", which the constructor waits for;
    // a child that exited before that stays false.
    bool loggedIn() const { return output_.contains(QStringLiteral(" open")); }
    // On Unix QProcess::kill sends SIGKILL, so the child cannot log out and the server sees only
    // the link drop.
    void killHard()
    {
        process_.kill();
        process_.waitForFinished();
    }
    // SIGTERM lets the scripted user log out before exiting. The dead-session test relies on this
    // leaving no session behind.
    void terminate()
    {
        zeltest::signalChild(process_, SIGTERM);
        process_.waitForFinished();
    }

private:
    QProcess process_;
    // Everything read from the child's standard output so far; only loggedIn inspects it.
    QString output_;
};

// Fixture whose inherited server member runs the server binary on loopback and hands out
// administration and normal sessions.
class ServerLive : public zeltest::LiveServer {
protected:
    // Normal-port session unless adminPort is set. The session is created but not opened, so each
    // test decides when Open runs and checks its code.
    std::unique_ptr<RemoteSession> user(const QString& name, const QString& password, bool adminPort = false)
    {
        return server.session(adminPort, name, password);
    }
};

} // namespace

TEST_F(ServerLive, AnswersEveryInformationRequest)
{
    auto admin = server.admin();
    const RemoteUserInfo me = admin->GetRemoteUser(QStringLiteral("admin"));
    EXPECT_EQ(me.name, kAdmin);
    EXPECT_TRUE(me.isAdmin);
    // The administration session itself is not counted. With no normal session open the count is 0
    // and position 1 holds nothing.
    EXPECT_EQ(admin->GetRemoteSessionCount(), 0);
    EXPECT_FALSE(admin->GetRemoteSessionInfo(1).has_value());
    EXPECT_GT(admin->GetRemoteMemoryUsage(), 0.5);
    EXPECT_EQ(admin->GetRemoteMainAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(admin->GetRemoteMainPort(), server.mainPort());
    EXPECT_EQ(admin->GetRemoteAdminAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(admin->GetRemoteAdminPort(), server.adminPort());
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 0);
    const RemoteServerConfig config = admin->GetRemoteServerConfig();
    EXPECT_EQ(config.authorisedAddresses, QStringList{QStringLiteral("*")});
    EXPECT_FALSE(config.loginsDenied);
    // On first start only the administrator account exists, and it alone is authorised on the test
    // database, with every right.
    EXPECT_EQ(admin->GetRemoteUserNames(), QStringList{kAdmin});
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(kDatabase), QStringList{kAdmin});
    EXPECT_EQ(admin->GetRemoteDatabaseUser(kDatabase, kAdmin), kAllRights);

    // An unknown request is answered with 11308 and the session goes on.
    EXPECT_EQ(codeOf([&] { admin->Call(0x01FF); }), ErrorCode::UnknownRequest);
    // A second unknown type from another range gets the same code, and the up-time call after it
    // shows the session was not dropped.
    EXPECT_EQ(codeOf([&] { admin->Call(0x7777); }), ErrorCode::UnknownRequest);
    EXPECT_GE(admin->GetRemoteUpTime(), 0);

    // The state file is written on first start and the log records that start; the restart test
    // counts this line to show it happens once.
    EXPECT_TRUE(QFile::exists(server.statePath()));
    EXPECT_TRUE(server.logText().contains(QStringLiteral("First start")));
}

TEST_F(ServerLive, AdministrationRequestsAreRefusedOnTheNormalPort)
{
    // kAdmin holds administrator rights but logs in here on the normal port, where administration
    // requests are refused whatever the account. Even StopRemoteServer is refused, and the up-time
    // check shows the server stayed active.
    auto data = user(kAdmin, kAdminPassword);
    data->Open();
    EXPECT_EQ(codeOf([&] { data->GetRemoteUser(kAdmin); }), ErrorCode::NotAuthorised);
    EXPECT_EQ(codeOf([&] { data->StopRemoteServer(); }), ErrorCode::NotAuthorised);
    auto admin = server.admin();
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
}

TEST_F(ServerLive, RefusesLoginsWithTheirCodes)
{
    auto admin = server.admin();
    // "ana" may hold 100 sessions and "one" just 1, so a single held session reaches the account
    // limit.
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("secret"), {}, false, 100);
    admin->AddRemoteUser(QStringLiteral("one"), QStringLiteral("only"), {}, false, 1);
    // Sessions opened by a case's prepare step live here until the next case starts, so they still
    // count while the refused login is tried.
    std::vector<std::unique_ptr<RemoteSession>> holders;

    // configure edits the configuration before the server is restarted and prepare runs after;
    // either may be null.
    struct Case {
        const char* name;
        std::function<void(RemoteServerConfig&)> configure;
        std::function<void()> prepare;
        QString user;
        QString password;
        bool adminPort;
        int code;
    };
    const Case cases[] = {
        {"wrong password", nullptr, nullptr, QStringLiteral("ana"), QStringLiteral("SECRET"), false, ErrorCode::BadLogin},
        {"unknown user", nullptr, nullptr, QStringLiteral("nobody"), QStringLiteral("x"), false, ErrorCode::BadLogin},
        {"wrong administrator password", nullptr, nullptr, kAdmin, QStringLiteral("other"), true, ErrorCode::BadLogin},
        {"not an administrator", nullptr, nullptr, QStringLiteral("ana"), QStringLiteral("secret"), true,
         ErrorCode::NotAdministrationLogin},
        // Address lists that refuse this machine: see the attack tests (they are
        // refused as changes from this machine, and never bar its administrator).
        {"logins denied", [](RemoteServerConfig& c) { c.loginsDenied = true; }, nullptr, QStringLiteral("ana"),
         QStringLiteral("secret"), false, ErrorCode::LoginsRefused},
        {"server full",
         [](RemoteServerConfig& c) { c.maxConnections = 1; },
         [&] {
             // With maxConnections set to 1, this one held session fills the server, so the next
             // login is refused with TooManyConnections.
             holders.push_back(user(QStringLiteral("ana"), QStringLiteral("secret")));
             holders.back()->Open();
         },
         QStringLiteral("ana"), QStringLiteral("secret"), false, ErrorCode::TooManyConnections},
        {"account at its limit", nullptr,
         [&] {
             // This fills the single session allowed to "one" while the server itself still has
             // room for 1024.
             holders.push_back(user(QStringLiteral("one"), QStringLiteral("only")));
             holders.back()->Open();
         },
         QStringLiteral("one"), QStringLiteral("only"), false, ErrorCode::TooManyConnections},
        {"server inactive", nullptr, [&] { admin->StopRemoteServer(); }, QStringLiteral("ana"),
         QStringLiteral("secret"), false, ErrorCode::CannotConnect},
    };
    // Every case starts from defaultConfig and StartRemoteServer, which undoes the previous case.
    // This matters after "logins denied" and after "server inactive", which stops the server.
    for (const Case& c : cases) {
        RemoteServerConfig config = defaultConfig(*admin);
        if (c.configure)
            c.configure(config);
        admin->ModifyRemoteServerConfig(config);
        admin->StartRemoteServer();
        // Clearing before prepare releases the sessions held for the previous case, so the
        // server-full session does not also count against the account-limit case.
        holders.clear();
        if (c.prepare)
            c.prepare();
        auto session = user(c.user, c.password, c.adminPort);
        EXPECT_EQ(codeOf([&] { session->Open(); }), c.code) << c.name;
        // A refused Open leaves the session inactive.
        EXPECT_FALSE(session->Active()) << c.name;
        // The administrator keeps access whatever the normal port does.
        auto second = server.session(true, kAdmin, kAdminPassword);
        // The administration port accepts the administrator in every case, including logins
        // denied, a full server and an inactive server.
        EXPECT_EQ(codeOf([&] { second->Open(); }), 0) << c.name;
    }
    // The last case left the server stopped. Restoring the defaults and starting it again shows
    // that a normal login then succeeds.
    holders.clear();
    admin->ModifyRemoteServerConfig(defaultConfig(*admin));
    admin->StartRemoteServer();
    auto ok = user(QStringLiteral("ana"), QStringLiteral("secret"));
    EXPECT_EQ(codeOf([&] { ok->Open(); }), 0);
}

TEST_F(ServerLive, UnreachableServerGivesCannotConnect)
{
    auto nowhere = server.session(false, kAdmin, kAdminPassword);
    // The server listens only on its main and administration ports, so the port from freePort has
    // nothing to answer the connection.
    nowhere->RemotePort = zeltest::freePort();
    EXPECT_EQ(codeOf([&] { nowhere->Open(); }), ErrorCode::CannotConnect);
    auto unnamed = server.session(false, kAdmin, kAdminPassword);
    // With neither an address nor a host name set there is nowhere to connect, and Open reports
    // CannotConnect.
    unnamed->RemoteAddress.clear();
    EXPECT_EQ(codeOf([&] { unnamed->Open(); }), ErrorCode::CannotConnect);
    // A host name resolves to its address.
    auto named = server.session(false, kAdmin, kAdminPassword);
    // The address is cleared so that RemoteHost alone decides where to connect; "localhost"
    // resolves to loopback, where the server listens.
    named->RemoteAddress.clear();
    named->RemoteHost = QStringLiteral("localhost");
    EXPECT_EQ(codeOf([&] { named->Open(); }), 0);
}

TEST_F(ServerLive, SessionPropertiesAndEvents)
{
    // The remote-login event may supply the credentials, or abandon the login.
    auto session = server.session(true, QString(), QString());
    // Counts how many times the login event runs. The first run supplies valid credentials and
    // carries on; the second sets carryOn to false.
    int raised = 0;
    session->OnRemoteLogin = [&](RemoteSession&, QString& user, QString& password, bool& carryOn) {
        ++raised;
        user = kAdmin;
        password = kAdminPassword;
        carryOn = raised == 1;
    };
    // Trace lines name every request.
    QStringList trace;
    // With RemoteTrace on, each request is passed to OnTrace as a line. The check looks for the
    // arrow and request name written for the up-time request.
    session->RemoteTrace = true;
    session->OnTrace = [&](const QString& line) { trace.append(line); };
    session->Open();
    EXPECT_TRUE(session->Active());
    session->GetRemoteUpTime();
    EXPECT_TRUE(trace.join(u'\n').contains(QStringLiteral("-> REQUEST_GETUPTIME"))) << trace.join(u'\n').toStdString();
    session->Close();
    EXPECT_FALSE(session->Active());
    // Reopening raises the event again. raised is then 2, so carryOn is false and the login is
    // abandoned with BadLogin, even though valid credentials were filled in.
    EXPECT_EQ(codeOf([&] { session->Open(); }), ErrorCode::BadLogin);
    EXPECT_EQ(raised, 2);

    // A service name gives the port when set; an unknown one cannot connect.
    auto serviced = server.session(true, kAdmin, kAdminPassword);
    // A service name that cannot be resolved makes Open fail with CannotConnect, although the port
    // set by the fixture would have worked.
    serviced->RemoteService = QStringLiteral("no-such-service-zel");
    EXPECT_EQ(codeOf([&] { serviced->Open(); }), ErrorCode::CannotConnect);

    // Calls on a session that is not open fail with a code, as does a session opened twice harmlessly.
    auto closed = server.session(true, kAdmin, kAdminPassword);
    // Before Open there is no link, so the call fails with CannotConnect rather than
    // ConnectionLost.
    EXPECT_EQ(codeOf([&] { closed->GetRemoteUpTime(); }), ErrorCode::CannotConnect);
    closed->Open();
    const int32_t id = closed->SessionId();
    // A second Open on an active session keeps the existing session, as the unchanged id shows.
    closed->Open();
    EXPECT_EQ(closed->SessionId(), id);
}

TEST_F(ServerLive, ManagesAccountsAndAuthorisations)
{
    auto admin = server.admin();
    // The limit of 5 and the description "Ana" are read back through an upper-case lookup. Account
    // names therefore match without regard to case, while the stored name keeps the case it was
    // added with.
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("one"), QStringLiteral("Ana"), false, 5);
    EXPECT_EQ(admin->GetRemoteUserNames(), (QStringList{kAdmin, QStringLiteral("ana")}));
    EXPECT_EQ(admin->GetRemoteUser(QStringLiteral("ANA")), (RemoteUserInfo{QStringLiteral("ana"), QStringLiteral("Ana"), false, 5}));
    // The empty description replaces "Ana", the password becomes "two" and the account becomes an
    // administrator. That is why the old password fails below and the new one succeeds on the
    // administration port.
    admin->ModifyRemoteUser(QStringLiteral("ana"), QStringLiteral("two"), QString(), true, 100);
    EXPECT_TRUE(admin->GetRemoteUser(QStringLiteral("ana")).isAdmin);
    EXPECT_EQ(codeOf([&] { user(QStringLiteral("ana"), QStringLiteral("one"))->Open(); }), ErrorCode::BadLogin);
    EXPECT_EQ(codeOf([&] { user(QStringLiteral("ana"), QStringLiteral("two"), true)->Open(); }), 0);

    // Rights are a bit mask: 1 | 2 | 4 | 8 is 15, and 127 sets the seven lowest bits. 0x0800 in
    // the error table is refused as an undefined bit.
    admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 1 | 2 | 4 | 8);
    EXPECT_EQ(admin->GetRemoteDatabaseUser(kDatabase, QStringLiteral("ana")), 15);
    admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 127);
    EXPECT_EQ(admin->GetRemoteDatabaseUser(kDatabase, QStringLiteral("ana")), 127);

    // Each entry is one refused request with its expected engine code. All entries run on the same
    // admin session, so each refusal must leave it usable for the next.
    const struct {
        const char* name;
        std::function<void()> call;
        int code;
    } errors[] = {
        {"account exists", [&] { admin->AddRemoteUser(QStringLiteral("ANA"), QStringLiteral("x"), {}, false, 1); },
         codes::AccountExists},
        {"modify missing account", [&] { admin->ModifyRemoteUser(QStringLiteral("zz"), {}, {}, false, 1); },
         codes::AccountNotFound},
        {"delete missing account", [&] { admin->DeleteRemoteUser(QStringLiteral("zz")); }, codes::AccountNotFound},
        {"get missing account", [&] { admin->GetRemoteUser(QStringLiteral("zz")); }, codes::AccountNotFound},
        {"account without a name", [&] { admin->AddRemoteUser(QStringLiteral(" "), QStringLiteral("x"), {}, false, 1); },
         codes::InvalidValue},
        {"unknown database", [&] { admin->GetRemoteDatabaseUserNames(QStringLiteral("Other")); },
         codes::DatabaseNotFound},
        {"authorisation exists", [&] { admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 1); },
         codes::AuthorisationExists},
        {"authorisation of a missing account", [&] { admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("zz"), 1); },
         codes::AccountNotFound},
        {"modify missing authorisation",
         [&] { admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("zz"), 1); }, codes::AuthorisationNotFound},
        {"undefined rights bits", [&] { admin->ModifyRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 0x0800); },
         codes::InvalidValue},
        {"temporary folder too long",
         [&] {
             RemoteServerConfig config = admin->GetRemoteServerConfig();
             // A temporary folder of 256 characters is refused with InvalidValue.
             config.tempDirectory = QString(256, u'x');
             admin->ModifyRemoteServerConfig(config);
         },
         codes::InvalidValue},
    };
    // codeOf runs the call and returns the engine code it raised, which is 0 when the call
    // succeeds, as the successful logins show.
    for (const auto& e : errors)
        EXPECT_EQ(codeOf(e.call), e.code) << e.name;

    // Deleting an account takes its rights with it: a new account of the same name starts without any.
    admin->DeleteRemoteUser(QStringLiteral("ana"));
    // Deleting the account also dropped its authorisation of rights 127, so only the administrator
    // is listed.
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(kDatabase), QStringList{kAdmin});
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("x"), {}, false, 1);
    // The re-created "ana" has no authorisation, which shows the old rights were removed with the
    // account.
    EXPECT_EQ(codeOf([&] { admin->GetRemoteDatabaseUser(kDatabase, QStringLiteral("ana")); }),
              codes::AuthorisationNotFound);
    // Adding and then deleting an authorisation leaves the list as it was.
    admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 1);
    admin->DeleteRemoteDatabaseUser(kDatabase, QStringLiteral("ana"));
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(kDatabase), QStringList{kAdmin});
}

// Values over their limits in otherwise sound requests: refused with a message,
// nothing changes, and the administration session carries on.
TEST_F(ServerLive, RefusesOverLongValuesWithoutDroppingTheSession)
{
    auto admin = server.admin();
    admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("one"), QString(), false, 1);
    // The configuration sits exactly on each limit: one authorised entry of kMaxAddressChars
    // characters and kMaxAddressEntries blocked entries.
    RemoteServerConfig atLimits = defaultConfig(*admin);
    atLimits.authorisedAddresses = QStringList{QStringLiteral("*"), QString(kMaxAddressChars, u'1')};
    for (uint32_t i = 0; i < kMaxAddressEntries; ++i)
        atLimits.blockedAddresses.append(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
    admin->ModifyRemoteServerConfig(atLimits);
    // The server accepts values at their limits. This exact configuration is also the baseline
    // that the refusals below must leave untouched.
    ASSERT_EQ(admin->GetRemoteServerConfig(), atLimits);

    const QString longName(300, u'n');
    // Builds the request body the way the client would, from a changed copy of atLimits. Sending
    // it with Call skips the client's own checks, so the server's limits are what gets tested.
    auto configBody = [&](const std::function<void(RemoteServerConfig&)>& change) {
        RemoteServerConfig config = atLimits;
        change(config);
        wire::Writer out;
        config.write(out);
        return out.take();
    };
    // Body of an account request: the account fields, then the password as a separate text.
    auto accountBody = [&](const QString& name, const QString& description, const QString& password) {
        wire::Writer out;
        RemoteUserInfo{name, description, false, 1}.write(out);
        out.text(password);
        return out.take();
    };
    // Body made of consecutive text fields, for the requests that name a user, or a database and a
    // user.
    auto texts = [](const QStringList& values) {
        wire::Writer out;
        for (const QString& value : values)
            out.text(value);
        return out.take();
    };
    // Authorisation body with rights 1, so only a database or user name can be the cause of a
    // refusal.
    auto authorisation = [](const QString& database, const QString& user) {
        wire::Writer out;
        RemoteDatabaseUser{database, user, 1}.write(out);
        return out.take();
    };
    // Each case puts one value just over its limit into an otherwise sound body. The accented name
    // is measured in bytes: each ñ takes two bytes in UTF-8, so with a limit of 64 bytes, 33 of
    // them would make 66 bytes.
    const struct {
        const char* name;
        uint16_t type;
        QByteArray body;
    } cases[] = {
        {"address entry of 65 characters", REQUEST_MODIFYCONFIG,
         configBody([&](RemoteServerConfig& c) { c.authorisedAddresses.append(QString(kMaxAddressChars + 1, u'2')); })},
        {"one blocked entry too many", REQUEST_MODIFYCONFIG,
         configBody([](RemoteServerConfig& c) { c.blockedAddresses.append(QStringLiteral("10.1.0.1")); })},
        {"temporary folder longer than any path", REQUEST_MODIFYCONFIG,
         configBody([](RemoteServerConfig& c) { c.tempDirectory = QString(5000, u't'); })},
        {"account name", REQUEST_ADDUSER, accountBody(longName, {}, QStringLiteral("x"))},
        {"account description", REQUEST_MODIFYUSER,
         accountBody(QStringLiteral("ana"), QString(kMaxDescriptionBytes + 1, u'd'), QStringLiteral("x"))},
        {"account password", REQUEST_MODIFYUSER,
         accountBody(QStringLiteral("ana"), {}, QString(kMaxPasswordBytes + 1, u'p'))},
        {"accented account name over the limit in bytes", REQUEST_ADDUSER,
         accountBody(QString(kMaxNameBytes / 2 + 1, u'\u00f1'), {}, QStringLiteral("x"))},
        {"user asked for", REQUEST_GETUSER, texts({longName})},
        {"user deleted", REQUEST_DELETEUSER, texts({longName})},
        {"database listed", REQUEST_GETDATABASEUSERNAMES, texts({longName})},
        {"authorisation asked for", REQUEST_GETDATABASEUSER, texts({kDatabase, longName})},
        {"authorisation added", REQUEST_ADDDATABASEUSER, authorisation(longName, QStringLiteral("ana"))},
        {"authorisation changed", REQUEST_MODIFYDATABASEUSER, authorisation(kDatabase, longName)},
        {"authorisation removed", REQUEST_DELETEDATABASEUSER, texts({kDatabase, longName})},
    };
    // An accepted case is a failure. A refused one must come back as InvalidValue with a message,
    // and the ASSERT stops the test at once if the refusal dropped the administration session.
    for (const auto& c : cases) {
        try {
            admin->Call(c.type, c.body);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.code(), codes::InvalidValue) << c.name;
            EXPECT_FALSE(error.message().isEmpty()) << c.name;
        }
        ASSERT_TRUE(admin->Active()) << c.name;
    }
    // None of the refused requests took effect: the configuration, accounts and authorisations are
    // as they were before the cases.
    EXPECT_EQ(admin->GetRemoteServerConfig(), atLimits);
    EXPECT_EQ(admin->GetRemoteUserNames(), (QStringList{kAdmin, QStringLiteral("ana")}));
    EXPECT_EQ(admin->GetRemoteUser(QStringLiteral("ana")), (RemoteUserInfo{QStringLiteral("ana"), QString(), false, 1}));
    EXPECT_EQ(admin->GetRemoteDatabaseUserNames(kDatabase), QStringList{kAdmin});
    // The refusals are ordinary answers and not framing failures, so the log has no protocol error
    // line.
    EXPECT_FALSE(server.logText().contains(QStringLiteral("Protocol error")));

    // The client refuses the same values before sending them.
    RemoteServerConfig tooMany = atLimits;
    // One blocked entry beyond kMaxAddressEntries.
    tooMany.blockedAddresses.append(QStringLiteral("10.1.0.1"));
    // The client refuses these values itself, before sending, with the same InvalidValue code.
    EXPECT_EQ(codeOf([&] { admin->ModifyRemoteServerConfig(tooMany); }), codes::InvalidValue);
    EXPECT_EQ(codeOf([&] { admin->AddRemoteUser(longName, QStringLiteral("x"), {}, false, 1); }), codes::InvalidValue);
    EXPECT_EQ(codeOf([&] { admin->DeleteRemoteDatabaseUser(kDatabase, longName); }), codes::InvalidValue);
    // An over-long login is an unknown account, and the server goes on.
    EXPECT_EQ(codeOf([&] { user(longName, QStringLiteral("x"), true)->Open(); }), ErrorCode::BadLogin);
    // The refused over-long login left no session behind.
    EXPECT_EQ(admin->GetRemoteSessionCount(), 0);
}

TEST_F(ServerLive, ListsAndRemovesSessions)
{
    auto admin = server.admin();
    // Both sessions log in as the administrator on the normal port, so both count as sessions;
    // only the second asks for encryption.
    auto plain = user(kAdmin, kAdminPassword);
    plain->Open();
    auto sealed = user(kAdmin, kAdminPassword);
    sealed->RemoteEncryption = true;
    sealed->Open();
    ASSERT_EQ(admin->GetRemoteSessionCount(), 2);
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 2);
    std::map<int32_t, RemoteSessionInfo> byId;
    // Positions run from 1 to the session count. Their order is not relied on, so the info is
    // keyed by session id before checking.
    for (int position = 1; position <= 2; ++position) {
        const auto info = admin->GetRemoteSessionInfo(position);
        ASSERT_TRUE(info.has_value());
        byId[info->id] = *info;
    }
    ASSERT_EQ(byId.count(plain->SessionId()), 1u);
    ASSERT_EQ(byId.count(sealed->SessionId()), 1u);
    const RemoteSessionInfo& p = byId[plain->SessionId()];
    EXPECT_EQ(p.user, kAdmin);
    EXPECT_EQ(p.address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.lastAddress, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(p.encrypted);
    EXPECT_TRUE(byId[sealed->SessionId()].encrypted);
    // Times are reported in local time, and the connection time must be within a minute of now.
    EXPECT_LE(qAbs(p.connected.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(p.connected.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(p.lastConnected.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(admin->GetRemoteSessionInfo(3).has_value());
    // Position 3 lies past the count and position 0 before the first, so neither holds a session.
    EXPECT_FALSE(admin->GetRemoteSessionInfo(0).has_value());

    // Removal reports true only for a session that exists, so a second removal of the same id
    // returns false.
    EXPECT_TRUE(admin->RemoveRemoteSession(plain->SessionId()));
    EXPECT_FALSE(admin->RemoveRemoteSession(plain->SessionId()));
    // The removed client learns it on its next call.
    EXPECT_EQ(codeOf([&] { plain->Call(DATA_RECORDCOUNT, QByteArray(4, '\0')); }), ErrorCode::ConnectionLost);
    // The failed call left the client inactive.
    EXPECT_FALSE(plain->Active());
    EXPECT_EQ(admin->GetRemoteSessionCount(), 1);

    // A clean logout ends the session at once.
    sealed->Close();
    // Close logs out, so the count drops without waiting for a dead-session sweep.
    EXPECT_EQ(admin->GetRemoteSessionCount(), 0);
}

TEST_F(ServerLive, BatchedRequestsAreAnsweredInOrder)
{
    auto admin = server.admin();
    // A refusal in the middle of a batch is that request's answer alone.
    const std::vector<RemoteSession::Answer> mixed =
        admin->CallAll({{REQUEST_GETMAINPORT, {}}, {0x7777, {}}, {REQUEST_GETADMINPORT, {}}});
    // The batch gets one answer per request, in request order. The unknown request in the middle
    // fails alone, and the port request after it still gets its answer.
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0].status, 0);
    EXPECT_EQ(mixed[1].status, ErrorCode::UnknownRequest);
    EXPECT_EQ(codeOf([&] { mixed[1].accepted(); }), ErrorCode::UnknownRequest);
    // accepted() yields the answer body for a successful status and raises the status code
    // otherwise, as the check on mixed[1] shows.
    wire::Reader port(mixed[2].accepted());
    EXPECT_EQ(port.i32(), server.adminPort());

    // More requests than go out before the first answer is read; an answer
    // nobody awaited comes first and is dropped.
    admin->Send(REQUEST_GETUPTIME);
    // 700 session-info requests for positions 1 to 700, more than can go out before the first
    // answer is read.
    std::vector<frame::Message> many;
    for (int32_t position = 1; position <= 700; ++position) {
        wire::Writer out;
        out.i32(position);
        many.push_back({REQUEST_GETSESSIONINFO, out.take()});
    }
    const std::vector<RemoteSession::Answer> answers = admin->CallAll(many);
    ASSERT_EQ(answers.size(), many.size());
    for (const RemoteSession::Answer& answer : answers) {
        wire::Reader in(answer.accepted());
        // The administration session is not counted and no other session is open. Every position
        // therefore reports no session, and its answer begins with a false flag.
        EXPECT_FALSE(in.boolean());
    }
    // An empty batch gets no answers and leaves the session usable.
    EXPECT_TRUE(admin->CallAll({}).empty());
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
}

TEST_F(ServerLive, StatusInOneBatchMatchesTheSingleRequests)
{
    auto admin = server.admin();
    auto first = user(kAdmin, kAdminPassword);
    first->Open();
    auto second = user(kAdmin, kAdminPassword);
    second->Open();
    // Two normal sessions are open. The administration session is not counted, so the status
    // reports exactly these two.
    const RemoteServerStatus status = admin->GetRemoteServerStatus();
    EXPECT_EQ(status.mainAddress, admin->GetRemoteMainAddress());
    EXPECT_EQ(status.mainPort, server.mainPort());
    EXPECT_EQ(status.adminAddress, admin->GetRemoteAdminAddress());
    EXPECT_EQ(status.adminPort, server.adminPort());
    EXPECT_GT(status.memoryMegabytes, 0.5);
    EXPECT_EQ(status.sessionCount, 2);
    ASSERT_EQ(status.sessions.size(), 2);
    // Compared as sets because the order of sessions in the status is not relied on.
    EXPECT_EQ(std::set<int32_t>({status.sessions[0].id, status.sessions[1].id}),
              std::set<int32_t>({first->SessionId(), second->SessionId()}));
    EXPECT_GE(status.upTime, 0);
    EXPECT_EQ(status.connectedSessions, 2);

    // An inactive server has no up-time and counts no connected sessions.
    admin->StopRemoteServer();
    const RemoteServerStatus stopped = admin->GetRemoteServerStatus();
    // -1 is the up-time of an inactive server, as GetRemoteUpTime also gives after a stop.
    EXPECT_EQ(stopped.upTime, -1);
    EXPECT_EQ(stopped.connectedSessions, 0);
    // Restarted so the fixture's server is left active.
    admin->StartRemoteServer();
}

TEST_F(ServerLive, DroppedLinksLeaveDeadSessionsThatExpire)
{
    auto admin = server.admin();
    RemoteServerConfig config = defaultConfig(*admin);
    // Three dropped sessions against a limit of two, so one must be discarded once the sweep runs.
    config.maxDeadSessions = 2;
    admin->ModifyRemoteServerConfig(config);
    std::vector<std::unique_ptr<UserProcess>> users;
    for (int i = 0; i < 3; ++i) {
        // Each user runs in its own process so that killHard drops its link without a logout.
        users.push_back(std::make_unique<UserProcess>(server, kAdmin, kAdminPassword));
        ASSERT_TRUE(users.back()->loggedIn());
    }
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 3);
    for (auto& u : users)
        u->killHard();
    // The server detects dropped links on its own timing, so the test waits until no session is
    // connected.
    ASSERT_TRUE(waitUntil([&] { return admin->GetRemoteConnectedSessionCount() == 0; }));
    // Disconnected sessions stay listed with their last address.
    const auto info = admin->GetRemoteSessionInfo(1);
    ASSERT_TRUE(info.has_value());
    // A disconnected session has no current address but keeps the one it last used.
    EXPECT_TRUE(info->address.isEmpty());
    EXPECT_EQ(info->lastAddress, QStringLiteral("127.0.0.1"));

    // Only the newest maxDeadSessions stay; then expiry removes them all.
    config.deadSessionInterval = 1;
    // A dead-session interval of 1 makes the sweep run soon, and the sweep keeps only the newest
    // maxDeadSessions, 2 of the 3.
    admin->ModifyRemoteServerConfig(config);
    EXPECT_TRUE(waitUntil([&] { return admin->GetRemoteSessionCount() == 2; }));
    // An expiry of 1 then removes the remaining dead sessions when the sweep next runs.
    config.deadSessionExpires = 1;
    admin->ModifyRemoteServerConfig(config);
    EXPECT_TRUE(waitUntil([&] { return admin->GetRemoteSessionCount() == 0; }));

    // A scripted user told to stop logs out cleanly: no dead session.
    UserProcess polite(server, kAdmin, kAdminPassword);
    ASSERT_TRUE(polite.loggedIn());
    // After the expiry above, the polite user's session is the only one listed.
    EXPECT_EQ(admin->GetRemoteSessionCount(), 1);
    polite.terminate();
    // The count falls to 0 once the child has logged out and exited.
    EXPECT_TRUE(waitUntil([&] { return admin->GetRemoteSessionCount() == 0; }));
}

TEST_F(ServerLive, IdleSessionsTimeOutUnlessTheyPing)
{
    auto admin = server.session(true, kAdmin, kAdminPassword);
    // The administration session pings as well, so its link keeps being used while the short
    // time-out it sets below is in force.
    admin->RemotePing = true;
    admin->RemotePingInterval = 1;
    admin->Open();
    // Opened without pinging, so it is the session the server cuts off once the time-out passes.
    auto idle = user(kAdmin, kAdminPassword);
    idle->Open();
    auto pinging = user(kAdmin, kAdminPassword);
    pinging->RemotePing = true;
    pinging->RemotePingInterval = 1;
    pinging->Open();

    // A shorter time-out applies at once, also to sessions already waiting.
    RemoteServerConfig config = defaultConfig(*admin);
    // Three seconds leave a pinging session two to spare on a busy machine.
    config.sessionTimeout = 3;
    // The change applies at once, also to the idle session opened before it.
    admin->ModifyRemoteServerConfig(config);
    // The idle one is cut off; the pinging one stays connected.
    ASSERT_TRUE(waitUntil([&] { return admin->GetRemoteConnectedSessionCount() == 1; }));
    // 4.5 seconds is longer than the 3-second time-out, so a pinging session that is still
    // connected afterwards has outlived it.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 1);
    EXPECT_EQ(codeOf([&] { idle->Call(DATA_RECORDCOUNT, QByteArray(4, '\0')); }), ErrorCode::ConnectionLost);
    // TableNotOpen means the request reached the server over the live link and was refused only
    // because no table is open. The four zero bytes are the request body.
    EXPECT_EQ(codeOf([&] { pinging->Call(DATA_RECORDCOUNT, QByteArray(4, '\0')); }), codes::TableNotOpen);
}

TEST_F(ServerLive, DeactivationCancelsUsersButKeepsAdministrators)
{
    auto admin = server.admin();
    auto data = user(kAdmin, kAdminPassword);
    data->Open();
    admin->StopRemoteServer();
    // Stopping gives an up-time of -1 and cuts every normal session.
    EXPECT_EQ(admin->GetRemoteUpTime(), -1);
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 0);
    EXPECT_EQ(codeOf([&] { data->Call(DATA_RECORDCOUNT, QByteArray(4, '\0')); }), ErrorCode::ConnectionLost);
    // New normal logins cannot connect while the server is inactive, yet the new administration
    // login just below still succeeds.
    EXPECT_EQ(codeOf([&] { user(kAdmin, kAdminPassword)->Open(); }), ErrorCode::CannotConnect);
    auto secondAdmin = server.admin();
    EXPECT_EQ(secondAdmin->GetRemoteUpTime(), -1);
    admin->StopRemoteServer(); // stopping twice is harmless

    admin->StartRemoteServer();
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    // After StartRemoteServer, normal logins work again.
    auto again = user(kAdmin, kAdminPassword);
    EXPECT_EQ(codeOf([&] { again->Open(); }), 0);
}

TEST_F(ServerLive, ConfigurationAndAccountsSurviveARestart)
{
    // Declared outside the block so that the values written can be compared after the restart.
    RemoteServerConfig config;
    const QString tempFolder = QDir(server.root()).filePath(QStringLiteral("Temporal/Servidor"));
    auto connected = user(kAdmin, kAdminPassword);
    connected->Open();
    {
        auto admin = server.admin();
        config = admin->GetRemoteServerConfig();
        config.maxConnections = 77;
        // Every field gets a value away from the defaults, with 65535 for the session time-out, so
        // each one is visibly read back from the saved state.
        config.sessionTimeout = 65535;
        config.deadSessionInterval = 11;
        config.deadSessionExpires = 22;
        config.maxDeadSessions = 33;
        config.tempDirectory = tempFolder;
        config.authorisedAddresses = {QStringLiteral("*"), QStringLiteral("192.168.1.10"), QString()};
        config.blockedAddresses = {QStringLiteral("192.168.1.300")};
        admin->ModifyRemoteServerConfig(config);
        EXPECT_EQ(admin->GetRemoteServerConfig(), config);
        // Setting the temporary folder makes the server create it.
        EXPECT_TRUE(QDir(tempFolder).exists());
        admin->AddRemoteUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("Ana"), false, 100);
        // Rights 7 set the three lowest bits and are checked after the restart.
        admin->AddRemoteDatabaseUser(kDatabase, QStringLiteral("ana"), 7);
    }
    // SIGTERM: a clean stop even with a client connected, which then gets 11276.
    EXPECT_EQ(server.stop(), 0);
    // stop returned 0 and the server logged a clean stop.
    EXPECT_TRUE(server.logText().contains(QStringLiteral("Server stopped")));
    // The client still holding a session learns of the stop at its next call.
    EXPECT_EQ(codeOf([&] { connected->GetRemoteUpTime(); }), ErrorCode::ConnectionLost);
    // start loads the state saved before the stop.
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    EXPECT_EQ(admin->GetRemoteServerConfig(), config);
    EXPECT_EQ(admin->GetRemoteDatabaseUser(kDatabase, QStringLiteral("ana")), 7);
    EXPECT_EQ(codeOf([&] { user(QStringLiteral("ana"), QStringLiteral("pw"))->Open(); }), 0);
    // The first-start account is not created again.
    EXPECT_EQ(server.logText().count(QStringLiteral("First start")), 1);
}

TEST_F(ServerLive, RefusesToStartOnADamagedStateFile)
{
    // The server is stopped first so that the damaged file is what the next start reads.
    EXPECT_EQ(server.stop(), 0);
    QFile state(server.statePath());
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("{ damaged");
    state.close();
    // start reports failure when the state file is damaged.
    EXPECT_FALSE(server.start());
    // The file is left as it was for the administrator to mend.
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    // The server left the file byte for byte as written.
    EXPECT_EQ(state.readAll(), QByteArray("{ damaged"));
}

TEST_F(ServerLive, ReadsTheAddressesTheConsoleWrites)
{
    // The server is stopped so that the next start reads the file written here.
    EXPECT_EQ(server.stop(), 0);
    // Padded addresses as the dialogs show them, keys in another case, other sections and keys.
    QFile ini(QDir(server.serverFolder()).filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng.ini")));
    // Truncate drops earlier content. The file then holds only the text below: an unrelated
    // section with its own port key, the parameters section in lower case, keys in varied case, a
    // zero-padded main address and a space-padded administration address, all with CRLF line ends.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[Otros]\r\nServer Port=1\r\n\r\n[server parameters]\r\nserver address=127.000.000.001\r\n"
                             "SERVER PORT=%1\r\nAdministration Address= 127.0.0.1 \r\nAdministration Port=%2\r\n"
                             "Otra Clave=x\r\n")
                  .arg(server.mainPort())
                  .arg(server.adminPort())
                  .toLatin1());
    ini.close();
    ASSERT_TRUE(server.start());
    auto admin = server.admin();
    EXPECT_EQ(admin->GetRemoteMainAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(admin->GetRemoteMainPort(), server.mainPort());
    EXPECT_EQ(admin->GetRemoteAdminAddress(), QStringLiteral("127.0.0.1"));
    // A normal login on the addresses read from the file succeeds.
    EXPECT_EQ(codeOf([&] { user(kAdmin, kAdminPassword)->Open(); }), 0);
}

TEST_F(ServerLive, EncryptedAndCompressedLinks)
{
    // Plain links too, on the administration port.
    ASSERT_EQ(server.stop(), 0);
    // A plain administration link needs this setting and a restart, so that the cases without
    // encryption can use the administration port.
    server.allowPlainAdministration();
    ASSERT_TRUE(server.start());
    const struct {
        bool encrypt;
        uint8_t compression;
    } cases[] = {{false, 0}, {false, 6}, {true, 0}, {true, 9}, {true, 1}};
    // Encryption on and off are each paired with compression levels between 0 and 9, level 0
    // included for both.
    for (const auto& c : cases) {
        auto admin = server.session(true, kAdmin, kAdminPassword);
        admin->RemoteEncryption = c.encrypt;
        admin->RemoteCompression = c.compression;
        ASSERT_EQ(codeOf([&] { admin->Open(); }), 0) << c.encrypt << int(c.compression);
        // Encrypted() reports what was agreed for the link, which must match what was asked for.
        EXPECT_EQ(admin->Encrypted(), c.encrypt);
        // Large enough to be compressed.
        RemoteServerConfig config = admin->GetRemoteServerConfig();
        config.authorisedAddresses.clear();
        config.authorisedAddresses.append(QStringLiteral("*"));
        // 301 entries give a body large enough to be compressed. i / 250 and i % 250 keep them
        // distinct, so i = 260 gives 10.0.1.10.
        for (int i = 0; i < 300; ++i)
            config.authorisedAddresses.append(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
        admin->ModifyRemoteServerConfig(config);
        // What is read back must equal what was sent, whatever the encryption and compression.
        EXPECT_EQ(admin->GetRemoteServerConfig(), config);
        admin->Close();
    }
    // A client that expects another server key does not log in, and nothing breaks.
    auto stranger = server.session(true, kAdmin, kAdminPassword);
    stranger->RemoteEncryption = true;
    // 32 'k' bytes are not the key the server holds, so the client stops with ServerKeyChanged
    // instead of logging in.
    stranger->RemoteServerKey = QByteArray(32, 'k');
    EXPECT_EQ(codeOf([&] { stranger->Open(); }), codes::ServerKeyChanged);
    // A fresh administration session afterwards shows the server kept running.
    EXPECT_GE(server.admin()->GetRemoteUpTime(), 0);
}

TEST_F(ServerLive, SurvivesHostileBytes)
{
    // Sends one input to the main port and waits for an answer or a close. Failures on either side
    // are swallowed because the server may close at any point; only its survival is checked
    // afterwards.
    auto send = [&](const QByteArray& bytes) {
        Socket socket = Socket::connectTo(QStringLiteral("127.0.0.1"), server.mainPort(), std::chrono::seconds(2));
        Channel channel(std::move(socket));
        try {
            channel.sendRaw(bytes.mid(4), Clock::now() + std::chrono::seconds(2));
        } catch (const std::exception&) {
        }
        // The server answers (an error) or closes; either way within its handshake wait.
        try {
            channel.receiveRaw(Clock::now() + std::chrono::seconds(15));
        } catch (const std::exception&) {
        }
    };
    // A fixed seed gives the same junk inputs on every run, so a failure can be repeated.
    std::mt19937 random(20240229);
    std::vector<QByteArray> inputs;
    for (int i = 0; i < 20; ++i) {
        // Each junk input is 5 to 304 bytes long.
        QByteArray junk(int(random() % 300) + 5, Qt::Uninitialized);
        for (char& b : junk)
            b = char(random());
        // The first four bytes form a big-endian length of what follows, the same layout as the
        // hand-written inputs below. The fourth byte takes the low byte of size - 4, so a 105-byte
        // input gets 00 00 00 65, that is 101.
        junk[0] = 0;
        junk[1] = 0;
        junk[2] = 0;
        junk[3] = char(junk.size() - 4);
        inputs.push_back(junk);
    }
    // Each hand-written input is a four-byte length followed by that many bytes: 4 in the first
    // two and 8 in the third.
    inputs.push_back(QByteArray::fromHex("00000004" "01000001"));     // other protocol version
    inputs.push_back(QByteArray::fromHex("00000004" "02000003"));     // login before hello
    inputs.push_back(QByteArray::fromHex("00000008" "02000001" "5a454c52")); // truncated hello
    for (const QByteArray& input : inputs)
        send(input);

    // Raw garbage without framing, a huge length, and a silent flood.
    for (const char* raw : {"7fffffff", "ffffffff00", "474554202f20485454502f312e310d0a0d0a"}) {
        // These go to the administration port without any handshake; 7fffffff announces a length
        // of 2,147,483,647.
        Socket socket = Socket::connectTo(QStringLiteral("127.0.0.1"), server.adminPort(), std::chrono::seconds(2));
        const QByteArray bytes = QByteArray::fromHex(raw);
        ::send(socket.fd(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // Before login a large record is refused at its length, without waiting for its bytes.
    {
        // 00100000 announces 1,048,576 bytes, of which only 16 follow. The server must close
        // before login rather than wait for the rest.
        Socket socket = Socket::connectTo(QStringLiteral("127.0.0.1"), server.mainPort(), std::chrono::seconds(2));
        const QByteArray header = QByteArray::fromHex("00100000") + QByteArray(16, 'x');
        ::send(socket.fd(), header.constData(), size_t(header.size()), MSG_NOSIGNAL);
        Channel channel(std::move(socket));
        bool closedByServer = false;
        try {
            channel.receiveRaw(Clock::now() + std::chrono::seconds(8));
        } catch (const LinkDown& down) {
            // Only a close by the server counts. A LinkDown after the 8-second deadline is a
            // time-out and leaves closedByServer false, as does an answer.
            closedByServer = !down.timedOut();
        }
        EXPECT_TRUE(closedByServer);
    }
    // 200 connections to the main port, kept open without sending anything and held in flood until
    // it is cleared.
    std::vector<Socket> flood;
    for (int i = 0; i < 200; ++i)
        flood.push_back(Socket::connectTo(QStringLiteral("127.0.0.1"), server.mainPort(), std::chrono::seconds(2)));

    // After all of the above the server must still run, take both kinds of login, and have logged
    // protocol errors for the junk.
    ASSERT_TRUE(server.running());
    auto admin = server.admin();
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    auto data = user(kAdmin, kAdminPassword);
    EXPECT_EQ(codeOf([&] { data->Open(); }), 0);
    EXPECT_TRUE(server.logText().contains(QStringLiteral("Protocol error")));

    // A larger flood from one address is cut short; those logged in go on, and
    // logins work again as soon as the flood ends.
    for (int i = 0; i < 300; ++i)
        flood.push_back(Socket::connectTo(QStringLiteral("127.0.0.1"), server.adminPort(), std::chrono::seconds(2)));
    // 300 more idle connections, 500 in all from one address; the log must report too many
    // connections.
    EXPECT_TRUE(waitUntil([&] { return server.logText().contains(QStringLiteral("Too many connections")); }));
    EXPECT_GE(admin->GetRemoteUpTime(), 0);
    // The session that logged in before the flood still gets its ping answered.
    EXPECT_EQ(codeOf([&] { data->Call(Ping); }), 0);
    // The flood is released here, and administration logins are retried until the server accepts
    // one again.
    flood.clear();
    EXPECT_TRUE(waitUntil([&] { return codeOf([&] { server.admin(); }) == 0; }));
}

TEST_F(ServerLive, ClientsOfADeadServerGetAnErrorNotAHang)
{
    auto frozen = server.admin();
    // A 1-second time-out bounds how long the call on the frozen server may wait.
    frozen->RemoteTimeout = 1;
    auto data = user(kAdmin, kAdminPassword);
    data->Open();

    // A server that stops answering: the call gives up after the session's time-out.
    ASSERT_TRUE(server.signal(SIGSTOP));
    // The third field of /proc/PID/stat is the process state, and "T" means stopped, so the call
    // below is made only after SIGSTOP has taken effect.
    ASSERT_TRUE(waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(server.pid()));
        stat.open(QIODevice::ReadOnly);
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return fields.size() > 2 && fields[2] == "T";
    }));
    // The stopped server reads nothing, so the call gives up after its time-out with
    // ConnectionLost.
    EXPECT_EQ(codeOf([&] { frozen->GetRemoteUpTime(); }), ErrorCode::ConnectionLost);
    // Resumes the server before it is killed.
    server.signal(SIGCONT);

    // A server that is gone: the next call fails at once, new logins cannot connect.
    server.kill();
    // With the process gone the link is closed, so the held session fails with ConnectionLost.
    EXPECT_EQ(codeOf([&] { data->Call(DATA_RECORDCOUNT, QByteArray(4, '\0')); }), ErrorCode::ConnectionLost);
    EXPECT_EQ(codeOf([&] { user(kAdmin, kAdminPassword)->Open(); }), ErrorCode::CannotConnect);
}

TEST_F(ServerLive, CommandLineClient)
{
    // Login options for the administration port. Index 7 holds the password, which the
    // wrong-password check below replaces.
    const QStringList login = {QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                               QString::number(server.adminPort()), QStringLiteral("--user"), kAdmin,
                               QStringLiteral("--password"), kAdminPassword};
    QString out;
    QString err;
    // uptime prints the up-time as a number on standard output.
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login + QStringList{QStringLiteral("uptime")}, &out), 0);
    EXPECT_GE(out.trimmed().toInt(), 0);
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login
                                      + QStringList{QStringLiteral("adduser"), QStringLiteral("ana"), QStringLiteral("pw"),
                                                    QStringLiteral("--max"), QStringLiteral("3")},
                                  &out),
              0);
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login
                                      + QStringList{QStringLiteral("setconfig"), QStringLiteral("maxDeadSessions=9"),
                                                    QStringLiteral("blocked=10.0.0.1,10.0.0.2")},
                                  &out),
              0);
    // setconfig prints the resulting configuration, which must show both changed keys; the blocked
    // list is given comma-separated.
    EXPECT_TRUE(out.contains(QStringLiteral("maxDeadSessions=9")));
    EXPECT_TRUE(out.contains(QStringLiteral("blocked=10.0.0.1,10.0.0.2")));

    // A scripted user shows up in the session list.
    UserProcess holder(server, QStringLiteral("ana"), QStringLiteral("pw"));
    ASSERT_TRUE(holder.loggedIn());
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login + QStringList{QStringLiteral("REQUEST_GETSESSIONS")}, &out), 0);
    // Only the scripted user's session is listed, since the zeltool administration session is not
    // counted. The output starts with "1 sessions" and has a tab-separated line with the user and
    // address.
    EXPECT_TRUE(out.startsWith(QStringLiteral("1 sessions")));
    EXPECT_TRUE(out.contains(QStringLiteral("\tana\t127.0.0.1")));

    // Errors print the engine code and fail.
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login + QStringList{QStringLiteral("user"), QStringLiteral("zz")}, &out, &err), 1);
    // Asking for the missing account "zz" exits with 1 and prints the engine code on standard
    // error.
    EXPECT_TRUE(err.contains(QStringLiteral("11291"))) << err.toStdString();
    QStringList wrong = login;
    // wrong[7] is the value after --password, so the login fails and standard error shows its
    // code.
    wrong[7] = QStringLiteral("bad");
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + wrong + QStringList{QStringLiteral("uptime")}, &out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("11287")));
    // An unknown command exits with 2, unlike the exit code 1 of engine errors.
    EXPECT_EQ(zeltest::runZeltool(QStringList{QStringLiteral("admin")} + login + QStringList{QStringLiteral("nonsense")}, &out, &err), 2);
}
