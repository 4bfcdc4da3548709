#pragma once
// Client side of a remote session: one connection to the database server,
// on its normal or administration port, with the published properties of a
// remote session. Every call is synchronous and waits at most RemoteTimeout
// seconds for its answer.
//
// Failures raise RemoteError with the engine's code: 11280 when the server
// cannot be reached or refuses the link, 11276 when the link is lost during a
// call (or the session was removed on the server), 11310 when the server's
// key is not the one expected (or the server cannot prove it holds it), and
// the server's own code (11281, 11282, 11283, 11287, 11288, 11289, 11308,
// 11311, ...) otherwise.

#include "core/Mutex.h"
#include "engine/remote/Frame.h"
#include "engine/remote/HistoryProtocol.h"
#include "engine/remote/Protocol.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zel {

class Channel;

using protocol::RemoteDatabaseUser;
using protocol::RemoteServerConfig;
using protocol::RemoteServerStatus;
using protocol::RemoteSessionInfo;
using protocol::RemoteUserInfo;

class RemoteSession {
public:
    RemoteSession();
    ~RemoteSession();
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // Published properties. Changing them while active takes effect at the next open.
    QString RemoteHost;              // host name; resolved to an address when not empty
    QString RemoteAddress;           // IPv4 address, used when RemoteHost is empty
    uint16_t RemotePort = 12005;
    QString RemoteService;           // service name; when not empty it gives the port
    QString RemoteUser;
    QString RemotePassword;
    uint8_t RemoteCompression = 0;   // 0 none, 1..9 zlib level
    bool RemoteEncryption = false;
    // Public key the server must present on an encrypted link; empty: the
    // first key met is taken (the client then keeps ServerKey() for next time).
    QByteArray RemoteServerKey;
    bool RemoteTrace = false;        // each request and answer written to the trace sink
    bool RemotePing = false;         // keep the idle session alive
    uint16_t RemotePingInterval = 60; // seconds
    uint16_t RemoteTimeout = 300;    // seconds to wait for an answer
    QString RemoteLocalAddress;      // address to connect from; empty: the system's choice

    // Raised when the session opens; the handler may change user and password,
    // or clear `carryOn` to abandon the login (the open then fails with 11287).
    std::function<void(RemoteSession& session, QString& user, QString& password, bool& carryOn)> OnRemoteLogin;
    // Raised when an encrypted table needs a password the session lacks; the
    // handler adds passwords (AddPassword) and sets `retry` to try again.
    std::function<void(RemoteSession& session, bool& retry)> OnPassword;
    // Raised during an encrypted open once the server has proven it holds the
    // secret key of `serverKey`, before the login is sent. `server` names the
    // server as address:port; `expectedKey` starts as RemoteServerKey and the
    // handler may set it from where the client keeps the keys it knows (and
    // record a first key). A server whose key differs from a non-empty
    // expectedKey is refused with codes::ServerKeyChanged.
    std::function<void(RemoteSession& session, const QString& server, const QByteArray& serverKey,
                       QByteArray& expectedKey)>
        OnServerKey;
    // Where trace lines go; standard error when unset.
    std::function<void(const QString& line)> OnTrace;

    void AddPassword(const QString& password);
    void RemoveAllPasswords();
    const QStringList& Passwords() const { return passwords_; }

    void Open();
    void Close();
    bool Active() const EXCLUDES(mutex_);
    void SetActive(bool active) { active ? Open() : Close(); }
    int32_t SessionId() const { return sessionId_; }
    // Whether the current link is encrypted.
    bool Encrypted() const { return encrypted_; }
    // The public key the server presented at the last encrypted open, accepted
    // or not; empty after a plain one.
    QByteArray ServerKey() const EXCLUDES(mutex_);

    // One request's answer in a batch: its status (0 accepted), the server's
    // message, and the answer fields after the status.
    struct Answer {
        int32_t status = 0;
        QString message;
        QByteArray fields;
        // The fields; throws the server's refusal as Call does.
        const QByteArray& accepted() const;
    };

