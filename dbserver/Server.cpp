#include "dbserver/Server.h"

#include "dbserver/AddressRules.h"
#include "dbserver/DataHost.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zel::server {

using namespace protocol;

namespace {

constexpr auto kHandshakeWait = std::chrono::seconds(10);
constexpr auto kSendWait = std::chrono::seconds(30);
constexpr int kMaxLiveConnections = 4096;
// Connections of one address that have not logged in yet: a flood from one
// address cannot keep the others out.
constexpr int kMaxHandshakesPerAddress = 256;
constexpr auto kRefusalLogInterval = std::chrono::seconds(10);
constexpr auto kFailedLoginDelay = std::chrono::milliseconds(200);
constexpr auto kIdleCheck = std::chrono::seconds(1);

int listenOn(const QString& address, uint16_t port, QString* error)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (address.trimmed().isEmpty())
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &local.sin_addr) != 1) {
        *error = QStringLiteral("%1 is not an IPv4 address").arg(address);
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 512) != 0) {
        *error = QStringLiteral("cannot listen on %1:%2 (%3)")
                     .arg(address.isEmpty() ? QStringLiteral("*") : address)
                     .arg(port)
                     .arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return -1;
    }
    return fd;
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

// A name field of a request: an over-long one is refused, the link stays up.
QString readName(wire::Reader& in, const QString& what)
{
    QString name = readRequestText(in);
    checkTextLength(name, kMaxNameBytes, what);
    return name;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    return double(parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

Server::Server(ServerOptions options)
    : options_(std::move(options))
    , log_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".log")))
    , statePath_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".state")))
    , keyPath_(QDir(options_.folder).filePath(options_.programName + QStringLiteral(".key")))
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
    }
}

