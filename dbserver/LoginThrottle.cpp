/*
 * Puts each login check through two stages under one mutex. First the address may have only one
 * check in flight and must wait out its back-off; then the check queues for a token from the
 * account's bucket. begin returns an Attempt that owns both claims, and succeeded, failed or its
 * destructor hand them to finish, which updates failure counts and wakes waiters. Idle records are
 * pruned once a map grows past its bound, and stop makes every waiter give up.
 */
#include "dbserver/LoginThrottle.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <algorithm>
#include <cmath>

namespace zel::server {

namespace {

// Records kept before idle ones are forgotten.
constexpr size_t kMaxRecords = 4096;
// Caps every failure count, which keeps the counters and delayAfter's doubling bounded.
constexpr int kMaxFailures = 64;

[[noreturn]] void refuse()
{
    throw RemoteError(codes::TooManyFailedLogins, remoteErrorText(codes::TooManyFailedLogins));
}

} // namespace

LoginThrottle::Attempt::Attempt(LoginThrottle* throttle, QString address, QString account)
    : throttle_(throttle)
    , address_(std::move(address))
    , account_(std::move(account))
{
}

// The source's throttle becomes null, so only the new Attempt resolves the check.
LoginThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr))
    , address_(std::move(other.address_))
    , account_(std::move(other.account_))
{
}

LoginThrottle::Attempt::~Attempt()
{
    // An Attempt dropped without a verdict, for example during an exception, frees the address's
    // turn but counts as neither success nor failure, and its token is not refunded.
    if (throttle_)
        throttle_->finish(address_, account_, Outcome::Abandoned);
}

void LoginThrottle::Attempt::succeeded()
{
    // Clearing throttle_ first makes a second call, or the destructor afterwards, do nothing.
    if (auto* throttle = std::exchange(throttle_, nullptr))
        throttle->finish(address_, account_, Outcome::Success);
}

void LoginThrottle::Attempt::failed()
{
    if (auto* throttle = std::exchange(throttle_, nullptr))
        throttle->finish(address_, account_, Outcome::Failure);
}

LoginThrottle::LoginThrottle()
    : LoginThrottle(Limits{})
{
}

LoginThrottle::LoginThrottle(Limits limits)
    : limits_(limits)
{
}

std::chrono::milliseconds LoginThrottle::delayAfter(int failures) const
{
    // Doubles firstDelay once per failure beyond the first. With the defaults, 1 failure waits 250
    // ms and 3 wait 1000 ms; from 6 failures on the wait stays at 8000 ms, and the loop stops
    // there so the doubling cannot overflow.
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    auto delay = limits_.firstDelay;
    for (int i = 1; i < failures && delay < limits_.maxDelay; ++i)
        delay *= 2;
    return std::min(delay, limits_.maxDelay);
}

bool LoginThrottle::stale(Clock::time_point readyAt, Clock::time_point now) const
{
    // Failures are forgiven once their wait has long passed.
    return readyAt + 4 * limits_.maxDelay < now;
}

void LoginThrottle::forgetPairsOf(const QString& address)
{
    // Pairs sort by address and then account, and an empty account sorts first, so this finds the
    // address's first pair.
    const auto first = pairFailures_.lower_bound({address, QString()});
    auto last = first;
    while (last != pairFailures_.end() && last->first.first == address)
        ++last;
    pairFailures_.erase(first, last);
}

LoginThrottle::AddressRecord& LoginThrottle::addressRecord(const QString& address, Clock::time_point now)
{
    AddressRecord& record = addresses_[address];
    // A busy address is never reset, because its running check may still add a failure.
    if (!record.busy && record.failures > 0 && stale(record.readyAt, now)) {
        record.failures = 0;
        forgetPairsOf(address);
    }
    return record;
}

LoginThrottle::AccountRecord& LoginThrottle::accountRecord(const QString& account, Clock::time_point now)
{
    // A new account starts with a full bucket. An existing one gains accountRate tokens per
    // elapsed second up to accountBurst: 0.5 tokens after 0.1 s at rate 8 become 1.3. A negative
    // elapsed time adds nothing.
    const auto [found, added] = accounts_.try_emplace(account);
    AccountRecord& record = found->second;
    if (added) {
        record.tokens = limits_.accountBurst;
    } else {
        const double elapsed = std::chrono::duration<double>(now - record.refilledAt).count();
        record.tokens = std::min(limits_.accountBurst, record.tokens + std::max(0.0, elapsed) * limits_.accountRate);
        if (record.failures > 0 && stale(record.readyAt, now))
            record.failures = 0;
    }
    // Stamping every call makes the next refill count only the time since this one.
    record.refilledAt = now;
    return record;
}

