#include "tests/server/Attackers.h"

#include "engine/remote/Frame.h"
#include "engine/remote/Protocol.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <cerrno>

namespace zeltest {

using namespace zel;
using namespace zel::protocol;

namespace {

double statusMegabytes(qint64 pid, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Whether the peer has closed a socket (or sent something, which counts the same here).
bool closedByPeer(const Socket& socket)
{
    pollfd p{socket.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void waitForStop(const Flood& flood)
{
    while (!flood.stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

double residentMegabytes(qint64 pid)
{
    return statusMegabytes(pid, "VmRSS:");
}

double peakMegabytes(qint64 pid)
{
    return statusMegabytes(pid, "VmHWM:");
}

Channel rawLogin(const ServerProcess& server, const QString& user, const QString& password, const QString& from)
{
    const auto wait = Clock::now() + std::chrono::seconds(20);
    Channel channel(Socket::connectTo(QStringLiteral("127.0.0.1"), server.mainPort(), std::chrono::seconds(2), from));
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

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

QByteArray inflatingPing()
{
    static const QByteArray record = [] {
        const QByteArray body(qsizetype(frame::kMaxMessage), '\0');
        uLongf packedSize = compressBound(uLong(body.size()));
        QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(body.constData()), uLong(body.size()), 9);
        packed.truncate(qsizetype(packedSize));
        wire::Writer out;
        out.u8(frame::kProtocolVersion).u8(frame::kFlagDeflated).u16(Ping).u32(uint32_t(body.size()));
        return frame::frameRecord(out.take() + packed);
    }();
    return record;
}

QStringList loopbackAddresses(int first, int count, int network)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(QStringLiteral("127.0.%1.%2").arg(network).arg(first + i));
    return addresses;
}

Flood::Flood(int threads, const Body& body)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i, body] {
            try {
                body(i, *this);
            } catch (const std::exception&) {
            }
        });
}

void Flood::stop()
{
    stopping_ = true;
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void holdIdleSockets(Flood& flood, uint16_t port, const QStringList& addresses, int perAddress)
{
    std::vector<std::pair<QString, Socket>> held;
    for (const QString& address : addresses)
        for (int i = 0; i < perAddress; ++i)
            held.emplace_back(address, Socket());
    while (!flood.stopping()) {
        for (auto& [address, socket] : held) {
            if (socket.valid() && !closedByPeer(socket))
                continue;
            try {
                socket = Socket::connectTo(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2), address);
                flood.landed();
            } catch (const LinkDown&) {
                socket = Socket();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void holdUnfinishedRecord(Flood& flood, const ServerProcess& server, const QString& user, const QString& password)
{
    Channel channel = rawLogin(server, user, password);
    const uint32_t length = frame::kMaxRecord - 1;
    wire::Writer header;
    header.u32(length);
    // Refused (the connection closed) or held: either way it reached the server.
    sendAll(channel.fd(), header.take() + QByteArray(qsizetype(length) - 1, 'x'));
    flood.landed();
    waitForStop(flood);
}

void sendInflatingBodies(Flood& flood, const ServerProcess& server, const QString& user, const QString& password)
{
    while (!flood.stopping()) {
        try {
            Channel channel = rawLogin(server, user, password);
            while (!flood.stopping()) {
                if (!sendAll(channel.fd(), inflatingPing()))
                    break;
                channel.receive(Clock::now() + std::chrono::seconds(20));
                flood.landed();
            }
        } catch (const std::exception&) {
            // Refused or closed: it reached the server all the same.
            flood.landed();
        }
    }
}

} // namespace zeltest