    // Administration requests (administration port).
    RemoteUserInfo GetRemoteUser(const QString& name);                  // REQUEST_GETUSER
    int32_t GetRemoteSessionCount();                                    // REQUEST_GETSESSIONS
    std::optional<RemoteSessionInfo> GetRemoteSessionInfo(int32_t position); // REQUEST_GETSESSIONINFO, 1..n
    double GetRemoteMemoryUsage();                                      // REQUEST_GETMEMORYUSAGE, megabytes
    QString GetRemoteMainAddress();                                     // REQUEST_GETMAINADDRESS
    int32_t GetRemoteMainPort();                                        // REQUEST_GETMAINPORT
    QString GetRemoteAdminAddress();                                    // REQUEST_GETADMINADDRESS
    int32_t GetRemoteAdminPort();                                       // REQUEST_GETADMINPORT
    int64_t GetRemoteUpTime();                                          // REQUEST_GETUPTIME, -1 inactive
    int32_t GetRemoteConnectedSessionCount();                           // REQUEST_GETCONNECTEDSESSIONS
    // Everything above from memory to the connected sessions, in two round
    // trips. The requests in alongside travel in the first; their answers,
    // refused or not, are put in alongsideAnswers.
    RemoteServerStatus GetRemoteServerStatus(const std::vector<frame::Message>& alongside = {},
                                             std::vector<Answer>* alongsideAnswers = nullptr);
    void StartRemoteServer();                                           // REQUEST_STARTSERVER
    void StopRemoteServer();                                            // REQUEST_STOPSERVER
    bool RemoveRemoteSession(int32_t sessionId);                        // REQUEST_REMOVESESSION
    RemoteServerConfig GetRemoteServerConfig();                         // REQUEST_GETCONFIG
    void ModifyRemoteServerConfig(const RemoteServerConfig& config);    // REQUEST_MODIFYCONFIG
    // The last lines of the server's log, oldest first: at most maxLines
    // (1..kMaxLogLines) from at most maxBytes (1..kMaxLogBytes) of its end.
    QStringList GetRemoteLog(int32_t maxLines, int32_t maxBytes = protocol::kMaxLogBytes); // REQUEST_GETLOG
    // The counters now and the newest samples (at most maxSamples, 1..kMaxHistorySamples)
    // later than since (invalid: all). A server older than the request fails with 11308.
    protocol::RemoteHistory GetRemoteHistory(const QDateTime& since,
                                             int32_t maxSamples = protocol::kMaxHistorySamples); // REQUEST_GETHISTORY
    // The same request and answer, for a batch.
    static frame::Message HistoryRequest(const QDateTime& since, int32_t maxSamples = protocol::kMaxHistorySamples);
    static protocol::RemoteHistory ReadHistory(const QByteArray& fields);
    // The newest audit entries (at most maxEntries, 1..kMaxAuditEntries) later than since, oldest first.
    QList<protocol::RemoteAuditEntry> GetRemoteAudit(const QDateTime& since,
                                                     int32_t maxEntries = protocol::kMaxAuditEntries); // REQUEST_GETAUDIT
    // Reports a backup, restore or structure check of this console for the audit trail.
    void NoteRemoteOperation(const protocol::RemoteOperationNote& note); // REQUEST_NOTEOPERATION

    // Server user accounts.
    QStringList GetRemoteUserNames();
    void AddRemoteUser(const QString& name, const QString& password, const QString& description, bool isAdmin,
                       uint16_t maxConnections);
    void ModifyRemoteUser(const QString& name, const QString& password, const QString& description, bool isAdmin,
                          uint16_t maxConnections);
    void DeleteRemoteUser(const QString& name);

    // Authorisations of users on a server database.
    QStringList GetRemoteDatabaseUserNames(const QString& database);
    uint16_t GetRemoteDatabaseUser(const QString& database, const QString& user);
    void AddRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights);
    void ModifyRemoteDatabaseUser(const QString& database, const QString& user, uint16_t rights);
    void DeleteRemoteDatabaseUser(const QString& database, const QString& user);

    // One request: sends the body, returns the answer fields after the status.
    QByteArray Call(uint16_t type, const QByteArray& body = {}) EXCLUDES(mutex_);
    // A request whose answer nobody waits for (closing a table): it is read, and
    // dropped, with the answer of the next request.
    void Send(uint16_t type, const QByteArray& body = {}) EXCLUDES(mutex_);

    // Sends the requests one after another before reading any answer, so that
    // a batch of small requests costs one round trip instead of one each.
    // Answers come back in order; a refused request does not stop the others.
    std::vector<Answer> CallAll(const std::vector<frame::Message>& requests) EXCLUDES(mutex_);

private:
    // How long a call waits for its answer.
    std::chrono::seconds answerWait() const;
    void connectAndLogin() EXCLUDES(mutex_);
    void checkServerKey(const QString& server, const QByteArray& serverKey) EXCLUDES(mutex_);
    void trace(const QString& line);
    // The status, message and fields of an answer to a request of the type.
    Answer readAnswer(uint16_t type, const QByteArray& body);
    void markLost() REQUIRES(mutex_);
    // Throws unless the link is up.
    void requireLink() const REQUIRES(mutex_);
    // Throws 11276 for a link found broken (and marked lost) during a call.
    [[noreturn]] void linkLost(const std::exception& error) EXCLUDES(mutex_);
    void dropUnawaitedAnswers(std::chrono::steady_clock::time_point deadline) REQUIRES(mutex_);
    void startPinger() EXCLUDES(pingMutex_);
    void stopPinger() EXCLUDES(pingMutex_);
    void pingLoop() EXCLUDES(pingMutex_, mutex_);
    // One ping, unless the link was used lately; marks the link lost when it fails.
    void pingIfIdle(std::chrono::seconds interval) REQUIRES(mutex_);

    // The link, shared by the calls of the owner's thread and the ping thread.
    mutable Mutex mutex_;
    std::unique_ptr<Channel> channel_ GUARDED_BY(mutex_);
    bool lost_ GUARDED_BY(mutex_) = false;
    int unawaited_ GUARDED_BY(mutex_) = 0; // answers of Send still to come
    QByteArray serverKey_ GUARDED_BY(mutex_);
    std::chrono::steady_clock::time_point lastUse_ GUARDED_BY(mutex_);
    // Changed only by the owner's thread (under mutex_), read by it alone.
    bool encrypted_ = false;
    int32_t sessionId_ = 0;
    QStringList passwords_;

    Mutex pingMutex_;
    CondVar pingWake_;
    bool pingStop_ GUARDED_BY(pingMutex_) = false;
    std::thread pinger_;
};

} // namespace zel
