// The link as it travels: what an encrypted or compressed session puts on the
// wire (seen through a recording relay), the server's key as clients pin it,
// the ports that require encryption, and malformed requests from a client
// that has logged in, which close that connection only.

#include "tests/server/LiveServer.h"
#include "tests/server/ServerProcess.h"

#include "engine/LocalTable.h"
#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Frame.h"
#include "engine/remote/Handshake.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/RemoteTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zel;
using namespace zel::protocol;
using zeltest::codeOf;
using zeltest::ServerProcess;
using zeltest::kAdmin;
using zeltest::kAdminPassword;
using zeltest::kDatabase;

namespace {

// A listening socket on 127.0.0.1, on a port the system picks.
int listenOnLoopback(uint16_t& port)
{
    // Binding port 0 (sin_port is left zero) lets the system choose a free port. getsockname then
    // reads back the port it chose.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

// Passes the connections made to its port on to a server port, one after the
// other, and keeps every byte that went through in each direction.
class RecordingRelay {
public:
    // The socket listens before the thread starts, so port() is valid, and connections queue, from
    // the moment the constructor returns.
    explicit RecordingRelay(uint16_t target)
        : target_(target)
    {
        listen_ = listenOnLoopback(port_);
        thread_ = std::thread(&RecordingRelay::run, this);
    }
    // run and pass wake every 50 ms to check stop_, so the join waits at most about that long once
    // no send is pending.
    ~RecordingRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    uint16_t port() const { return port_; }
    // Later connections go to another server.
    void retarget(uint16_t target) { target_ = target; }
    // The relay thread appends to these buffers while the test reads them, so each getter copies
    // under the lock.
    QByteArray toServer() const
    {
        std::lock_guard lock(mutex_);
        return toServer_;
    }
    QByteArray toClient() const
    {
        std::lock_guard lock(mutex_);
        return toClient_;
    }

private:
    // Serves one connection pair at a time: pass returns only when a side closes or stop_ is set.
    // Later clients wait in the listen backlog of 4.
    void run()
    {
        while (!stop_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            Socket client(::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC));
            Socket server;
            try {
                server = Socket::connectTo(QStringLiteral("127.0.0.1"), target_, std::chrono::seconds(2));
            } catch (const LinkDown&) {
                continue;
            }
            pass(client.fd(), server.fd());
        }
    }

    // Bytes are recorded before they are forwarded, so the record holds everything received even
    // if forwarding fails. A recv that returns zero or an error ends the whole pair.
    void pass(int client, int server)
    {
        char buffer[65536];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!fds[side].revents)
                    continue;
                const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0)
                    return;
                {
                    std::lock_guard lock(mutex_);
                    (side == 0 ? toServer_ : toClient_).append(buffer, got);
                }
                const int to = side == 0 ? server : client;
                // A non-blocking send may take only part of the bytes, or fail with EAGAIN. The
                // loop waits up to one second for room and retries until all the received bytes
                // are sent; any other error ends the pair.
                for (ssize_t sent = 0; sent < got;) {
                    pollfd ready{to, POLLOUT, 0};
                    ::poll(&ready, 1, 1000);
                    const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n < 0 && errno != EAGAIN)
                        return;
                    sent += n > 0 ? n : 0;
                }
            }
        }
    }

    // Atomic because retarget writes it from the test's thread while run reads it at each new
    // connection.
    std::atomic<uint16_t> target_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    QByteArray toServer_;
    QByteArray toClient_;
};

// A connection that has said hello and logged in by hand, to send what no
// client of ours would.
std::unique_ptr<Channel> loggedInChannel(uint16_t port)
{
    // A single 10-second deadline covers all four exchanges, so a stalled server fails the whole
    // login rather than each step.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto channel = std::make_unique<Channel>(
        Socket::connectTo(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2)));
    wire::Writer hello;
    HelloRequest{}.write(hello);
    channel->send({Hello, hello.take()}, deadline);
    // The hello answer is read only to keep the exchange in order; its contents are not used.
    channel->receive(deadline);
    wire::Writer login;
    LoginRequest{kAdmin, kAdminPassword}.write(login);
    channel->send({Login, login.take()}, deadline);
    const frame::Message ack = channel->receive(deadline);
    wire::Reader in(ack.body);
    QString message;
    // A refused login throws, so a case never goes on to test a malformed request on a link that
    // was not logged in.
    if (readStatus(in, message) != 0)
        throw std::runtime_error("login refused: " + message.toStdString());
    return channel;
}

