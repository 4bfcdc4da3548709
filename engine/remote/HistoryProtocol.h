#pragma once
// The records of the server's history and audit trail as they travel:
// REQUEST_GETHISTORY, REQUEST_GETAUDIT and REQUEST_NOTEOPERATION. The server
// keeps its history file in the same compact sample layout.

#include "engine/remote/Wire.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

namespace zel::protocol {

// Samples one history answer may carry: a day at the usual ten seconds.
inline constexpr int32_t kMaxHistorySamples = 8640;
// Audit entries one answer may carry, and the bytes of the trail read for it.
inline constexpr int32_t kMaxAuditEntries = 10000;
inline constexpr uint32_t kMaxAuditTextBytes = 1u << 20; // the free text of one entry (IP lists in full)
inline constexpr uint32_t kMaxOperationNoteBytes = 2048; // the result a console reports

// Counts since the server started (a history answer's totals), or during one
// sample's interval.
struct RemoteCounters {
    uint64_t loginsAccepted = 0;
    uint64_t loginsRefusedPassword = 0;  // wrong user or password
    uint64_t loginsRefusedAddress = 0;   // the address lists
    uint64_t loginsRefusedThrottled = 0; // too many failures lately
    uint64_t loginsRefusedOther = 0;     // inactive, no rights, too many connections
    uint64_t requests = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t recordsRead = 0;
    uint64_t recordsWritten = 0;

    // Each count less the other's; a count that went down (a restart) gives its own value.
    RemoteCounters since(const RemoteCounters& earlier) const;
    uint64_t loginsRefused() const
    {
        return loginsRefusedPassword + loginsRefusedAddress + loginsRefusedThrottled + loginsRefusedOther;
    }
    void write(wire::Writer& out) const;
    static RemoteCounters read(wire::Reader& in);
    bool operator==(const RemoteCounters&) const = default;
};

// What the server holds at one moment.
struct RemoteGauges {
    int32_t normalSessions = 0;   // on the normal port, connected or not
    int32_t normalConnected = 0;
    int32_t adminSessions = 0;
    double memoryMegabytes = 0;

    void write(wire::Writer& out) const;
    static RemoteGauges read(wire::Reader& in);
    bool operator==(const RemoteGauges&) const = default;
};

// One sample: the gauges at its time and the counts of the interval that ends there.
struct RemoteHistorySample {
    QDateTime time; // UTC
    RemoteGauges gauges;
    RemoteCounters counts;

    // Compact layout (56 bytes): counts too large for their field are kept at its maximum.
    void write(wire::Writer& out) const;
    static RemoteHistorySample read(wire::Reader& in);
    static constexpr int kEncodedSize = 56;
    bool operator==(const RemoteHistorySample&) const = default;
};

struct RemoteHistory {
    int32_t intervalMs = 0;
    QDateTime startedAt; // when the server process started
    QDateTime now;
    RemoteGauges gauges;   // now
    RemoteCounters totals; // since startedAt
    QList<RemoteHistorySample> samples; // oldest first

    void write(wire::Writer& out) const;
    // Refuses more than kMaxHistorySamples samples before reading them.
    static RemoteHistory read(wire::Reader& in);
};

// The kinds of audit entry, as written in the trail.
namespace audit {
inline constexpr char kLoginAccepted[] = "login-accepted";
inline constexpr char kLoginRefused[] = "login-refused";
inline constexpr char kConfigSaved[] = "config-saved";
inline constexpr char kAccountCreated[] = "account-created";
inline constexpr char kAccountChanged[] = "account-changed";
inline constexpr char kAccountDeleted[] = "account-deleted";
inline constexpr char kSessionRemoved[] = "session-removed";
inline constexpr char kServerActivated[] = "server-activated";
inline constexpr char kServerDeactivated[] = "server-deactivated";
inline constexpr char kBackup[] = "backup";
inline constexpr char kRestore[] = "restore";
inline constexpr char kStructureCheck[] = "structure-check";
// Every kind, in the order above.
QStringList kinds();
} // namespace audit

struct RemoteAuditEntry {
    QDateTime time; // UTC
    QString kind;   // one of audit::kinds()
    QString administrator; // for a refused login, the name that was tried
    QString address;
    uint16_t port = 0;
    QString text;

    void write(wire::Writer& out) const;
    static RemoteAuditEntry read(wire::Reader& in);
    bool operator==(const RemoteAuditEntry&) const = default;
};

// A console's long operation, reported for the audit trail.
enum class Operation : uint8_t { Backup = 0, Restore = 1, StructureCheck = 2 };
enum class OperationPhase : uint8_t { Started = 0, Ended = 1 };

struct RemoteOperationNote {
    Operation operation = Operation::Backup;
    OperationPhase phase = OperationPhase::Started;
    bool succeeded = true; // when ended
    QString result;        // what the console said of it; at most kMaxOperationNoteBytes

    void write(wire::Writer& out) const;
    // Throws RemoteError(InvalidValue) for an unknown operation or phase, or a result over its limit.
    static RemoteOperationNote read(wire::Reader& in);
    // The audit kind of the operation.
    QString kind() const;
};

} // namespace zel::protocol
