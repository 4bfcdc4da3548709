#pragma once
// Which connections get a thread. The administration port keeps slots of its
// own, in two kinds: slots for administrators who have logged in, which a
// connection takes only with its login, and places for connections still
// logging in. Those are few per address and short-lived. The last of them are
// kept for addresses with no failed logins (as a database keeps connections
// for its superuser), and when every place is taken such an address takes
// that of the connection that has been logging in the longest, so the
// administrator always finds one. This machine (127.0.0.1) has a reserve of
// its own. The normal port takes the rest; a flood there never reaches these.

#include "core/Mutex.h"
#include "engine/remote/Channel.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace zel::server {

class ConnectionSlots {
public:
    struct Limits {
        int connections = 4096;          // threads in all
        int adminSessions = 48;          // administrators logged in
        int adminLoggingIn = 64;         // administration-port connections not logged in yet
        int cleanReserve = 16;           // of those, kept for addresses with no failures
        int cleanReservePerAddress = 2;  // reserved places one such address may hold
        int loopbackReserve = 16;        // more of those for this machine
        int loggingInPerAddress = 256;   // normal-port connections of one address not logged in yet
        int adminLoggingInPerAddress = 8;
        // A connection logging in for longer may lose its place to an address with no failures.
        std::chrono::milliseconds takeOverAfter{500};
        // How long a missed login deadline (or a place lost) taints an address.
        std::chrono::seconds taintMemory{60};
    };

    // One connection's slot, given back when destroyed.
    class Place {
    public:
        Place() = default;
        ~Place() { release(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        bool held() const { return owner_ != nullptr; }
        // How to close the connection if its place is taken over; called at
        // most once, at once when that has already happened.
        void setCloser(std::function<void()> closer);
        // The connection has logged in. False (nothing changed) when every
        // administration session slot is taken, or the place was taken over.
        bool loggedIn();
        // The connection missed its login deadline: its address is tainted for a while.
        void expired();
        void release();

    private:
        friend class ConnectionSlots;
        ConnectionSlots* owner_ = nullptr;
        uint64_t id_ = 0;
    };

    ConnectionSlots() = default;
    explicit ConnectionSlots(Limits limits)
        : limits_(limits)
    {
    }
    ConnectionSlots(const ConnectionSlots&) = delete;
    ConnectionSlots& operator=(const ConnectionSlots&) = delete;

    // A place for a new connection, or an empty one (close it) when none is
    // free. cleanAddress: the address has no failed logins.
    Place admit(bool adminPort, const QString& address, bool cleanAddress) EXCLUDES(mutex_);

private:
    enum Pool {
        NormalLoggingIn,
        NormalSession,
        AdminLoggingIn, // open to every address
        AdminClean,     // the reserve of addresses with no failures
        AdminLoopback,  // this machine's reserve
        AdminSession,
        PoolCount
    };
    struct Entry {
        QString address;
        Pool pool = NormalLoggingIn;
        Clock::time_point since;
        std::function<void()> closer;
        bool takenOver = false; // counted no more; only its thread is left
    };
    // Connections of one address not logged in yet.
    struct Waiting {
        int normal = 0;
        int admin = 0;
        int clean = 0; // of admin, in the clean reserve
    };

    bool loggedIn(uint64_t id) EXCLUDES(mutex_);
    void release(uint64_t id) EXCLUDES(mutex_);
    Place placeIn(Pool pool, const QString& address) REQUIRES(mutex_);
    void count(const Entry& entry, int step) REQUIRES(mutex_);
    // Takes over the place of the administration-port connection logging in
    // the longest, and says of which pool; none when no connection may lose its place.
    std::optional<Pool> takeOverOldest(Clock::time_point now) REQUIRES(mutex_);
    bool tainted(const QString& address, Clock::time_point now) const REQUIRES(mutex_);
    void taint(const QString& address, Clock::time_point now) REQUIRES(mutex_);

    Limits limits_;
    Mutex mutex_;
    uint64_t nextId_ GUARDED_BY(mutex_) = 1;
    std::map<uint64_t, Entry> entries_ GUARDED_BY(mutex_);
    int used_[PoolCount] GUARDED_BY(mutex_) = {};
    std::map<QString, Waiting> waiting_ GUARDED_BY(mutex_);
    std::map<QString, Clock::time_point> tainted_ GUARDED_BY(mutex_); // address -> when it last missed its deadline or lost its place
};

} // namespace zel::server
