/*
 * Blocking-style TCP messaging over non-blocking IPv4 sockets: every send and receive loops on
 * send/recv and falls back to poll until a deadline. Socket owns the descriptor and connects with
 * a time-out, and the free functions resolve names and read peer addresses. Channel::send encodes
 * the message (compressing it), seals it when a cipher is set and frames it. Channel::receive
 * undoes those steps in reverse order, charging each buffer to the receive budget before it is
 * filled.
 */
#include "engine/remote/Channel.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zel {

namespace {

// Capped at 60000 ms, so a distant deadline never overflows poll's int time-out. For example, with
// 150 s left, poll waits 60 s and waitFor then asks again.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 60000 ? 60000 : int(left);
}

// Waits until fd is ready for events; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    // The loop absorbs EINTR and the capped waits. It returns false only once the deadline has
    // really passed.
    for (;;) {
        pollfd p{fd, events, 0};
        const int timeout = millisecondsUntil(deadline);
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            throw LinkDown("poll failed", false);
        // A zero result before the deadline means only the 60 s cap ran out, so the loop waits
        // again.
        if (ready == 0 && Clock::now() >= deadline)
            return false;
    }
}

} // namespace

Socket::~Socket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The current descriptor is closed before the other one is taken. The self-move check keeps a
// descriptor from closing itself.
Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket Socket::connectTo(const QString& address, uint16_t port, std::chrono::milliseconds timeout,
                         const QString& localAddress)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // Only dotted IPv4 text is accepted; host names must go through resolveHost first.
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &target.sin_addr) != 1)
        throw LinkDown("not an IPv4 address", false);
    // The socket is non-blocking from the start, so connect returns EINPROGRESS and the time-out
    // can apply.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        throw LinkDown("no socket", false);
    const int one = 1;
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Binding before connect fixes the source address the connection leaves from.
    if (!localAddress.isEmpty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, localAddress.toLatin1().constData(), &local.sin_addr) != 1
            || ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw LinkDown("cannot connect from that local address", false);
    }
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS)
            throw LinkDown("connection refused", false);
        if (!waitFor(socket.fd(), POLLOUT, Clock::now() + timeout))
            throw LinkDown("connection timed out", true);
        // Writability only says that the connect attempt finished; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            throw LinkDown("connection refused", false);
    }
    return socket;
}