// Whether the server closed the link (rather than answering or leaving it open).
bool closedByServer(Channel& channel)
{
    // Waits up to 10 s for any record. A LinkDown that is not a timeout means the server closed
    // the link. A timeout, a record that arrives, or a ProtocolError all count as the link not
    // closed by the server.
    try {
        channel.receiveRaw(Clock::now() + std::chrono::seconds(10));
    } catch (const LinkDown& down) {
        return !down.timedOut();
    } catch (const ProtocolError&) {
    }
    return false;
}

// Builds a record's contents by hand: a version byte, a flags byte, a 16-bit request type, then
// the body. frame::frameRecord adds the length in front.
QByteArray payload(uint8_t version, uint8_t flags, uint16_t type, const QByteArray& body)
{
    wire::Writer out;
    out.u8(version).u8(flags).u16(type);
    return out.take() + body;
}

// A live server that lets plain links in on the administration port too, so
// that what is sent is what the server reads.
class PlainLink : public zeltest::LiveServer {
protected:
    void prepare() override { server.allowPlainAdministration(); }
};

} // namespace

TEST_F(PlainLink, EncryptionAndCompressionAsTheyTravel)
{
    // A configuration large and repetitive enough to be worth compressing, with a mark to look for.
    const QByteArray mark = "10.123.45.67";
    RemoteServerConfig config;
    {
        // The admin session is scoped so it closes before any relay starts, leaving only the
        // measured sessions on the wire.
        auto admin = server.admin();
        config = admin->GetRemoteServerConfig();
    }
    config.authorisedAddresses = {QStringLiteral("*"), QString::fromLatin1(mark)};
    // The loop adds 400 addresses: i/200 is the third part and i%200 the fourth, so i = 201 gives
    // 192.168.1.1. The "192.168.1." searched for later exists only for i of 200 and up.
    for (int i = 0; i < 400; ++i)
        config.authorisedAddresses.append(QStringLiteral("192.168.%1.%2").arg(i / 200).arg(i % 200));

    struct Traffic {
        QByteArray toServer;
        QByteArray toClient;
    };
    // Each call makes a new relay and a session through it, then sends the large configuration and
    // reads it back, so the list crosses the wire in both directions.
    auto traffic = [&](bool encrypt, uint8_t compression) {
        RecordingRelay relay(server.adminPort());
        auto admin = server.session(true, kAdmin, kAdminPassword);
        admin->RemotePort = relay.port();
        admin->RemoteEncryption = encrypt;
        admin->RemoteCompression = compression;
        admin->Open();
        admin->ModifyRemoteServerConfig(config);
        EXPECT_EQ(admin->GetRemoteServerConfig(), config);
        admin->Close();
        return Traffic{relay.toServer(), relay.toClient()};
    };
    const Traffic plain = traffic(false, 0);
    // The plain link carries the texts as they are: the method sees what it looks for.
    EXPECT_TRUE(plain.toServer.contains(mark));
    EXPECT_TRUE(plain.toServer.contains(kFirstConnectionPassword));
    EXPECT_TRUE(plain.toClient.contains(mark));

    const struct {
        bool encrypt;
        uint8_t compression;
    } cases[] = {{false, 1}, {false, 9}, {true, 0}, {true, 6}};
    for (const auto& c : cases) {
        const Traffic seen = traffic(c.encrypt, c.compression);
        const std::string name = (c.encrypt ? "encrypted, level " : "plain, level ") + std::to_string(c.compression);
        if (c.encrypt) {
            // Nothing readable after the hello: not the password, not the addresses.
            EXPECT_FALSE(seen.toServer.contains(kFirstConnectionPassword)) << name;
            EXPECT_FALSE(seen.toServer.contains(mark)) << name;
            EXPECT_FALSE(seen.toClient.contains(mark)) << name;
            EXPECT_FALSE(seen.toServer.contains("192.168.1.")) << name;
        }
        if (c.compression > 0) {
            // Compression must shrink each direction to under a third of the plain size; the long
            // repetitive list is what makes that ratio reachable.
            EXPECT_LT(seen.toServer.size() * 3, plain.toServer.size()) << name;
            EXPECT_LT(seen.toClient.size() * 3, plain.toClient.size()) << name;
        } else {
            // Encryption without compression must not shrink what is sent.
            EXPECT_GE(seen.toServer.size(), plain.toServer.size()) << name;
        }
    }
}

