#pragma once
// A local session: the password list that opens encrypted tables, the password
// event, the default folder of relative table names and the lock wait policy.
// Sessions are cheap; every table object belongs to one. Safe to share between
// threads, table objects are not.

#include "core/Mutex.h"

#include <QString>
#include <QStringList>

#include <functional>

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

    void addPassword(const QString& password) EXCLUDES(mutex_);
    void removePassword(const QString& password) EXCLUDES(mutex_);
    void removeAllPasswords() EXCLUDES(mutex_);
    QStringList passwords() const EXCLUDES(mutex_);

    void setOnPassword(PasswordHandler handler) EXCLUDES(mutex_);
    // Calls the password handler once; returns its retry answer (false without a handler).
    bool raisePasswordEvent() EXCLUDES(mutex_);

    // Folder of table names that carry no folder and of tables whose database name is empty.
    void setDataFolder(const QString& folder) EXCLUDES(mutex_);
    QString dataFolder() const EXCLUDES(mutex_);

    // A record lock or a busy file is retried this many times, waiting this long between tries.
    void setLockRetryCount(int count) EXCLUDES(mutex_);
    void setLockWaitTime(int milliseconds) EXCLUDES(mutex_);
    int lockRetryCount() const EXCLUDES(mutex_);
    int lockWaitTime() const EXCLUDES(mutex_);

    // On (the default), every commit reaches the disk before it returns. Bulk builds of
    // throwaway data (demo installations, benchmarks) may switch it off: a killed process
    // still leaves whole records, a system crash may lose or damage the latest writes.
    void setDurableWrites(bool durable) EXCLUDES(mutex_);
    bool durableWrites() const EXCLUDES(mutex_);

private:
    QString name_;
    mutable Mutex mutex_;
    QStringList passwords_ GUARDED_BY(mutex_);
    PasswordHandler onPassword_ GUARDED_BY(mutex_);
    QString dataFolder_ GUARDED_BY(mutex_);
    int lockRetryCount_ GUARDED_BY(mutex_) = 15;
    int lockWaitTime_ GUARDED_BY(mutex_) = 100;
    bool durableWrites_ GUARDED_BY(mutex_) = true;
};

} // namespace zel
