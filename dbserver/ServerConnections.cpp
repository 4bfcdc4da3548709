// Listening and accepting: one thread per connection, the hello and login
// handshake, then the connection's requests one at a time.
#include "dbserver/Server.h"

#include "dbserver/AddressRules.h"
#include "dbserver/DataHost.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zel::server {

using namespace protocol;

namespace {

constexpr auto kHandshakeWait = std::chrono::seconds(10);
constexpr auto kSendWait = std::chrono::seconds(30);
constexpr int kMaxLiveConnections = 4096;
// Of those, kept for the administration port: a flood of the normal port
// never keeps the administrator out, and this machine has a reserve of its own.
constexpr int kAdminConnections = 48;
constexpr int kLoopbackAdminReserve = 16;
// Connections of one address that have not logged in yet: a flood from one
// address cannot keep the others out.
constexpr int kMaxHandshakesPerAddress = 256;
constexpr auto kRefusalLogInterval = std::chrono::seconds(10);

void sendReply(Channel& channel, uint16_t type, int32_t code, QString message, const QByteArray& fields)
{
    // An answer too large for one message is refused, not sent half.
    if (code == 0 && uint32_t(fields.size()) > frame::kMaxMessage - 64) {
        code = codes::InvalidValue;
        message = QStringLiteral("The answer is too large for one message; narrow the request (filter)");
    }
    wire::Writer out;
    writeStatus(out, code, message);
    QByteArray body = out.take();
    if (code == 0)
        body.append(fields);
    channel.send({uint16_t(type | kReplyBit), body}, Clock::now() + kSendWait);
}

} // namespace

void Server::acceptOn(int listenFd, bool adminPort)
{
    for (;;) {
        Socket socket(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.valid())
            return;
        const QString address = peerAddress(socket.fd());
        std::unique_lock lock(mutex_);
        if (stopping_)
            continue;
        if (!slotFree(adminPort, address)) {
            // Closed at once: a flood of connections does not starve the server.
            if (Clock::now() - lastHandshakeRefusal_ >= kRefusalLogInterval) {
                lastHandshakeRefusal_ = Clock::now();
                log_.write(QStringLiteral("Too many connections on the %1 port; new ones are closed (the last from %2)")
                               .arg(adminPort ? QStringLiteral("administration") : QStringLiteral("normal"), address));
            }
            continue;
        }
        ++threads_;
        adminThreads_ += adminPort;
        lock.unlock();
        auto shared = std::make_shared<Socket>(std::move(socket));
        if (!connectionThreads_.start([this, shared, adminPort] { serve(std::move(*shared), adminPort); })) {
            lock.lock();
            --threads_;
            adminThreads_ -= adminPort;
        }
    }
}

bool Server::slotFree(bool adminPort, const QString& address) const
{
    if (!adminPort)
        return threads_ - adminThreads_ < kMaxLiveConnections - kAdminConnections - kLoopbackAdminReserve;
    return adminThreads_ < kAdminConnections || (isLoopback(address) && adminThreads_ < kAdminConnections + kLoopbackAdminReserve);
}