TEST_F(PlainLink, MalformedRequestsCloseOnlyTheirConnection)
{
    // Both sessions open before any malformed request and are used after each one, to show that
    // only the bad connection was closed.
    auto admin = server.admin();
    auto data = server.session(false, kAdmin, kAdminPassword);
    data->Open();

    wire::Writer truncatedOpen;
    truncatedOpen.text(QStringLiteral("EmpleadosZELMU")).text(QStringLiteral("BdRedUsuarios"));
    const struct {
        const char* name;
        bool adminPort;
        QByteArray record; // complete record, length included
    } cases[] = {
        {"other protocol version", true, frame::frameRecord(payload(frame::kProtocolVersion + 1, 0, REQUEST_GETUPTIME, {}))},
        {"unknown flags", true, frame::frameRecord(payload(frame::kProtocolVersion, 0x80, REQUEST_GETUPTIME, {}))},
        {"damaged compressed body", true,
         frame::frameRecord(payload(frame::kProtocolVersion, frame::kFlagDeflated, REQUEST_GETCONFIG, QByteArray::fromHex("00001000789c0000")))},
        {"compressed body claiming too much", true,
         frame::frameRecord(payload(frame::kProtocolVersion, frame::kFlagDeflated, REQUEST_GETCONFIG, QByteArray::fromHex("7fffffff789c")))},
        {"fields cut short", true, frame::frameRecord(payload(frame::kProtocolVersion, 0, REQUEST_GETUSER, QByteArray::fromHex("000000094164")))},
        {"bytes after the fields", true, frame::frameRecord(payload(frame::kProtocolVersion, 0, REQUEST_GETUPTIME, "extra"))},
        {"data request cut short", false, frame::frameRecord(payload(frame::kProtocolVersion, 0, DATA_OPENTABLE, truncatedOpen.data()))},
        {"length beyond the limit", false, QByteArray::fromHex("7fffffff0100")},
        {"empty record", false, QByteArray::fromHex("00000000")},
    };
    for (const auto& c : cases) {
        // Each case gets a new logged-in channel on the port that its request type belongs to,
        // because the previous channel has been closed.
        auto channel = loggedInChannel(c.adminPort ? server.adminPort() : server.mainPort());
        ::send(channel->fd(), c.record.constData(), size_t(c.record.size()), MSG_NOSIGNAL);
        EXPECT_TRUE(closedByServer(*channel)) << c.name;
        // Everyone else is served as before.
        EXPECT_GE(admin->GetRemoteUpTime(), 0) << c.name;
        EXPECT_EQ(data->Call(Ping).size(), 0) << c.name;
    }
    // After all cases the server counts one connected session, so none of the closed channels is
    // still counted.
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 1);
    // Every case must leave at least one "Protocol error" line in the log.
    EXPECT_GE(server.logText().count(QStringLiteral("Protocol error")), int(std::size(cases)));
}