Server::~Server()
{
    for (int fd : {mainListen_, adminListen_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            ::close(fd);
}

bool Server::start()
{
    if (QFile::exists(statePath_)) {
        QFile file(statePath_);
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            state_ = ServerState::fromJson(file.readAll());
        } catch (const std::exception& error) {
            // Never replace a state file that could not be read: it holds the accounts.
            log_.write(QStringLiteral("Cannot read the state file %1: %2").arg(statePath_, QString::fromUtf8(error.what())));
            return false;
        }
    } else {
        state_ = ServerState::initial(QDir(options_.folder).absoluteFilePath(QStringLiteral("Temp")));
        Account admin;
        admin.name = QString::fromLatin1(kFirstConnectionUser);
        admin.passwordHash = hasher_.hash(QString::fromLatin1(kFirstConnectionPassword));
        admin.admin = true;
        admin.maxConnections = 100;
        state_.accounts.append(admin);
        state_.findDatabase(kApplicationDatabase)->users.append({admin.name, kAllRights});
        QString error;
        if (!saveState(statePath_, state_, &error)) {
            log_.write(QStringLiteral("Cannot create the state file %1: %2").arg(statePath_, error));
            return false;
        }
        log_.write(QStringLiteral("First start: account %1 created").arg(admin.name));
    }
    try {
        QString note;
        serverKey_ = handshake::ServerKey::loadOrCreate(keyPath_, &note);
        if (!note.isEmpty())
            log_.write(note);
        log_.write(QStringLiteral("Server key fingerprint: %1").arg(handshake::fingerprint(serverKey_->publicKey())));
    } catch (const std::exception& error) {
        // Never replace a key that could not be read: every client knows it.
        log_.write(QString::fromUtf8(error.what()));
        return false;
    }
    QString error;
    mainListen_ = listenOn(options_.mainAddress, options_.mainPort, &error);
    if (mainListen_ < 0) {
        log_.write(QStringLiteral("Normal port: ") + error);
        return false;
    }
    adminListen_ = listenOn(options_.adminAddress, options_.adminPort, &error);
    if (adminListen_ < 0) {
        log_.write(QStringLiteral("Administration port: ") + error);
        return false;
    }
    active_ = true;
    activeSince_ = Clock::now();
    lastExpiry_ = Clock::now();
    makeTempFolder();
    log_.write(QStringLiteral("Server started: normal %1:%2, administration %3:%4")
                   .arg(options_.mainAddress.isEmpty() ? QStringLiteral("*") : options_.mainAddress)
                   .arg(options_.mainPort)
                   .arg(options_.adminAddress.isEmpty() ? QStringLiteral("*") : options_.adminAddress)
                   .arg(options_.adminPort));
    return true;
}

void Server::makeTempFolder()
{
    const QString folder = state_.config.tempDirectory.trimmed();
    if (!folder.isEmpty() && !QDir().mkpath(QDir(options_.folder).absoluteFilePath(folder)))
        log_.write(QStringLiteral("Cannot create the temporary folder %1").arg(folder));
}

void Server::requestStop()
{
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
}

bool Server::run()
{
    for (;;) {
        pollfd fds[3] = {{mainListen_, POLLIN, 0}, {adminListen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 3, 250);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[2].revents)
            break;
        if (fds[0].revents & POLLIN)
            acceptOn(mainListen_, false);
        if (fds[1].revents & POLLIN)
            acceptOn(adminListen_, true);
        expireDeadSessions(true);
    }
    return stopServing();
}

void Server::acceptOn(int listenFd, bool adminPort)
{
    for (;;) {
        Socket socket(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.valid())
            return;
        std::unique_lock lock(mutex_);
        if (threads_ >= kMaxLiveConnections || stopping_)
            continue; // closed at once: a flood of connections does not starve the server
        ++threads_;
        lock.unlock();
        try {
            std::thread(&Server::serve, this, std::move(socket), adminPort).detach();
        } catch (const std::system_error&) {
            lock.lock();
            --threads_;
        }
    }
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
            // Slows down password guessing; honest mistakes barely notice.
            if (refusal.code() == codes::BadUserOrPassword)
                std::this_thread::sleep_for(kFailedLoginDelay);
            log_.write(QStringLiteral("Login of %1 from %2 on the %3 port refused: %4")
                           .arg(login.user.left(64), address, adminPort ? QStringLiteral("administration") : QStringLiteral("normal"))
                           .arg(refusal.code()));
            wire::Writer out;
            writeStatus(out, refusal.code(), refusal.message());
            channel->send({LoginAck, out.take()}, Clock::now() + kHandshakeWait);
            throw;
        }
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
                if (request.type >= REQUEST_GETUSER && request.type <= REQUEST_DELETEDATABASEUSER) {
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
    } catch (const EngineError&) {
    } catch (const std::exception& error) {
        log_.write(QStringLiteral("Connection from %1 ended: %2").arg(address, QString::fromUtf8(error.what())));
    }
    if (session)
        endSession(session, false);
    std::lock_guard lock(mutex_);
    channels_.erase(channel);
    channel.reset();
    --threads_;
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

std::shared_ptr<SessionRecord> Server::login(const LoginRequest& request, bool adminPort, const QString& address,
                                       std::shared_ptr<Channel> channel)
{
    auto refuse = [](int code) { throw RemoteError(code, remoteErrorText(code)); };
    // No account has such a name or password: refused like any unknown one.
    if (uint32_t(request.user.toUtf8().size()) > kMaxNameBytes
        || uint32_t(request.password.toUtf8().size()) > kMaxPasswordBytes)
        refuse(codes::BadUserOrPassword);
    QString storedHash;
    {
        std::lock_guard lock(mutex_);
        if (!addressAllowed(address, state_.config.authorisedAddresses, state_.config.blockedAddresses))
            refuse(codes::AddressNotAllowed);
        if (const Account* account = state_.findAccount(request.user))
            storedHash = account->passwordHash;
    }
    if (!hasher_.verify(request.password, storedHash))
        refuse(codes::BadUserOrPassword);

    std::lock_guard lock(mutex_);
    const Account* account = state_.findAccount(request.user);
    if (!account || account->passwordHash != storedHash)
        refuse(codes::BadUserOrPassword); // changed meanwhile
    if (adminPort && !account->admin)
        refuse(codes::NotAdministrationLogin);
    if (!adminPort) {
        if (!active_)
            throw RemoteError(codes::CannotConnect, QStringLiteral("The database server is not active"));
        if (state_.config.loginsDenied)
            refuse(codes::LoginsRefused);
        int connected = 0;
        for (const auto& [id, other] : sessions_)
            connected += other->connected && !other->adminPort;
        if (connected >= state_.config.maxConnections)
            refuse(codes::TooManyConnections);
    }
    int ofAccount = 0;
    for (const auto& [id, other] : sessions_)
        ofAccount += other->connected && other->user.compare(account->name, Qt::CaseInsensitive) == 0;
    if (ofAccount >= account->maxConnections)
        throw RemoteError(codes::TooManyConnections,
                          QStringLiteral("The account %1 has reached its maximum number of connections")
                              .arg(account->name));
    auto session = std::make_shared<SessionRecord>();
    session->id = nextSessionId_++;
    session->user = account->name;
    session->adminPort = adminPort;
    session->encrypted = channel->encrypted();
    session->connectedAt = QDateTime::currentDateTime();
    session->lastConnectedAt = session->connectedAt;
    session->address = address;
    session->lastAddress = address;
    session->channel = std::move(channel);
    sessions_.emplace(session->id, session);
    return session;
}

void Server::waitForRequest(Channel& channel, const SessionRecord& session)
{
    // In short slices, so that a time-out changed meanwhile applies at once.
    const auto idleSince = Clock::now();
    for (;;) {
        uint16_t timeout = 0;
        {
            std::lock_guard lock(mutex_);
            timeout = state_.config.sessionTimeout;
        }
        auto slice = Clock::now() + kIdleCheck;
        if (timeout != 0) {
            const auto limit = idleSince + std::chrono::seconds(timeout);
            if (Clock::now() >= limit) {
                log_.write(QStringLiteral("Session %1 of %2 idle past the time-out; disconnected")
                               .arg(session.id)
                               .arg(session.user));
                throw LinkDown("idle past the time-out", true);
            }
            slice = std::min(slice, limit);
        }
        if (channel.waitReadable(slice))
            return;
    }
}

void Server::touch(int32_t sessionId)
{
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(sessionId);
    if (found != sessions_.end())
        found->second->lastConnectedAt = QDateTime::currentDateTime();
}

void Server::endSession(const std::shared_ptr<SessionRecord>& session, bool loggedOut)
{
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session->id);
    if (found == sessions_.end() || found->second != session)
        return; // removed by an administrator
    session->channel.reset();
    if (loggedOut || session->adminPort || stopping_) {
        sessions_.erase(found);
        return;
    }
    // The client vanished: the session stays, disconnected, for the dead-session rules.
    session->connected = false;
    session->address.clear();
    session->disconnectedAt = Clock::now();
    log_.write(QStringLiteral("Session %1 of %2 from %3 disconnected").arg(session->id).arg(session->user, session->lastAddress));
}

