// The link as it travels: what an encrypted or compressed session puts on the
// wire (seen through a recording relay), and malformed requests from a client
// that has logged in, which close that connection only.

#include "tests/server/ServerProcess.h"

#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Frame.h"
#include "engine/remote/Protocol.h"
#include "engine/remote/RemoteError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zel;
using namespace zel::protocol;
using zeltest::ServerProcess;

namespace {

const QString kAdmin = QString::fromLatin1(kFirstConnectionUser);
const QString kAdminPassword = QString::fromLatin1(kFirstConnectionPassword);

// Passes the connections made to its port on to a server port, one after the
// other, and keeps every byte that went through in each direction.
class RecordingRelay {
public:
    explicit RecordingRelay(uint16_t target)
        : target_(target)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::listen(listen_, 4);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
        thread_ = std::thread(&RecordingRelay::run, this);
    }
    ~RecordingRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    uint16_t port() const { return port_; }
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

    uint16_t target_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QByteArray toServer_;
    QByteArray toClient_;
};

// A connection that has said hello and logged in by hand, to send what no
// client of ours would.
std::unique_ptr<Channel> loggedInChannel(uint16_t port)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto channel = std::make_unique<Channel>(
        Socket::connectTo(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2)));
    wire::Writer hello;
    HelloRequest{}.write(hello);
    channel->send({Hello, hello.take()}, deadline);
    channel->receive(deadline);
    wire::Writer login;
    LoginRequest{kAdmin, kAdminPassword}.write(login);
    channel->send({Login, login.take()}, deadline);
    const frame::Message ack = channel->receive(deadline);
    wire::Reader in(ack.body);
    QString message;
    if (readStatus(in, message) != 0)
        throw std::runtime_error("login refused: " + message.toStdString());
    return channel;
}

// Whether the server closed the link (rather than answering or leaving it open).
bool closedByServer(Channel& channel)
{
    try {
        channel.receiveRaw(Clock::now() + std::chrono::seconds(10));
    } catch (const LinkDown& down) {
        return !down.timedOut();
    } catch (const ProtocolError&) {
    }
    return false;
}

QByteArray payload(uint8_t version, uint8_t flags, uint16_t type, const QByteArray& body)
{
    wire::Writer out;
    out.u8(version).u8(flags).u16(type);
    return out.take() + body;
}

} // namespace

TEST(Link, EncryptionAndCompressionAsTheyTravel)
{
    ServerProcess server;
    ASSERT_TRUE(server.start());
    // A configuration large and repetitive enough to be worth compressing, with a mark to look for.
    const QByteArray mark = "10.123.45.67";
    RemoteServerConfig config;
    {
        auto admin = server.admin();
        config = admin->GetRemoteServerConfig();
    }
    config.authorisedAddresses = {QStringLiteral("*"), QString::fromLatin1(mark)};
    for (int i = 0; i < 400; ++i)
        config.authorisedAddresses.append(QStringLiteral("192.168.%1.%2").arg(i / 200).arg(i % 200));

    struct Traffic {
        QByteArray toServer;
        QByteArray toClient;
    };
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
            EXPECT_LT(seen.toServer.size() * 3, plain.toServer.size()) << name;
            EXPECT_LT(seen.toClient.size() * 3, plain.toClient.size()) << name;
        } else {
            EXPECT_GE(seen.toServer.size(), plain.toServer.size()) << name;
        }
    }
}

TEST(Link, MalformedRequestsCloseOnlyTheirConnection)
{
    ServerProcess server;
    ASSERT_TRUE(server.start());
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
        {"other protocol version", true, frame::frameRecord(payload(2, 0, REQUEST_GETUPTIME, {}))},
        {"unknown flags", true, frame::frameRecord(payload(1, 0x80, REQUEST_GETUPTIME, {}))},
        {"damaged compressed body", true,
         frame::frameRecord(payload(1, frame::kFlagDeflated, REQUEST_GETCONFIG, QByteArray::fromHex("00001000789c0000")))},
        {"compressed body claiming too much", true,
         frame::frameRecord(payload(1, frame::kFlagDeflated, REQUEST_GETCONFIG, QByteArray::fromHex("7fffffff789c")))},
        {"fields cut short", true, frame::frameRecord(payload(1, 0, REQUEST_GETUSER, QByteArray::fromHex("000000094164")))},
        {"bytes after the fields", true, frame::frameRecord(payload(1, 0, REQUEST_GETUPTIME, "extra"))},
        {"data request cut short", false, frame::frameRecord(payload(1, 0, DATA_OPENTABLE, truncatedOpen.data()))},
        {"length beyond the limit", false, QByteArray::fromHex("7fffffff0100")},
        {"empty record", false, QByteArray::fromHex("00000000")},
    };
    for (const auto& c : cases) {
        auto channel = loggedInChannel(c.adminPort ? server.adminPort() : server.mainPort());
        ::send(channel->fd(), c.record.constData(), size_t(c.record.size()), MSG_NOSIGNAL);
        EXPECT_TRUE(closedByServer(*channel)) << c.name;
        // Everyone else is served as before.
        EXPECT_GE(admin->GetRemoteUpTime(), 0) << c.name;
        EXPECT_EQ(data->Call(Ping).size(), 0) << c.name;
    }
    EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 1);
    EXPECT_GE(server.logText().count(QStringLiteral("Protocol error")), int(std::size(cases)));
}
