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

// Hello, key agreement and login together, from the connection's start: a
// connection that has not logged in is short-lived.
constexpr auto kLoginDeadline = std::chrono::seconds(5);
constexpr auto kSendWait = std::chrono::seconds(30);
// A record whose bytes stop arriving for this long is given up.
constexpr auto kStallLimit = std::chrono::seconds(5);
constexpr auto kRefusalLogInterval = std::chrono::seconds(10);

QString portName(bool adminPort)
{
    return adminPort ? QStringLiteral("administration") : QStringLiteral("normal");
}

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
        auto place = std::make_shared<ConnectionSlots::Place>(
            connectionSlots_.admit(adminPort, address, adminPort && !throttle_.hasFailures(address)));
        {
            MutexLock lock(mutex_);
            if (stopping_)
                continue;
            if (!place->held()) {
                // Closed at once: a flood of connections does not starve the server.
                if (Clock::now() - lastHandshakeRefusal_ >= kRefusalLogInterval) {
                    lastHandshakeRefusal_ = Clock::now();
                    log_.write(QStringLiteral("Too many connections on the %1 port; new ones are closed (the last from %2)")
                                   .arg(portName(adminPort), address));
                }
                continue;
            }
            ++threads_;
        }
        auto shared = std::make_shared<Socket>(std::move(socket));
        if (!connectionThreads_.start([this, shared, adminPort, place] { serve(std::move(*shared), adminPort, *place); })) {
            MutexLock lock(mutex_);
            --threads_;
        }
    }
}

void Server::serve(Socket socket, bool adminPort, ConnectionSlots::Place& place)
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
    channel->setTrafficCounters(&counters_.traffic);
    const QString address = peerAddress(channel->fd());
    const uint16_t port = peerPort(channel->fd());
    // Until the peer has logged in it may not make the server hold large
    // buffers, and what it holds is charged to its address.
    channel->setReceiveLimit(frame::kMaxHandshakeRecord);
    channel->setReceiveBudget(&receiveBudget_, receiveBudget_.party(QStringLiteral("address ") + address, adminPort));
    channel->setStallLimit(kStallLimit);
    {
        MutexLock lock(mutex_);
        channels_.insert(channel);
        if (stopping_)
            channel->shutdown();
    }
    place.setCloser([weak = std::weak_ptr<Channel>(channel)] {
        if (const auto taken = weak.lock())
            taken->shutdown();
    });
    std::shared_ptr<SessionRecord> session;
    bool loggedIn = false;
    try {
        // Hello: protocol check, the link's compression and its key agreement.
        const auto loginDeadline = Clock::now() + kLoginDeadline;
        const bool encryptionRequired =
            adminPort ? options_.adminEncryptionRequired : options_.mainEncryptionRequired;
        try {
            handshake::answerClient(*channel, *serverKey_, encryptionRequired, loginDeadline);
        } catch (const EngineError& refusal) {
            log_.write(QStringLiteral("Plain connection from %1 on the %2 port refused: %3")
                           .arg(address, portName(adminPort))
                           .arg(refusal.code()));
            throw;
        }

        // Login.
        const frame::Message loginMessage = channel->receive(loginDeadline);
        if (loginMessage.type != Login)
            throw ProtocolError("expected login");
        wire::Reader loginIn(loginMessage.body);
        const LoginRequest login = LoginRequest::read(loginIn);
        try {
            session = this->login(login, adminPort, address, port, channel, place);
        } catch (const EngineError& refusal) {
            counters_.loginRefused(refusal.code());
            if (adminPort)
                audit(protocol::audit::kLoginRefused, login.user.left(64), address, port,
                      QStringLiteral("%1 (%2)").arg(refusal.message()).arg(refusal.code()));
            log_.write(QStringLiteral("Login of %1 from %2 on the %3 port refused: %4")
                           .arg(login.user.left(64), address, portName(adminPort))
                           .arg(refusal.code()));
            wire::Writer out;
            writeStatus(out, refusal.code(), refusal.message());
            channel->send({LoginAck, out.take()}, Clock::now() + kLoginDeadline);
            throw;
        }
        loggedIn = true;
        ++counters_.loginsAccepted;
        if (adminPort)
            audit(*session, protocol::audit::kLoginAccepted, QStringLiteral("session %1").arg(session->id));
        log_.write(QStringLiteral("Login of %1 from %2 on the %3 port: session %4")
                       .arg(session->user, address, portName(adminPort))
                       .arg(session->id));
        wire::Writer ack;
        writeStatus(ack, 0, {});
        ack.i32(session->id);
        channel->send({LoginAck, ack.take()}, Clock::now() + kLoginDeadline);
        channel->setReceiveLimit(frame::kMaxRecord);
        // From now on its records are charged to its account, wherever it connects from.
        channel->setReceiveBudget(&receiveBudget_,
                                  receiveBudget_.party(QStringLiteral("account ") + session->user.toLower(), adminPort));

        // Requests, one at a time.
        std::unique_ptr<DataHost> data;
        if (!adminPort)
            data = std::make_unique<DataHost>(*this, session->user, address);
        for (;;) {
            waitForRequest(*channel, *session);
            // The rest of a request that has begun to arrive; its memory stays
            // charged until the request is done with.
            ReceiveBudget::Hold requestMemory;
            const frame::Message request = channel->receive(Clock::now() + kSendWait, &requestMemory);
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
            ++counters_.requests;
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
    } catch (const RecordStalled&) {
        log_.write(QStringLiteral("Connection from %1 closed: a record stopped arriving").arg(address));
        if (!loggedIn)
            place.expired();
    } catch (const LinkDown& down) {
        if (!loggedIn && down.timedOut())
            place.expired();
    } catch (const EngineError& error) {
        if (error.code() == codes::ServerBusy)
            log_.write(QStringLiteral("Connection from %1 closed: the memory for arriving requests is taken").arg(address));
    } catch (const std::exception& error) {
        log_.write(QStringLiteral("Connection from %1 ended: %2").arg(address, QString::fromUtf8(error.what())));
    }
    if (session)
        endSession(session, false);
    MutexLock lock(mutex_);
    channels_.erase(channel);
    channel.reset();
    --threads_;
    place.release();
    threadsDone_.notifyAll();
}

} // namespace zel::server