void Server::expireDeadSessions(bool onSchedule)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const auto interval = std::chrono::seconds(state_.config.deadSessionInterval);
    if (onSchedule && now - lastExpiry_ < interval)
        return;
    lastExpiry_ = now;
    const auto keep = std::chrono::seconds(state_.config.deadSessionExpires);
    std::vector<std::pair<Clock::time_point, int32_t>> dead;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (!it->second->connected && now - it->second->disconnectedAt >= keep) {
            it = sessions_.erase(it);
            continue;
        }
        if (!it->second->connected)
            dead.emplace_back(it->second->disconnectedAt, it->first);
        ++it;
    }
    // Beyond the maximum, the oldest dead sessions go first.
    if (dead.size() > state_.config.maxDeadSessions) {
        std::sort(dead.begin(), dead.end());
        for (size_t i = 0; i < dead.size() - state_.config.maxDeadSessions; ++i)
            sessions_.erase(dead[i].second);
    }
}

bool Server::stopServing()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (const auto& channel : channels_)
        channel->shutdown();
    const bool allDone = threadsDone_.wait_for(lock, std::chrono::seconds(10), [this] { return threads_ == 0; });
    QString error;
    if (!saveState(statePath_, state_, &error))
        log_.write(QStringLiteral("Cannot save the state file: ") + error);
    log_.write(allDone ? QStringLiteral("Server stopped")
                       : QStringLiteral("Server stopped with %1 connections still closing").arg(threads_));
    return allDone;
}

