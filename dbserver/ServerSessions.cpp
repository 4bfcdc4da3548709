// The session registry: logins, idle time-outs, disconnected sessions and
// their expiry, the session list, removal and deactivation.
#include "dbserver/Server.h"

#include "dbserver/AddressRules.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <algorithm>

namespace zel::server {

using namespace protocol;

namespace {

// This is the longest one wait slice lasts, so a changed time-out is noticed within a second.
constexpr auto kIdleCheck = std::chrono::seconds(1);

} // namespace

// Checks in order: name and password sizes, the address, the password against the stored hash,
// then, under the lock again, the account, the port type, the active flag, the connection limits
// and the slot. Each refusal throws RemoteError. On success, the new session is registered in
// sessions_ and returned.
std::shared_ptr<SessionRecord> Server::login(const LoginRequest& request, bool adminPort, const QString& address,
                                             uint16_t port, std::shared_ptr<Channel> channel,
                                             ConnectionSlots::Place& place)
{
    // refuse always throws, carrying the code's standard text, so no code after a refusal runs.
    auto refuse = [](int code) { throw RemoteError(code, remoteErrorText(code)); };
    // No account has such a name or password: refused like any unknown one.
    if (uint32_t(request.user.toUtf8().size()) > kMaxNameBytes
        || uint32_t(request.password.toUtf8().size()) > kMaxPasswordBytes)
        refuse(codes::BadUserOrPassword);
    {
        // The server's own machine always reaches the administration port.
        MutexLock lock(mutex_);
        if (!(adminPort && isLoopback(address))
            && !addressAllowed(address, state_.config.authorisedAddresses, state_.config.blockedAddresses))
            refuse(codes::AddressNotAllowed);
    }
    // The attempt is reported below as failed or succeeded, depending on the password check.
    LoginThrottle::Attempt attempt = throttle_.begin(address, request.user);
    // For an unknown name, storedHash stays empty and goes through the same verify call and the
    // same refusal as a wrong password.
    QString storedHash;
    {
        MutexLock lock(mutex_);
        if (const Account* account = state_.findAccount(request.user))
            storedHash = account->passwordHash;
    }
    // The hash check runs with mutex_ released, so other threads can take it meanwhile.
    if (!hasher_.verify(request.password, storedHash)) {
        attempt.failed();
        refuse(codes::BadUserOrPassword);
    }
    attempt.succeeded();

    MutexLock lock(mutex_);
    const Account* account = state_.findAccount(request.user);
    // Between the two locked sections the account may have been removed or its password changed.
    // Comparing with the hash that was verified catches both.
    if (!account || account->passwordHash != storedHash)
        refuse(codes::BadUserOrPassword); // changed meanwhile
    if (adminPort && !account->admin)
        refuse(codes::NotAdministrationLogin);
    if (!adminPort) {
        if (!active_)
            throw RemoteError(codes::CannotConnect, QStringLiteral("The database server is not active"));
        if (state_.config.loginsDenied)
            refuse(codes::LoginsRefused);
        // Only connected sessions outside the administration port count here. For example, with
        // maxConnections 1024 and 1024 such sessions connected, the next client login is refused.
        int connected = 0;
        for (const auto& [id, other] : sessions_)
            connected += other->connected && !other->adminPort;
        if (connected >= state_.config.maxConnections)
            refuse(codes::TooManyConnections);
    }
    // The per-account count takes in sessions on both ports and matches names case-insensitively.
    // Disconnected sessions do not count.
    int ofAccount = 0;
    for (const auto& [id, other] : sessions_)
        ofAccount += other->connected && other->user.compare(account->name, Qt::CaseInsensitive) == 0;
    if (ofAccount >= account->maxConnections)
        throw RemoteError(codes::TooManyConnections,
                          QStringLiteral("The account %1 has reached its maximum number of connections")
                              .arg(account->name));
    // The slot is asked for only after every other check has passed.
    if (!place.loggedIn())
        throw RemoteError(codes::TooManyConnections,
                          QStringLiteral("The server has no administration session slot free for this connection"));
    auto session = std::make_shared<SessionRecord>();
    session->id = nextSessionId_++;
    session->user = account->name;
    session->adminPort = adminPort;
    session->encrypted = channel->encrypted();
    session->connectedAt = QDateTime::currentDateTime();
    session->lastConnectedAt = session->connectedAt;
    session->address = address;
    session->lastAddress = address;
    session->port = port;
    session->channel = std::move(channel);
    sessions_.emplace(session->id, session);
    return session;
}

// Idle time is measured from entry and is not reset by the slices. The function returns once the
// channel is readable and throws LinkDown when the time-out passes. A time-out of 0 means none.
// For example, if the time-out is lowered from 3600 to 10 seconds after 20 seconds of waiting, the
// next slice throws.
void Server::waitForRequest(Channel& channel, const SessionRecord& session)
{
    // In short slices, so that a time-out changed meanwhile applies at once.
    const auto idleSince = Clock::now();
    for (;;) {
        uint16_t timeout = 0;
        {
            MutexLock lock(mutex_);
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
            // The last slice ends at the limit itself, so the disconnection is not up to a second
            // late.
            slice = std::min(slice, limit);
        }
        if (channel.waitReadable(slice))
            return;
    }
}

// An id that is no longer registered is ignored.
void Server::touch(int32_t sessionId)
{
    MutexLock lock(mutex_);
    const auto found = sessions_.find(sessionId);
    if (found != sessions_.end())
        found->second->lastConnectedAt = QDateTime::currentDateTime();
}

// Nothing happens if the id is gone or now maps to a different record. Otherwise the channel is
// released. A session that logged out, used the administration port, or ends while the server is
// stopping is erased. Any other session stays as a disconnected session, with its lastAddress
// kept.
void Server::endSession(const std::shared_ptr<SessionRecord>& session, bool loggedOut)
{
    MutexLock lock(mutex_);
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

// A scheduled call returns early until deadSessionInterval has passed since the last run. A call
// with onSchedule false always runs and restarts that interval. Sessions past deadSessionExpires
// are erased first, then the count limit applies.
void Server::expireDeadSessions(bool onSchedule)
{
    MutexLock lock(mutex_);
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
        // Pairs sort by disconnection time, then by id. For example, with maxDeadSessions 64 and
        // 70 dead sessions, the 6 oldest are erased.
        std::sort(dead.begin(), dead.end());
        for (size_t i = 0; i < dead.size() - state_.config.maxDeadSessions; ++i)
            sessions_.erase(dead[i].second);
    }
}

// position is 1-based among sessions outside the administration port, in the map's iteration
// order. The reply holds true and the session's details, or only false when position is past the
// end.
QByteArray Server::sessionInfo(int32_t position)
{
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
        // A disconnected session shows an empty address but keeps its lastAddress.
        info.address = session->connected ? session->address : QString();
        info.encrypted = session->encrypted;
        info.lastAddress = session->lastAddress;
        info.write(out);
        return out.take();
    }
    out.boolean(false);
    return out.take();
}

// The record is erased at once. When the session's own thread later calls endSession, it finds the
// id gone and returns.
bool Server::removeSession(int32_t id)
{
    const auto found = sessions_.find(id);
    if (found == sessions_.end())
        return false;
    if (found->second->channel)
        found->second->channel->shutdown();
    log_.write(QStringLiteral("Session %1 of %2 removed").arg(id).arg(found->second->user));
    sessions_.erase(found);
    return true;
}

// Once active_ is false, login refuses every login on the client port. Connected client sessions
// are shut down and erased. Disconnected sessions and administration sessions stay.
void Server::deactivate()
{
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
} // namespace zel::server