void LoginThrottle::addressFailed(AddressRecord& record, Clock::time_point now)
{
    record.failures = std::min(record.failures + 1, kMaxFailures);
    record.readyAt = now + delayAfter(record.failures);
}

LoginThrottle::Attempt LoginThrottle::begin(const QString& address, const QString& account)
{
    return begin(address, account, Clock::now() + limits_.maxWait);
}

LoginThrottle::Attempt LoginThrottle::begin(const QString& address, const QString& account, Clock::time_point giveUpAt)
{
    // Account names are keyed in lower case, so differently cased spellings share one bucket and
    // one back-off.
    const QString accountKey = account.toLower();
    MutexLock lock(mutex_);
    // Whatever the caller passes, the deadline is never later than maxWait from now.
    const auto deadline = std::min(giveUpAt, Clock::now() + limits_.maxWait);

    // The address's turn.
    for (;;) {
        if (stopping_)
            throw LinkDown("the server is stopping", false);
        const auto now = Clock::now();
        AddressRecord& byAddress = addressRecord(address, now);
        Clock::time_point readyAt = byAddress.readyAt;
        // Only an address that has failed also waits out the account's back-off, so a clean
        // address is not slowed by guesses made elsewhere.
        if (byAddress.failures > 0) {
            if (const auto found = accounts_.find(accountKey); found != accounts_.end())
                readyAt = std::max(readyAt, found->second.readyAt);
        }
        if (!byAddress.busy && readyAt <= now) {
            byAddress.busy = true;
            break;
        }
        // When the wait would pass the deadline, the attempt is refused at once and counted as a
        // failure of the address, which lengthens its next wait.
        if (readyAt > deadline || now >= deadline) {
            addressFailed(byAddress, now);
            refuse();
        }
        // While another check of this address runs, wakes only at the deadline or on a notify;
        // otherwise it also wakes when the back-off ends.
        turns_.waitUntil(lock, byAddress.busy ? deadline : std::min(deadline, readyAt));
    }

    // A token of the account. The address stays busy meanwhile, so its state
    // (and so its place in the queue) does not change.
    const uint64_t ticket = nextTicket_++;
    // Fixed once for the whole wait, since the busy address cannot gain failures meanwhile.
    const bool clean = addresses_[address].failures == 0;
    {
        AccountRecord& byAccount = accountRecord(accountKey, Clock::now());
        if (clean)
            byAccount.clean.push_back(ticket);
        else
            byAccount.others.push_back(ticket);
    }
    // Leaving without a token gives the address's turn back too.
    const auto leaveQueue = [&](AccountRecord& byAccount, bool withToken) REQUIRES(mutex_) {
        // Removing the ticket moves the one behind it forward, and notifyAll wakes it. When no
        // token was taken, the address's next check is woken too.
        if (clean)
            std::erase(byAccount.clean, ticket);
        else
            byAccount.others.erase(std::find(byAccount.others.begin(), byAccount.others.end(), ticket));
        if (!withToken)
            addresses_[address].busy = false;
        turns_.notifyAll();
    };
    for (;;) {
        const auto now = Clock::now();
        AccountRecord& byAccount = accountRecord(accountKey, now);
        if (stopping_) {
            leaveQueue(byAccount, false);
            throw LinkDown("the server is stopping", false);
        }
        size_t position = 0;
        if (clean) {
            // The clean vector is served from its back: with clean = [5, 9, 12], ticket 12 has
            // position 0 and ticket 5 has position 2.
            position = size_t(byAccount.clean.end() - std::find(byAccount.clean.begin(), byAccount.clean.end(), ticket)) - 1;
        } else {
            // Other tickets wait behind every clean ticket, in arrival order: others = [4, 7] with
            // two clean waiters gives ticket 7 position 3.
            position = byAccount.clean.size()
                + size_t(std::find(byAccount.others.begin(), byAccount.others.end(), ticket) - byAccount.others.begin());
        }
        // Only the front of the queue takes a token, and the address stays busy until finish.
        if (position == 0 && byAccount.tokens >= 1) {
            byAccount.tokens -= 1;
            leaveQueue(byAccount, true);
            return Attempt(this, address, accountKey);
        }
        // Tokens still needed before this ticket's turn. Position 2 with 0.5 tokens is missing
        // 2.5, which is 0.3125 s at rate 8.
        const double missing = double(position) + 1 - byAccount.tokens;
        const auto ready = now + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(missing / limits_.accountRate));
        // A check that cannot reach a token before the deadline leaves the queue, frees its
        // address and counts as an address failure.
        if (ready > deadline) {
            leaveQueue(byAccount, false);
            addressFailed(addresses_[address], now);
            refuse();
        }
        // Sleeps until the bucket gains its next whole token, then recomputes the position: 1.3
        // tokens wait 0.7 / 8 = 87.5 ms.
        const double toNextToken = std::floor(byAccount.tokens) + 1 - byAccount.tokens;
        const auto nextToken = now + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(toNextToken / limits_.accountRate));
        turns_.waitUntil(lock, std::min(deadline, nextToken));
    }
}

