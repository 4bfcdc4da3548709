#include "dbserver/LoginThrottle.h"

#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"

#include <algorithm>

namespace zel::server {

namespace {

// Records kept before idle ones are forgotten.
constexpr size_t kMaxRecords = 4096;

} // namespace

LoginThrottle::Attempt::Attempt(LoginThrottle* throttle, QString address, QString account)
    : throttle_(throttle)
    , address_(std::move(address))
    , account_(std::move(account))
{
}

LoginThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr))
    , address_(std::move(other.address_))
    , account_(std::move(other.account_))
{
}

LoginThrottle::Attempt::~Attempt()
{
    if (throttle_)
        throttle_->finish(address_, account_, Outcome::Abandoned);
}

void LoginThrottle::Attempt::succeeded()
{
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
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    auto delay = limits_.firstDelay;
    for (int i = 1; i < failures && delay < limits_.maxDelay; ++i)
        delay *= 2;
    return std::min(delay, limits_.maxDelay);
}

LoginThrottle::Attempt LoginThrottle::begin(const QString& address, const QString& account)
{
    const QString accountKey = account.toLower();
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + limits_.maxWait;
    for (;;) {
        if (stopping_)
            throw LinkDown("the server is stopping", false);
        const auto now = Clock::now();
        Record& byAddress = addresses_[address];
        // Failures long past are forgiven.
        if (!byAddress.busy && byAddress.failures > 0 && byAddress.readyAt + 4 * limits_.maxDelay < now)
            byAddress.failures = 0;
        Clock::time_point readyAt = byAddress.readyAt;
        if (byAddress.failures > 0) {
            if (const auto found = accounts_.find(accountKey); found != accounts_.end())
                readyAt = std::max(readyAt, found->second.readyAt);
        }
        if (!byAddress.busy && readyAt <= now) {
            byAddress.busy = true;
            return Attempt(this, address, accountKey);
        }
        if (readyAt > deadline || now >= deadline)
            throw RemoteError(codes::TooManyFailedLogins, remoteErrorText(codes::TooManyFailedLogins));
        turns_.wait_until(lock, byAddress.busy ? deadline : std::min(deadline, readyAt));
    }
}

void LoginThrottle::finish(const QString& address, const QString& account, Outcome outcome)
{
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        Record& byAddress = addresses_[address];
        byAddress.busy = false;
        if (outcome == Outcome::Success) {
            byAddress.failures = 0;
            byAddress.readyAt = {};
            accounts_.erase(account);
        } else if (outcome == Outcome::Failure) {
            Record& byAccount = accounts_[account];
            byAddress.failures = std::min(byAddress.failures + 1, 64);
            byAccount.failures = std::min(byAccount.failures + 1, 64);
            byAddress.readyAt = now + delayAfter(byAddress.failures);
            byAccount.readyAt = now + delayAfter(byAccount.failures);
        }
        forgetIdle(now);
    }
    turns_.notify_all();
}

void LoginThrottle::forgetIdle(Clock::time_point now)
{
    // Failures are forgotten once their wait has long passed.
    const auto stale = [&](const auto& entry) {
        return !entry.second.busy && entry.second.readyAt + 4 * limits_.maxDelay < now;
    };
    if (addresses_.size() > kMaxRecords)
        std::erase_if(addresses_, stale);
    if (accounts_.size() > kMaxRecords)
        std::erase_if(accounts_, stale);
}

void LoginThrottle::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    turns_.notify_all();
}

} // namespace zel::server
