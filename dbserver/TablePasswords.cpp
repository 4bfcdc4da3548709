/*
 * Picks which offered password opens an encrypted table file. It first does a cheap lookup among
 * keyed digests of passwords that already opened a file with the same salt. Then it tries each
 * remaining non-empty password against the file, and each such try passes through the login-style
 * throttle. The digest key is drawn at random when the object is built, so the digests mean
 * nothing outside this object and none carry over to another run. The mutex guards only the set of
 * known digests, so file checks and throttle waits never hold it.
 */
#include "dbserver/TablePasswords.h"

#include "engine/KeyCache.h"
#include "engine/TableStore.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/LinkCipher.h"
#include "engine/remote/RemoteError.h"

#include <sodium.h>

#include <optional>

namespace zel::server {

namespace {

// Cap on the set of known digests. Once it holds 1024, the whole set is emptied before the next
// insert, and a password dropped that way pays a derivation again on its next request.
constexpr size_t kMaxKnown = 1024;

// As for logins, but a request gives up sooner: a client that knows the
// password never waits here, and the rest need not hold their connection.
LoginThrottle::Limits throttleLimits()
{
    LoginThrottle::Limits limits;
    // Only the wait is shortened here; every other limit keeps the default of
    // LoginThrottle::Limits.
    limits.maxWait = std::chrono::seconds(2);
    return limits;
}

} // namespace

TablePasswords::TablePasswords()
    : throttle_(throttleLimits())
{
    // Runs before randombytes_buf and crypto_generichash are used below.
    ensureSodium();
    // The key is crypto_generichash_KEYBYTES random bytes. Two processes, or two TablePasswords
    // objects, give different digests for the same salt and password.
    digestKey_.resize(crypto_generichash_KEYBYTES);
    randombytes_buf(digestKey_.data(), size_t(digestKey_.size()));
}

QByteArray TablePasswords::digest(const QByteArray& salt, const QString& password) const
{
    // The salt comes first, then the password's UTF-8 bytes. So the same password under another
    // file's salt gives another digest, and a known digest only matches files of that salt.
    const QByteArray input = salt + password.toUtf8();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(digestKey_.constData()), size_t(digestKey_.size()));
    return out;
}

QStringList TablePasswords::choose(const QString& path, const QString& tableName, const QStringList& offered,
                                   const QString& address, const QString& user)
{
    // An empty salt returns no passwords at once, without touching the throttle or the known set.
    const QByteArray salt = tableFileSalt(path);
    if (salt.isEmpty())
        return {};
    // First pass: no throttle and no file check, just a digest lookup for each offered password in
    // order. The first known one wins.
    for (const QString& password : offered) {
        bool known = false;
        {
            MutexLock lock(mutex_);
            known = known_.count(digest(salt, password)) > 0;
        }
        if (known) {
            // Normally cached; derived here otherwise, not under the table's turn.
            rawKey(password, salt);
            return {password};
        }
    }
    // One wait for the whole request, as for one login.
    const auto deadline = Clock::now() + throttle_.maxWait();
    for (const QString& password : offered) {
        if (password.isEmpty())
            continue;
        std::optional<LoginThrottle::Attempt> attempt;
        try {
            // begin may block until the shared deadline, so two wrong passwords in one request
            // share one two-second wait rather than two.
            attempt.emplace(throttle_.begin(address, user, deadline));
        } catch (const RemoteError& refusal) {
            // The refusal's code is kept and only the message is replaced, so the client can still
            // tell a throttle refusal by its code.
            throw RemoteError(refusal.code(), QStringLiteral("Too many wrong table passwords from this address or "
                                                             "for this user; try again later"));
        }
        // The costly check runs outside mutex_, so other requests can look up known digests
        // meanwhile.
        if (tableFileOpensWith(path, password, tableName)) {
            attempt->succeeded();
            MutexLock lock(mutex_);
            // Checked under the same lock as the insert, so concurrent successes cannot push the
            // set past kMaxKnown.
            if (known_.size() >= kMaxKnown)
                known_.clear();
            known_.insert(digest(salt, password));
            return {password};
        }
        // Counts against this address and user, making later wrong tries from them wait longer.
        attempt->failed();
    }
    // No offered password fits; the open itself then reports why.
    return {};
}

} // namespace zel::server
