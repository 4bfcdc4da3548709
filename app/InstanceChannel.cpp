#include "app/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace zel {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "raised\n";
// Longer than any request or answer: a peer that sends more is not ours.
constexpr qint64 kLongestLine = 16;
// A peer that says nothing for this long is dropped.
constexpr int kSilenceMs = 5000;

void dropPeer(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

QString instanceSocketPath(const QString& lockPath)
{
    QString path = lockPath;
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    return path + QStringLiteral(".socket");
}

InstanceChannel::InstanceChannel(const QString& socketPath, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the lock owns the socket: one still there is a crashed copy's.
    QLocalServer::removeServer(socketPath);
    server_->listen(socketPath);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::isListening() const
{
    return server_->isListening();
}

QString InstanceChannel::errorString() const
{
    return server_->errorString();
}

void InstanceChannel::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kSilenceMs, socket, [socket] { dropPeer(socket); });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kLongestLine)
                dropPeer(socket);
            return;
        }
        if (socket->readLine(kLongestLine) != kRaiseRequest) {
            dropPeer(socket);
            return;
        }
        emit raiseRequested();
        socket->write(kRaisedAnswer);
        socket->disconnectFromServer();
    });
}

bool askRunningInstanceToRaise(const QString& socketPath, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kLongestLine || deadline.hasExpired() ||
            !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(kLongestLine) == kRaisedAnswer;
}

} // namespace zel
