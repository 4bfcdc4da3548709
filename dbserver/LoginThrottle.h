#pragma once
// Slows down password guessing.
//
// By address: checks from one address run one at a time; after a failed one
// the address waits before its next check, twice as long after each further
// failure (up to a cap). A success clears only that account's failures from
// that address, so logging in as oneself never makes guesses at another
// account cheaper. An attempt refused for its wait counts as a failure of its
// address.
//
// By account, from every address together: checks against one account draw
// on a small bucket of tokens refilled at a fixed rate, and a success gives
// its token back; so only failures spend them, and no number of addresses
// gets more failed guesses at one account than the rate. Waiting checks from
// addresses with no failures go first, the latest first, so the
// administrator at a clean address is not queued behind a flood of first
// guesses. Addresses that have failed also wait out the account's back-off,
// which a success on that account ends.

#include "core/Mutex.h"
#include "engine/remote/Channel.h"

#include <QString>

#include <deque>
#include <map>
#include <vector>

namespace zel::server {

class LoginThrottle {
public:
    struct Limits {
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds maxDelay{8000};
        // An attempt that would wait longer is refused at once.
        std::chrono::milliseconds maxWait{10000};
        // Tokens of one account: refilled per second, and held at most.
        double accountRate = 8;
        double accountBurst = 2;
    };

    // One check, holding its address's turn and an account token until resolved or destroyed.
    class Attempt {
    public:
        Attempt(Attempt&& other) noexcept;
        ~Attempt();
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        Attempt& operator=(Attempt&&) = delete;

        void succeeded();
        void failed();

    private:
        friend class LoginThrottle;
        Attempt(LoginThrottle* throttle, QString address, QString account);
        LoginThrottle* throttle_;
        QString address_;
        QString account_;
    };

    LoginThrottle();
    explicit LoginThrottle(Limits limits);

    // Waits for the address's turn and an account token. Throws RemoteError
    // (too many failed logins) when the wait would be too long, LinkDown when
    // the server stops.
    Attempt begin(const QString& address, const QString& account) EXCLUDES(mutex_);
    // The same, giving up at deadline if that comes before the longest wait.
    Attempt begin(const QString& address, const QString& account, Clock::time_point deadline) EXCLUDES(mutex_);
    // The longest wait of one attempt.
    std::chrono::milliseconds maxWait() const { return limits_.maxWait; }
    // Whether the address has failures not yet forgiven.
    bool hasFailures(const QString& address) EXCLUDES(mutex_);
    // Wakes every waiting attempt, which then gives up.
    void stop() EXCLUDES(mutex_);

private:
    struct AddressRecord {
        int failures = 0; // its accounts' failures plus refused attempts
        Clock::time_point readyAt{};
        bool busy = false; // a check is running or waiting for a token
    };
    struct AccountRecord {
        int failures = 0;
        Clock::time_point readyAt{};
        double tokens = 0;
        Clock::time_point refilledAt{};
        std::vector<uint64_t> clean;  // waiting tickets of clean addresses; the last is served first
        std::deque<uint64_t> others;  // waiting tickets of the rest, in order
    };

    enum class Outcome { Success, Failure, Abandoned };
    void finish(const QString& address, const QString& account, Outcome outcome) EXCLUDES(mutex_);
    std::chrono::milliseconds delayAfter(int failures) const;
    AddressRecord& addressRecord(const QString& address, Clock::time_point now) REQUIRES(mutex_);
    AccountRecord& accountRecord(const QString& account, Clock::time_point now) REQUIRES(mutex_);
    void addressFailed(AddressRecord& record, Clock::time_point now) REQUIRES(mutex_);
    void forgetPairsOf(const QString& address) REQUIRES(mutex_);
    void forgetIdle(Clock::time_point now) REQUIRES(mutex_);
    bool stale(Clock::time_point readyAt, Clock::time_point now) const;

    Limits limits_;
    Mutex mutex_;
    CondVar turns_;
    std::map<QString, AddressRecord> addresses_ GUARDED_BY(mutex_);
    std::map<QString, AccountRecord> accounts_ GUARDED_BY(mutex_);                // by lower-case name
    std::map<std::pair<QString, QString>, int> pairFailures_ GUARDED_BY(mutex_); // (address, account) -> failures
    uint64_t nextTicket_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
};

} // namespace zel::server
