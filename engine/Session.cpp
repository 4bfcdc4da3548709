/*
 * Keeps each session setting behind one mutex, and every accessor takes that lock for a single
 * read or write. Values read by separate calls may therefore come from different moments. The
 * password handler is copied out under the lock and called after the lock is released, so a
 * handler may call addPassword or other locked methods without deadlocking.
 */
#include "engine/Session.h"

namespace zel {

Session::Session(const QString& name) : name_(name) {}

Session& Session::defaultSession()
{
    // A function-local static is built on the first call with thread-safe initialisation and lives
    // until the process exits.
    static Session session(QStringLiteral("Default"));
    return session;
}

void Session::addPassword(const QString& password)
{
    MutexLock lock(mutex_);
    // Duplicates are skipped, so the list holds each password once.
    if (!passwords_.contains(password))
        passwords_.append(password);
}

void Session::removePassword(const QString& password)
{
    MutexLock lock(mutex_);
    passwords_.removeAll(password);
}

void Session::removeAllPasswords()
{
    MutexLock lock(mutex_);
    passwords_.clear();
}

QStringList Session::passwords() const
{
    MutexLock lock(mutex_);
    return passwords_;
}

void Session::setOnPassword(PasswordHandler handler)
{
    MutexLock lock(mutex_);
    onPassword_ = std::move(handler);
}

bool Session::raisePasswordEvent()
{
    PasswordHandler handler;
    {
        MutexLock lock(mutex_);
        handler = onPassword_;
    }
    // Starts false, so having no handler, or a handler that leaves it alone, ends any retry loop.
    bool retry = false;
    if (handler)
        handler(*this, retry);
    return retry;
}

void Session::setDataFolder(const QString& folder)
{
    MutexLock lock(mutex_);
    dataFolder_ = folder;
}

QString Session::dataFolder() const
{
    MutexLock lock(mutex_);
    return dataFolder_;
}

void Session::setLockRetryCount(int count)
{
    MutexLock lock(mutex_);
    // Negative values clamp to 0, meaning no retries; negative wait times clamp the same way.
    lockRetryCount_ = count < 0 ? 0 : count;
}

void Session::setLockWaitTime(int milliseconds)
{
    MutexLock lock(mutex_);
    lockWaitTime_ = milliseconds < 0 ? 0 : milliseconds;
}

int Session::lockRetryCount() const
{
    MutexLock lock(mutex_);
    return lockRetryCount_;
}

int Session::lockWaitTime() const
{
    MutexLock lock(mutex_);
    return lockWaitTime_;
}

void Session::setDurableWrites(bool durable)
{
    MutexLock lock(mutex_);
    durableWrites_ = durable;
}

bool Session::durableWrites() const
{
    MutexLock lock(mutex_);
    return durableWrites_;
}

} // namespace zel