namespace {

// An encrypted table of the application's database holding the given names.
void createNamesTable(const QString& folder, const QString& name, const QString& password, const QStringList& names)
{
    // Writes the table straight into the data folder with a local session, before the server
    // starts. The table is encrypted with the given password, and each name becomes one appended
    // row.
    Session session;
    session.addPassword(password);
    LocalTable table(session);
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.fieldDefinitions() = {
        {QStringLiteral("IdRegistro"), FieldType::AutoInc},
        {QStringLiteral("sUsuario"), FieldType::String, 15},
    };
    table.indexDefinitions() = {{QStringLiteral("IdUsuario"), {QStringLiteral("IdRegistro")}, true, true}};
    TableProperties properties;
    properties.encrypted = true;
    properties.password = password;
    table.createTable(properties);
    table.open();
    for (const QString& text : names) {
        table.append();
        table.setFieldValue(QStringLiteral("sUsuario"), text);
        table.post();
    }
    table.close();
}

// Keeps the keys of the servers met, as the console and zeltool do in their files.
struct KeyBook {
    // Maps "address:port" to the first key met there.
    std::map<QString, QByteArray> keys;

    void attach(RemoteSession& session)
    {
        // emplace keeps an existing entry, so the first key met for a server is stored and later
        // contacts are compared against it. expected always receives the stored key.
        session.OnServerKey = [this](RemoteSession&, const QString& server, const QByteArray& key,
                                     QByteArray& expected) { expected = keys.emplace(server, key).first->second; };
    }
};

// The key a server presents on an encrypted administration link.
QByteArray keyOf(const ServerProcess& server)
{
    return server.admin()->ServerKey();
}

// Answers one connection with another server's public key, without holding
// its secret key: what a program put in a server's place can do at best.
class Impostor {
public:
    explicit Impostor(QByteArray stolenKey)
        : stolenKey_(std::move(stolenKey))
    {
        listen_ = listenOnLoopback(port_);
        thread_ = std::thread(&Impostor::answer, this);
    }
    ~Impostor()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }
    Impostor(const Impostor&) = delete;
    Impostor& operator=(const Impostor&) = delete;

    uint16_t port() const { return port_; }
    // Once the client has gone: whether it sent anything after the hello (its
    // stream header and login would come next).
    bool clientWentOn()
    {
        // Blocks until answer finishes, so it may be called only once; the destructor joins only
        // if it was not called.
        thread_.join();
        return heardMore_;
    }

private:
    void answer()
    {
        pollfd waiting{listen_, POLLIN, 0};
        // Waits up to 20 s for the single connection; if none comes, heardMore_ stays false.
        if (::poll(&waiting, 1, 20000) <= 0)
            return;
        Channel channel(Socket(::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC)));
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        auto randomBytes = [](int size) {
            // libsodium must be set up before randombytes_buf is used.
            ensureSodium();
            QByteArray bytes(size, Qt::Uninitialized);
            randombytes_buf(bytes.data(), size_t(size));
            return bytes;
        };
        try {
            channel.receive(deadline);
            // The answer repeats the real server's public key next to a fresh random ephemeral
            // key. Without the matching secret key, the impostor follows it with random bytes in
            // place of a stream header and a first record.
            HelloAnswer answer;
            answer.serverKey = stolenKey_;
            answer.serverEphemeralKey = randomBytes(32);
            wire::Writer out;
            answer.write(out);
            channel.send({HelloAck, out.take()}, deadline);
            channel.sendRaw(randomBytes(crypto_secretstream_xchacha20poly1305_HEADERBYTES), deadline);
            channel.sendRaw(randomBytes(40), deadline);
            // Returns only if the client sends more after the hello. If the client closes instead,
            // it throws, and heardMore_ stays false.
            channel.receiveRaw(deadline);
            heardMore_ = true;
        } catch (const std::exception&) {
        }
    }

    QByteArray stolenKey_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> heardMore_{false};
    std::thread thread_;
};

} // namespace

