/*
 * Keeps two process-wide maps under one mutex: a random salt per password for new files, and
 * finished key texts per password and salt, so the slow PBKDF2 stretch runs once per pair.
 */
#include "engine/KeyCache.h"

#include "core/Mutex.h"

#include <QHash>
#include <QRandomGenerator>

#include <openssl/evp.h>

namespace zel {

namespace {

// The cipher's passphrase derivation: PBKDF2-HMAC-SHA1, 64000 rounds, 32-byte key.
constexpr int kdfRounds = 64000;
constexpr int keySize = 32;
// When the key cache reaches this many entries it is emptied whole.
constexpr int maxCached = 4096;

Mutex cacheMutex;
QHash<QByteArray, QByteArray>& cache() REQUIRES(cacheMutex)
{
    static QHash<QByteArray, QByteArray> keys;
    return keys;
}

} // namespace

QByteArray saltForNewFiles(const QString& password)
{
    static QHash<QString, QByteArray> salts;
    MutexLock lock(cacheMutex);
    QByteArray& salt = salts[password];
    // The first call for a password draws SaltSize bytes from the system generator; later calls
    // return that same salt.
    if (salt.isEmpty()) {
        salt.resize(SaltSize);
        QRandomGenerator::system()->generate(salt.begin(), salt.end());
    }
    return salt;
}

QByteArray rawKey(const QString& password, const QByteArray& salt)
{
    const QByteArray secret = password.toUtf8();
    const QByteArray id = secret + '\0' + salt;
    {
        MutexLock lock(cacheMutex);
        const auto found = cache().constFind(id);
        if (found != cache().constEnd())
            return found.value();
    }
    // Derivation runs outside the lock. Two threads may derive the same key at once, and both then
    // insert the same text.
    QByteArray key(keySize, Qt::Uninitialized);
    PKCS5_PBKDF2_HMAC_SHA1(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                           int(salt.size()), kdfRounds, keySize, reinterpret_cast<unsigned char*>(key.data()));
    // The 32 key bytes give 64 hex digits, and a SaltSize salt adds 32 more.
    const QByteArray text = "x'" + key.toHex() + salt.toHex() + "'";
    MutexLock lock(cacheMutex);
    if (cache().size() >= maxCached)
        cache().clear();
    cache().insert(id, text);
    return text;
}

} // namespace zel
