#pragma once
// The audit trail, <program>.audit: one line per administrative change and per
// administration login, each a JSON object {"time", "kind", "administrator",
// "address", "port", "text"}, appended and synced to disk before the call
// returns. Past its size limit the file becomes <name>.1 and the older ones
// move up to <name>.N (the oldest is dropped). Never a password or its hash:
// callers say what changed, not to what secret.

#include "core/Mutex.h"
#include "engine/remote/HistoryProtocol.h"

#include <QList>
#include <QString>

#include <optional>

namespace zel::server {

class AuditTrail {
public:
    static constexpr qint64 kDefaultLimit = 4 << 20;
    static constexpr int kDefaultKept = 5;
    static constexpr qint64 kReadBudget = 4 << 20; // bytes of the files one since() reads

    explicit AuditTrail(QString path, qint64 limitBytes = kDefaultLimit, int keptFiles = kDefaultKept);

    // Appends the entry (its time now when it has none; its text cut to
    // kMaxAuditTextBytes) and syncs it. Throws FileError.
    void append(protocol::RemoteAuditEntry entry) EXCLUDES(mutex_);
    // The newest entries later than since (invalid: any), at most maxEntries,
    // oldest first, from at most kReadBudget bytes at the end of the files.
    // Lines that are not whole entries (a write cut short) are skipped.
    QList<protocol::RemoteAuditEntry> since(const QDateTime& since, int maxEntries) EXCLUDES(mutex_);

    // One line of the file, without its end of line; and back (nullopt: not an entry).
    static QByteArray encode(const protocol::RemoteAuditEntry& entry);
    static std::optional<protocol::RemoteAuditEntry> decode(const QByteArray& line);

private:
    void rotate() REQUIRES(mutex_);

    Mutex mutex_; // one writer or reader of the files at a time
    const QString path_;
    const qint64 limit_;
    const int kept_;
};

} // namespace zel::server
