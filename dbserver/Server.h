#pragma once
// The database server: listens on the normal and the administration port,
// runs one thread per connection, keeps the sessions and the persistent state.
//
// Connection threads hold mutex_ only to read or change the registry and the
// state, never while waiting on the network or hashing a password. The
// sessions' records are changed under it too.

#include "dbserver/AuditTrail.h"
#include "dbserver/ConnectionSlots.h"
#include "dbserver/ConnectionThreads.h"
#include "dbserver/LoginThrottle.h"
#include "dbserver/PasswordHasher.h"
#include "dbserver/ServerCounters.h"
#include "dbserver/ServerHistory.h"
#include "dbserver/ServerLog.h"
#include "dbserver/ServerState.h"
#include "dbserver/TablePasswords.h"
#include "core/Mutex.h"
#include "engine/remote/Channel.h"
#include "engine/remote/Handshake.h"
#include "engine/remote/Protocol.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zel::server {

struct ServerOptions {
    QString folder;       // working folder (the installation's DbServer)
    QString programName;  // executable name; names the INI, state and log files
    QString mainAddress;  // empty: every address
    uint16_t mainPort = 12005;
    QString adminAddress;
    uint16_t adminPort = 12006;
    // Plain (unencrypted) links refused on that port.
    bool adminEncryptionRequired = true;
    bool mainEncryptionRequired = false;
    // Time between two samples of the history.
    std::chrono::milliseconds historyInterval = ServerHistory::kDefaultInterval;
};

struct SessionRecord {
    int32_t id = 0;
    QString user;
    bool adminPort = false;
    bool encrypted = false;
    QDateTime connectedAt;     // wall clock, when the session logged in
    QDateTime lastConnectedAt; // wall clock, last request
    QString address;           // empty while disconnected
    QString lastAddress;
    uint16_t port = 0;         // the client's
    bool connected = true;
    Clock::time_point disconnectedAt{};
    std::shared_ptr<Channel> channel; // while connected
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();

    // Loads or creates the state and opens both ports; false (logged) on failure.
    bool start() EXCLUDES(mutex_);
    // Recreates the first-connection account as an administrator with its
    // first password, in the state file. Throws FileError.
    void resetAdministrator();
    // Serves until requestStop(); then closes every connection, waits for every
    // connection thread and saves the state. False when some connection threads
    // were slow to finish.
    bool run();
    // Safe from a signal handler.
    void requestStop();

    // Used by the connection and request handlers.
    ServerLog& log() { return log_; }
    uint16_t rightsOf(const QString& user, const QString& database) EXCLUDES(mutex_);
    QString databaseFolder(const QString& database) EXCLUDES(mutex_);
    void touch(int32_t sessionId) EXCLUDES(mutex_);
    // One lock per table file: the server's own connections take turns on a
    // file instead of racing for the engine's file lock.
    std::shared_ptr<Mutex> tableLock(const QString& key) EXCLUDES(mutex_);
    // Connections that may hold tables open (counted so deactivation can wait for them).
    void dataHostOpened() EXCLUDES(mutex_);
    void dataHostClosed() EXCLUDES(mutex_);
    // The check of the passwords table opens offer.
    TablePasswords& tablePasswords() { return tablePasswords_; }
    ServerCounters& counters() { return counters_; }
    // Appends to the audit trail; a failure to write it goes to the log.
    void audit(const char* kind, const QString& administrator, const QString& address, uint16_t port,
               const QString& text);
    void audit(const SessionRecord& caller, const char* kind, const QString& text)
    {
        audit(kind, caller.user, caller.address, caller.port, text);
    }

    // Administration requests; throws RemoteError for the client.
    QByteArray handleAdmin(SessionRecord& caller, uint16_t type, wire::Reader& in) EXCLUDES(mutex_);

private:
    void acceptOn(int listenFd, bool adminPort) EXCLUDES(mutex_);
    void serve(Socket socket, bool adminPort, ConnectionSlots::Place& place) EXCLUDES(mutex_);
    // Checks the login and registers its session; the place becomes a logged-in one.
    std::shared_ptr<SessionRecord> login(const protocol::LoginRequest& request, bool adminPort, const QString& address,
                                         uint16_t port, std::shared_ptr<Channel> channel, ConnectionSlots::Place& place)
        EXCLUDES(mutex_);
    // Returns when the session's next request begins to arrive; throws LinkDown
    // once it has been idle longer than the configured time-out.
    void waitForRequest(Channel& channel, const SessionRecord& session) EXCLUDES(mutex_);
    void endSession(const std::shared_ptr<SessionRecord>& session, bool loggedOut) EXCLUDES(mutex_);
    void expireDeadSessions(bool onSchedule) EXCLUDES(mutex_);
    bool stopServing() EXCLUDES(mutex_);
    // Applies a change to a copy of the state, saves it, then keeps it.
    template <typename Change>
    void changeState(Change change) REQUIRES(mutex_);
    void makeTempFolder() REQUIRES(mutex_);
    // Removes the temporary files of state changes cut short; before any thread runs.
    void removeUnfinishedStateFiles();

    QByteArray sessionInfo(int32_t position) REQUIRES(mutex_);
    protocol::RemoteGauges gauges() EXCLUDES(mutex_);
    bool removeSession(int32_t id) REQUIRES(mutex_);
    void deactivate() REQUIRES(mutex_);

    ServerOptions options_;
    ServerLog log_;
    AuditTrail audit_;
    QString statePath_;
    QString keyPath_;
    std::optional<handshake::ServerKey> serverKey_; // read once at start, then only read
    PasswordHasher hasher_;
    LoginThrottle throttle_;
    TablePasswords tablePasswords_;
    // The receive buffers of every connection together: one account holds
    // at most a quarter, and administration sessions keep a reserve.
    ReceiveBudget receiveBudget_{ReceiveBudget::Limits{size_t(256) << 20, size_t(32) << 20, size_t(64) << 20}};
    ConnectionSlots connectionSlots_;
    ServerCounters counters_;

    Mutex mutex_;
    CondVar threadsDone_;
    ServerState state_ GUARDED_BY(mutex_);
    std::map<int32_t, std::shared_ptr<SessionRecord>> sessions_ GUARDED_BY(mutex_);
    std::set<std::shared_ptr<Channel>> channels_ GUARDED_BY(mutex_); // every live connection, logged in or not
    std::map<QString, std::weak_ptr<Mutex>> tableLocks_ GUARDED_BY(mutex_);
    Clock::time_point lastHandshakeRefusal_ GUARDED_BY(mutex_) = {};
    int threads_ GUARDED_BY(mutex_) = 0;
    int dataHosts_ GUARDED_BY(mutex_) = 0;
    int32_t nextSessionId_ GUARDED_BY(mutex_) = 1;
    bool active_ GUARDED_BY(mutex_) = true;
    Clock::time_point activeSince_ GUARDED_BY(mutex_);
    Clock::time_point lastExpiry_ GUARDED_BY(mutex_);
    bool stopping_ GUARDED_BY(mutex_) = false;

    int mainListen_ = -1;
    int adminListen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    // Reads the sessions: destroyed (its thread joined) before them.
    ServerHistory history_;
    // Last member: destroyed first, so its threads end before the rest goes.
    ConnectionThreads connectionThreads_;
};

} // namespace zel::server
