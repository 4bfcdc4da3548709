/*
 * Hashes and verifies passwords with libsodium's crypto_pwhash at the interactive ops limit and 16
 * MiB. The permits semaphore bounds how many of these slow calls run at once. verify keeps a keyed
 * digest of each password that matched a stored hash, so repeating the same password skips the
 * slow check. An empty stored hash is checked against a random dummy hash, so it costs the same
 * time yet always fails.
 */
#include "dbserver/PasswordHasher.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/LinkCipher.h"
#include "engine/remote/RemoteError.h"

#include <sodium.h>

#include <stdexcept>

namespace zel::server {

namespace {

constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// 16u << 20 is 16 MiB of memory for each hash.
constexpr size_t kMemory = 16u << 20;

// Frees a slot of the semaphore when the scope ends.
class SlotGuard {
public:
    explicit SlotGuard(std::counting_semaphore<2>& permits)
        : permits_(permits)
    {
        // Blocks until a permit is free, which bounds the memory that hashing takes at once.
        permits_.acquire();
    }
    ~SlotGuard() { permits_.release(); }

private:
    std::counting_semaphore<2>& permits_;
};

} // namespace

PasswordHasher::PasswordHasher()
{
    ensureSodium();
    // The cache key is random for each process, so cached digests cannot be computed without it
    // and mean nothing after a restart.
    cacheKey_.resize(crypto_generichash_KEYBYTES);
    randombytes_buf(cacheKey_.data(), size_t(cacheKey_.size()));
    QByteArray random(24, Qt::Uninitialized);
    randombytes_buf(random.data(), size_t(random.size()));
    // The dummy hash is of a random password that is never kept.
    dummyHash_ = hash(QString::fromLatin1(random.toBase64()));
}

QString PasswordHasher::hash(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    SlotGuard slot(permits_);
    // A failure here is reported as ServerBusy, since libsodium fails when the memory cannot be
    // allocated.
    if (crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()), kOps, kMemory) != 0)
        throw RemoteError(codes::ServerBusy, QStringLiteral("out of memory hashing a password"));
    return QString::fromLatin1(out);
}

bool PasswordHasher::usable(const QString& storedHash)
{
    ensureSodium();
    const QByteArray stored = storedHash.toLatin1();
    // Any limits do: only whether the string parses as a hash matters.
    return !stored.isEmpty() && stored.size() < crypto_pwhash_STRBYTES
        && crypto_pwhash_str_needs_rehash(stored.constData(), kOps, kMemory) != -1;
}

QByteArray PasswordHasher::digest(const QString& password, const QString& storedHash) const
{
    // The zero byte separates password and hash, so different splits of the same bytes give
    // different digests.
    const QByteArray input = password.toUtf8() + '\0' + storedHash.toLatin1();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(cacheKey_.constData()), size_t(cacheKey_.size()));
    return out;
}

bool PasswordHasher::verify(const QString& password, const QString& storedHash)
{
    // The digest is computed even for an empty hash, so both paths do the same work before the
    // slow check.
    const bool known = !storedHash.isEmpty();
    const QByteArray mine = digest(password, storedHash);
    if (known) {
        MutexLock lock(mutex_);
        const auto found = verified_.find(storedHash);
        // sodium_memcmp compares in constant time, so the timing does not reveal how much of the
        // digest matched.
        if (found != verified_.end()
            && sodium_memcmp(found->second.constData(), mine.constData(), size_t(mine.size())) == 0)
            return true;
    }
    const QByteArray utf8 = password.toUtf8();
    // An account without a hash still runs a full verify against the dummy, so its timing matches
    // that of a real mismatch.
    const QByteArray stored = (known ? storedHash : dummyHash_).toLatin1();
    bool matches = false;
    {
        SlotGuard slot(permits_);
        matches = crypto_pwhash_str_verify(stored.constData(), utf8.constData(), size_t(utf8.size())) == 0;
    }
    if (!known)
        return false;
    if (matches) {
        MutexLock lock(mutex_);
        // Cached only on a match and keyed by the stored hash, so a changed hash gets a fresh
        // entry and an old password's digest never matches it.
        verified_[storedHash] = mine;
    }
    return matches;
}

} // namespace zel::server