QString resolveHost(const QString& hostOrAddress)
{
    // Blank or whitespace-only text gives an empty result without a lookup.
    const QByteArray name = hostOrAddress.trimmed().toLatin1();
    if (name.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    // Only the first IPv4 result is used. It is formatted before freeaddrinfo because ai_addr
    // points into that list.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return QString::fromLatin1(text);
}

QString peerAddress(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // A peer that is not IPv4 gives an empty address, just as a failed lookup does.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

uint16_t peerPort(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return 0;
    return ntohs(peer.sin_port);
}

Channel::Channel(Socket socket)
    : socket_(std::move(socket))
{
    // A socket from elsewhere, such as an accepted one, may be blocking. writeAll and readExact
    // need EAGAIN to reach poll and honour the deadline.
    const int flags = ::fcntl(socket_.fd(), F_GETFL);
    ::fcntl(socket_.fd(), F_SETFL, flags | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(socket_.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void Channel::writeAll(const char* data, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        // With MSG_NOSIGNAL, a closed peer makes send fail with an error instead of raising
        // SIGPIPE.
        const ssize_t written = ::send(socket_.fd(), data, size, MSG_NOSIGNAL);
        if (written > 0) {
            if (traffic_)
                traffic_->out += uint64_t(written);
            data += written;
            size -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // The kernel's send buffer is full, so the loop waits until it drains or the deadline
        // passes.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(socket_.fd(), POLLOUT, deadline))
                throw LinkDown("send timed out", true);
            continue;
        }
        throw LinkDown("connection broken while sending", false);
    }
}

void Channel::readExact(char* data, size_t size, Clock::time_point deadline, bool stall)
{
    // The stall clock restarts with every chunk received. It measures silence, not the total time
    // a record takes.
    const bool stallWatched = stall && stallLimit_.count() > 0;
    auto stallAt = Clock::now() + stallLimit_;
    while (size > 0) {
        const ssize_t got = ::recv(socket_.fd(), data, size, 0);
        if (got > 0) {
            if (traffic_)
                traffic_->in += uint64_t(got);
            data += got;
            size -= size_t(got);
            if (stallWatched)
                stallAt = Clock::now() + stallLimit_;
            continue;
        }
        // A zero-byte read is the peer's orderly close.
        if (got == 0)
            throw LinkDown("connection closed by the peer", false);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The loop waits for whichever comes first. With 30 s to the deadline and a 5 s stall
            // limit, 5 s of silence throws RecordStalled. With 2 s to the deadline, the deadline
            // comes first and throws LinkDown as a time-out.
            const bool stallFirst = stallWatched && stallAt < deadline;
            if (!waitFor(socket_.fd(), POLLIN, stallFirst ? stallAt : deadline)) {
                if (stallFirst)
                    throw RecordStalled();
                throw LinkDown("receive timed out", true);
            }
            continue;
        }
        throw LinkDown("connection broken while receiving", false);
    }
}

void Channel::sendRaw(const QByteArray& payload, Clock::time_point deadline)
{
    const QByteArray record = frame::frameRecord(payload);
    writeAll(record.constData(), size_t(record.size()), deadline);
}

ReceiveBudget::Hold Channel::newHold()
{
    // Without a budget, a default Hold is used.
    return budget_ ? budget_->hold(party_) : ReceiveBudget::Hold();
}

void Channel::charge(ReceiveBudget::Hold& hold, size_t bytes)
{
    if (!hold.grow(bytes))
        throw RemoteError(codes::ServerBusy, remoteErrorText(codes::ServerBusy));
}

QByteArray Channel::receiveRecord(Clock::time_point deadline, ReceiveBudget::Hold& hold)
{
    char header[frame::kHeaderSize];
    // The header is read without stall watching: a pause before a record starts is idle time, not
    // a stall.
    readExact(header, sizeof header, deadline);
    // The declared length is read with receiveLimit_ as its bound.
    const uint32_t length = frame::recordLength(header, receiveLimit_);
    // The buffer grows as bytes arrive: a peer cannot make it large by
    // declaring a large record and sending nothing.
    constexpr qsizetype kFirstStep = 64 * 1024;
    QByteArray payload;
    qsizetype received = 0;
    while (received < qsizetype(length)) {
        // Each growth step is charged before the buffer is resized. For a 200000-byte record, the
        // buffer grows to 65536, then 131072, then 200000, charging 65536, 65536 and 68928 bytes.
        if (received == payload.size()) {
            const qsizetype grown = std::min<qsizetype>(length, std::max(kFirstStep, 2 * payload.size()));
            charge(hold, size_t(grown - payload.size()));
            payload.resize(grown);
        }
        // Each read is at most 64 KiB and never past the buffer, so the stall check runs between
        // chunks.
        const qsizetype step = std::min<qsizetype>(payload.size() - received, kFirstStep);
        readExact(payload.data() + received, size_t(step), deadline, true);
        received += step;
    }
    return payload;
}

QByteArray Channel::receiveRaw(Clock::time_point deadline)
{
    ReceiveBudget::Hold hold = newHold();
    return receiveRecord(deadline, hold);
}

void Channel::send(const frame::Message& message, Clock::time_point deadline)
{
    // Compression happens inside encodeMessage, and sealing comes after it; receive opens first
    // and then decodes.
    QByteArray payload = frame::encodeMessage(message, compression_);
    if (cipher_)
        payload = cipher_->seal(payload);
    sendRaw(payload, deadline);
}

frame::Message Channel::receive(Clock::time_point deadline, ReceiveBudget::Hold* charge)
{
    // Each copy of the bytes is charged before it is made, and the one before
    // it given back once it is gone.
    ReceiveBudget::Hold record = newHold();
    // The raw record stays charged in record until it is replaced or receive returns.
    QByteArray payload = receiveRecord(deadline, record);
    if (cipher_) {
        ReceiveBudget::Hold opened = newHold();
        // Opening needs the sealed and the opened copies alive at once, so the opened copy is
        // charged up front. Assigning opened to record then releases the sealed record's share.
        Channel::charge(opened, size_t(payload.size()));
        payload = cipher_->open(payload);
        record = std::move(opened);
    }
    ReceiveBudget::Hold body = newHold();
    // The inflated size is charged before decodeMessage builds the body, bounded by receiveLimit_
    // like the record.
    Channel::charge(body, frame::decodedBodySize(payload, receiveLimit_));
    frame::Message message = frame::decodeMessage(payload, receiveLimit_);
    // Without charge, the body's hold is released when receive returns.
    if (charge)
        *charge = std::move(body);
    return message;
}

bool Channel::waitReadable(Clock::time_point deadline)
{
    return waitFor(socket_.fd(), POLLIN, deadline);
}

void Channel::shutdown()
{
    // The descriptor stays open until the Socket is destroyed; shutdown only ends both directions
    // so that a waiting poll or recv wakes.
    if (socket_.valid())
        ::shutdown(socket_.fd(), SHUT_RDWR);
}

} // namespace zel