TEST(Link, EncryptedSessionsShowNoSecretOnTheWire)
{
    ServerProcess server;
    // The plain case shows the method sees what it looks for.
    server.allowPlainAdministration();
    const QString tablesPassword = QStringLiteral("Llave-Tablas-2291");
    const QString rowText = QStringLiteral("Fila-Secreta-77");
    const QString table = QStringLiteral("BdRedSecretos");
    // The table and its two rows exist before the server starts, so the server serves them from
    // its data folder.
    createNamesTable(server.dataFolder(), table, tablesPassword, {rowText, QStringLiteral("Otra-Fila-31")});
    ASSERT_TRUE(server.start());
    const QString user = QStringLiteral("ana");
    QString password = QStringLiteral("Clave-Ana-6083");
    {
        auto admin = server.admin();
        admin->AddRemoteUser(user, password, {}, false, 10);
        admin->AddRemoteDatabaseUser(kDatabase, user, RightRead);
    }

    const struct {
        bool encrypt;
        uint8_t compression;
    } cases[] = {{false, 0}, {true, 0}, {true, 6}};
    // round gives each pass its own new password: Clave-Nueva-1-44, then -2-44 and -3-44.
    int round = 0;
    for (const auto& c : cases) {
        const std::string name = (c.encrypt ? "encrypted, level " : "plain, level ") + std::to_string(c.compression);
        const QString newPassword = QStringLiteral("Clave-Nueva-%1-44").arg(++round);
        // One relay per port records both the data session and the administration session of this
        // pass.
        RecordingRelay dataRelay(server.mainPort());
        RecordingRelay adminRelay(server.adminPort());
        {
            // A user reads a row of an encrypted table...
            auto data = server.session(false, user, password);
            data->RemotePort = dataRelay.port();
            data->RemoteEncryption = c.encrypt;
            // The plain pass expects this password on the wire, so the client sends it to the
            // server when the table is opened.
            data->AddPassword(tablesPassword);
            data->Open();
            RemoteTable remote(*data);
            remote.setDatabaseName(kDatabase);
            remote.setTableName(table);
            remote.open();
            QStringList names;
            for (remote.first(); !remote.eof(); remote.next())
                names.append(remote.fieldByName(QStringLiteral("sUsuario")).toString());
            EXPECT_TRUE(names.contains(rowText)) << name;
            remote.close();
            data->Close();
        }
        {
            // ...and an administrator gives that user a new password.
            auto admin = server.session(true, kAdmin, kAdminPassword);
            admin->RemotePort = adminRelay.port();
            admin->RemoteEncryption = c.encrypt;
            admin->RemoteCompression = c.compression;
            admin->Open();
            admin->ModifyRemoteUser(user, newPassword, {}, false, 10);
            admin->Close();
        }
        // All four directions of both links go into one buffer, so a secret sent anywhere is
        // found.
        const QByteArray wire = dataRelay.toServer() + dataRelay.toClient() + adminRelay.toServer() + adminRelay.toClient();
        const QStringList secrets = {password, newPassword, tablesPassword, rowText, kAdminPassword};
        for (const QString& secret : secrets)
            EXPECT_EQ(wire.contains(secret.toUtf8()), !c.encrypt) << name << ": " << secret.toStdString();
        // The user now has the new password, so the next pass logs in with it.
        password = newPassword;
    }
}

