#pragma once
// Account passwords: stored as crypto_pwhash_str (Argon2id) strings.
// Verification is slow by design, so at most two run at once (bounded memory
// under a flood of logins). A successful one is remembered for the process's
// life as a keyed BLAKE2b digest, making repeated good logins cheap; a wrong
// password always costs a full verification, and so does an unknown user.

#include "core/Mutex.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <semaphore>

namespace zel::server {

class PasswordHasher {
public:
    PasswordHasher();

    QString hash(const QString& password);
    // Whether storedHash is a hash a password can be checked against (a
    // damaged or foreign one is not: no password ever matches it).
    static bool usable(const QString& storedHash);
    // An empty storedHash (no such account) is checked against a hash of a
    // random password, so that the answer takes as long and is false.
    bool verify(const QString& password, const QString& storedHash) EXCLUDES(mutex_);

private:
    QByteArray digest(const QString& password, const QString& storedHash) const;

    std::counting_semaphore<2> permits_{2};
    Mutex mutex_;
    std::map<QString, QByteArray> verified_ GUARDED_BY(mutex_); // stored hash -> digest of the password that matched it
    QByteArray cacheKey_;
    QString dummyHash_;
};

} // namespace zel::server
