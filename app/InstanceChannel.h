#pragma once
// How a second start of the console reaches the running one: a Unix socket
// beside the single-instance lock (so per user, as the lock is), on which the
// copy that holds the lock listens. The second copy asks it to bring its
// window to the front and waits for its answer.

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace zel {

// The socket that goes with the lock file lockPath: same folder, same name,
// ".socket" for ".lock".
QString instanceSocketPath(const QString& lockPath);

// The running copy's side. Only the holder of the lock may create it: a
// socket left behind by a copy that crashed is removed first.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& socketPath, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // False, with errorString(), when the socket could not be opened; the
    // console then runs without it.
    bool isListening() const;
    QString errorString() const;

signals:
    // A second start asked for the window; the answer goes back once every
    // receiver has returned.
    void raiseRequested();

private:
    void acceptPeers();

    QString path_;
    QString error_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> incoming_;
};

// The second copy's side: asks the copy listening on socketPath to bring its
// window to the front. True when it answered that it did, within timeoutMs.
bool askRunningInstanceToRaise(const QString& socketPath, int timeoutMs);

} // namespace zel