TEST(Link, ClientsPinTheServerKeyAndRefuseAnother)
{
    ServerProcess first;
    ServerProcess second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    const QByteArray firstKey = keyOf(first);
    const QByteArray secondKey = keyOf(second);
    ASSERT_EQ(firstKey.size(), 32);
    ASSERT_NE(firstKey, secondKey);

    // One address and port, behind which the server may change.
    RecordingRelay relay(first.adminPort());
    KeyBook book;
    // Each contact opens a new session through the relay with the book attached. It returns the
    // error code, and can also hand back the message and the key the client met.
    auto contact = [&](QString* message = nullptr, QByteArray* met = nullptr) {
        auto admin = first.session(true, kAdmin, kAdminPassword);
        admin->RemotePort = relay.port();
        book.attach(*admin);
        const int code = codeOf([&] { admin->Open(); }, message);
        if (met)
            *met = admin->ServerKey();
        return code;
    };
    // The pinned name is the relay's address and port, so the same entry applies whichever server
    // the relay points to.
    const QString pinned = QStringLiteral("127.0.0.1:%1").arg(relay.port());

    EXPECT_EQ(contact(), 0) << "first contact";
    ASSERT_EQ(book.keys.count(pinned), 1u);
    EXPECT_EQ(book.keys[pinned], firstKey);
    EXPECT_EQ(contact(), 0) << "second contact";

    // From now on the same address answers with the second server's key.
    relay.retarget(second.adminPort());
    QString message;
    QByteArray met;
    EXPECT_EQ(contact(&message, &met), codes::ServerKeyChanged);
    EXPECT_EQ(met, secondKey);
    EXPECT_TRUE(message.contains(handshake::fingerprint(firstKey))) << message.toStdString();
    EXPECT_TRUE(message.contains(handshake::fingerprint(secondKey))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("--accept-new-key"))) << message.toStdString();
    // A refused key is not stored, so the book still holds the first key.
    EXPECT_EQ(book.keys[pinned], firstKey);

    // The pinned key as a property, without a book.
    auto direct = second.session(true, kAdmin, kAdminPassword);
    // Without a book, the session compares the server's key against RemoteServerKey directly.
    direct->RemoteServerKey = firstKey;
    EXPECT_EQ(codeOf([&] { direct->Open(); }), codes::ServerKeyChanged);
    direct->RemoteServerKey = secondKey;
    EXPECT_EQ(codeOf([&] { direct->Open(); }), 0);

    // A program repeating the right public key cannot prove it holds the secret one.
    Impostor impostor(firstKey);
    relay.retarget(impostor.port());
    EXPECT_EQ(contact(&message), codes::ServerKeyChanged);
    EXPECT_TRUE(message.contains(QStringLiteral("could not prove"))) << message.toStdString();
    EXPECT_FALSE(impostor.clientWentOn());

    relay.retarget(first.adminPort());
    // Once the relay points to the first server again, the pinned key matches and contact
    // succeeds.
    EXPECT_EQ(contact(), 0) << "the real server again";
}

TEST(Link, PortsRefusePlainLinksWhereEncryptionIsRequired)
{
    ServerProcess defaults;
    ServerProcess strict;
    // strict requires encryption on its normal port but allows plain links on its administration
    // port.
    strict.setParameter(QStringLiteral("Server Encryption Required"), QStringLiteral("1"));
    strict.allowPlainAdministration();
    ASSERT_TRUE(defaults.start());
    ASSERT_TRUE(strict.start());
    const struct {
        const char* name;
        ServerProcess& server;
        bool adminPort;
        bool encrypt;
        int code;
    } cases[] = {
        {"administration port, plain", defaults, true, false, codes::EncryptionRequired},
        {"administration port, encrypted", defaults, true, true, 0},
        {"normal port, plain", defaults, false, false, 0},
        {"normal port requiring encryption, plain", strict, false, false, codes::EncryptionRequired},
        {"normal port requiring encryption, encrypted", strict, false, true, 0},
        {"administration port allowing plain links, plain", strict, true, false, 0},
    };
    for (const auto& c : cases) {
        // The relay records what the client sent, which the refused cases check for the password.
        RecordingRelay relay(c.adminPort ? c.server.adminPort() : c.server.mainPort());
        auto session = c.server.session(c.adminPort, kAdmin, kAdminPassword);
        session->RemotePort = relay.port();
        session->RemoteEncryption = c.encrypt;
        QString message;
        EXPECT_EQ(codeOf([&] { session->Open(); }, &message), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(session->Encrypted(), c.encrypt) << c.name;
            session->Close();
        } else {
            EXPECT_TRUE(message.contains(QStringLiteral("encrypted"))) << c.name;
            // Refused at the hello: the password never left the client.
            EXPECT_FALSE(relay.toServer().contains(kAdminPassword.toUtf8())) << c.name;
        }
    }
    // Only defaults refuses plain administration links, so only its log holds this line.
    EXPECT_TRUE(defaults.logText().contains(QStringLiteral("Plain connection from 127.0.0.1 on the administration port refused")));
}

