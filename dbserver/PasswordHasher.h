#pragma once
// Account passwords: stored as crypto_pwhash_str (Argon2id) strings.
// Verification is slow by design, so at most two run at once (bounded memory
// under a flood of logins) and a successful one is remembered for the
// process's life as a keyed BLAKE2b digest, making repeated logins cheap.

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <semaphore>

namespace zel::server {

class PasswordHasher {
public:
    PasswordHasher();

    QString hash(const QString& password);
    bool verify(const QString& password, const QString& storedHash);

private:
    QByteArray digest(const QString& password, const QString& storedHash) const;

    std::counting_semaphore<2> permits_{2};
    std::mutex mutex_; // guards verified_
    std::map<QString, QByteArray> verified_; // stored hash -> digest of the password that matched it
    QByteArray cacheKey_;
};

} // namespace zel::server