std::shared_ptr<std::mutex> Server::tableLock(const QString& key)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<std::mutex> found = tableLocks_[key].lock();
    if (!found) {
        found = std::make_shared<std::mutex>();
        tableLocks_[key] = found;
    }
    // Forget the locks of tables nobody has open any more.
    if (tableLocks_.size() > 256)
        std::erase_if(tableLocks_, [](const auto& entry) { return entry.second.expired(); });
    return found;
}

void Server::dataHostOpened()
{
    std::lock_guard lock(mutex_);
    ++dataHosts_;
}

void Server::dataHostClosed()
{
    std::lock_guard lock(mutex_);
    --dataHosts_;
    threadsDone_.notify_all();
}

uint16_t Server::rightsOf(const QString& user, const QString& database)
{
    std::lock_guard lock(mutex_);
    Database* found = state_.findDatabase(database);
    if (!found || !state_.findAccount(user))
        return 0;
    const Authorisation* entry = found->findUser(user);
    return entry ? entry->rights : 0;
}

QString Server::databaseFolder(const QString& database)
{
    std::lock_guard lock(mutex_);
    const Database* found = state_.findDatabase(database);
    if (!found)
        return {};
    return QDir::cleanPath(QDir(options_.folder).absoluteFilePath(found->path));
}

template <typename Change>
void Server::changeState(Change change)
{
    // Caller holds mutex_.
    ServerState next = state_;
    change(next);
    QString error;
    if (!saveState(statePath_, next, &error)) {
        log_.write(QStringLiteral("Cannot save the state file: ") + error);
        throw RemoteError(codes::WriteError, QStringLiteral("The server could not store the change: ") + error);
    }
    state_ = std::move(next);
}

QByteArray Server::sessionInfo(int32_t position)
{
    // Caller holds mutex_.
    wire::Writer out;
    int32_t index = 0;
    for (const auto& [id, session] : sessions_) {
        if (session->adminPort)
            continue;
        if (++index != position)
            continue;
        out.boolean(true);
        RemoteSessionInfo info;
        info.id = session->id;
        info.connected = session->connectedAt;
        info.lastConnected = session->lastConnectedAt;
        info.user = session->user;
        info.address = session->connected ? session->address : QString();
        info.encrypted = session->encrypted;
        info.lastAddress = session->lastAddress;
        info.write(out);
        return out.take();
    }
    out.boolean(false);
    return out.take();
}

bool Server::removeSession(int32_t id)
{
    // Caller holds mutex_.
    const auto found = sessions_.find(id);
    if (found == sessions_.end())
        return false;
    if (found->second->channel)
        found->second->channel->shutdown();
    log_.write(QStringLiteral("Session %1 of %2 removed").arg(id).arg(found->second->user));
    sessions_.erase(found);
    return true;
}