TEST(Link, KeyFileIsPrivateAndKeptAcrossRestarts)
{
    ServerProcess server;
    const QByteArray path = QFile::encodeName(server.keyPath());
    // No key file exists before the first start; the server creates it.
    ASSERT_FALSE(QFile::exists(server.keyPath()));
    ASSERT_TRUE(server.start());
    auto modeOf = [&] {
        struct stat info {};
        // Keeps only the permission bits, and gives -1 when the file cannot be read.
        return ::stat(path.constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(modeOf(), 0600);
    const QByteArray key = keyOf(server);
    // The server logs its key's fingerprint at start.
    EXPECT_TRUE(server.logText().contains(handshake::fingerprint(key)));

    const QByteArray damaged = "not a key\n";
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        bool starts;
    } cases[] = {
        {"plain restart", [] {}, true},
        {"key file readable by others", [&] { ::chmod(path.constData(), 0644); }, true},
        {"damaged key file", [&] {
             QFile file(server.keyPath());
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             file.write(damaged);
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server.stop(), 0) << c.name;
        // Each change is made while the server is stopped, so it affects the next start.
        c.meanwhile();
        ASSERT_EQ(server.start(), c.starts) << c.name;
        if (c.starts) {
            EXPECT_EQ(keyOf(server), key) << c.name;
            EXPECT_EQ(modeOf(), 0600) << c.name;
        } else {
            // Never replaced: every client knows the key it held.
            QFile file(server.keyPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // A server that refuses a damaged key file leaves the file as it was.
            EXPECT_EQ(file.readAll(), damaged) << c.name;
            EXPECT_TRUE(server.logText().contains(QStringLiteral("is damaged"))) << c.name;
        }
    }
}

TEST(Link, CommandLineClientPinsTheServerKey)
{
    ServerProcess first;
    ServerProcess second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    const QByteArray firstKey = keyOf(first);
    const QByteArray secondKey = keyOf(second);
    RecordingRelay relay(first.adminPort());
    QTemporaryDir home;
    // Every case shares this one known-servers file, so each case depends on what the cases before
    // it stored.
    const QString known = home.filePath(QStringLiteral("zel/known_servers"));
    const QStringList login = {QStringLiteral("admin"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(relay.port()), QStringLiteral("--user"),
                               kAdmin, QStringLiteral("--password"), kAdminPassword, QStringLiteral("--known-servers"),
                               known};
    const struct {
        const char* name;
        ServerProcess& server;
        QStringList options;
        int exitCode;
        QStringList said; // on standard error
    } cases[] = {
        {"first contact", first, {}, 0, {QStringLiteral("first contact"), handshake::fingerprint(firstKey)}},
        {"second contact", first, {}, 0, {}},
        {"another key", second, {}, 1,
         {QStringLiteral("11310"), handshake::fingerprint(firstKey), handshake::fingerprint(secondKey)}},
        {"the other key accepted", second, {QStringLiteral("--accept-new-key")}, 0,
         {QStringLiteral("new key accepted"), handshake::fingerprint(secondKey)}},
        {"the accepted key", second, {}, 0, {}},
        {"the first server is now the stranger", first, {}, 1, {QStringLiteral("11310")}},
        {"plain link on the administration port", second, {QStringLiteral("--plain")}, 1, {QStringLiteral("11311")}},
    };
    for (const auto& c : cases) {
        // Every case reaches the server through the same relay address and port, so the client
        // sees one name whose key may change.
        relay.retarget(c.server.adminPort());
        QString out;
        QString err;
        EXPECT_EQ(zeltest::runZeltool(login + c.options + QStringList{QStringLiteral("uptime")}, &out, &err), c.exitCode)
            << c.name << ": " << err.toStdString();
        for (const QString& text : c.said)
            EXPECT_TRUE(err.contains(text)) << c.name << ": " << err.toStdString();
        // A case that expects no message must leave standard error empty.
        if (c.said.isEmpty()) {
            EXPECT_TRUE(err.isEmpty()) << c.name << ": " << err.toStdString();
        }
    }
    QFile file(known);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After the accepted change, the file holds a single line pairing the relay's address with the
    // second key; the first key was replaced, not kept next to it.
    EXPECT_EQ(file.readAll(),
              QStringLiteral("127.0.0.1:%1 %2\n").arg(relay.port()).arg(QString::fromLatin1(secondKey.toBase64())).toUtf8());
}
