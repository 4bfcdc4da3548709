#pragma once
// Message types of the remote protocol and the records exchanged by the
// administration requests.
//
// A connection starts with Hello / HelloAck (plain), switches to sealed
// records when the client asked for encryption (engine/remote/Handshake),
// then Login / LoginAck. After
// that the client sends one request at a time and the server answers it with
// a message of type (request | kReplyBit) whose body starts with an i32 status
// (0, or an engine error code followed by its text) and goes on with the
// request's answer fields.

#include "engine/remote/Wire.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zel::protocol {

inline constexpr uint32_t kHelloMagic = 0x5A454C52; // "ZELR"
inline constexpr uint16_t kReplyBit = 0x8000;

// Limits of the values the requests carry. A well-formed request over them is
// refused with codes::InvalidValue and the connection stays up.
inline constexpr uint32_t kMaxNameBytes = 256;        // user and database names, UTF-8
inline constexpr uint32_t kMaxPasswordBytes = 1024;
inline constexpr uint32_t kMaxDescriptionBytes = 8192;
inline constexpr qsizetype kMaxTempDirectoryChars = 255;
inline constexpr uint32_t kMaxAddressEntries = 4096;  // per address list
inline constexpr qsizetype kMaxAddressChars = 64;     // per address entry
inline constexpr int32_t kMaxLogLines = 10000;        // lines of the server's log per request
inline constexpr int32_t kMaxLogBytes = 4 << 20;      // bytes of the server's log read per request

enum MessageType : uint16_t {
    Hello = 0x0001,
    HelloAck = 0x0002,
    Login = 0x0003,
    LoginAck = 0x0004,
    Logout = 0x0005,
    Ping = 0x0006,
    KeyConfirm = 0x0007, // the server's first sealed message: it holds its secret key

    // Administration requests (administration port only).
    REQUEST_GETUSER = 0x0101,
    REQUEST_GETSESSIONS = 0x0102,
    REQUEST_GETSESSIONINFO = 0x0103,
    REQUEST_GETMEMORYUSAGE = 0x0104,
    REQUEST_GETMAINADDRESS = 0x0105,
    REQUEST_GETMAINPORT = 0x0106,
    REQUEST_GETADMINADDRESS = 0x0107,
    REQUEST_GETADMINPORT = 0x0108,
    REQUEST_GETUPTIME = 0x0109,
    REQUEST_GETCONNECTEDSESSIONS = 0x010A,
    REQUEST_STARTSERVER = 0x010B,
    REQUEST_STOPSERVER = 0x010C,
    REQUEST_REMOVESESSION = 0x010D,
    REQUEST_GETCONFIG = 0x010E,
    REQUEST_MODIFYCONFIG = 0x010F,
    REQUEST_GETUSERNAMES = 0x0110,
    REQUEST_ADDUSER = 0x0111,
    REQUEST_MODIFYUSER = 0x0112,
    REQUEST_DELETEUSER = 0x0113,
    REQUEST_GETDATABASEUSERNAMES = 0x0114,
    REQUEST_GETDATABASEUSER = 0x0115,
    REQUEST_ADDDATABASEUSER = 0x0116,
    REQUEST_MODIFYDATABASEUSER = 0x0117,
    REQUEST_DELETEDATABASEUSER = 0x0118,
    REQUEST_GETLOG = 0x0119, // the last lines of the server's log
    REQUEST_GETHISTORY = 0x011A, // the counters now and the samples since a time
    REQUEST_GETAUDIT = 0x011B,   // audit trail entries since a time
    REQUEST_NOTEOPERATION = 0x011C, // a console's backup, restore or structure check, for the audit trail
    REQUEST_LAST = REQUEST_NOTEOPERATION,

    // Data requests (normal port; rights checked per request).
    DATA_OPENTABLE = 0x0201,
    DATA_CLOSETABLE = 0x0202,
    DATA_FETCH = 0x0203,
    DATA_INSERT = 0x0204,
    DATA_UPDATE = 0x0205,
    DATA_DELETE = 0x0206,
    DATA_RECORDCOUNT = 0x0207,
    DATA_EDIT = 0x0208,   // locks a record for this connection and answers its stored values
    DATA_CANCEL = 0x0209, // drops the edit and its lock
    DATA_EXISTS = 0x020A, // whether a table of the database exists, without opening it
    DATA_FETCHNEXT = 0x020B, // the next batch of the record set the last open or fetch began
    DATA_LAST = DATA_FETCHNEXT,
};

// Printable name of a message type ("REQUEST_GETUPTIME"); empty when unknown.
const char* messageName(uint16_t type);

