/*
 * Carries a one-line raise protocol over a Unix stream socket. The lock holder's InstanceChannel
 * binds and listens without blocking. Each notifier wake-up accepts every waiting connection into
 * a Peer. A Peer collects bytes until a newline; on "raise\n" it emits raiseRequested through its
 * callback, answers "raised\n" and then deletes itself. On the other side,
 * askRunningInstanceToRaise connects, sends the request and polls for the answer, all within one
 * deadline.
 */
#include "app/InstanceChannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plain Unix sockets with Qt Core's notifiers: the console does not load Qt
// Network at every start for one line each way.

namespace zel {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "raised\n";
// Longer than any request or answer: a peer that sends more is not ours.
constexpr qsizetype kLongestLine = 16;
// A peer that says nothing for this long is dropped.
constexpr int kSilenceMs = 5000;

// The address of path; false when the path does not fit in one.
bool unixAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must keep room for a terminating zero byte, so a name exactly sizeof sun_path bytes
    // long is refused, as is an empty one. The memset has already zeroed the rest.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// One connection to the running copy: reads a line, answers it, hangs up.
class Peer : public QObject {
public:
    // The Peer is parented to the channel, so peers still open are deleted with it, and the
    // destructor closes their sockets.
    Peer(int fd, InstanceChannel* channel, std::function<void()> raise)
        : QObject(channel), fd_(fd), notifier_(fd, QSocketNotifier::Read), raise_(std::move(raise))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
        QTimer::singleShot(kSilenceMs, this, [this] { drop(); });
    }
    ~Peer() override { ::close(fd_); }

private:
    void readSome()
    {
        char buffer[kLongestLine];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // The socket is read without blocking. A wake-up with nothing to read, or an interrupted
        // call, just waits for the next notification. A closed peer (0) or any other error drops
        // the connection.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0)
            return drop();
        line_.append(buffer, n);
        if (!line_.contains('\n')) {
            // With no newline after 16 or more bytes, the peer is dropped. A request of 6 bytes
            // never gets near that.
            if (line_.size() >= kLongestLine)
                drop();
            return;
        }
        // The whole collected line must match exactly. "raise\n" followed by further bytes in the
        // same read is dropped without an answer.
        if (line_ == kRaiseRequest) {
            raise_();
            ::send(fd_, kRaisedAnswer, sizeof kRaisedAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        drop();
    }
    void drop()
    {
        notifier_.setEnabled(false);
        // The notifier is disabled first, so no activation reaches an object already queued for
        // deletion.
        deleteLater();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::function<void()> raise_;
    QByteArray line_;
};

} // namespace

QString instanceSocketPath(const QString& lockPath)
{
    QString path = lockPath;
    // For example, "/run/x/zel.lock" gives "/run/x/zel.socket". A path without ".lock" just gets
    // ".socket" appended.
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    return path + QStringLiteral(".socket");
}

InstanceChannel::InstanceChannel(const QString& socketPath, QObject* parent) : QObject(parent), path_(socketPath)
{
    sockaddr_un address;
    if (!unixAddress(path_, address)) {
        error_ = QStringLiteral("the path %1 is too long for a socket").arg(path_);
        return;
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        error_ = systemError("socket");
        return;
    }
    // Whoever holds the lock owns the socket: one still there is a crashed copy's.
    ::unlink(address.sun_path);
    // The socket is restricted to owner read and write. A failure at bind, chmod or listen closes
    // the socket and leaves listener_ at -1, which makes isListening false.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(listener_, 4) != 0) {
        error_ = systemError("listen");
        ::close(listener_);
        listener_ = -1;
        return;
    }
    incoming_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, [this] { acceptPeers(); });
}

InstanceChannel::~InstanceChannel()
{
    if (listener_ < 0)
        return;
    incoming_.reset();
    ::close(listener_);
    // The socket file is removed only when this object was listening, because of the early return
    // above.
    QFile::remove(path_);
}

bool InstanceChannel::isListening() const
{
    return listener_ >= 0;
}

QString InstanceChannel::errorString() const
{
    return error_;
}

void InstanceChannel::acceptPeers()
{
    for (;;) {
        // The listener is non-blocking, so accept4 fails once the queue is empty. One notification
        // therefore drains every pending connection.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        new Peer(fd, this, [this] { emit raiseRequested(); });
    }
}

bool askRunningInstanceToRaise(const QString& socketPath, int timeoutMs)
{
    // The deadline starts before connecting, so connect, send and every poll share the single
    // timeoutMs budget.
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address;
    if (!unixAddress(socketPath, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_NOSIGNAL) != qsizetype(sizeof kRaiseRequest - 1))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kLongestLine) {
        pollfd wait{fd, POLLIN, 0};
        // remainingTime shrinks with each pass. A poll result of 0 means the deadline passed, and
        // the answer counts as not given.
        const int ready = ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[kLongestLine];
        // Reads at most the room left below kLongestLine, so the loop ends after 16 bytes even
        // without a newline.
        const ssize_t n = ::recv(fd, buffer, size_t(kLongestLine - answer.size()), 0);
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    // Only an exact "raised\n" counts as success.
    return answer == kRaisedAnswer;
}

} // namespace zel
