#pragma once
// The passwords a table-open request offers, checked against the table's file
// before the open takes the table's turn, so that no key derivation runs
// while other connections wait for the table. A password known to open files
// of that salt is used at once; each other one costs a derivation, and goes
// through a throttle of its own as a login attempt does (by address and user),
// so bogus passwords are slow. Nothing offered is kept past the open.

#include "core/Mutex.h"
#include "dbserver/LoginThrottle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <set>

namespace zel::server {

class TablePasswords {
public:
    TablePasswords();

    // The passwords to give the engine for opening the table file at path: the
    // one among offered that opens it, or none (plain, missing or unreadable
    // files, or no offered password fits; the open then says why). Throws
    // RemoteError when the throttle refuses, EngineError when the file cannot be read.
    QStringList choose(const QString& path, const QString& tableName, const QStringList& offered,
                       const QString& address, const QString& user) EXCLUDES(mutex_);
    // Wakes the requests waiting for the throttle, which then give up.
    void stop() { throttle_.stop(); }

private:
    QByteArray digest(const QByteArray& salt, const QString& password) const;

    LoginThrottle throttle_;
    QByteArray digestKey_;
    Mutex mutex_;
    std::set<QByteArray> known_ GUARDED_BY(mutex_); // digests of salt and password that opened a file
};

} // namespace zel::server
