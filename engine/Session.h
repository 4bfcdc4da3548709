#pragma once
// A local session: the password list that opens encrypted tables, the password
// event, the default folder of relative table names and the lock wait policy.
// Sessions are cheap; every table object belongs to one. Safe to share between
// threads (the lists are guarded), table objects are not.

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace zel {

class Session
{
public:
    // Raised when an encrypted table is opened and no listed password fits.
    // The handler may add passwords; set retry to true to try the list again.
    using PasswordHandler = std::function<void(Session& session, bool& retry)>;

    explicit Session(const QString& name = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The process's shared session (the "default session"); private sessions are
    // simply other Session objects.
    static Session& defaultSession();

    QString name() const { return name_; }

    void addPassword(const QString& password);
    void removePassword(const QString& password);
    void removeAllPasswords();
    QStringList passwords() const;

    void setOnPassword(PasswordHandler handler);
    // Calls the password handler once; returns its retry answer (false without a handler).
    bool raisePasswordEvent();

    // Folder of table names that carry no folder and of tables whose database name is empty.
    void setDataFolder(const QString& folder);
    QString dataFolder() const;

    // A record lock or a busy file is retried this many times, waiting this long between tries.
    void setLockRetryCount(int count);
    void setLockWaitTime(int milliseconds);
    int lockRetryCount() const;
    int lockWaitTime() const;

    // On (the default), every commit reaches the disk before it returns. Bulk builds of
    // throwaway data (demo installations, benchmarks) may switch it off: a killed process
    // still leaves whole records, a system crash may lose or damage the latest writes.
    void setDurableWrites(bool durable);
    bool durableWrites() const;

private:
    QString name_;
    mutable std::mutex mutex_;   // guards everything below
    QStringList passwords_;
    PasswordHandler onPassword_;
    QString dataFolder_;
    int lockRetryCount_ = 15;
    int lockWaitTime_ = 100;
    bool durableWrites_ = true;
};

} // namespace zel