void LoginThrottle::finish(const QString& address, const QString& account, Outcome outcome)
{
    {
        MutexLock lock(mutex_);
        const auto now = Clock::now();
        AddressRecord& byAddress = addresses_[address];
        // Every outcome, Abandoned included, gives the address's turn back.
        byAddress.busy = false;
        AccountRecord& byAccount = accountRecord(account, now);
        if (outcome == Outcome::Success) {
            // Refunding the token on success means only failed and abandoned checks use up the
            // bucket.
            byAccount.tokens = std::min(limits_.accountBurst, byAccount.tokens + 1);
            // The account's own back-off ends; of the address's failures
            // only those against this account are cleared.
            byAccount.failures = 0;
            byAccount.readyAt = {};
            const auto pair = pairFailures_.find({address, account});
            if (pair != pairFailures_.end()) {
                // Subtracts only this account's share of the address's failures. With 5 failures,
                // 2 of them against this account, 3 remain and the back-off goes on.
                byAddress.failures = std::max(0, byAddress.failures - pair->second);
                pairFailures_.erase(pair);
            }
            if (byAddress.failures == 0)
                byAddress.readyAt = {};
        } else if (outcome == Outcome::Failure) {
            // One failure counts three times over: for the pair, for the address and for the
            // account.
            int& ofPair = pairFailures_[{address, account}];
            ofPair = std::min(ofPair + 1, kMaxFailures);
            addressFailed(byAddress, now);
            byAccount.failures = std::min(byAccount.failures + 1, kMaxFailures);
            byAccount.readyAt = now + delayAfter(byAccount.failures);
        }
        forgetIdle(now);
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    turns_.notifyAll();
}

bool LoginThrottle::hasFailures(const QString& address)
{
    MutexLock lock(mutex_);
    const auto found = addresses_.find(address);
    // A stale record counts as having no failures, matching what addressRecord would reset.
    return found != addresses_.end() && found->second.failures > 0 && !stale(found->second.readyAt, Clock::now());
}

void LoginThrottle::forgetIdle(Clock::time_point now)
{
    // Pruning happens only past the bound. It keeps busy addresses and those with unforgiven
    // failures, and drops the pair counts of each address it removes.
    if (addresses_.size() > kMaxRecords) {
        for (auto it = addresses_.begin(); it != addresses_.end();) {
            if (it->second.busy || (it->second.failures > 0 && !stale(it->second.readyAt, now))) {
                ++it;
                continue;
            }
            forgetPairsOf(it->first);
            it = addresses_.erase(it);
        }
    }
    if (accounts_.size() > kMaxRecords) {
        std::erase_if(accounts_, [&](const auto& entry) {
            const AccountRecord& record = entry.second;
            const double elapsed = std::chrono::duration<double>(now - record.refilledAt).count();
            // An account with no waiters, a bucket that would be full by now and forgiven failures
            // loses nothing when dropped, because accountRecord recreates it with a full bucket.
            const bool full = record.tokens + elapsed * limits_.accountRate >= limits_.accountBurst;
            return record.clean.empty() && record.others.empty() && full
                && (record.failures == 0 || stale(record.readyAt, now));
        });
    }
}

void LoginThrottle::stop()
{
    {
        MutexLock lock(mutex_);
        // The flag is set under the lock, so a waiter cannot check it and then sleep past the
        // wake-up.
        stopping_ = true;
    }
    turns_.notifyAll();
}

} // namespace zel::server