void Server::deactivate()
{
    // Caller holds mutex_ through the lock passed in handleAdmin.
    active_ = false;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (!it->second->adminPort && it->second->connected) {
            it->second->channel->shutdown();
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    log_.write(QStringLiteral("Server deactivated"));
}

QByteArray Server::handleAdmin(SessionRecord& caller, uint16_t type, wire::Reader& in)
{
    wire::Writer out;
    auto fail = [](int code, const QString& message) { throw RemoteError(code, message); };
    auto checkRights = [&](uint16_t rights) {
        if (rights & ~kAllRights)
            fail(codes::InvalidValue, QStringLiteral("Rights set %1 holds undefined rights").arg(rights));
    };
    switch (type) {
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER: {
        const RemoteUserInfo info = RemoteUserInfo::read(in);
        const QString password = readRequestText(in);
        in.finish();
        info.check();
        checkTextLength(password, kMaxPasswordBytes, QStringLiteral("password"));
        if (info.name.trimmed().isEmpty())
            fail(codes::InvalidValue, QStringLiteral("A user account needs a name"));
        const QString hash = hasher_.hash(password); // slow: outside the lock
        std::lock_guard lock(mutex_);
        changeState([&](ServerState& state) {
            Account* existing = state.findAccount(info.name);
            if (type == REQUEST_ADDUSER && existing)
                fail(codes::AccountExists, QStringLiteral("The user %1 already exists").arg(info.name));
            if (type == REQUEST_MODIFYUSER && !existing)
                fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(info.name));
            Account account{info.name, hash, info.description, info.isAdmin, info.maxConnections};
            if (existing) {
                account.name = existing->name;
                *existing = account;
            } else {
                state.accounts.append(account);
            }
        });
        log_.write(QStringLiteral("%1 %2 the user %3")
                       .arg(caller.user, type == REQUEST_ADDUSER ? QStringLiteral("added") : QStringLiteral("modified"),
                            info.name));
        return {};
    }
    case REQUEST_STOPSERVER: {
        in.finish();
        std::unique_lock lock(mutex_);
        if (active_)
            deactivate();
        // The cancelled connections close their tables before the answer, so the
        // caller may work on the table files once it has it.
        threadsDone_.wait_for(lock, std::chrono::seconds(10), [this] { return dataHosts_ == 0; });
        return {};
    }
    default:
        break;
    }

    std::lock_guard lock(mutex_);
    switch (type) {
    case REQUEST_GETUSER: {
        const QString name = readName(in, QStringLiteral("user name"));
        in.finish();
        const Account* account = state_.findAccount(name);
        if (!account)
            fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(name));
        RemoteUserInfo{account->name, account->description, account->admin, account->maxConnections}.write(out);
        break;
    }
    case REQUEST_GETSESSIONS: {
        in.finish();
        int32_t count = 0;
        for (const auto& [id, session] : sessions_)
            count += !session->adminPort;
        out.i32(count);
        break;
    }
    case REQUEST_GETSESSIONINFO: {
        const int32_t position = in.i32();
        in.finish();
        return sessionInfo(position);
    }
    case REQUEST_GETMEMORYUSAGE:
        in.finish();
        out.f64(residentMegabytes());
        break;
    case REQUEST_GETMAINADDRESS:
        in.finish();
        out.text(options_.mainAddress);
        break;
    case REQUEST_GETMAINPORT:
        in.finish();
        out.i32(options_.mainPort);
        break;
    case REQUEST_GETADMINADDRESS:
        in.finish();
        out.text(options_.adminAddress);
        break;
    case REQUEST_GETADMINPORT:
        in.finish();
        out.i32(options_.adminPort);
        break;
    case REQUEST_GETUPTIME:
        in.finish();
        out.i64(active_ ? std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - activeSince_).count() : -1);
        break;
    case REQUEST_GETCONNECTEDSESSIONS: {
        in.finish();
        int32_t count = 0;
        for (const auto& [id, session] : sessions_)
            count += !session->adminPort && session->connected;
        out.i32(count);
        break;
    }
    case REQUEST_STARTSERVER:
        in.finish();
        if (!active_) {
            active_ = true;
            activeSince_ = Clock::now();
            log_.write(QStringLiteral("Server activated by %1").arg(caller.user));
        }
        break;
    case REQUEST_REMOVESESSION: {
        const int32_t id = in.i32();
        in.finish();
        out.boolean(removeSession(id));
        break;
    }
    case REQUEST_GETCONFIG:
        in.finish();
        state_.config.write(out);
        break;
    case REQUEST_MODIFYCONFIG: {
        const RemoteServerConfig config = RemoteServerConfig::read(in);
        in.finish();
        config.check();
        changeState([&](ServerState& state) { state.config = config; });
        makeTempFolder();
        log_.write(QStringLiteral("Configuration changed by %1").arg(caller.user));
        break;
    }
    case REQUEST_GETUSERNAMES: {
        in.finish();
        QStringList names;
        for (const Account& account : state_.accounts)
            names.append(account.name);
        out.texts(names);
        break;
    }
    case REQUEST_DELETEUSER: {
        const QString name = readName(in, QStringLiteral("user name"));
        in.finish();
        changeState([&](ServerState& state) {
            if (!state.findAccount(name))
                fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(name));
            state.accounts.removeIf([&](const Account& a) { return a.name.compare(name, Qt::CaseInsensitive) == 0; });
            state.removeAuthorisations(name);
        });
        log_.write(QStringLiteral("%1 deleted the user %2").arg(caller.user, name));
        break;
    }
    case REQUEST_GETDATABASEUSERNAMES: {
        const QString name = readName(in, QStringLiteral("database name"));
        in.finish();
        Database* database = state_.findDatabase(name);
        if (!database)
            fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(name));
        QStringList users;
        for (const Authorisation& entry : database->users)
            users.append(entry.user);
        out.texts(users);
        break;
    }
    case REQUEST_GETDATABASEUSER: {
        const QString name = readName(in, QStringLiteral("database name"));
        const QString user = readName(in, QStringLiteral("user name"));
        in.finish();
        Database* database = state_.findDatabase(name);
        if (!database)
            fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(name));
        const Authorisation* entry = database->findUser(user);
        if (!entry)
            fail(codes::AuthorisationNotFound,
                 QStringLiteral("The user %1 has no rights on the database %2").arg(user, name));
        RemoteDatabaseUser{database->name, entry->user, entry->rights}.write(out);
        break;
    }
    case REQUEST_ADDDATABASEUSER:
    case REQUEST_MODIFYDATABASEUSER:
    case REQUEST_DELETEDATABASEUSER: {
        RemoteDatabaseUser request;
        if (type == REQUEST_DELETEDATABASEUSER) {
            request.database = readRequestText(in);
            request.user = readRequestText(in);
        } else {
            request = RemoteDatabaseUser::read(in);
        }
        in.finish();
        request.check();
        if (type != REQUEST_DELETEDATABASEUSER)
            checkRights(request.rights);
        changeState([&](ServerState& state) {
            Database* database = state.findDatabase(request.database);
            if (!database)
                fail(codes::DatabaseNotFound, QStringLiteral("The database %1 does not exist").arg(request.database));
            Authorisation* entry = database->findUser(request.user);
            if (type == REQUEST_ADDDATABASEUSER) {
                const Account* account = state.findAccount(request.user);
                if (!account)
                    fail(codes::AccountNotFound, QStringLiteral("The user %1 does not exist").arg(request.user));
                if (entry)
                    fail(codes::AuthorisationExists, QStringLiteral("The user %1 already has rights on the database %2")
                                                         .arg(request.user, request.database));
                database->users.append({account->name, request.rights});
                return;
            }
            if (!entry)
                fail(codes::AuthorisationNotFound,
                     QStringLiteral("The user %1 has no rights on the database %2").arg(request.user, request.database));
            if (type == REQUEST_MODIFYDATABASEUSER)
                entry->rights = request.rights;
            else
                database->users.removeIf([&](const Authorisation& a) { return &a == entry; });
        });
        break;
    }
    default:
        fail(codes::UnknownRequest, remoteErrorText(codes::UnknownRequest));
    }
    return out.take();
}

} // namespace zel::server
