#pragma once
// Slows down password guessing. Logins from one address are checked one at a
// time; after a failed one the address waits before its next check, twice as
// long after each further failure (up to a cap), and so do attempts on an
// account that has failed lately from addresses that have failed too. A
// success clears both. An address with no failures is never held up by
// another address's guesses at the same account.

#include "engine/remote/Channel.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>

namespace zel::server {

class LoginThrottle {
public:
    struct Limits {
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds maxDelay{8000};
        // An attempt that would wait longer is refused at once.
        std::chrono::milliseconds maxWait{10000};
    };

    // One login check, holding its address's turn until resolved or destroyed.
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

    // Waits for the address's turn. Throws RemoteError (too many failed
    // logins) when the wait would be too long, LinkDown when the server stops.
    Attempt begin(const QString& address, const QString& account);
    // Wakes every waiting attempt, which then gives up.
    void stop();

private:
    struct Record {
        int failures = 0;
        Clock::time_point readyAt{};
        bool busy = false; // addresses only: a check is running
    };

    enum class Outcome { Success, Failure, Abandoned };
    void finish(const QString& address, const QString& account, Outcome outcome);
    std::chrono::milliseconds delayAfter(int failures) const;
    // Caller holds mutex_.
    void forgetIdle(Clock::time_point now);

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable turns_;
    std::map<QString, Record> addresses_;
    std::map<QString, Record> accounts_; // by lower-case name
    bool stopping_ = false;
};

} // namespace zel::server
