// The remote session's link: connecting and logging in, the request and its
// answer, logging out.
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

// Throws a RemoteError with the standard text for the code. It is marked noreturn so callers need
// no value after it.
[[noreturn]] void fail(int code)
{
    throw RemoteError(code, remoteErrorText(code));
}

} // namespace

RemoteSession::RemoteSession() = default;

// A RemoteTimeout of 0 would give no time at all, so it becomes 1 second. The default of 300 gives
// 300 seconds.
std::chrono::seconds RemoteSession::answerWait() const
{
    return std::chrono::seconds(RemoteTimeout == 0 ? 1 : RemoteTimeout);
}

RemoteSession::~RemoteSession()
{
    try {
        // Close can throw, for example from stopping the ping thread. Any such failure is
        // swallowed here.
        Close();
    } catch (...) {
        // A destructor cannot report; the server ends the session by its dead-session rules.
    }
}

void RemoteSession::AddPassword(const QString& password)
{
    // Skips a password already in the list, so adding it twice leaves one entry.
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
    // A channel marked lost still counts as inactive, even though it stays in channel_ until
    // Close.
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

// A link marked lost is not active, so it gets here. Close first clears the stale channel and
// stops any ping thread before a new link is made.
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
    // Local copies let the handler change this login's user and password without touching the
    // published properties.
    QString user = RemoteUser;
    QString password = RemotePassword;
    bool carryOn = true;
    if (OnRemoteLogin)
        OnRemoteLogin(*this, user, password, carryOn);
    if (!carryOn)
        fail(codes::BadUserOrPassword);

    QString address;
    // A non-empty host name takes precedence over RemoteAddress. If the name does not resolve, the
    // open fails and RemoteAddress is not tried.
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
    // A service name overrides RemotePort. s_port is in network byte order, so ntohs converts it;
    // "tcp" selects the TCP entry.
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

    const auto wait = answerWait();
    // With the default timeout of 300 seconds, connecting waits at most 30. A timeout of 10
    // seconds also caps the connect at 10.
    const auto connectWait = std::min<std::chrono::milliseconds>(wait, kMaxConnectWait);
    std::unique_ptr<Channel> channel;
    {
        MutexLock lock(mutex_);
        // Cleared before connecting, so after a plain open ServerKey() is empty rather than left
        // over from an earlier encrypted one.
        serverKey_.clear();
    }
    try {
        channel = std::make_unique<Channel>(Socket::connectTo(address, port, connectWait, RemoteLocalAddress));
        const QString server = QStringLiteral("%1:%2").arg(address).arg(port);
        // The key check runs as a callback during the handshake, before any login is sent. A
        // RemoteError it throws leaves through the RemoteError handler below with its code kept.
        handshake::greetServer(*channel, RemoteEncryption, RemoteCompression, Clock::now() + wait,
                               [&](const QByteArray& serverKey) { checkServerKey(server, serverKey); });
        LoginRequest login{user, password};
        wire::Writer loginOut;
        login.write(loginOut);
        channel->send({Login, loginOut.take()}, Clock::now() + wait);
        const frame::Message loginReply = channel->receive(Clock::now() + wait);
        // Anything other than a LoginAck becomes a ProtocolError. The generic handler then reports
        // it as CannotConnect.
        if (loginReply.type != LoginAck)
            throw ProtocolError("unexpected answer to login");
        wire::Reader loginIn(loginReply.body);
        QString message;
        const int32_t status = readStatus(loginIn, message);
        if (status != 0)
            throw RemoteError(status, message);
        const int32_t id = loginIn.i32();
        loginIn.finish();
        // The session state is published only after the login fully succeeded. A failed open
        // therefore leaves the session closed, with no half-set state.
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
        // Stored before the comparison, so ServerKey() shows the presented key even when it is
        // refused below.
        serverKey_ = serverKey;
    }
    QByteArray expected = RemoteServerKey;
    if (OnServerKey)
        OnServerKey(*this, server, serverKey, expected);
    // An empty expected key accepts whatever key the server shows. A non-empty one must match byte
    // for byte.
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
    // The ping thread is stopped first, so it cannot touch the channel while Close takes it out.
    stopPinger();
    std::unique_ptr<Channel> channel;
    bool lost = false;
    int unawaited = 0;
    {
        // The state is reset under the lock, while the logout exchange runs outside it on the
        // channel now owned locally.
        MutexLock lock(mutex_);
        channel = std::move(channel_);
        lost = lost_;
        lost_ = false;
        unawaited = std::exchange(unawaited_, 0);
        encrypted_ = false;
        sessionId_ = 0;
    }
    // A lost link gets no logout attempt. The shared 2-second deadline bounds the whole exchange.
    if (channel && !lost) {
        // A clean logout ends the server's session at once; a failure here only
        // leaves it to the server's dead-session rules.
        try {
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            channel->send({Logout, {}}, deadline);
            // The answers to earlier Sends arrive before the logout's answer, because the server
            // answers in order. They are read off first, then the logout answer.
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
    // Shuts the socket down but keeps channel_. Further calls then fail fast in requireLink with
    // ConnectionLost until Close or Open clears it.
    if (channel_)
        channel_->shutdown();
}

void RemoteSession::requireLink() const
{
    // Two cases are told apart: never opened or already closed gives CannotConnect, while a link
    // that broke gives ConnectionLost.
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
    // The lock is held through the send and receive, so a request and its answer are never
    // interleaved with a ping or another caller's request.
    MutexLock lock(mutex_);
    requireLink();
    trace(QStringLiteral("-> %1 (%2 bytes)").arg(QLatin1String(messageName(type))).arg(body.size()));
    const auto deadline = Clock::now() + answerWait();
    frame::Message reply;
    try {
        channel_->send({type, body}, deadline);
        // Answers to earlier Sends are read off before this request's own answer, which comes
        // after them.
        dropUnawaitedAnswers(deadline);
        reply = channel_->receive(deadline);
        // A reply is the request type with kReplyBit set. Any other type means the link is out of
        // step, so it is treated as lost.
        if (reply.type != (type | kReplyBit))
            throw ProtocolError("answer to another request");
    } catch (const std::exception& error) {
        // The link is marked lost while the lock is still held. The lock is then released before
        // linkLost, which traces and throws.
        markLost();
        lock.unlock();
        linkLost(error);
    }
    lastUse_ = Clock::now();
    lock.unlock();
    // The answer is decoded outside the lock. A non-zero status throws the server's refusal as a
    // RemoteError, while the link stays usable.
    return readAnswer(type, reply.body).accepted();
}

RemoteSession::Answer RemoteSession::readAnswer(uint16_t type, const QByteArray& body)
{
    wire::Reader in(body);
    Answer answer;
    try {
        // A status that cannot be parsed becomes ConnectionLost rather than a ProtocolError
        // leaking out to the caller.
        answer.status = readStatus(in, answer.message);
    } catch (const ProtocolError&) {
        fail(codes::ConnectionLost);
    }
    trace(QStringLiteral("<- %1 status %2").arg(QLatin1String(messageName(type))).arg(answer.status));
    // Whatever follows the status and message becomes the fields. For a 20-byte body with 8 bytes
    // left unread, mid(12) keeps those last 8.
    answer.fields = body.mid(qsizetype(body.size() - in.remaining()));
    return answer;
}

const QByteArray& RemoteSession::Answer::accepted() const
{
    // The server's code and message are thrown as they came, so batch callers see the same errors
    // as single ones.
    if (status != 0)
        throw RemoteError(status, message);
    return fields;
}

std::vector<RemoteSession::Answer> RemoteSession::CallAll(const std::vector<frame::Message>& requests)
{
    // What is sent before the first answer is read stays well within the
    // sockets' buffers, so neither side ever waits for the other to read.
    constexpr qsizetype kMostBytesInFlight = 16 * 1024;
    constexpr size_t kMostRequestsInFlight = 256;
    std::vector<frame::Message> replies;
    replies.reserve(requests.size());
    MutexLock lock(mutex_);
    requireLink();
    try {
        // Each pass sends one batch, then reads all its answers, before the next batch starts.
        // Every batch gets a fresh deadline.
        for (size_t first = 0; first < requests.size();) {
            const auto deadline = Clock::now() + answerWait();
            size_t end = first;
            for (qsizetype bytes = 0; end < requests.size() && end - first < kMostRequestsInFlight; ++end) {
                // Each request counts its body size plus 16. For bodies of 10000, 7000 and 100
                // bytes: the first is sent (10016), the second pushes the total to 17032, which is
                // over 16384, so the batch stops at one. The next batch sends the second and third
                // together.
                bytes += requests[end].body.size() + 16;
                // The end > first test lets a request larger than the limit still go out, alone in
                // its own batch.
                if (end > first && bytes > kMostBytesInFlight)
                    break;
                trace(QStringLiteral("-> %1 (%2 bytes, in a batch)")
                          .arg(QLatin1String(messageName(requests[end].type)))
                          .arg(requests[end].body.size()));
                channel_->send(requests[end], deadline);
            }
            // Answers to earlier Sends come ahead of this batch's answers, so they are read off
            // first.
            dropUnawaitedAnswers(deadline);
            for (; first < end; ++first) {
                frame::Message reply = channel_->receive(deadline);
                if (reply.type != (requests[first].type | kReplyBit))
                    throw ProtocolError("answer to another request");
                replies.push_back(std::move(reply));
            }
        }
    } catch (const std::exception& error) {
        markLost();
        lock.unlock();
        linkLost(error);
    }
    lastUse_ = Clock::now();
    lock.unlock();
    std::vector<Answer> answers;
    answers.reserve(replies.size());
    // Each answer is decoded with its request's type. A refused status stays in its Answer instead
    // of throwing, so one refusal does not hide the others.
    for (size_t i = 0; i < replies.size(); ++i)
        answers.push_back(readAnswer(requests[i].type, replies[i].body));
    return answers;
}

void RemoteSession::Send(uint16_t type, const QByteArray& body)
{
    MutexLock lock(mutex_);
    requireLink();
    trace(QStringLiteral("-> %1 (%2 bytes, answer not awaited)").arg(QLatin1String(messageName(type))).arg(body.size()));
    try {
        channel_->send({type, body}, Clock::now() + answerWait());
        // Counted only once the send has succeeded. The next Call or CallAll reads off and drops
        // exactly this many answers.
        ++unawaited_;
    } catch (const std::exception& error) {
        markLost();
        lock.unlock();
        linkLost(error);
    }
    lastUse_ = Clock::now();
}

// unawaited_ drops by one as each answer is read. If a receive fails partway, the count left is
// the number still to come, and the caller marks the link lost.
void RemoteSession::dropUnawaitedAnswers(Clock::time_point deadline)
{
    // The server answers in order: these come before the answer of anything sent later.
    for (; unawaited_ > 0; --unawaited_)
        channel_->receive(deadline);
}

} // namespace zel
