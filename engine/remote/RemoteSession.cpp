#include "engine/remote/RemoteSession.h"

#include "engine/remote/Channel.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/Handshake.h"
#include "engine/remote/RemoteError.h"

#include <QTextStream>

#include <netdb.h>
#include <arpa/inet.h>

namespace zel {

using namespace protocol;

namespace {

constexpr auto kMaxConnectWait = std::chrono::seconds(30);

[[noreturn]] void fail(int code)
{
    throw RemoteError(code, remoteErrorText(code));
}

std::chrono::seconds answerWait(uint16_t timeout)
{
    return std::chrono::seconds(timeout == 0 ? 1 : timeout);
}

} // namespace

RemoteSession::RemoteSession() = default;

RemoteSession::~RemoteSession()
{
    try {
        Close();
    } catch (...) {
    }
}

void RemoteSession::AddPassword(const QString& password)
{
    if (!passwords_.contains(password))
        passwords_.append(password);
}

void RemoteSession::RemoveAllPasswords()
{
    passwords_.clear();
}

bool RemoteSession::Active() const
{
    MutexLock lock(mutex_);
    return channel_ && !lost_;
}

void RemoteSession::trace(const QString& line)
{
    if (!RemoteTrace)
        return;
    if (OnTrace)
        OnTrace(line);
    else
        QTextStream(stderr) << "remote trace: " << line << '\n';
}

void RemoteSession::Open()
{
    if (Active())
        return;
    Close();
    connectAndLogin();
    if (RemotePing)
        startPinger();
}

void RemoteSession::connectAndLogin()
{
    QString user = RemoteUser;
    QString password = RemotePassword;
    bool carryOn = true;
    if (OnRemoteLogin)
        OnRemoteLogin(*this, user, password, carryOn);
    if (!carryOn)
        fail(codes::BadUserOrPassword);

    QString address;
    if (!RemoteHost.trimmed().isEmpty()) {
        address = resolveHost(RemoteHost);
        if (address.isEmpty())
            throw RemoteError(codes::CannotConnect,
                              QStringLiteral("Remote session: the host name %1 cannot be resolved").arg(RemoteHost));
    } else {
        address = RemoteAddress.trimmed();
    }
    if (address.isEmpty())
        throw RemoteError(codes::CannotConnect, QStringLiteral("Remote session: no server address given"));
    uint16_t port = RemotePort;
    if (!RemoteService.trimmed().isEmpty()) {
        servent entry{};
        servent* found = nullptr;
        char buffer[1024];
        getservbyname_r(RemoteService.trimmed().toLatin1().constData(), "tcp", &entry, buffer, sizeof buffer, &found);
        if (!found)
            throw RemoteError(codes::CannotConnect,
                              QStringLiteral("Remote session: unknown service %1").arg(RemoteService));
        port = ntohs(uint16_t(found->s_port));
    }
    trace(QStringLiteral("connect %1:%2").arg(address).arg(port));

    const auto wait = answerWait(RemoteTimeout);
    const auto connectWait = std::min<std::chrono::milliseconds>(wait, kMaxConnectWait);
    std::unique_ptr<Channel> channel;
    {
        MutexLock lock(mutex_);
        serverKey_.clear();
    }
    try {
        channel = std::make_unique<Channel>(Socket::connectTo(address, port, connectWait, RemoteLocalAddress));
        const QString server = QStringLiteral("%1:%2").arg(address).arg(port);
        handshake::greetServer(*channel, RemoteEncryption, RemoteCompression, Clock::now() + wait,
                               [&](const QByteArray& serverKey) { checkServerKey(server, serverKey); });
        LoginRequest login{user, password};
        wire::Writer loginOut;
        login.write(loginOut);
        channel->send({Login, loginOut.take()}, Clock::now() + wait);
        const frame::Message loginReply = channel->receive(Clock::now() + wait);
        if (loginReply.type != LoginAck)
            throw ProtocolError("unexpected answer to login");
        wire::Reader loginIn(loginReply.body);
        QString message;
        const int32_t status = readStatus(loginIn, message);
        if (status != 0)
            throw RemoteError(status, message);
        const int32_t id = loginIn.i32();
        loginIn.finish();
        MutexLock lock(mutex_);
        channel_ = std::move(channel);
        lost_ = false;
        encrypted_ = RemoteEncryption;
        sessionId_ = id;
        lastUse_ = Clock::now();
    } catch (const RemoteError& error) {
        trace(QStringLiteral("login refused: %1 %2").arg(error.code()).arg(error.message()));
        throw;
    } catch (const std::exception& error) {
        trace(QStringLiteral("connect failed: %1").arg(QString::fromUtf8(error.what())));
        fail(codes::CannotConnect);
    }
    trace(QStringLiteral("session %1 open").arg(sessionId_));
}

QByteArray RemoteSession::ServerKey() const
{
    MutexLock lock(mutex_);
    return serverKey_;
}

void RemoteSession::checkServerKey(const QString& server, const QByteArray& serverKey)
{
    {
        MutexLock lock(mutex_);
        serverKey_ = serverKey;
    }
    QByteArray expected = RemoteServerKey;
    if (OnServerKey)
        OnServerKey(*this, server, serverKey, expected);
    if (expected.isEmpty() || expected == serverKey)
        return;
    throw RemoteError(
        codes::ServerKeyChanged,
        QStringLiteral("Remote session: the server at %1 presented the key %2, not the key %3 known for it. Another "
                       "program may be answering in its place, or the server's key was replaced. If you know it was "
                       "replaced, accept the new key: run zeltool once with --accept-new-key, or in the console "
                       "delete the line %1 from the [Server Keys] section of its connection profile")
            .arg(server, handshake::fingerprint(serverKey), handshake::fingerprint(expected)));
}

void RemoteSession::Close()
{
    stopPinger();
    std::unique_ptr<Channel> channel;
    bool lost = false;
    int unawaited = 0;
    {
        MutexLock lock(mutex_);
        channel = std::move(channel_);
        lost = lost_;
        lost_ = false;
        unawaited = std::exchange(unawaited_, 0);
        encrypted_ = false;
        sessionId_ = 0;
    }
    if (channel && !lost) {
        // A clean logout ends the server's session at once; a failure here only
        // leaves it to the server's dead-session rules.
        try {
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            channel->send({Logout, {}}, deadline);
            for (; unawaited > 0; --unawaited)
                channel->receive(deadline);
            channel->receive(deadline);
        } catch (const std::exception&) {
        }
        trace(QStringLiteral("session closed"));
    }
}

void RemoteSession::markLost()
{
    lost_ = true;
    if (channel_)
        channel_->shutdown();
}

void RemoteSession::requireLink() const
{
    if (!channel_)
        throw RemoteError(codes::CannotConnect, QStringLiteral("Remote session: the session is not open"));
    if (lost_)
        fail(codes::ConnectionLost);
}

void RemoteSession::linkLost(const std::exception& error)
{
    trace(QStringLiteral("<- link lost: %1").arg(QString::fromUtf8(error.what())));
    fail(codes::ConnectionLost);
}

QByteArray RemoteSession::Call(uint16_t type, const QByteArray& body)
{
    MutexLock lock(mutex_);
    requireLink();
    trace(QStringLiteral("-> %1 (%2 bytes)").arg(QLatin1String(messageName(type))).arg(body.size()));
    const auto deadline = Clock::now() + answerWait(RemoteTimeout);
    frame::Message reply;
    try {
        channel_->send({type, body}, deadline);
        dropUnawaitedAnswers(deadline);
        reply = channel_->receive(deadline);
        if (reply.type != (type | kReplyBit))
            throw ProtocolError("answer to another request");
    } catch (const std::exception& error) {
        markLost();
        lock.unlock();
        linkLost(error);
    }
    lastUse_ = Clock::now();
    lock.unlock();
    wire::Reader in(reply.body);
    QString message;
    int32_t status = 0;
    try {
        status = readStatus(in, message);
    } catch (const ProtocolError&) {
        fail(codes::ConnectionLost);
    }
    trace(QStringLiteral("<- %1 status %2").arg(QLatin1String(messageName(type))).arg(status));
    if (status != 0)
        throw RemoteError(status, message);
    return reply.body.mid(qsizetype(reply.body.size() - in.remaining()));
}

void RemoteSession::Send(uint16_t type, const QByteArray& body)
{
    MutexLock lock(mutex_);
    requireLink();
    trace(QStringLiteral("-> %1 (%2 bytes, answer not awaited)").arg(QLatin1String(messageName(type))).arg(body.size()));
    try {
        channel_->send({type, body}, Clock::now() + answerWait(RemoteTimeout));
        ++unawaited_;
    } catch (const std::exception& error) {
        markLost();
        lock.unlock();
        linkLost(error);
    }
    lastUse_ = Clock::now();
}

void RemoteSession::dropUnawaitedAnswers(Clock::time_point deadline)
{
    // The server answers in order: these come before the answer of anything sent later.
    for (; unawaited_ > 0; --unawaited_)
        channel_->receive(deadline);
}

void RemoteSession::startPinger()
{
    stopPinger();
    {
        MutexLock lock(pingMutex_);
        pingStop_ = false;
    }
    pinger_ = std::thread(&RemoteSession::pingLoop, this);
}

void RemoteSession::stopPinger()
{
    if (!pinger_.joinable())
        return;
    {
        MutexLock lock(pingMutex_);
        pingStop_ = true;
    }
    pingWake_.notifyAll();
    pinger_.join();
}

void RemoteSession::pingLoop()
{
    const auto interval = std::chrono::seconds(RemotePingInterval == 0 ? 1 : RemotePingInterval);
    MutexLock wait(pingMutex_);
    for (;;) {
        const auto wakeAt = Clock::now() + interval;
        while (!pingStop_ && pingWake_.waitUntil(wait, wakeAt) == std::cv_status::no_timeout) {
        }
        if (pingStop_)
            return;
        // A call in progress holds the link; it counts as activity.
        if (!mutex_.tryLock())
            continue;
        MutexLock lock(mutex_, std::adopt_lock);
        pingIfIdle(interval);
    }
}

void RemoteSession::pingIfIdle(std::chrono::seconds interval)
{
    if (!channel_ || lost_)
        return;
    // Recent traffic keeps the session alive by itself.
    if (Clock::now() - lastUse_ < interval / 2)
        return;
    try {
        const auto deadline = Clock::now() + answerWait(RemoteTimeout);
        channel_->send({Ping, {}}, deadline);
        dropUnawaitedAnswers(deadline);
        const frame::Message reply = channel_->receive(deadline);
        if (reply.type != (Ping | kReplyBit))
            throw ProtocolError("answer to another request");
        lastUse_ = Clock::now();
    } catch (const std::exception&) {
        markLost();
    }
}

// Administration requests.

namespace {

QByteArray noFields()
{
    return {};
}

// The same limits the server applies, checked before anything is sent.
void checkName(const QString& name, const QString& what)
{
    checkTextLength(name, kMaxNameBytes, what);
}

void checkAccount(const RemoteUserInfo& info, const QString& password)
{
    info.check();
    checkTextLength(password, kMaxPasswordBytes, QStringLiteral("password"));
}

} // namespace

RemoteUserInfo RemoteSession::GetRemoteUser(const QString& name)
{
    checkName(name, QStringLiteral("user name"));
    wire::Writer out;
    out.text(name);
    const QByteArray answer = Call(REQUEST_GETUSER, out.take());
    wire::Reader in(answer);
    RemoteUserInfo info = RemoteUserInfo::read(in);
    in.finish();
    return info;
}

int32_t RemoteSession::GetRemoteSessionCount()
{
    const QByteArray answer = Call(REQUEST_GETSESSIONS, noFields());
    wire::Reader in(answer);
    const int32_t count = in.i32();
    in.finish();
    return count;
}

std::optional<RemoteSessionInfo> RemoteSession::GetRemoteSessionInfo(int32_t position)
{
    wire::Writer out;
    out.i32(position);
    const QByteArray answer = Call(REQUEST_GETSESSIONINFO, out.take());
    wire::Reader in(answer);
    if (!in.boolean()) {
        in.finish();
        return std::nullopt;
    }
    RemoteSessionInfo info = RemoteSessionInfo::read(in);
    in.finish();
    return info;
}

double RemoteSession::GetRemoteMemoryUsage()
{
    const QByteArray answer = Call(REQUEST_GETMEMORYUSAGE, noFields());
    wire::Reader in(answer);
    const double megabytes = in.f64();
    in.finish();
    return megabytes;
}

namespace {

QString readText(const QByteArray& answer)
{
    wire::Reader in(answer);
    QString text = in.text();
    in.finish();
    return text;
}

int32_t readInteger(const QByteArray& answer)
{
    wire::Reader in(answer);
    const int32_t value = in.i32();
    in.finish();
    return value;
}

} // namespace

QString RemoteSession::GetRemoteMainAddress() { return readText(Call(REQUEST_GETMAINADDRESS)); }
int32_t RemoteSession::GetRemoteMainPort() { return readInteger(Call(REQUEST_GETMAINPORT)); }
QString RemoteSession::GetRemoteAdminAddress() { return readText(Call(REQUEST_GETADMINADDRESS)); }
int32_t RemoteSession::GetRemoteAdminPort() { return readInteger(Call(REQUEST_GETADMINPORT)); }
int32_t RemoteSession::GetRemoteConnectedSessionCount() { return readInteger(Call(REQUEST_GETCONNECTEDSESSIONS)); }

int64_t RemoteSession::GetRemoteUpTime()
{
    const QByteArray answer = Call(REQUEST_GETUPTIME);
    wire::Reader in(answer);
    const int64_t seconds = in.i64();
    in.finish();
    return seconds;
}

void RemoteSession::StartRemoteServer() { Call(REQUEST_STARTSERVER); }
void RemoteSession::StopRemoteServer() { Call(REQUEST_STOPSERVER); }

bool RemoteSession::RemoveRemoteSession(int32_t sessionId)
{
    wire::Writer out;
    out.i32(sessionId);
    const QByteArray answer = Call(REQUEST_REMOVESESSION, out.take());
    wire::Reader in(answer);
    const bool found = in.boolean();
    in.finish();
    return found;
}

RemoteServerConfig RemoteSession::GetRemoteServerConfig()
{
    const QByteArray answer = Call(REQUEST_GETCONFIG);
    wire::Reader in(answer);
    RemoteServerConfig config = RemoteServerConfig::read(in);
    in.finish();
    return config;
}

void RemoteSession::ModifyRemoteServerConfig(const RemoteServerConfig& config)
{
    config.check();
    wire::Writer out;
    config.write(out);
    Call(REQUEST_MODIFYCONFIG, out.take());
}

QStringList RemoteSession::GetRemoteLog(int32_t maxLines, int32_t maxBytes)
{
    wire::Writer out;
    out.i32(maxLines).i32(maxBytes);
    const QByteArray answer = Call(REQUEST_GETLOG, out.take());
    wire::Reader in(answer);
    QStringList lines = in.texts(uint32_t(kMaxLogLines), uint32_t(kMaxLogBytes));
    in.finish();
    return lines;
}

QStringList RemoteSession::GetRemoteUserNames()
{
    const QByteArray answer = Call(REQUEST_GETUSERNAMES);
    wire::Reader in(answer);
    QStringList names = in.texts();
    in.finish();
    return names;
}

void RemoteSession::AddRemoteUser(const QString& name, const QString& password, const QString& description,
                                  bool isAdmin, uint16_t maxConnections)
{
    const RemoteUserInfo info{name, description, isAdmin, maxConnections};
    checkAccount(info, password);
    wire::Writer out;
    info.write(out);
    out.text(password);
    Call(REQUEST_ADDUSER, out.take());
}

void RemoteSession::ModifyRemoteUser(const QString& name, const QString& password, const QString& description,
                                     bool isAdmin, uint16_t maxConnections)
{
    const RemoteUserInfo info{name, description, isAdmin, maxConnections};
    checkAccount(info, password);
    wire::Writer out;
    info.write(out);
    out.text(password);
    Call(REQUEST_MODIFYUSER, out.take());
}

void RemoteSession::DeleteRemoteUser(const QString& name)
{
    checkName(name, QStringLiteral("user name"));
    wire::Writer out;
    out.text(name);
    Call(REQUEST_DELETEUSER, out.take());
}

QStringList RemoteSession::GetRemoteDatabaseUserNames(const QString& database)
{
    checkName(database, QStringLiteral("database name"));
    wire::Writer out;
    out.text(database);
    const QByteArray answer = Call(REQUEST_GETDATABASEUSERNAMES, out.take());
    wire::Reader in(answer);
    QStringList names = in.texts();
    in.finish();
    return names;
}

uint16_t RemoteSession::GetRemoteDatabaseUser(const QString& database, const QString& user)
{
    RemoteDatabaseUser{database, user, 0}.check();
    wire::Writer out;
    out.text(database).text(user);
    const QByteArray answer = Call(REQUEST_GETDATABASEUSER, out.take());
    wire::Reader in(answer);
    const RemoteDatabaseUser entry = RemoteDatabaseUser::read(in);
    in.finish();
    return entry.rights;
}

void RemoteSession::AddRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights)
{
    const RemoteDatabaseUser entry{database, user, rights};
    entry.check();
    wire::Writer out;
    entry.write(out);
    Call(REQUEST_ADDDATABASEUSER, out.take());
}

void RemoteSession::ModifyRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights)
{
    const RemoteDatabaseUser entry{database, user, rights};
    entry.check();
    wire::Writer out;
    entry.write(out);
    Call(REQUEST_MODIFYDATABASEUSER, out.take());
}

void RemoteSession::DeleteRemoteDatabaseUser(const QString& database, const QString& user)
{
    RemoteDatabaseUser{database, user, 0}.check();
    wire::Writer out;
    out.text(database).text(user);
    Call(REQUEST_DELETEDATABASEUSER, out.take());
}

} // namespace zel