void Server::serve(Socket socket, bool adminPort)
{
    // A client whose computer vanished without closing its connections shows up
    // as disconnected within a minute and a half, not at the session time-out.
    const int on = 1;
    const int idle = 60;
    const int interval = 10;
    const int probes = 3;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    auto channel = std::make_shared<Channel>(std::move(socket));
    channel->setReceiveBudget(&receiveBudget_);
    // Until the peer has logged in it may not make the server hold large buffers.
    channel->setReceiveLimit(frame::kMaxHandshakeRecord);
    const QString address = peerAddress(channel->fd());
    {
        std::lock_guard lock(mutex_);
        channels_.insert(channel);
        if (stopping_)
            channel->shutdown();
    }
    std::shared_ptr<SessionRecord> session;
    HandshakeTurn turn(*this, address);
    try {
        if (!turn.held())
            throw LinkDown("too many connections waiting to log in from one address", false);
        // Hello: protocol check, the link's compression and its key agreement.
        const bool encryptionRequired =
            adminPort ? options_.adminEncryptionRequired : options_.mainEncryptionRequired;
        try {
            handshake::answerClient(*channel, *serverKey_, encryptionRequired, Clock::now() + kHandshakeWait);
        } catch (const EngineError& refusal) {
            log_.write(QStringLiteral("Plain connection from %1 on the %2 port refused: %3")
                           .arg(address, adminPort ? QStringLiteral("administration") : QStringLiteral("normal"))
                           .arg(refusal.code()));
            throw;
        }

        // Login.
        const frame::Message loginMessage = channel->receive(Clock::now() + kHandshakeWait);
        if (loginMessage.type != Login)
            throw ProtocolError("expected login");
        wire::Reader loginIn(loginMessage.body);
        const LoginRequest login = LoginRequest::read(loginIn);
        try {
            session = this->login(login, adminPort, address, channel);
        } catch (const EngineError& refusal) {
            log_.write(QStringLiteral("Login of %1 from %2 on the %3 port refused: %4")
                           .arg(login.user.left(64), address, adminPort ? QStringLiteral("administration") : QStringLiteral("normal"))
                           .arg(refusal.code()));
            wire::Writer out;
            writeStatus(out, refusal.code(), refusal.message());
            channel->send({LoginAck, out.take()}, Clock::now() + kHandshakeWait);
            throw;
        }
        log_.write(QStringLiteral("Login of %1 from %2 on the %3 port: session %4")
                       .arg(session->user, address,
                            adminPort ? QStringLiteral("administration") : QStringLiteral("normal"))
                       .arg(session->id));
        wire::Writer ack;
        writeStatus(ack, 0, {});
        ack.i32(session->id);
        channel->send({LoginAck, ack.take()}, Clock::now() + kHandshakeWait);
        channel->setReceiveLimit(frame::kMaxRecord);
        turn.release();

        // Requests, one at a time.
        std::unique_ptr<DataHost> data;
        if (!adminPort)
            data = std::make_unique<DataHost>(*this, session->user);
        for (;;) {
            waitForRequest(*channel, *session);
            // The rest of a request that has begun to arrive.
            const frame::Message request = channel->receive(Clock::now() + kSendWait);
            touch(session->id);
            if (request.type == Logout) {
                // Gone from the lists before the client hears the answer.
                endSession(session, true);
                session.reset();
                sendReply(*channel, Logout, 0, {}, {});
                break;
            }
            if (request.type == Ping) {
                sendReply(*channel, Ping, 0, {}, {});
                continue;
            }
            QByteArray fields;
            int32_t code = 0;
            QString message;
            try {
                wire::Reader in(request.body);
                if (request.type >= REQUEST_GETUSER && request.type <= REQUEST_LAST) {
                    if (!adminPort)
                        throw RemoteError(codes::NotAuthorised, remoteErrorText(codes::NotAuthorised));
                    fields = handleAdmin(*session, request.type, in);
                } else if (request.type >= DATA_OPENTABLE && request.type <= DATA_LAST && data) {
                    fields = data->handle(request.type, in);
                } else {
                    throw RemoteError(codes::UnknownRequest, remoteErrorText(codes::UnknownRequest));
                }
            } catch (const EngineError& error) {
                code = error.code();
                message = error.message();
            }
            sendReply(*channel, request.type, code, message, fields);
        }
    } catch (const ProtocolError& error) {
        log_.write(QStringLiteral("Protocol error from %1: %2; connection closed")
                       .arg(address, QString::fromUtf8(error.what())));
    } catch (const LinkDown&) {
    } catch (const EngineError& error) {
        if (error.code() == codes::ServerBusy)
            log_.write(QStringLiteral("Connection from %1 closed: the memory for arriving requests is taken").arg(address));
    } catch (const std::exception& error) {
        log_.write(QStringLiteral("Connection from %1 ended: %2").arg(address, QString::fromUtf8(error.what())));
    }
    if (session)
        endSession(session, false);
    std::lock_guard lock(mutex_);
    channels_.erase(channel);
    channel.reset();
    --threads_;
    adminThreads_ -= adminPort;
    threadsDone_.notify_all();
}

Server::HandshakeTurn::HandshakeTurn(Server& server, const QString& address)
    : server_(server)
    , address_(address)
{
    std::lock_guard lock(server_.mutex_);
    int& count = server_.handshakes_[address_];
    if (count < kMaxHandshakesPerAddress) {
        ++count;
        held_ = true;
        return;
    }
    if (Clock::now() - server_.lastHandshakeRefusal_ >= kRefusalLogInterval) {
        server_.lastHandshakeRefusal_ = Clock::now();
        server_.log_.write(QStringLiteral("Too many connections from %1 waiting to log in; new ones are closed")
                               .arg(address_));
    }
}

void Server::HandshakeTurn::release()
{
    if (!held_)
        return;
    held_ = false;
    std::lock_guard lock(server_.mutex_);
    const auto found = server_.handshakes_.find(address_);
    if (--found->second == 0)
        server_.handshakes_.erase(found);
}
} // namespace zel::server