// Rights on a server database, 16 bits wide with bits 0 to 10 in use.
enum DatabaseRight : uint16_t {
    RightRead = 1u << 0,
    RightInsert = 1u << 1,
    RightUpdate = 1u << 2,
    RightDelete = 1u << 3,
    RightCreate = 1u << 4,
    RightAlter = 1u << 5,
    RightDrop = 1u << 6,
    RightRename = 1u << 7,
    RightAdminister = 1u << 8,
    RightBackup = 1u << 9,
    RightRestore = 1u << 10,
};
inline constexpr uint16_t kAllRights = 0x07FF;

inline constexpr size_t kLinkPublicKeySize = 32; // X25519

struct HelloRequest {
    bool encrypt = false;
    uint8_t compression = 0;
    QByteArray clientKey; // ephemeral public key when encrypting

    void write(wire::Writer& out) const;
    static HelloRequest read(wire::Reader& in);
};

struct HelloAnswer {
    int32_t status = 0;
    QString message;
    // When encrypting: the server's long-term public key and this connection's ephemeral one.
    QByteArray serverKey;
    QByteArray serverEphemeralKey;

    void write(wire::Writer& out) const;
    static HelloAnswer read(wire::Reader& in);
};

struct LoginRequest {
    QString user;
    QString password;

    void write(wire::Writer& out) const;
    static LoginRequest read(wire::Reader& in);
};

// A server user account.
struct RemoteUserInfo {
    QString name;
    QString description;
    bool isAdmin = false;
    uint16_t maxConnections = 0;

    void write(wire::Writer& out) const;
    static RemoteUserInfo read(wire::Reader& in);
    // Throws RemoteError(InvalidValue) for a value over its limit.
    void check() const;
    bool operator==(const RemoteUserInfo&) const = default;
};

// One session as REQUEST_GETSESSIONINFO reports it.
struct RemoteSessionInfo {
    int32_t id = 0;
    QDateTime connected;     // when the session was created (local time)
    QDateTime lastConnected; // last time it was connected / active (local time)
    QString user;
    QString address;         // current address; empty while disconnected
    bool encrypted = false;
    QString lastAddress;

    void write(wire::Writer& out) const;
    static RemoteSessionInfo read(wire::Reader& in);
};

// The server as the status page shows it, asked in one batch.
struct RemoteServerStatus {
    double memoryMegabytes = 0;
    QString mainAddress;
    int32_t mainPort = 0;
    QString adminAddress;
    int32_t adminPort = 0;
    int32_t sessionCount = 0;
    QList<RemoteSessionInfo> sessions; // the positions the server still found
    int64_t upTime = -1;               // seconds, -1 inactive
    int32_t connectedSessions = 0;     // 0 while inactive
};

// The server configuration, REQUEST_GETCONFIG / REQUEST_MODIFYCONFIG.
struct RemoteServerConfig {
    bool loginsDenied = false;
    uint16_t maxConnections = 0;
    uint16_t sessionTimeout = 0;      // seconds a connected session may stay idle
    uint16_t deadSessionInterval = 0; // seconds between dead-session clean-ups
    uint16_t deadSessionExpires = 0;  // seconds a dead session is kept
    uint16_t maxDeadSessions = 0;
    QString tempDirectory;
    QStringList authorisedAddresses;
    QStringList blockedAddresses;

    void write(wire::Writer& out) const;
    // Refuses an address list longer than allowed before reading its entries.
    static RemoteServerConfig read(wire::Reader& in);
    // Throws RemoteError(InvalidValue) for a value over its limit.
    void check() const;
    bool operator==(const RemoteServerConfig&) const = default;
};

// One user's authorisation on a server database.
struct RemoteDatabaseUser {
    QString database;
    QString user;
    uint16_t rights = 0;

    void write(wire::Writer& out) const;
    static RemoteDatabaseUser read(wire::Reader& in);
    // Throws RemoteError(InvalidValue) for a value over its limit.
    void check() const;
    bool operator==(const RemoteDatabaseUser&) const = default;
};

// A text field of a request whose limit is checked after reading: any length
// the message holds, so an over-long value is refused rather than malformed.
QString readRequestText(wire::Reader& in);
// Throws RemoteError(InvalidValue) naming `what` when value is longer than maxBytes in UTF-8.
void checkTextLength(const QString& value, uint32_t maxBytes, const QString& what);

// Status prefix of every reply.
void writeStatus(wire::Writer& out, int32_t code, const QString& message);
// Reads the status; returns the error code (0 on success) and fills message.
int32_t readStatus(wire::Reader& in, QString& message);

} // namespace zel::protocol
